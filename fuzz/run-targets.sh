#!/usr/bin/env bash
# Runs every fuzz target of build/fuzz for a bounded time, on corpora under a work folder in
# build/, never in the tree:
#   fuzz/run-targets.sh SECONDS WORK_DIR [fresh]
# WORK_DIR/corpus/<target> starts from fuzz/seeds/<target> (and, for the JSON targets, the
# conformance corpus in tests/data); with "fresh" it is made anew, otherwise it keeps what earlier
# runs found. Logs go to WORK_DIR/logs/<target>.log and inputs that fail to
# WORK_DIR/artifacts/<target>/. Exits non-zero when any target found a failing input.
set -euo pipefail
seconds=$1
work=$2
fresh=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
conformance=$root/tests/data/json-test-suite/test_parsing

# Inputs up to these sizes: JSON findings are small; frames need room for the largest body; a
# binding input is two bytes an event, and a hundred events reach every state many times over.
declare -A max_len=([decode]=4096 [scan]=1024 [frame]=65600 [binding]=200)

status=0
for target in decode scan frame binding; do
  corpus=$work/corpus/$target
  artifacts=$work/artifacts/$target
  log=$work/logs/$target.log
  if [ -n "$fresh" ]; then rm -rf "$corpus" "$artifacts"; fi
  mkdir -p "$corpus" "$artifacts" "$work/logs"
  cp "$here/seeds/$target/"* "$corpus/"
  options=(-max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=10
           -print_final_stats=1 -artifact_prefix="$artifacts/")
  if [ "$target" = decode ] || [ "$target" = scan ]; then
    cp "$conformance/"* "$corpus/"
    options+=(-dict="$here/json.dict")
  fi
  printf '==> fuzzing %s for %s s\n' "$target" "$seconds"
  if ! "$root/build/fuzz/${target}_fuzz" "${options[@]}" "$corpus" >"$log" 2>&1; then
    status=1
    tail -n 40 "$log"
    printf '==> %s found a failing input: %s, kept in %s/\n' "$target" "$log" "$artifacts"
  fi
  grep -E '^Done [0-9]+ runs' "$log" || true
done
exit $status
