#!/usr/bin/python3
"""Measurements of scripts/bench-footprint.sh over the processes of a running local hub.

  bench-footprint.py idle <seconds> <hub pid> <bus address>
      per program: PSS counted among the hub's own processes, threads, open
      files, CPU and wake-ups over the given seconds; and the totals.
  bench-footprint.py soak <seconds> <hub pid> <bus address> <portal url> <rate> <hwsim-ctl>
      API requests at the given rate (every request with the token of a login,
      the portal's login page switched on, one more login every 10 s) and a
      board button press every 5 s; per program the memory growth over the
      soak's second half.

The hub's processes are the descendants of the hub pid and the bus daemon
whose command line names the bus's socket (it leaves the tree when it forks).
"""
import json
import os
import re
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request
from array import array

PAGE = os.sysconf("SC_PAGE_SIZE")
TICKS = os.sysconf("SC_CLK_TCK")
# The system's own programs; the rest of the hub stands in for the board.
DAEMONS = ["veskWatchDog", "veskResourceMan", "veskMulticast", "veskInterpreter", "veskGpio",
           "veskNetwork", "veskHttpd", "veskRestful"]
PLATFORM = ["vesk-manager", "dbus-daemon", "vesk-hwsim", "connmand", "scripts"]
SCRIPTS = {"bash", "sh", "setsid", "unshare", "sleep"}
API_PATHS = ["/api/v1/device/buttons", "/api/v1/info/featureSupport", "/api/v1/info/user",
             "/api/v1/device/info", "/api/v1/info/language", "/api/v1/device/notification",
             "/api/v1/network/isOnline", "/api/v1/info/timezone"]


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def hub_processes(hub_pid, bus_path):
    """pid -> program name of every process of the hub."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        stat = read(f"/proc/{entry}/stat")
        if stat:
            ppid = int(stat[stat.rfind(")") + 2:].split()[1])
            children.setdefault(ppid, []).append(int(entry))
    found = {}
    todo = [hub_pid]
    while todo:
        pid = todo.pop()
        name = program_of(pid)
        if name:
            found[pid] = name
        todo.extend(children.get(pid, []))
    for entry in os.listdir("/proc"):
        if entry.isdigit() and bus_path and bus_path in read(f"/proc/{entry}/cmdline").replace("\0", " "):
            if program_of(int(entry)) == "dbus-daemon":
                found[int(entry)] = "dbus-daemon"
    return found


def program_of(pid):
    argv = read(f"/proc/{pid}/cmdline").split("\0")
    if not argv or not argv[0]:
        return None
    name = os.path.basename(argv[0])
    if name.startswith("python") and len(argv) > 1:
        name = os.path.basename(argv[1])  # connmand
    return "scripts" if name in SCRIPTS else name


def tasks(pid):
    try:
        return os.listdir(f"/proc/{pid}/task")
    except OSError:
        return []


def cpu_and_wakeups(pid):
    """CPU time in ns and context switches, summed over the threads."""
    ns = switches = 0
    for tid in tasks(pid):
        sched = read(f"/proc/{pid}/task/{tid}/schedstat").split()
        if sched:
            ns += int(sched[0])
        status = read(f"/proc/{pid}/task/{tid}/status")
        for key in ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"):
            m = re.search(rf"^{key}:\s+(\d+)", status, re.M)
            if m:
                switches += int(m.group(1))
    return ns, switches


def status_kb(pid, field):
    m = re.search(rf"^{field}:\s+(\d+)", read(f"/proc/{pid}/status"), re.M)
    return int(m.group(1)) if m else 0


def open_files(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return 0


def resident_frames(pid):
    """The page frames the process has in memory (needs root to see them)."""
    frames = set()
    try:
        maps = read(f"/proc/{pid}/smaps")
        with open(f"/proc/{pid}/pagemap", "rb") as pagemap:
            start = end = None
            for line in maps.splitlines():
                head = re.match(r"^([0-9a-f]+)-([0-9a-f]+) ", line)
                if head:
                    start, end = int(head.group(1), 16), int(head.group(2), 16)
                    continue
                if not line.startswith("Rss:") or int(line.split()[1]) == 0 or start >= 1 << 47:
                    continue
                pagemap.seek(start // PAGE * 8)
                entries = array("Q")
                entries.frombytes(pagemap.read((end - start) // PAGE * 8))
                frames.update(e & ((1 << 55) - 1) for e in entries if e >> 63)
    except OSError:
        pass
    frames.discard(0)
    return frames


def hub_pss_kb(pids):
    """PSS of each process with shared pages divided among the hub's processes only."""
    frames = {pid: resident_frames(pid) for pid in pids}
    users = {}
    for held in frames.values():
        for frame in held:
            users[frame] = users.get(frame, 0) + 1
    if not any(frames.values()):
        return None  # frames hidden: not root
    return {pid: sum(1.0 / users[f] for f in held) * PAGE / 1024 for pid, held in frames.items()}


