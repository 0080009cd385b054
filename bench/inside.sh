#!/usr/bin/env bash
# The measurements of bench/run.sh, run by it inside a fresh network and mount namespace.
# Arguments: the repository folder and the work folder that run.sh prepared (certificates, hosts,
# resolv.conf, system-certs). Writes the raw figures to <work>/data and the table to
# <work>/results.md.
set -euo pipefail

root=$1
work=$2
kelvaro=$root/build-bench/kelvaro
kelvaro_static=$root/build-bench-static/kelvaro
fixtures=$root/tests/e2e/fixtures
ca=$work/ca.pem
runs=${BENCH_RUNS:-60}
# BENCH_ONLY=growth measures the growth table alone (BENCH_HOSTILE_RUNS: runs of each hostile
# row); BENCH_GROWTH names its rows (default: all of them): record sizes in bytes and the hostile
# shapes events, entities, vcard, fn-list, note-list, fn-numbers, fn-deep and bad-utf8
# (bench/hostile_rdap.js). The smallest size, 102400, is always measured: the others are compared
# with it.
only=${BENCH_ONLY:-all}
read -r -a growth_rows <<<"${BENCH_GROWTH:-102400 1048576 10485760 events entities vcard fn-list note-list fn-numbers fn-deep bad-utf8}"
data=$work/data
mkdir -p "$data"
: >"$work/fixtures.log"

mount --make-rprivate /
ip link set lo up
mount --bind "$work/hosts" /etc/hosts
mount --bind "$work/resolv.conf" /etc/resolv.conf
mount --bind "$work/system-certs" /etc/ssl/certs

# --- fixture servers ------------------------------------------------------------------------------

dns_pid=""
doh_pid=""
rdap_pids=()

# Stops one fixture by its PID, waiting at most three seconds before killing it.
stop_pid() {
  local pid=$1
  [[ -n "$pid" ]] || return 0
  kill "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 60; i++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.05
  done
  kill -9 "$pid" 2>/dev/null || true
}

stop_all() {
  for pid in "${rdap_pids[@]}"; do stop_pid "$pid"; done
  stop_pid "$doh_pid"
  stop_pid "$dns_pid"
}
trap stop_all EXIT
trap 'exit 1' TERM INT

# Starts a fixture in the background and waits at most thirty seconds for its "ready" line; the PID
# is left in $started.
start_fixture() {
  local out
  out=$(mktemp "$work/fixture-XXXXXX")
  "$@" >"$out" 2>>"$work/fixtures.log" </dev/null &
  started=$!
  for ((i = 0; i < 600; i++)); do
    if grep -qx ready "$out"; then return 0; fi
    kill -0 "$started" 2>/dev/null || break
    sleep 0.05
  done
  echo "bench: fixture did not become ready: $*" >&2
  cat "$work/fixtures.log" >&2
  exit 1
}

answers='{
  "web.shop.test. A": {"answer": [{"name": "web.shop.test.", "type": "A", "data": "192.0.2.10"}]},
  "web.shop.test. HTTPS": {"answer": [{"name": "web.shop.test.", "type": "HTTPS",
    "data": {"priority": 1, "target": ".", "params": [[1, "026832"], [5, "0040fe0d003c"]]}}]}
}'

# An RDAP bootstrap service and registry with a generated record of about $1 bytes, on the
# bootstrap address $2 and the registry address $3, for the registry host name $4.
start_rdap() {
  start_fixture node "$fixtures/rdap_service.js" "{\"cert\": \"$work/server.pem\", \
\"key\": \"$work/server.key\", \"bodyBytes\": $1, \"bootstrap\": \"$2\", \"registry\": \"$3\", \
\"registryHost\": \"$4\"}"
  rdap_pids+=("$started")
}

start_fixture node "$fixtures/dns_server.js" "{\"answers\": $answers}"
dns_pid=$started
start_fixture node "$fixtures/doh_server.js" \
  "{\"cert\": \"$work/server.pem\", \"key\": \"$work/server.key\", \"hosts\": [\"127.0.0.4\"], \"answers\": $answers}"
