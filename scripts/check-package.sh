#!/usr/bin/env bash
# Builds the Debian package from a Release build without the tests (build-deb/) and checks it: its
# fields and files, the binary it installs (unpacked into a scratch root, which leaves the machine's
# own /usr alone) and its hardening, that the binary, the man page and the package carry one version,
# that apt could install it here, and that lintian finds no error. It then builds the package a
# second time from a copy of the tree in another folder, on a clock 400 days ahead, and checks that
# the two are byte for byte the same (neither build sets SOURCE_DATE_EPOCH). scripts/test.sh runs it; it also runs alone, after `bash scripts/install-deps.sh --test`.
# Given a Release build folder that is already configured (the test command's, with its tests), it
# packages and checks that build instead of configuring build-deb/; the second build is made all the
# same, without the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "package: $*" >&2; exit 1; }

# Built as users build it: without SOURCE_DATE_EPOCH, every date of the package (its files' times,
# the manual page's day, each changelog entry's) comes from the newest changelog entry, not from
# the clock.
unset SOURCE_DATE_EPOCH

# Configures (unless told not to), builds and packages the source folder $1 in the build folder $2,
# with the rest of the arguments in front of each command (a clock of another day). Built as the
# README tells users to; the build with warnings as errors is build-ci's (at -O3 GCC 12 warns
# falsely about std::string copies).
package() {
  local started=$SECONDS source="$1" folder="$2" mode="$3"
  shift 3
  if [ "$mode" = configure ]; then
    "$@" cmake -S "$source" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DKELVARO_WERROR=OFF
  fi
  rm -f "$folder"/kelvaro_*.deb
  "$@" cmake --build "$folder" --target package
  echo "package: built in $folder in $((SECONDS - started)) s"
}

build="${1:-build-deb}"
package . "$build" "$([ $# -eq 0 ] && echo configure || echo as-is)"
[ "$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")" = Release ] ||
  fail "$build is not a Release build"
debs=("$build"/kelvaro_*_amd64.deb)
((${#debs[@]} == 1)) && [ -f "${debs[0]}" ] || fail "expected one kelvaro_<version>_amd64.deb in $build/"
deb="${debs[0]}"
version="$(dpkg-deb --field "$deb" Version)"
[ "$deb" = "$build/kelvaro_${version}_amd64.deb" ] || fail "$deb does not name version $version"

echo "== dpkg-deb --info $deb"
dpkg-deb --info "$deb"
for field in "Package: kelvaro" "Architecture: amd64" "Section: net" "Priority: optional" \
  "Maintainer: The Kelvaro developers <kelvaro@example.org>"; do
  [ "$(dpkg-deb --field "$deb" "${field%%:*}")" = "${field#*: }" ] || fail "no '$field'"
done
depends="$(dpkg-deb --field "$deb" Depends)"
# dpkg-shlibdeps finds every shared library that the binary links; the package build links ldns,
# libidn, utf8proc, fmt and libstdc++ shared too, as Debian does.
for library in libc6 libcurl4 libssl3 libldns3 libidn12 libutf8proc2 libfmt9 libstdc++6; do
  grep -qE "(^|, )${library//+/\\+}( |,|\$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done
[ -n "$(dpkg-deb --field "$deb" Description | sed -n 2p)" ] || fail "the description has no long text"

echo "== dpkg-deb --contents $deb"
dpkg-deb --contents "$deb"
# Mode, owner and path of every file, directories left out.
files="$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }')"
expected="-rwxr-xr-x root/root ./usr/bin/kelvaro
-rw-r--r-- root/root ./usr/share/doc/kelvaro/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/kelvaro/copyright
-rw-r--r-- root/root ./usr/share/man/man1/kelvaro.1.gz"
[ "$files" = "$expected" ] || fail "the files are not the expected four:
$files"

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
binary="$root/usr/bin/kelvaro"
file "$binary" | grep -q ", stripped" || fail "the binary is not stripped"
# Debian's hardening: a position-independent executable, full RELRO, and the stack protector and
# the fortified libc calls, which show as the imports they call.
dynamic="$(readelf -d "$binary")"
imports="$(readelf --dyn-syms --wide "$binary" | awk '$7 == "UND" { print $8 }')"
grep -qE 'FLAGS_1.*\bPIE\b' <<<"$dynamic" || fail "the binary is not position-independent"
readelf -l "$binary" | grep -q GNU_RELRO || fail "the binary has no RELRO segment"
grep -qE '\(BIND_NOW\)|FLAGS.*\bNOW\b' <<<"$dynamic" || fail "the binary's RELRO is partial (no BIND_NOW)"
grep -q '^__stack_chk_fail' <<<"$imports" || fail "the binary has no stack protector"
fortified="$(grep -E '^__[a-z0-9_]+_chk\b' <<<"$imports" | grep -vc '^__stack_chk_fail' || true)"
((fortified > 0)) || fail "the binary calls no fortified libc function"
echo "package: the binary is PIE, with full RELRO, a stack protector and $fortified fortified calls"
status=0
"$binary" -h >"$root/out" 2>"$root/help" || status=$?
help="$(cat "$root/help")"
[ "$status" -eq 0 ] || fail "kelvaro -h exited with $status"
[ ! -s "$root/out" ] || fail "kelvaro -h wrote to standard output"
grep -q 'USAGE: ' <<<"$help" || fail "kelvaro -h printed no help: $help"
grep -qF "Kelvaro v${version} by" <<<"$help" || fail "kelvaro -h does not name version $version"
head -n 1 <(gzip -dc "$root/usr/share/man/man1/kelvaro.1.gz") | grep -qF "\"Kelvaro ${version}\"" ||
  fail "kelvaro(1) does not name version $version"
echo "package: the installed kelvaro -h prints the help, and it, kelvaro(1) and the package are $version"

# Whether apt would install it with the libraries of this machine, without installing it.
# (Read whole before it is searched: a search that stops at its first match could end apt-get by
# SIGPIPE, which pipefail would count as a failure.)
simulated="$(apt-get install --simulate --no-install-recommends "$(realpath "$deb")")" ||
  fail "apt would not install $deb"
grep -q "^Inst kelvaro " <<<"$simulated" || fail "apt would not install $deb: $simulated"

echo "== lintian $deb"
lintian --fail-on error --display-info "$deb" || fail "lintian reports an error"

echo "== a second build of the same tree in another folder, on a clock 400 days ahead"
# The tracked files as they are now, in a folder of another name and depth, built where the clock
# reads another day (libfaketime), so that any date taken from the clock would differ.
copy="$root/second/kelvaro-copy"
mkdir -p "$copy"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$copy"
package "$copy" "$copy/out" configure faketime -f +400d
faked="$(faketime -f +400d date -u +%Y-%m-%d)"
[ "$faked" != "$(date -u +%Y-%m-%d)" ] || fail "faketime did not move the clock"
second=("$copy"/out/kelvaro_*_amd64.deb)
sha256sum "$deb" "${second[0]}"
if ! cmp -s "$deb" "${second[0]}"; then
  mkdir "$root/a" "$root/b"
  dpkg-deb -R "$deb" "$root/a"
  dpkg-deb -R "${second[0]}" "$root/b"
  diff -r "$root/a" "$root/b" || true
  fail "two builds of one tree gave different packages"
fi
echo "package: two builds in two folders, on two days' clocks, gave the same package, byte for byte"
echo "package: $deb is in order"