def order(names):
    known = DAEMONS + PLATFORM
    return sorted(names, key=lambda n: (known.index(n) if n in known else len(known), n))


def by_program(processes, values):
    out = {}
    for pid, name in processes.items():
        if pid in values:
            out.setdefault(name, []).append(values[pid])
    return out


def idle(seconds, hub_pid, bus_path):
    processes = hub_processes(hub_pid, bus_path)
    before = {pid: cpu_and_wakeups(pid) for pid in processes}
    time.sleep(seconds)
    after = {pid: cpu_and_wakeups(pid) for pid in processes}
    pss = hub_pss_kb(list(processes))
    if pss is None:
        print("(page frames hidden: PSS as the kernel counts it, shared with every process)")
        pss = {pid: float(re.search(r"^Pss:\s+(\d+)", read(f"/proc/{pid}/smaps_rollup"), re.M).group(1))
               for pid in processes if read(f"/proc/{pid}/smaps_rollup")}
    rows = {}
    for pid, name in processes.items():
        if pid not in after or pid not in before:
            continue
        row = rows.setdefault(name, {"n": 0, "pss": 0.0, "threads": 0, "files": 0, "cpu": 0.0, "wake": 0.0})
        row["n"] += 1
        row["pss"] += pss.get(pid, 0.0)
        row["threads"] += status_kb(pid, "Threads")
        row["files"] += open_files(pid)
        row["cpu"] += (after[pid][0] - before[pid][0]) / 1e9 / seconds * 100
        row["wake"] += (after[pid][1] - before[pid][1]) / seconds
    print(f"idle hub over {seconds} s (CPU in % of one core, wake-ups: context switches per second)")
    print(f"{'program':18s} {'procs':>5s} {'PSS kB':>9s} {'threads':>7s} {'files':>5s} {'CPU %':>7s} {'wake/s':>7s}")

    def line(name, row):
        print(f"{name:18s} {row['n']:5d} {row['pss']:9.0f} {row['threads']:7d} {row['files']:5d} "
              f"{row['cpu']:7.3f} {row['wake']:7.1f}")

    def total(names):
        out = {"n": 0, "pss": 0.0, "threads": 0, "files": 0, "cpu": 0.0, "wake": 0.0}
        for name in names:
            for key in out:
                out[key] += rows[name][key]
        return out

    for name in order(rows):
        line(name, rows[name])
    daemons = [n for n in rows if n in DAEMONS]
    line("total daemons", total(daemons))
    line("  without veskGpio", total([n for n in daemons if n != "veskGpio"]))
    line("total hub", total(list(rows)))


