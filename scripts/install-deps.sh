#!/usr/bin/env bash
# Installs every Debian package that building, testing, fuzzing and benchmarking need.
# Safe to run again: packages that are already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libcurl4-openssl-dev libssl-dev libnghttp2-dev
  libldns-dev nlohmann-json3-dev libfmt-dev libutf8proc-dev libidn-dev libidn2-dev
  libgtest-dev libgmock-dev
  clang-16 libclang-rt-16-dev llvm-16
  nodejs openssl iproute2 util-linux ca-certificates tzdata
  valgrind hyperfine time dnsutils knot-dnsutils curl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