doh_pid=$started
# A record of a typical size: a network with a few entities.
start_rdap 8000 127.0.0.2 127.0.0.3 rdap.registry.test

# --- the commands ---------------------------------------------------------------------------------

rdap_url=https://rdap-bootstrap.arin.net/bootstrap/ip/192.0.2.10
kelvaro_plain="$kelvaro +127.0.0.1:53 web.shop.test"
kelvaro_doh="$kelvaro +https://dns.resolver.test/dns-query web.shop.test"
dig_a="dig @127.0.0.1 web.shop.test A"
dig_https="dig @127.0.0.1 web.shop.test HTTPS"
kdig_plain="kdig @127.0.0.1 web.shop.test A"
kdig_doh="kdig @127.0.0.4 +https-get +tls-hostname=dns.resolver.test"
kdig_doh_file="$kdig_doh +tls-ca=$ca"
kdig_doh_system="$kdig_doh +tls-ca"
curl_file="curl -sL -m 30 --cacert $ca --capath /nonexistent $rdap_url"
curl_system="curl -sL -m 30 $rdap_url"

# Runs a command once and fails unless it exits 0 and its output holds the expected text.
expect() {
  local wanted=$1
  shift
  local output
  if ! output=$("$@" 2>&1 </dev/null); then
    printf 'bench: command failed: %s\n%s\n' "$*" "$output" >&2
    exit 1
  fi
  if ! grep -qF -- "$wanted" <<<"$output"; then
    printf 'bench: %s\nprinted no %q:\n%s\n' "$*" "$wanted" "$output" >&2
    exit 1
  fi
}

rounds=4
if [[ $only == all ]]; then
echo "== checking every command once"
export SSL_CERT_FILE=$ca
expect $'Handle:\t\tNET-192-0-2-0-1' $kelvaro_plain
expect $'ECH:\ttrue' $kelvaro_plain
expect $'Handle:\t\tNET-192-0-2-0-1' $kelvaro_doh
expect $'ECH:\ttrue' $kelvaro_doh
expect 192.0.2.10 $dig_a
expect ech= $dig_https
expect 192.0.2.10 $kdig_plain
expect 192.0.2.10 $kdig_doh_file web.shop.test A
expect ech= $kdig_doh_file web.shop.test HTTPS
expect NET-192-0-2-0-1 $curl_file
unset SSL_CERT_FILE
expect $'Handle:\t\tNET-192-0-2-0-1' $kelvaro_plain
expect $'Handle:\t\tNET-192-0-2-0-1' $kelvaro_doh
expect 192.0.2.10 $kdig_doh_system web.shop.test A
expect NET-192-0-2-0-1 $curl_system

# Times the commands in rounds, each round running every command in turn, so that a change in the
# machine's load while the benchmark runs touches every command alike. One export per round.
bench() {
  local name=$1
  shift
  for ((round = 1; round <= rounds; round++)); do
    echo "-- round $round of $rounds"
    hyperfine -N --style none --warmup 2 --runs $(((runs + rounds - 1) / rounds)) \
      --export-json "$data/$name-$round.json" "$@"
  done
}

echo "== times with the test CA file"
SSL_CERT_FILE=$ca bench times-cafile \
  -n kelvaro-plain "$kelvaro_plain" \
  -n kelvaro-doh "$kelvaro_doh" \
  -n dig-a "$dig_a" \
  -n dig-https "$dig_https" \
  -n kdig-doh-a "$kdig_doh_file web.shop.test A" \
  -n kdig-doh-https "$kdig_doh_file web.shop.test HTTPS" \
  -n curl-rdap "$curl_file"

