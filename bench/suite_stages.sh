#!/usr/bin/env bash
# The whole suite's time, stage by stage, on this machine: clones the
# committed HEAD into a scratch directory (no build directory, as CI starts),
# runs `bash .ci/run` there as CI does (no standard input, CI=true) and prints
# the time of each stage with the machine's load before and after.
#   bash bench/suite_stages.sh [CORES]
# CORES (for example 0,1) pins the run to those processors, as a CI machine
# with that many would have them. Installs take no time where every package
# is already on the machine; on a new one they come on top (see README).
# The log of the run is kept as suite_stages.log in the scratch directory.
set -euo pipefail
cd "$(dirname "$0")/.."
cores=${1:-}
pin=()
[ -n "$cores" ] && pin=(taskset -c "$cores")

work=$(mktemp -d /tmp/breltomi-suite-XXXXXX)
git clone -q . "$work/project"
echo "commit $(git rev-parse --short HEAD), processors ${cores:-all $(nproc)}, scratch $work"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
(cd "$work/project" && CI=true "${pin[@]}" bash .ci/run) </dev/null >"$work/suite_stages.log" 2>&1 ||
  status=$?
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
sed -n '/^=== stage times/,$p' "$work/suite_stages.log"
if [ "$status" -ne 0 ]; then
  echo "the suite failed (exit $status); the log's last lines:"
  tail -n 20 "$work/suite_stages.log"
else
  rm -rf "$work/project"
fi
exit "$status"
