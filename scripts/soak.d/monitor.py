#!/usr/bin/env python3
"""Runs the viewer's slideshow for a given time on an X display and watches it.

Started by scripts/soak, which has made the picture folder and the settings. This starts the
viewer with the first picture, switches the file filter to all files (so the metafiles are in
the list), starts the slideshow with Alt+S and then, until the time is up:
  - closes every message box the viewer shows (WM_DELETE_WINDOW: a one-button box closes
    like its OK button), because a box left open holds the slideshow;
  - every --check-seconds (10) checks the process is alive (a crash fails, with its exit status
    or signal) and sends _NET_WM_PING to the main window, whose reply comes back through the
    viewer's event loop (no reply within the timeout = a hang, fails);
  - samples VmRSS, VmHWM, threads and open descriptors each check (10 s) and each minute;
  - counts the pictures opened (inotify IN_OPEN on the folder's files); no open for
    STALL_SECONDS while no box is open means the slideshow stopped, which fails.
At the end it closes the main window and waits for the process to end.
Writes CSVs and a JSON summary; exit 0 when the run passed, 1 when it failed.
"""
import argparse
import ctypes
import ctypes.util
import json
import os
import signal
import statistics
import struct
import subprocess
import sys
import time

from Xlib import X, XK, Xatom, display, error, protocol
from Xlib.ext import xtest

STALL_SECONDS = 90.0
IN_OPEN = 0x20
IN_ISDIR = 0x40000000
IN_NONBLOCK = 0o4000


def log(msg):
    print(time.strftime("%H:%M:%S"), msg, flush=True)


