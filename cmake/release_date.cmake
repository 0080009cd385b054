# The date of the newest entry of doc/changelog.in: the release's date, which the manual page
# carries and which the package's file times default to, so that two builds of one tree give the
# same package whatever the day, as Debian's package tools date a package by its changelog.

set(_kelvaro_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)

# Sets <out>_EPOCH (seconds since 1970, UTC), <out>_DAY (YYYY-MM-DD, UTC) and <out>_TEXT (the entry's
# own date text) from the first trailer line (" -- maintainer  Thu, 17 Dec 2026 22:50:29 +0000") of
# the changelog file. Fails the configuration when it has none, or when the newest entry is not
# that of the project's version: the package, the help and the manual page name that version.
function(kelvaro_release_date changelog out)
  file(STRINGS "${changelog}" entries REGEX "^kelvaro \\(")
  list(GET entries 0 newest)
  if(NOT newest MATCHES "^kelvaro \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "${changelog}: the newest entry, \"${newest}\", is not version "
                        "${PROJECT_VERSION}")
  endif()
  file(STRINGS "${changelog}" trailers REGEX "^ -- ")
  list(LENGTH trailers count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${changelog} has no entry with a date")
  endif()
  list(GET trailers 0 trailer)
  set(day "[A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9])")
  set(time "([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([+-])([0-9][0-9])([0-9][0-9])")
  string(REGEX REPLACE "^.*  " "" text "${trailer}")
  if(NOT text MATCHES "^${day} ${time}$")
    message(FATAL_ERROR "${changelog}: no date of the form \"Thu, 17 Dec 2026 22:50:29 +0000\" "
                        "at the end of \"${trailer}\"")
  endif()
  # Every regular expression below clears the matches: they are all taken first.
  set(d "${CMAKE_MATCH_1}")
  set(monthName "${CMAKE_MATCH_2}")
  set(y "${CMAKE_MATCH_3}")
  set(parts "${CMAKE_MATCH_4};${CMAKE_MATCH_5};${CMAKE_MATCH_6};${CMAKE_MATCH_8};${CMAKE_MATCH_9}")
  set(sign "${CMAKE_MATCH_7}")
  list(FIND _kelvaro_months "${monthName}" m)
  # Leading zeros would read as octal in math().
  list(TRANSFORM parts REPLACE "^0([0-9])$" "\\1")
  list(GET parts 0 hh)
  list(GET parts 1 mm)
  list(GET parts 2 ss)
  list(GET parts 3 offsetHours)
  list(GET parts 4 offsetMinutes)
  if(m LESS 0)
    message(FATAL_ERROR "${changelog}: no month in \"${trailer}\"")
  endif()
  math(EXPR m "${m} + 1")

  # Days since 1970-01-01 of a civil date (the proleptic Gregorian calendar), years from 1970 on.
  if(m LESS_EQUAL 2)
    math(EXPR yy "${y} - 1")
    math(EXPR shifted "${m} + 9")
  else()
    set(yy "${y}")
    math(EXPR shifted "${m} - 3")
  endif()
  math(EXPR era "${yy} / 400")
  math(EXPR yoe "${yy} - ${era} * 400")
  math(EXPR doy "(153 * ${shifted} + 2) / 5 + ${d} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR days "${era} * 146097 + ${doe} - 719468")
  math(EXPR epoch "${days} * 86400 + ${hh} * 3600 + ${mm} * 60 + ${ss} - (${sign}1) * (${offsetHours} * 3600 + ${offsetMinutes} * 60)")

  set(${out}_EPOCH "${epoch}" PARENT_SCOPE)
  set(${out}_TEXT "${text}" PARENT_SCOPE)
  # The UTC day of that instant, from the epoch: the entry's own offset may move it.
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  string(TIMESTAMP utcDay "%Y-%m-%d" UTC)
  if(saved STREQUAL "")
    unset(ENV{SOURCE_DATE_EPOCH})
  else()
    set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  endif()
  set(${out}_DAY "${utcDay}" PARENT_SCOPE)
endfunction()
