#!/usr/bin/env bash
# Benchmarks of whole kelvaro runs against the peer tools that give the same answers, all inside a
# private network and mount namespace with local DNS, DNS-over-HTTPS and RDAP servers.
#
#   bash bench/run.sh
#
# Installs what is missing, builds a Release kelvaro in build-bench/ (and one linked statically in
# build-bench-static/), measures, prints markdown
# tables and writes them to bench/results.md and below the marker line of doc/performance.md. It
# reports figures and never judges them: it fails only when something could not be measured.
# BENCH_RUNS sets the number of timed runs of each command (default 60); BENCH_ONLY=growth and
# BENCH_GROWTH choose a part of the growth table (bench/inside.sh), which goes to the build folder
# only.
set -euo pipefail

cd "$(dirname "$0")/.."
root=$(pwd)

# doc/performance.md keeps its own text down to this line; the tables of a whole run follow it.
page=doc/performance.md
marker='<!-- Everything below this line is written by bench/run.sh. -->'
grep -qxF "$marker" "$page" || { echo "bench: $page has no line '$marker'" >&2; exit 1; }

bash scripts/install-deps.sh --test
# The package's build, linked against the shared libraries, and the same build with the small
# libraries and libstdc++ linked statically (KELVARO_STATIC_LIBS), to measure what that saves.
for variant in build-bench:OFF build-bench-static:ON; do
  folder=${variant%%:*}
  echo "== building a Release kelvaro in $folder/"
  cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DKELVARO_STATIC_LIBS="${variant#*:}" >/dev/null
  if ! ninja -C "$folder" -j2 kelvaro >"$folder/build.log" 2>&1; then
    cat "$folder/build.log" >&2
    exit 1
  fi
done

work=$(mktemp -d /tmp/kelvaro-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# A test CA and a server certificate that it signed for every host name of the benchmark.
echo "== certificates"
if ! bash "$root/tests/support/make_certificates.sh" "$work"; then exit 1; fi

# The system trust store with the test CA added: a copy of the hashed folder (whose bundle file
# gets the CA too), mounted over /etc/ssl/certs inside the namespace only.
cp -a /etc/ssl/certs "$work/system-certs"
cp "$work/ca.pem" "$work/system-certs/kelvaro-bench-ca.pem"
openssl rehash "$work/system-certs" >/dev/null 2>&1 || c_rehash "$work/system-certs" >/dev/null
bundle="$work/system-certs/ca-certificates.crt"
if [[ -L "$bundle" ]]; then
  cp --remove-destination "$(readlink -f "$bundle")" "$bundle"
fi
cat "$work/ca.pem" >>"$bundle"

cat >"$work/hosts" <<'EOF'
127.0.0.1 localhost
::1 localhost
127.0.0.2 rdap-bootstrap.arin.net
127.0.0.3 rdap.registry.test
127.0.0.4 dns.resolver.test
EOF
echo "nameserver 127.0.0.1" >"$work/resolv.conf"

status=0
# Every command inside has a time limit of its own; this bounds the whole in any case.
timeout --kill-after=10 1800 unshare --net --mount bash "$root/bench/inside.sh" "$root" "$work" ||
  status=$?
# The raw figures (hyperfine exports, callgrind profiles) stay in the build folder for a closer look.
rm -rf build-bench/bench-data
if [[ -d "$work/data" ]]; then cp -r "$work/data" build-bench/bench-data; fi
if ((status != 0)); then
  echo "bench: a measurement failed (status $status); partial figures in build-bench/bench-data" >&2
  exit "$status"
fi
if [[ -n "${BENCH_ONLY:-}" ]]; then
  # A part of the figures does not replace the whole table.
  cp "$work/results.md" build-bench/bench-data/results.md
  echo "Written to build-bench/bench-data/results.md"
else
  cp "$work/results.md" bench/results.md
  { awk -v marker="$marker" '{ print } $0 == marker { exit }' "$page"; echo; cat "$work/results.md"; } \
    >"$work/performance.md"
  cp "$work/performance.md" "$page"
  echo "Written to bench/results.md and $page; raw figures in build-bench/bench-data"
fi