class Opens:
    """Counts opens of the folder's files through inotify."""

    def __init__(self, folder):
        libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.fd = libc.inotify_init1(IN_NONBLOCK)
        if self.fd < 0 or libc.inotify_add_watch(self.fd, folder.encode(), IN_OPEN) < 0:
            raise OSError(ctypes.get_errno(), "inotify")
        self.total = 0
        self.per_file = {}
        self.last_open = time.monotonic()
        self.last_name = None

    def poll(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return
            pos = 0
            while pos + 16 <= len(data):
                _wd, mask, _cookie, size = struct.unpack_from("iIII", data, pos)
                name = data[pos + 16:pos + 16 + size].rstrip(b"\0").decode(errors="replace")
                pos += 16 + size
                if mask & IN_ISDIR or not name:
                    continue
                self.total += 1
                self.per_file[name] = self.per_file.get(name, 0) + 1
                self.last_open = time.monotonic()
                self.last_name = name


def read_status(pid):
    values = {}
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key in ("VmRSS", "VmHWM", "Threads"):
                    values[key] = int(rest.split()[0])
        values["fds"] = len(os.listdir(f"/proc/{pid}/fd"))
    except (OSError, ValueError):
        return None
    return values


class Screen:
    def __init__(self, pid):
        self.pid = pid
        self.d = display.Display()
        self.d.set_error_handler(lambda *a: None)  # windows may vanish between calls
        self.root = self.d.screen().root
        # Qt sends the ping reply to the root window with the structure-notify and
        # substructure-redirect masks; only a window manager may select the latter.
        self.root.change_attributes(event_mask=X.StructureNotifyMask)
        atom = lambda n: self.d.intern_atom(n)
        self.NET_WM_PID = atom("_NET_WM_PID")
        self.WM_PROTOCOLS = atom("WM_PROTOCOLS")
        self.NET_WM_PING = atom("_NET_WM_PING")
        self.WM_DELETE_WINDOW = atom("WM_DELETE_WINDOW")
        self.pongs = set()

    def windows(self):
        """The viewer's mapped top-level windows: (window, transient_for or None)."""
        found = []
        # A window manager reparents each top-level window into a frame of its own, so the
        # viewer's windows are the root's children or their descendants a few levels down.
        def visit(parent, depth):
            try:
                children = parent.query_tree().children
            except (error.XError, error.BadWindow):
                return
            for w in children:
                try:
                    attrs = w.get_attributes()
                    if attrs.override_redirect or attrs.map_state != X.IsViewable:
                        continue
                    prop = w.get_full_property(self.NET_WM_PID, Xatom.CARDINAL)
                    if prop and prop.value[0] == self.pid:
                        found.append((w, w.get_wm_transient_for()))
                    elif not prop and depth < 3:
                        visit(w, depth + 1)
                except (error.XError, error.BadWindow):
                    continue
        visit(self.root, 0)
        return found

    def main_window(self):
        for w, transient in self.windows():
            if transient is None:
                return w
        return None

    def dialogs(self):
        return [w for w, transient in self.windows() if transient is not None]

    def close(self, w):
        ev = protocol.event.ClientMessage(
            window=w, client_type=self.WM_PROTOCOLS,
            data=(32, [self.WM_DELETE_WINDOW, X.CurrentTime, 0, 0, 0]))
        w.send_event(ev, event_mask=0)
        self.d.flush()

    def ping(self, w, stamp):
        ev = protocol.event.ClientMessage(
            window=w, client_type=self.WM_PROTOCOLS,
            data=(32, [self.NET_WM_PING, stamp, w.id, 0, 0]))
        w.send_event(ev, event_mask=0)
        self.d.flush()

    def drain(self):
        while self.d.pending_events():
            ev = self.d.next_event()
            if ev.type == X.ClientMessage and ev.client_type == self.WM_PROTOCOLS:
                fmt, data = ev.data
                if fmt == 32 and data[0] == self.NET_WM_PING:
                    self.pongs.add(data[1])

    def key(self, w, *names):
        """Presses the keys in order and releases them in reverse (a chord), on window w."""
        w.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.d.sync()
        time.sleep(0.3)
        codes = [self.d.keysym_to_keycode(XK.string_to_keysym(n)) for n in names]
        for c in codes:
            xtest.fake_input(self.d, X.KeyPress, c)
            self.d.sync()
            time.sleep(0.05)
        for c in reversed(codes):
            xtest.fake_input(self.d, X.KeyRelease, c)
            self.d.sync()
            time.sleep(0.05)

    def click(self, w, x, y):
        pos = self.root.translate_coords(w, x, y)
        xtest.fake_input(self.d, X.MotionNotify, x=pos.x, y=pos.y)
        self.d.sync()
        time.sleep(0.2)
        xtest.fake_input(self.d, X.ButtonPress, 1)
        self.d.sync()
        time.sleep(0.05)
        xtest.fake_input(self.d, X.ButtonRelease, 1)
        self.d.sync()


def describe_exit(code):
    if code is None:
        return "running"
    if code < 0:
        return f"killed by signal {-code} ({signal.Signals(-code).name})"
    return f"exit status {code}"


def growth_verdict(samples, warmup_s, limit_mib, limit_pct):
    """The last third of the samples after warm-up against the first third.

    RSS at any moment depends on the pictures held (the one on view, and the PCX view's last
    picture, which it keeps while hidden), so a median can jump by a large picture's size
    with the slideshow's phase. Memory that keeps growing raises the floor as well: the run
    fails only when both the median and the minimum grew beyond the limit."""
    after = [s for s in samples if s["t"] >= warmup_s]
    if len(after) < 6:
        return None
    third = len(after) // 3
    head, tail = [s["rss"] for s in after[:third]], [s["rss"] for s in after[-third:]]
    first, last = statistics.median(head), statistics.median(tail)
    grew = last - first
    floor_grew = min(tail) - min(head)
    limit = max(limit_mib * 1024, first * limit_pct / 100)
    return {"samples_after_warmup": len(after), "first_third_median_kib": first,
            "last_third_median_kib": last, "growth_kib": grew,
            "growth_pct": round(100.0 * grew / first, 1) if first else 0.0,
            "first_third_min_kib": min(head), "last_third_min_kib": min(tail),
            "floor_growth_kib": floor_grew,
            "limit_kib": round(limit), "ok": grew <= limit or floor_grew <= limit}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--viewer", required=True)
    ap.add_argument("--first", required=True)
    ap.add_argument("--dir", required=True)
    ap.add_argument("--minutes", type=float, required=True)
    ap.add_argument("--out", required=True, help="folder for the CSVs, summary and viewer log")
    ap.add_argument("--ping-timeout", type=float, default=10.0)
    ap.add_argument("--check-seconds", type=float, default=10.0,
                    help="liveness checks and fine RSS samples this often")
    ap.add_argument("--warmup-minutes", type=float, default=5.0)
    ap.add_argument("--growth-mib", type=float, default=24.0)
    ap.add_argument("--growth-pct", type=float, default=15.0)
    ap.add_argument("--growth-info-only", action="store_true",
                    help="report the growth without judging it (sanitised builds keep freed "
                         "memory in quarantine)")
    args = ap.parse_args()

    pictures = sorted(f for f in os.listdir(args.dir) if os.path.isfile(os.path.join(args.dir, f)))
    failures = []
    opens = Opens(args.dir)
    viewer_log = open(os.path.join(args.out, "viewer.log"), "w")
    proc = subprocess.Popen([args.viewer, args.first], stdout=viewer_log, stderr=subprocess.STDOUT,
                            cwd=args.dir)
    log(f"viewer started, pid {proc.pid}")
    try:
        watch(args, proc, opens, pictures, failures)
    finally:
        if proc.poll() is None:  # the run was cut short: leave no viewer behind
            proc.kill()


def watch(args, proc, opens, pictures, failures):
    scr = Screen(proc.pid)

    main_w = None
    deadline = time.monotonic() + 90
    while main_w is None and time.monotonic() < deadline and proc.poll() is None:
        time.sleep(0.5)
        main_w = scr.main_window()
    if main_w is None:
        log(f"FAIL: no main window ({describe_exit(proc.poll())})")
        proc.kill()
        sys.exit(1)
    # The start-up steps run at the first activation (or a second after showing).
    time.sleep(4)
    for w in scr.dialogs():
        log("a box was open at start-up; closing it")
        scr.close(w)
    time.sleep(0.5)
    opens.poll()

    geo = main_w.get_geometry()
    # All files in the list: the filter box sits in the right-hand column, 128 px down.
    scr.click(main_w, geo.width - 120 + 1 + 56, 128 + 12)
    time.sleep(1.0)
    scr.key(main_w, "End")
    time.sleep(0.3)
    scr.key(main_w, "Return")
    time.sleep(1.0)
    for w in scr.dialogs():
        scr.close(w)
    opens.poll()
    before = set(opens.per_file)
    scr.key(main_w, "Alt_L", "s")
    started = time.monotonic()
    while time.monotonic() - started < 20:
        time.sleep(0.5)
        for w in scr.dialogs():
            scr.close(w)
        opens.poll()
        if len(set(opens.per_file) - before) >= 2:
            break
    if len(set(opens.per_file) - before) < 2:
        log("FAIL: the slideshow did not start (no pictures opened after Alt+S)")
        proc.kill()
        sys.exit(1)
    log(f"slideshow running ({opens.total} opens so far)")

    t0 = time.monotonic()
    end = t0 + args.minutes * 60
    minute_csv = open(os.path.join(args.out, "rss-minutes.csv"), "w")
    check_csv = open(os.path.join(args.out, "rss-checks.csv"), "w")
    header = "elapsed_s,vmrss_kib,vmhwm_kib,threads,fds,opens,distinct_files,boxes_closed,last_opened\n"
    minute_csv.write(header)
    check_csv.write(header)
    checks, minutes = [], []
    boxes_closed = 0
    box_seen_since = None
    next_check = t0
    next_minute = t0
    ping_stamp, ping_sent = 0, None
    ping_max = 0.0
    ping_count = 0

    def sample(csv_file, store):
        st = read_status(proc.pid)
        if not st:
            return
        opens.poll()
        t = time.monotonic() - t0
        row = {"t": round(t, 1), "rss": st["VmRSS"], "hwm": st["VmHWM"], "threads": st["Threads"],
               "fds": st["fds"], "opens": opens.total, "distinct": len(opens.per_file),
               "boxes": boxes_closed, "last": (opens.last_name or "").replace(",", ";")}
        store.append(row)
        csv_file.write(",".join(str(row[k]) for k in
                                ("t", "rss", "hwm", "threads", "fds", "opens", "distinct",
                                 "boxes", "last")) + "\n")
        csv_file.flush()

    while True:
        now = time.monotonic()
        code = proc.poll()
        if code is not None:
            failures.append(f"the viewer ended during the run: {describe_exit(code)}")
            log("FAIL: " + failures[-1])
            break
        if now >= end:
            break
        scr.drain()
        opens.poll()
        boxes = scr.dialogs()
        for w in boxes:
            scr.close(w)
            boxes_closed += 1
        if boxes:
            box_seen_since = box_seen_since or now
        else:
            box_seen_since = None
        if ping_sent is not None:
            if ping_stamp in scr.pongs:
                ping_max = max(ping_max, now - ping_sent)
                ping_count += 1
                ping_sent = None
            elif now - ping_sent > args.ping_timeout:
                failures.append(f"hang: no reply to _NET_WM_PING within {args.ping_timeout:.0f} s "
                                f"(last picture opened: {opens.last_name})")
                log("FAIL: " + failures[-1])
                break
        if now >= next_check:
            next_check += args.check_seconds
            if ping_sent is None:
                ping_stamp += 1
                ping_sent = time.monotonic()
                scr.ping(main_w, ping_stamp)
            sample(check_csv, checks)
        if now >= next_minute:
            next_minute += 60
            sample(minute_csv, minutes)
            r = minutes[-1] if minutes else None
            if r:
                log(f"{r['t']/60:5.1f} min  RSS {r['rss']/1024:7.1f} MiB  threads {r['threads']}  "
                    f"fds {r['fds']}  opens {r['opens']}  boxes closed {r['boxes']}")
        if now - opens.last_open > STALL_SECONDS:
            failures.append(f"the slideshow stopped: no picture opened for {STALL_SECONDS:.0f} s "
                            f"(last: {opens.last_name})")
            log("FAIL: " + failures[-1])
            break
        time.sleep(0.25)

    sample(minute_csv, minutes)
    opens.poll()
    # Close the viewer as a user would; it must end by itself.
    exit_code = proc.poll()
    if exit_code is None:
        for w in scr.dialogs():
            scr.close(w)
        time.sleep(0.5)
        scr.close(main_w)
        try:
            exit_code = proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            failures.append("the viewer did not end within 60 s of closing its window")
            proc.kill()
            exit_code = proc.wait()
        if exit_code != 0 and not failures:
            failures.append(f"the viewer ended with {describe_exit(exit_code)} after closing "
                            "(with ASan: see viewer.log for leak or error reports)")

    warmup = args.warmup_minutes * 60
    verdict = growth_verdict(checks, warmup, args.growth_mib, args.growth_pct)
    if verdict and args.growth_info_only:
        verdict["ok"] = None
    if verdict and verdict["ok"] is False:
        failures.append(f"memory grew: median {verdict['growth_kib'] / 1024:.1f} MiB "
                        f"({verdict['growth_pct']} %), minimum "
                        f"{verdict['floor_growth_kib'] / 1024:.1f} MiB, both above the limit of "
                        f"{verdict['limit_kib'] / 1024:.1f} MiB")
    threads = [s["threads"] for s in checks]
    fds = [s["fds"] for s in checks]
    rss = [s["rss"] for s in checks]
    shown = {n for n in opens.per_file if n in set(pictures)}
    summary = {
        "minutes": round((time.monotonic() - t0) / 60, 1),
        "samples_minutes": len(minutes),
        "samples_checks": len(checks),
        "rss_kib": {"min": min(rss), "median": statistics.median(rss), "max": max(rss)} if rss else None,
        "vmhwm_kib": checks[-1]["hwm"] if checks else None,
        "growth": verdict,
        "threads": {"min": min(threads), "max": max(threads)} if threads else None,
        "fds": {"min": min(fds), "max": max(fds)} if fds else None,
        "pings_answered": ping_count,
        "ping_max_s": round(ping_max, 2),
        "opens": opens.total,
        "pictures_in_folder": len(pictures),
        "distinct_pictures_opened": len(shown),
        "not_opened": sorted(set(pictures) - shown)[:20],
        "opened_by_extension": {ext: sum(1 for n in shown if n.lower().endswith("." + ext))
                                for ext in ("jpg", "jpeg", "gif", "pcx", "bmp", "ico", "wmf", "emf")},
        "boxes_closed": boxes_closed,
        "exit": describe_exit(exit_code),
        "failures": failures,
    }
    with open(os.path.join(args.out, "summary.json"), "w") as f:
        json.dump(summary, f, indent=1)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