echo "== linked against the shared libraries or statically"
SSL_CERT_FILE=$ca expect $'Handle:\t\tNET-192-0-2-0-1' $kelvaro_static +127.0.0.1:53 web.shop.test
SSL_CERT_FILE=$ca bench times-linking \
  -n shared-help "$kelvaro -h" \
  -n static-help "$kelvaro_static -h" \
  -n shared-plain "$kelvaro_plain" \
  -n static-plain "$kelvaro_static +127.0.0.1:53 web.shop.test" \
  -n shared-doh "$kelvaro_doh" \
  -n static-doh "$kelvaro_static +https://dns.resolver.test/dns-query web.shop.test"

echo "== times with the system trust store"
bench times-system \
  -n kelvaro-plain "$kelvaro_plain" \
  -n kelvaro-doh "$kelvaro_doh" \
  -n kdig-plain-a "$kdig_plain" \
  -n kdig-doh-a "$kdig_doh_system web.shop.test A" \
  -n curl-rdap "$curl_system"
fi

# --- instructions -----------------------------------------------------------------------------------

if [[ $only == all ]]; then
echo "== instructions (callgrind)"
# Runs a command under callgrind, checks its output and keeps the instruction total.
instructions() {
  local name=$1 wanted=$2
  shift 2
  local out=$data/$name.callgrind
  SSL_CERT_FILE=$ca valgrind --tool=callgrind --log-file="$data/$name.valgrind.log" \
    --callgrind-out-file="$out" "$@" >"$data/$name.output" 2>&1 </dev/null || true
  grep -qF -- "$wanted" "$data/$name.output" || {
    echo "bench: $name under callgrind printed no $wanted" >&2
    cat "$data/$name.output" "$data/$name.valgrind.log" >&2
    exit 1
  }
  local total
  total=$(awk '/^(summary|totals):/ { print $2; exit }' "$out")
  [[ -n "$total" ]] || { echo "bench: no callgrind total for $name" >&2; exit 1; }
  echo "instructions.$name=$total" >>"$data/figures"
}
instructions kelvaro-plain $'Handle:\t\tNET-192-0-2-0-1' $kelvaro_plain
instructions curl-rdap NET-192-0-2-0-1 $curl_file
callgrind_annotate --inclusive=yes "$data/kelvaro-plain.callgrind" >"$data/kelvaro-plain.annotate" 2>&1
fi

# --- memory -----------------------------------------------------------------------------------------

# The median of the peak resident sizes (KiB) of several runs (7, or $peak_runs when set).
peak_memory() {
  local name=$1
  shift
  local values=() count=${peak_runs:-7}
  for ((i = 0; i < count; i++)); do
    /usr/bin/time -f %M -o "$data/time.out" "$@" >/dev/null 2>&1 </dev/null || {
      echo "bench: $name failed under /usr/bin/time" >&2
      exit 1
    }
    values+=("$(tail -n 1 "$data/time.out")")
  done
  local median
  median=$(printf '%s\n' "${values[@]}" | sort -n | sed -n "$((count / 2 + 1))p")
  echo "memory.$name=$median" >>"$data/figures"
}

if [[ $only == all ]]; then
  echo "== peak memory"
  export SSL_CERT_FILE=$ca
  peak_memory kelvaro-plain $kelvaro_plain
  peak_memory curl-rdap $curl_file
  unset SSL_CERT_FILE
  peak_memory kelvaro-plain-system $kelvaro_plain
  peak_memory curl-rdap-system $curl_system
fi
export SSL_CERT_FILE=$ca

# --- growth with the body size ------------------------------------------------------------------

echo "== growth with the record size"
# One RDAP service for each size, all running at once; /etc/hosts is switched to lead the bootstrap
# host to one of them, so that the sizes can be timed in turn, round after round.
sizes=(102400)
shapes=()
for row in "${growth_rows[@]}"; do
  case $row in
    102400) ;;
    events | entities | vcard | fn-list | note-list | fn-numbers | fn-deep | bad-utf8) shapes+=("$row") ;;
    *[!0-9]* | '') echo "bench: unknown growth row $row" >&2; exit 1 ;;
    *) sizes+=("$row") ;;
  esac
