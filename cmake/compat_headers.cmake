# Builds against newer releases of the two header libraries, nlohmann/json and fmt, beside the build
# against the system's. KELVARO_COMPAT_DIR names a folder of nlohmann-json-<version>/include and
# fmt-<version>/include folders; each pairing of a nlohmann/json release with a fmt release is a
# set, for which the layers, the program (kelvaro-<set>) and the tests of the code that reads JSON
# or formats text (kelvaro_compat_tests-<set>) are built with fmt header-only, outside "all": the
# target kelvaro_compat builds them. scripts/test.sh runs that phase.
#
# Only the sources that include either library, themselves or through the tree's own headers, are
# compiled again for a set: each layer keeps its other sources in an object library,
# <layer>_plain, whose objects the sets share with the system build.

set(KELVARO_COMPAT_DIR "" CACHE PATH
  "A folder of newer nlohmann/json and fmt headers to build the compatibility targets against")

# The sets: for each, an interface target kelvaro_headers-<set> with the two include folders.
set(KELVARO_COMPAT_SETS "")
if(KELVARO_COMPAT_DIR)
  file(GLOB kelvaro_jsons LIST_DIRECTORIES true "${KELVARO_COMPAT_DIR}/nlohmann-json-*")
  file(GLOB kelvaro_fmts LIST_DIRECTORIES true "${KELVARO_COMPAT_DIR}/fmt-*")
  foreach(json IN LISTS kelvaro_jsons)
    foreach(fmt IN LISTS kelvaro_fmts)
      get_filename_component(jsonName "${json}" NAME)
      get_filename_component(fmtName "${fmt}" NAME)
      string(REPLACE "nlohmann-json-" "json" set "${jsonName}-${fmtName}")
      string(REPLACE "fmt-" "fmt" set "${set}")
      add_library(kelvaro_headers-${set} INTERFACE)
      # As system headers, like the system's own copies: warnings inside them are the library's.
      target_include_directories(kelvaro_headers-${set} SYSTEM INTERFACE
        "${json}/include" "${fmt}/include")
      target_compile_definitions(kelvaro_headers-${set} INTERFACE FMT_HEADER_ONLY)
      list(APPEND KELVARO_COMPAT_SETS ${set})
    endforeach()
  endforeach()
  message(STATUS "Compatibility header sets: ${KELVARO_COMPAT_SETS}")
  add_custom_target(kelvaro_compat)
endif()

# Sets result to TRUE when the file includes <fmt/...> or <nlohmann/...>, itself or through the
# headers of src/ and tests/ that it includes. Each header's answer is kept for the next files.
function(kelvaro_includes_header_libraries file result)
  get_property(known GLOBAL PROPERTY "KELVARO_HEADER_LIBRARIES:${file}" SET)
  if(known)
    get_property(answer GLOBAL PROPERTY "KELVARO_HEADER_LIBRARIES:${file}")
    set(${result} ${answer} PARENT_SCOPE)
    return()
  endif()
  set(answer FALSE)
  # Marked first, so that headers that include each other end the search.
  set_property(GLOBAL PROPERTY "KELVARO_HEADER_LIBRARIES:${file}" FALSE)
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    if(line MATCHES "<(fmt|nlohmann)/")
      set(answer TRUE)
      break()
    endif()
    if(NOT line MATCHES "\"([^\"]+)\"")
      continue()
    endif()
    foreach(root "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
      if(EXISTS "${root}/${CMAKE_MATCH_1}")
        kelvaro_includes_header_libraries("${root}/${CMAKE_MATCH_1}" included)
        if(included)
          set(answer TRUE)
        endif()
      endif()
    endforeach()
    if(answer)
      break()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY "KELVARO_HEADER_LIBRARIES:${file}" ${answer})
  set(${result} ${answer} PARENT_SCOPE)
endfunction()

# Splits the sources (relative to the current source folder) into those that include either
# library (using) and the others (plain).
function(kelvaro_split_by_header_libraries sources using plain)
  set(usingSources "")
  set(plainSources "")
  foreach(source IN LISTS ${sources})
    kelvaro_includes_header_libraries("${CMAKE_CURRENT_SOURCE_DIR}/${source}" included)
    if(included)
      list(APPEND usingSources "${source}")
    else()
      list(APPEND plainSources "${source}")
    endif()
  endforeach()
  set(${using} ${usingSources} PARENT_SCOPE)
  set(${plain} ${plainSources} PARENT_SCOPE)
endfunction()

# The targets and libraries of a set in place of those of the system build: <target>-<set> for each
# of the tree's targets, the set's headers for fmt and nlohmann/json.
function(kelvaro_compat_links set links result)
  set(mapped "")
  foreach(link IN LISTS ${links})
    if(link MATCHES "^(fmt::fmt|fmt::fmt-header-only|nlohmann_json::nlohmann_json)$")
      list(APPEND mapped kelvaro_headers-${set})
    elseif(link MATCHES "^kelvaro_" AND NOT link MATCHES "^kelvaro_(warnings|sanitizers)$")
      list(APPEND mapped ${link}-${set})
    else()
      list(APPEND mapped ${link})
    endif()
  endforeach()
  set(${result} ${mapped} PARENT_SCOPE)
endfunction()

# A target of a set: built only for kelvaro_compat, and left out of compile_commands.json, which
# describes the system build for clang-tidy. Header-only fmt compiles its whole implementation
# into every file that includes it, so a set's target is compiled as one file of all its sources
# (a unity build: names local to two files of one folder must differ), unoptimised and without
# _FORTIFY_SOURCE, which needs the optimiser. What a set checks is that the code compiles against
# its interfaces and behaves the same; the system build keeps every other check.
function(kelvaro_compat_target target)
  set_target_properties(${target} PROPERTIES EXPORT_COMPILE_COMMANDS OFF)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    target_compile_options(${target} PRIVATE -O0 -U_FORTIFY_SOURCE)
  endif()
  add_dependencies(kelvaro_compat ${target})
endfunction()
