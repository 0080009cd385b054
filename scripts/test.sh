#!/usr/bin/env bash
# Installs what is missing, checks the format of the tree, builds with warnings as errors and runs
# the whole test suite, then the whole runs under valgrind's memcheck and clang-tidy on the tree;
# builds the Debian package twice and checks it; then runs the suite again built with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs each libFuzzer target briefly over its
# seed corpus.
# FUZZ_SECONDS sets how long each fuzz target runs (default 25).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --test

phase() { echo "== $1 (at ${SECONDS} s)"; }

phase "format"
# Every C++ file of the tree in the configured style (.clang-format).
find src tests fuzz bench \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format-16 --dry-run --Werror

phase "build and test"
cmake -S . -B build-ci -G Ninja -DKELVARO_WERROR=ON -DBUILD_TESTING=ON
cmake --build build-ci
ctest --test-dir build-ci -j2 --output-on-failure

phase "memcheck of whole runs"
# The end-to-end runs of tests/e2e/leftovers_test.cpp under valgrind, which the suite skips: a
# finding (an invalid access, a leak, a descriptor of its own left open) fails them whatever the
# run's own exit status. Valgrind slows a run some fifty times; each run has 90 s, and the two
# tests (eleven runs) 25 minutes at most.
KELVARO_MEMCHECK=1 timeout 1500 build-ci/tests/kelvaro_tests --gtest_filter='Leftovers.Memcheck*' \
  --gtest_brief=1

phase "clang-tidy"
# The checks of .clang-tidy on every file of src/, tests/ and fuzz/ that build-ci compiles, with their
# headers; a finding is an error.
run-clang-tidy-16 -p build-ci -j2 -quiet "^$PWD/(src|tests|fuzz)/" >build-ci/clang-tidy.log 2>&1 ||
  { grep -E ': (error|warning): ' build-ci/clang-tidy.log | sort -u; echo "clang-tidy: findings"; exit 1; }
echo "clang-tidy: no findings"

phase "install"
prefix="$(mktemp -d)"
cmake --install build-ci --prefix "$prefix" >/dev/null
test -x "$prefix/bin/kelvaro" && test -f "$prefix/share/man/man1/kelvaro.1.gz"
test -f "$prefix/share/doc/kelvaro/copyright"
warnings="$(gzip -dc "$prefix/share/man/man1/kelvaro.1.gz" | groff -man -ww -z 2>&1)"
if [ -n "$warnings" ]; then echo "$warnings"; exit 1; fi
rm -rf "$prefix"
echo "install: the binary, kelvaro(1) and the copyright file are in place"

phase "Debian package"
bash scripts/check-package.sh

phase "build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
# Unoptimised, which builds faster and keeps assertions.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVARO_WERROR=ON -DKELVARO_SANITIZE=ON \
  -DBUILD_TESTING=ON
cmake --build build-asan
# The end-to-end tests run the sanitized binary too and inherit these settings. A sanitizer finding
# exits with 86, which no run of the program itself gives.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:exitcode=86:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=86"
ctest --test-dir build-asan -j2 --output-on-failure

phase "fuzz targets"
CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DKELVARO_WERROR=ON -DKELVARO_FUZZ=ON
cmake --build build-fuzz
seconds="${FUZZ_SECONDS:-25}"
artifacts="$PWD/build-fuzz/artifacts"
mkdir -p "$artifacts"
for target in build-fuzz/fuzz/*_fuzz; do
  name="$(basename "$target" _fuzz)"
  scratch="$(mktemp -d)"
  # New inputs go to the scratch folder; the seed corpus is only read. The report goes to
  # standard error, which -close_fd_mask=2 silences (libFuzzer's own output stays).
  status=0
  timeout $((seconds + 60)) "$target" -max_total_time="$seconds" -close_fd_mask=2 \
    -artifact_prefix="$artifacts/$name-" "$scratch" "fuzz/corpus/$name" >"$scratch.log" 2>&1 || status=$?
  grep -E '^Done' "$scratch.log" | sed "s/^/$name: /" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$scratch.log"
    rm -rf "$scratch" "$scratch.log"
    echo "fuzz target $name failed with status $status (inputs in $artifacts)"
    exit 1
  fi
  rm -rf "$scratch" "$scratch.log"
done
echo "fuzz targets: no findings"
phase "done"
