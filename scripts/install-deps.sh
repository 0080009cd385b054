#!/usr/bin/env bash
# Installs the Debian packages that building and running kelvaro need, and its Debian package too.
# With --test it also installs what the tests, fuzzing, the benchmarks and the package check need.
# Safe to run again: packages that are already present are left alone.
set -euo pipefail

build=(
  build-essential cmake ninja-build pkg-config
  libcurl4-openssl-dev libssl-dev libnghttp2-dev
  libldns-dev nlohmann-json3-dev libfmt-dev libutf8proc-dev libidn-dev libidn2-dev zlib1g-dev
  ca-certificates tzdata
  # The package step: dpkg-shlibdeps computes its Depends from what `file` finds to be ELF.
  dpkg-dev file
)

test=(
  libgtest-dev libgmock-dev
  clang-16 libclang-rt-16-dev llvm-16 clang-format-16 clang-tidy-16
  nodejs openssl iproute2 util-linux
  valgrind hyperfine time dnsutils knot-dnsutils curl
  groff-base lintian faketime
)

# Installs those of the named packages that are not installed yet.
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

case "${1:-}" in
  "") install_missing "${build[@]}" ;;
  --test) install_missing "${build[@]}" "${test[@]}" ;;
  *) echo "usage: $0 [--test]" >&2; exit 2 ;;
esac
