#!/usr/bin/env bash
# Runs the checks of the tree. With no argument, every check (what CI runs): installs what is
# missing, checks the format of the tree, builds the Release binary and the tests with warnings as
# errors and runs the whole suite against that binary, runs whole runs under valgrind's memcheck and
# clang-tidy, installs into a scratch prefix, packages that same build and checks the Debian package
# (built a second time in another folder, byte for byte the same), then builds the suite and the
# libFuzzer targets once more with clang, AddressSanitizer and UndefinedBehaviorSanitizer, runs the
# suite and each fuzz target briefly over its seeds. At its end, pass or fail, it prints a table of
# its phases with their seconds.
#
# `quick`: the check for every change, in a few minutes on a built tree: the format, the build with
# warnings as errors (incremental, in the same build-ci/), the whole suite and clang-tidy on the
# C++ files changed since the last commit (and those that include a changed header).
#
# The whole command also builds the program and the tests of the code that reads JSON or formats
# text against each pairing of newer nlohmann/json and fmt headers in the folder that KELVARO_COMPAT
# names (default ../shared/compat, beside the tree), with fmt header-only and warnings as errors, and
# runs those tests; without the folder that phase says so and is skipped.
#
# FUZZ_SECONDS sets how long each fuzz target runs (default 25). KELVARO_PHASES=FILE also writes the
# phase table to FILE (scripts/record-test-times.sh uses it for doc/testing.md).
set -euo pipefail
cd "$(dirname "$0")/.."

mode="${1:-full}"
case "$mode" in
  full | quick) ;;
  *) echo "usage: $0 [quick]" >&2; exit 2 ;;
esac

fail() { echo "test: $*" >&2; exit 1; }