class Load:
    """API requests at a fixed rate, a login every 10 s, a button press every 5 s."""

    def __init__(self, portal, rate, hwsim_ctl):
        self.portal, self.rate, self.hwsim_ctl = portal, rate, hwsim_ctl
        self.sent = self.failed = self.presses = 0
        self.token = ""
        self.stop = threading.Event()

    def request(self, path, body=None):
        headers = {"Authorization": f"access-token={self.token}"} if self.token else {}
        data = json.dumps(body).encode() if body is not None else None
        try:
            with urllib.request.urlopen(urllib.request.Request(self.portal + path, data, headers), timeout=30) as r:
                return r.status, r.read()
        except (urllib.error.URLError, OSError):
            return 0, b""

    def login(self):
        status, reply = self.request("/api/v1/info/user/login", {"user": "admin", "pass": "admin"})
        try:
            token = json.loads(reply).get("returnCodeName", "")
        except ValueError:
            token = ""
        if status == 200 and token:
            self.token = token
        return status == 200 and bool(token)

    def run_requests(self):
        start = time.monotonic()
        n = 0
        last_login = start
        while not self.stop.is_set():
            due = start + n / self.rate
            wait = due - time.monotonic()
            if wait > 0 and self.stop.wait(wait):
                break
            if time.monotonic() - last_login >= 10:
                last_login = time.monotonic()
                ok = self.login()
            else:
                status, _ = self.request(API_PATHS[n % len(API_PATHS)])
                ok = status == 200
            self.sent += 1
            self.failed += 0 if ok else 1
            n += 1

    def run_presses(self):
        while not self.stop.wait(5):
            subprocess.run([self.hwsim_ctl, "press", "1"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.presses += 1


def memory(processes):
    """Per program: RSS, anonymous RSS and PSS in kB, and threads."""
    out = {}
    for pid, name in processes.items():
        rollup = read(f"/proc/{pid}/smaps_rollup")
        pss = re.search(r"^Pss:\s+(\d+)", rollup, re.M)
        values = (status_kb(pid, "VmRSS"), status_kb(pid, "RssAnon"), int(pss.group(1)) if pss else 0,
                  status_kb(pid, "Threads"))
        total = out.setdefault(name, [0, 0, 0, 0])
        for i, v in enumerate(values):
            total[i] += v
    return out


def soak(seconds, hub_pid, bus_path, portal, rate, hwsim_ctl, set_login_page):
    processes = hub_processes(hub_pid, bus_path)
    load = Load(portal, rate, hwsim_ctl)
    if not load.login():
        sys.exit("bench-footprint: the portal refuses the login")
    set_login_page()  # from here on every request carries the token
    workers = [threading.Thread(target=load.run_requests), threading.Thread(target=load.run_presses)]
    for w in workers:
        w.start()
    samples = []  # (seconds since start, memory)
    start = time.monotonic()
    try:
        while True:
            elapsed = time.monotonic() - start
            samples.append((elapsed, memory(processes)))
            if elapsed >= seconds:
                break
            time.sleep(min(10, seconds - elapsed))
    finally:
        load.stop.set()
        for w in workers:
            w.join()
    took = time.monotonic() - start
    print(f"soak of {seconds:.0f} s: {load.sent} API requests ({load.sent / took:.1f}/s, "
          f"{load.failed} failed), {load.presses} button presses")
    half = [s for s in samples if s[0] >= seconds / 2]
    first, last = half[0][1], half[-1][1]
    minutes = (half[-1][0] - half[0][0]) / 60
    print(f"memory growth over the second half ({minutes:.1f} min), kB; slope of RSS in kB/min;")
    print("RSS at the soak's start, half-time and end; threads at its start and end")
    print(f"{'program':18s} {'RSS start':>9s} {'RSS half':>8s} {'RSS end':>8s} {'RSS +':>7s} {'anon +':>7s} "
          f"{'PSS +':>7s} {'RSS slope':>9s} {'threads':>9s}")
    start_memory = samples[0][1]
    for name in order(last):
        if name not in first:
            continue
        growth = [last[name][i] - first[name][i] for i in range(3)]
        slope = fit_slope([(t / 60, m[name][0]) for t, m in half if name in m])
        threads = f"{start_memory.get(name, [0] * 4)[3]}->{last[name][3]}"
        print(f"{name:18s} {start_memory.get(name, [0])[0]:9d} {first[name][0]:8d} {last[name][0]:8d} "
              f"{growth[0]:+7d} {growth[1]:+7d} {growth[2]:+7d} {slope:+9.1f} {threads:>9s}")


def fit_slope(points):
    if len(points) < 2:
        return 0.0
    n = len(points)
    mx = sum(p[0] for p in points) / n
    my = sum(p[1] for p in points) / n
    den = sum((p[0] - mx) ** 2 for p in points)
    return sum((p[0] - mx) * (p[1] - my) for p in points) / den if den else 0.0


def bus_path_of(address):
    m = re.search(r"path=([^,]+)", address)
    return m.group(1) if m else ""


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "idle":
        idle(float(sys.argv[2]), int(sys.argv[3]), bus_path_of(sys.argv[4]))
    elif len(sys.argv) == 8 and sys.argv[1] == "soak":
        seconds, hub_pid, bus_address, portal, rate, hwsim_ctl = sys.argv[2:8]

        def set_login_page():
            subprocess.run(["gdbus", "call", "--system", "--dest", "org.vesk.Manager", "--object-path",
                            "/org/vesk/Manager", "--method", "org.vesk.Manager.SetItem", "103",
                            "LoginPageEnabled", "true"],
                           env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=bus_address),
                           stdout=subprocess.DEVNULL, check=True)

        soak(float(seconds), int(hub_pid), bus_path_of(bus_address), portal, float(rate), hwsim_ctl,
             set_login_page)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
