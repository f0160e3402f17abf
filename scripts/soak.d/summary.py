#!/usr/bin/env python3
"""Prints the soak run's summary. Usage: summary.py SUMMARY.json HASH_TEXT VERDICT(0|1)"""
import json
import sys

path, hashes, verdict = sys.argv[1], sys.argv[2], sys.argv[3]
try:
    with open(path) as f:
        s = json.load(f)
except OSError:
    print(f"soak: no summary ({path}); the monitor stopped early, see monitor.log")
    print("soak: FAIL")
    sys.exit(0)

mib = lambda kib: f"{kib / 1024:.1f} MiB"
print("---- soak summary ----")
print(f"length:            {s['minutes']} min; {s['samples_minutes']} minute samples, "
      f"{s['samples_checks']} 10-second samples")
if s["rss_kib"]:
    r = s["rss_kib"]
    print(f"RSS:               min {mib(r['min'])}, median {mib(r['median'])}, max {mib(r['max'])}; "
          f"peak (VmHWM) {mib(s['vmhwm_kib'])}")
g = s["growth"]
if g:
    print(f"growth:            {mib(g['growth_kib'])} ({g['growth_pct']} %): median of the last third "
          f"{mib(g['last_third_median_kib'])} against the first third {mib(g['first_third_median_kib'])} "
          f"after warm-up ({g['samples_after_warmup']} samples); limit {mib(g['limit_kib'])}")
    if g["ok"] is None:
        print("                   (not judged: the sanitiser keeps freed memory in its quarantine)")
    if "floor_growth_kib" in g:
        print(f"floor growth:      {mib(g['floor_growth_kib'])}: minimum of the last third "
              f"{mib(g['last_third_min_kib'])} against the first third {mib(g['first_third_min_kib'])}")
else:
    print("growth:            not judged (too few samples after the warm-up)")
if s["threads"]:
    print(f"threads:           {s['threads']['min']}..{s['threads']['max']}; "
          f"open files {s['fds']['min']}..{s['fds']['max']}")
print(f"liveness:          {s['pings_answered']} pings answered, slowest {s['ping_max_s']} s")
print(f"pictures:          {s['opens']} opens; {s['distinct_pictures_opened']} of "
      f"{s['pictures_in_folder']} pictures opened at least once; {s['boxes_closed']} message boxes closed")
print("                   opened by extension: " +
      ", ".join(f"{k} {v}" for k, v in s.get("opened_by_extension", {}).items()))
if s["not_opened"]:
    print(f"                   never opened (first 20): {', '.join(s['not_opened'])}")
print(f"hashes:            {hashes}")
print(f"viewer:            {s['exit']}")
for f in s["failures"]:
    print(f"failure:           {f}")
print("soak: " + ("PASS" if verdict == "0" and not s["failures"] else "FAIL"))