# The phase table: each phase runs until the next one starts; the table prints on every way out.
phase_names=()
phase_seconds=()
phase_started=0
phase() {
  if ((${#phase_names[@]})); then phase_seconds+=($((SECONDS - phase_started))); fi
  phase_started=$SECONDS
  phase_names+=("$1")
  echo "== $1 (at ${SECONDS} s)"
}
phase_table() {
  local status=$? i
  ((${#phase_names[@]})) || return 0
  phase_seconds+=($((SECONDS - phase_started)))
  {
    echo "| Phase | Seconds |"
    echo "|---|---:|"
    for i in "${!phase_names[@]}"; do echo "| ${phase_names[$i]} | ${phase_seconds[$i]} |"; done
    echo "| **all ($mode, $([ "$status" -eq 0 ] && echo passed || echo failed))** | **$SECONDS** |"
  } >"${TMPDIR:-/tmp}/kelvaro-phases.$$"
  echo
  cat "${TMPDIR:-/tmp}/kelvaro-phases.$$"
  if [ -n "${KELVARO_PHASES:-}" ]; then cp "${TMPDIR:-/tmp}/kelvaro-phases.$$" "$KELVARO_PHASES"; fi
  rm -f "${TMPDIR:-/tmp}/kelvaro-phases.$$"
}
trap phase_table EXIT

phase "install"
bash scripts/install-deps.sh --test

phase "format"
# Every C++ file of the tree in the configured style (.clang-format).
find src tests fuzz bench \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format-16 --dry-run --Werror

phase "build"
# The Release build that the package is made of, with the tests and warnings as errors: the
# end-to-end tests run the binary that users get.
cmake -S . -B build-ci -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVARO_WERROR=ON -DBUILD_TESTING=ON
cmake --build build-ci

phase "test suite"
ctest --test-dir build-ci -j2 --output-on-failure

# clang-tidy with .clang-tidy, on the compile commands of the build folder $1, on the files that the
# regular expressions after it match, with their headers; any finding fails. TIDY_CHECKS narrows the
# checks.
tidy() {
  local build="$1" log="$1/clang-tidy.log"
  shift
  run-clang-tidy-16 -p "$build" -j2 -quiet ${TIDY_CHECKS:+-checks="$TIDY_CHECKS"} "$@" >"$log" 2>&1 ||
    { grep -E ': (error|warning): ' "$log" | sort -u; fail "clang-tidy: findings"; }
  echo "clang-tidy: no findings"
}

# The checks that the test files are held to (see the clang-tidy phase).
test_checks='-*,bugprone-*,-bugprone-easily-swappable-parameters,-bugprone-unchecked-optional-access,-bugprone-reserved-identifier'

if [ "$mode" = quick ]; then
  phase "clang-tidy on the changed files"
  # The changed and new C++ files of src/ and tests/, and the files that include a changed header;
  # the fuzz targets are built only by the sanitizer build, so the whole command checks them.
  mapfile -t changed < <({ git diff --name-only HEAD; git ls-files --others --exclude-standard; } |
    grep -E '^(src|tests)/.*\.(cpp|h)$' | sort -u)
  files=()
  for f in "${changed[@]}"; do
    [ -f "$f" ] || continue
    case "$f" in
      *.cpp) files+=("$f") ;;
      *.h) mapfile -t -O "${#files[@]}" files < <(grep -rlF --include='*.cpp' "\"${f#*/}\"" src tests || true) ;;
    esac
  done
  mapfile -t files < <(printf '%s\n' "${files[@]}" | grep . | sort -u || true)
  echo "clang-tidy on ${#files[@]} files"
  # One anchored pattern for each file.
  patterns() { printf '%s\n' "${files[@]}" | grep "^$1/" | sed 's/[.+]/\\&/g; s|^|^'"$PWD"'/|; s/$/$/' || true; }
  mapfile -t sources < <(patterns src)
  mapfile -t tests < <(patterns tests)
  if ((${#sources[@]})); then tidy build-ci "${sources[@]}"; fi
  if ((${#tests[@]})); then TIDY_CHECKS="$test_checks" tidy build-ci "${tests[@]}"; fi
  exit 0
fi

phase "compatibility headers"
# The releases that newer systems ship (cmake/compat_headers.cmake): in build-ci, sharing the objects
# of the sources that include neither library, the program and the tests of kelvaro_compat for each
# set are built and the tests run; the program must print its help.
compat="${KELVARO_COMPAT:-../shared/compat}"
if [ -d "$compat" ]; then
  cmake -S . -B build-ci -DKELVARO_COMPAT_DIR="$(cd "$compat" && pwd)" >/dev/null
  cmake --build build-ci --target kelvaro_compat
  compat_tests=(build-ci/tests/kelvaro_compat_tests-*)
  [ -x "${compat_tests[0]}" ] || fail "compatibility headers: no set in $compat"
  for tests in "${compat_tests[@]}"; do
    echo "${tests##*/}"
    "$tests" --gtest_brief=1
  done
  for program in build-ci/kelvaro-*; do
    help="$("$program" -h 2>&1)"
    [[ "$help" == *USAGE:* ]] || fail "compatibility headers: $program printed no help"
  done
else
  echo "compatibility headers: no folder $compat, skipped"
  phase_names[-1]+=" (skipped)"
fi

phase "memcheck of whole runs"
# The end-to-end runs of tests/e2e/leftovers_test.cpp under valgrind, which the suite skips: a
# finding (an invalid access, a leak, a descriptor of its own left open) fails them whatever the
# run's own exit status. Valgrind slows a run some fifty times; each run has 90 s. The two tests
# run side by side, one on each core.
memcheck() {
  KELVARO_MEMCHECK=1 timeout 1500 build-ci/tests/kelvaro_tests --gtest_filter="Leftovers.$1" --gtest_brief=1
}
memcheck MemcheckFindsNothingInWholeRuns >build-ci/memcheck-whole.log 2>&1 &
whole=$!
memcheck MemcheckFindsNothingInFailedRuns >build-ci/memcheck-failed.log 2>&1 &
failed=$!
status=0
wait "$whole" || status=1
wait "$failed" || status=1
cat build-ci/memcheck-whole.log build-ci/memcheck-failed.log
[ "$status" -eq 0 ] || fail "memcheck: findings"

phase "clang-tidy"
# Every file of src/ with its headers, with every check. The test files are held to the bugprone
# checks that find faults in a test's own logic; the costliest checks (misc-const-correctness,
# bugprone-reserved-identifier) and the declaration checks are for src/ and fuzz/ alone. The fuzz
# targets are checked after the sanitizer build, whose compile commands hold them.
tidy build-ci "^$PWD/src/"
TIDY_CHECKS="$test_checks" tidy build-ci "^$PWD/tests/"

phase "install check"
prefix="$(mktemp -d)"
cmake --install build-ci --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/kelvaro" ] || fail "install: no $prefix/bin/kelvaro"
[ -f "$prefix/share/man/man1/kelvaro.1.gz" ] || fail "install: no kelvaro(1)"
[ -f "$prefix/share/doc/kelvaro/copyright" ] || fail "install: no copyright file"
warnings="$(gzip -dc "$prefix/share/man/man1/kelvaro.1.gz" | groff -man -ww -z 2>&1)"
[ -z "$warnings" ] || fail "install: kelvaro(1) renders with warnings: $warnings"
rm -rf "$prefix"
echo "install: the binary, kelvaro(1) and the copyright file are in place"

phase "Debian package"
bash scripts/check-package.sh build-ci --second-build

phase "sanitizer and fuzz build"
# One clang build with AddressSanitizer and UndefinedBehaviorSanitizer, of the suite and of the
# libFuzzer targets: at -O1, quick to build and fast enough for the targets, with assertions kept.
CXX=clang++-16 cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVARO_WERROR=ON \
  -DKELVARO_SANITIZE=ON -DKELVARO_FUZZ=ON -DBUILD_TESTING=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1"
cmake --build build-asan

phase "clang-tidy of the fuzz targets"
tidy build-asan "^$PWD/fuzz/"

phase "test suite with the sanitizers"
# The end-to-end tests run the sanitized binary too and inherit these settings. A sanitizer finding
# exits with 86, which no run of the program itself gives.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:exitcode=86:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=86"
ctest --test-dir build-asan -j2 --output-on-failure

phase "fuzz targets"
bash scripts/fuzz.sh build-asan/fuzz "${FUZZ_SECONDS:-25}"
