#!/usr/bin/env bash
# Runs each libFuzzer target of a build folder for a few seconds over its seed corpus
# (fuzz/corpus/<name>/), two targets at a time (libFuzzer runs on one core), and fails when one finds
# anything. A file fuzz/<name>.options adds that target's own flags, one a line (for example a time
# limit for one input). New inputs go to a scratch folder: the seeds are only read. The report that a target
# writes to standard error is silenced (-close_fd_mask=2); libFuzzer's own output stays in its log.
# usage: fuzz.sh BUILD_FUZZ_FOLDER [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

folder="${1:?usage: $0 BUILD_FUZZ_FOLDER [SECONDS]}"
seconds="${2:-25}"
artifacts="$(realpath "$folder")/artifacts"
mkdir -p "$artifacts"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# Runs one target; its log goes to $scratch/<name>.log and its status to $scratch/<name>.status.
run_target() {
  local target="$1" name options=() status=0
  name="$(basename "$target" _fuzz)"
  if [ -f "fuzz/$name.options" ]; then mapfile -t options <"fuzz/$name.options"; fi
  mkdir -p "$scratch/$name"
  timeout $((seconds + 60)) "$target" -max_total_time="$seconds" -close_fd_mask=2 "${options[@]}" \
    -artifact_prefix="$artifacts/$name-" "$scratch/$name" "fuzz/corpus/$name" \
    >"$scratch/$name.log" 2>&1 || status=$?
  echo "$status" >"$scratch/$name.status"
}

targets=("$folder"/*_fuzz)
[ -x "${targets[0]}" ] || { echo "fuzz: no target in $folder" >&2; exit 1; }
running=()
for target in "${targets[@]}"; do
  if ((${#running[@]} == 2)); then
    wait "${running[0]}"
    running=("${running[@]:1}")
  fi
  run_target "$target" &
  running+=($!)
done
wait

failed=0
for target in "${targets[@]}"; do
  name="$(basename "$target" _fuzz)"
  status="$(cat "$scratch/$name.status")"
  grep -E '^Done' "$scratch/$name.log" | sed "s/^/$name: /" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$scratch/$name.log"
    echo "fuzz target $name failed with status $status (inputs in $artifacts)"
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "fuzz targets: no findings"
