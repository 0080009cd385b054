#!/usr/bin/env bash
# Builds the Debian package from a Release build without the tests (build-deb/) and checks it: its
# fields and files, the binary it installs (unpacked into a scratch root, which leaves the machine's
# own /usr alone), that the binary, the man page and the package carry one version, that apt could
# install it here, and that lintian finds no error. scripts/test.sh runs it; it also runs alone, after
# `bash scripts/install-deps.sh --test`. Given a build folder that is already configured, it packages
# and checks that build instead.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "package: $*" >&2; exit 1; }

build="${1:-build-deb}"
# Built as the README tells users to; the build with warnings as errors is build-ci's (at -O3 GCC 12
# warns falsely about std::string copies).
if [ $# -eq 0 ]; then
  cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKELVARO_WERROR=OFF
fi
rm -f "$build"/kelvaro_*.deb
cmake --build "$build" --target package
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
[[ "$depends" == *libc6* && "$depends" == *libcurl4* && "$depends" == *libssl3* ]] ||
  fail "Depends lacks libc6, libcurl4 or libssl3: $depends"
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
apt-get install --simulate --no-install-recommends "$(realpath "$deb")" | grep -q "^Inst kelvaro " ||
  fail "apt would not install $deb"

echo "== lintian $deb"
lintian --fail-on error --display-info "$deb" || fail "lintian reports an error"
echo "package: $deb is in order"