done
for ((n = 0; n < ${#sizes[@]}; n++)); do
  size=${sizes[n]}
  start_rdap "$size" "127.0.1.$((n + 1))" "127.0.2.$((n + 1))" "rdap$n.registry.test"
  { grep -v rdap "$work/hosts"; echo "127.0.1.$((n + 1)) rdap-bootstrap.arin.net"
    echo "127.0.2.$((n + 1)) rdap$n.registry.test"; } >"$work/hosts-$size"
done
lead_to() {
  umount /etc/hosts
  mount --bind "$work/hosts-$1" /etc/hosts
}
for size in "${sizes[@]}"; do
  lead_to "$size"
  expect $'Handle:\t\tNET-192-0-2-0-1' $kelvaro_plain
  body=$(curl -s -m 30 --cacert "$ca" "https://rdap-bootstrap.arin.net/bootstrap/ip/192.0.2.10" -L | wc -c)
  if ((body < size)); then
    echo "bench: the record for $size bytes has only $body bytes" >&2
    exit 1
  fi
  echo "body.$size=$body" >>"$data/figures"
done
for ((round = 1; round <= rounds; round++)); do
  echo "-- round $round of $rounds"
  for size in "${sizes[@]}"; do
    lead_to "$size"
    hyperfine -N --style none --warmup 1 --runs 5 --export-json "$data/growth-$size-$round.json" \
      -n "kelvaro-$size" "$kelvaro_plain"
  done
done
for size in "${sizes[@]}"; do
  lead_to "$size"
  peak_memory "growth-$size" $kelvaro_plain
done

# The hostile shapes: seconds to minutes a run, so each run is timed and measured at once, by
# /usr/bin/time, BENCH_HOSTILE_RUNS times (default 3); the medians are kept. The report of 10
# million entities is checked in a file rather than in a variable.
hostile_runs=${BENCH_HOSTILE_RUNS:-3}
for ((n = 0; n < ${#shapes[@]}; n++)); do
  shape=${shapes[n]}
  start_fixture node "$root/bench/hostile_rdap.js" "{\"cert\": \"$work/server.pem\", \
\"key\": \"$work/server.key\", \"address\": \"127.0.3.$((n + 1))\", \"shape\": \"$shape\"}"
  rdap_pids+=("$started")
  { grep -v rdap "$work/hosts"; echo "127.0.3.$((n + 1)) rdap-bootstrap.arin.net"; } >"$work/hosts-$shape"
  lead_to "$shape"
  body=$(curl -s -m 60 --cacert "$ca" --compressed "$rdap_url" | wc -c)
  wire=$(curl -s -m 60 --cacert "$ca" -H 'Accept-Encoding: gzip' "$rdap_url" | wc -c)
  echo "body.$shape=$body" >>"$data/figures"
  echo "wire.$shape=$wire" >>"$data/figures"
  times=() peaks=()
  for ((i = 0; i < hostile_runs; i++)); do
    timeout 1200 /usr/bin/time -f '%e %M' -o "$data/time.out" $kelvaro_plain >/dev/null \
      2>"$data/$shape.output" </dev/null || {
      echo "bench: kelvaro failed on the $shape record:" >&2
      grep -v '^Entity' "$data/$shape.output" | tail -n 3 >&2
      exit 1
    }
    grep -qF $'Handle:\t\tNET-192-0-2-0-1' "$data/$shape.output" || {
      echo "bench: kelvaro printed no handle for the $shape record" >&2
      exit 1
    }
    read -r seconds kib <"$data/time.out"
    times+=("$seconds") peaks+=("$kib")
  done
  rm -f "$data/$shape.output"
  middle=$((hostile_runs / 2 + 1))
  echo "seconds.growth-$shape=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "${middle}p")" >>"$data/figures"
  echo "memory.growth-$shape=$(printf '%s\n' "${peaks[@]}" | sort -n | sed -n "${middle}p")" >>"$data/figures"
done
unset SSL_CERT_FILE

node "$root/bench/summary.js" "$data" >"$work/results.md"
cat "$work/results.md"
