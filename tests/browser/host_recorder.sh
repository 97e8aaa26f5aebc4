#!/bin/sh
# Stands between the browser and the host under test. It notes the arguments the browser
# passed and how the host ended in $NOVRA_TRACE_DIR/trace, each line marked with this script's
# process id, since one host may still be ending as the next starts. The host's standard input
# and output are the browser's. Standard error goes to $NOVRA_TRACE_DIR/stderr: the host writes
# none, and under Wine the helper processes inherit it and would otherwise hold the browser's
# open. NOVRA_HOST_LAUNCHER is empty for the Linux build and cmake/wine-run for the Windows one.
# With NOVRA_FRAME_LOG set, the host runs behind frame_tap.mjs, which notes every frame.
exec 2>>"$NOVRA_TRACE_DIR/stderr"
trace="$NOVRA_TRACE_DIR/trace"
echo "start $$ $(date +%s%3N)" >>"$trace"
for arg in "$@"; do
  echo "arg $$ $arg" >>"$trace"
done
if [ -n "${NOVRA_FRAME_LOG:-}" ]; then
  # Every frame either way noted in $NOVRA_FRAME_LOG (frame_tap.mjs).
  "${NOVRA_NODE:-node}" "$(dirname "$0")/frame_tap.mjs" "$NOVRA_FRAME_LOG" \
    ${NOVRA_HOST_LAUNCHER:+"$NOVRA_HOST_LAUNCHER"} "$NOVRA_HOST_EXE" "$@"
else
  ${NOVRA_HOST_LAUNCHER:+"$NOVRA_HOST_LAUNCHER"} "$NOVRA_HOST_EXE" "$@"
fi
status=$?
# Written only if the host ended before the browser gave up on it: two seconds after it
# disconnects, the browser kills the process it started, which is this script.
echo "exit $$ $status $(date +%s%3N)" >>"$trace"
exit "$status"
