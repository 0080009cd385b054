#!/usr/bin/env bash
# Runs the whole test command once and writes its phase table below the marker line of
# doc/testing.md (as bench/run.sh writes doc/performance.md). Run it on an idle machine: the table
# is what a new contributor should expect. The test command's own status is kept.
set -euo pipefail
cd "$(dirname "$0")/.."

page=doc/testing.md
marker='<!-- Everything below this line is written by scripts/record-test-times.sh. -->'
grep -qxF "$marker" "$page" || { echo "record: $page has no line '$marker'" >&2; exit 1; }

table="$(mktemp)"
trap 'rm -f "$table"' EXIT
status=0
KELVARO_PHASES="$table" bash scripts/test.sh || status=$?
[ -s "$table" ] || { echo "record: the test command wrote no phase table" >&2; exit 1; }
{
  awk -v marker="$marker" '{ print } $0 == marker { exit }' "$page"
  echo
  echo "One run of \`bash scripts/test.sh\` on $(nproc) cores, $(date -u +%Y-%m-%d), commit $(git log -1 --format=%h):"
  echo
  cat "$table"
} >"$table.page"
mv "$table.page" "$page"
echo "Written to $page"
exit "$status"
