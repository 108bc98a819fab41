#!/usr/bin/env bash
# The benchmark at scales 1 and 10 in a throwaway prefix of its own, with the
# binaries of this build: every step of the loading and of the removal is
# timed, the baselines are there, the small world's loading and removal keep
# their timer schedules, and at both scales the window never waits 100 ms to
# take a message.
#   bench_smoke.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=${1:?source folder}
build_dir=${2:?build folder}
json=$build_dir/bench-smoke.json
rm -f "$json"
# The prefix lives in memory when there is room: the removal's INI step
# flushes its file to the disk, and beside other programs writing, that flush
# can wait far longer than the program's own work, which is what this test
# times (it took 255 ms of a 1x run beside the suite).
place=$build_dir
if [ -d /dev/shm ] && [ -w /dev/shm ] && [ "$(df -Pk /dev/shm | awk 'NR == 2 {print $4}')" -gt 2000000 ]; then
  place=$(mktemp -d /dev/shm/drv-bench-smoke.XXXXXX) || place=$build_dir
fi
[ "$place" = "$build_dir" ] || trap 'rm -rf "$place"' EXIT
"$source_dir/tools/bench.sh" --scale 1,10 --no-build --prefix "$place/bench-smoke-prefix" \
  --json "$json" || exit 1
python3 - "$json" <<'PY'
import json, sys
everything = json.load(open(sys.argv[1]))
rows = {r["step"]: r for r in everything if r["scale"] == 1}
problems = []
def need(step):
    if step not in rows:
        problems.append("no row " + step)
        return None
    return rows[step]
for n in range(18):
    if not any(s.startswith("removal step %d " % n) for s in rows):
        problems.append("removal step %d not timed" % n)
for n in range(11):
    need("loading step %d" % n)
for step in ("removal step 3 printers", "removal step 4 drivers", "removal step 14 files",
             "removal step 15 registry", "files search and deletion"):
    r = need(step)
    if r and not (r["baseline_ms"] and r["baseline_ms"] > 0 and r["ratio"]):
        problems.append(step + " has no baseline")
scripts = need("LoadScript (1 scripts)")
for step in ("unmdump lint: the world's scripts", "unmdump lint: 3000 lines"):
    r = need(step)
    if r and not (r["time_ms"] and r["time_ms"] > 0):
        problems.append(step + " not timed")
plan = need("BuildPlan")
for step in ("loading run / schedule", "removal run / schedule",
             "removal run / larger of schedule and steps' work"):
    r = need(step)
    if r and not (r["ratio"] and 0.95 <= r["ratio"] <= 1.25):
        problems.append("%s: ratio %s" % (step, r["ratio"]))
# The window answers: no message waited 100 ms or more to be taken, at 1x
# and at 10x.
for scale in (1, 10):
    for step in ("loading largest gap between messages", "removal largest gap between messages"):
        found = [r for r in everything if r["scale"] == scale and r["step"] == step]
        if not found:
            problems.append("no row %s at %dx" % (step, scale))
        elif not (found[0]["time_ms"] and 0 < found[0]["time_ms"] < 100):
            problems.append("%s at %dx: %s ms" % (step, scale, found[0]["time_ms"]))
# The backup's rows: its own time in the removal is traced, and the restore
# of that backup ran (the limits, a half and 1, are the 100x table's).
for scale in (1, 10):
    for step in ("backup in the removal / the steps' other work", "restore of the backup / removal run"):
        found = [r for r in everything if r["scale"] == scale and r["step"] == step]
        if not found:
            problems.append("no row %s at %dx" % (step, scale))
        elif not (found[0]["time_ms"] is not None and found[0]["time_ms"] > 0 and found[0]["baseline_ms"]):
            problems.append("%s at %dx: not timed (%s)" % (step, scale, found[0]))
for p in problems:
    print("bench smoke:", p)
sys.exit(1 if problems else 0)
PY
