"""The program and the Windows floor counting side by side under wine, each in wine's
terminal console inside a pseudo-terminal of 80x25 of its own: the bytes the console sends
for each while both count, and the CPU of each one's own process (all its threads, from the
scheduler's figures). Used by bench/windows.sh and by the wine check.

Usage: wine_counting.py SECONDS WINE PROGRAM FLOOR
Prints "program_bytes_per_s N", "program_cpu_percent N" and the same for "floor".
"""
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time

seconds, wine, program, floor = float(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
# Each: the keys that bring it to counting, at seconds from its start (27200, 272, 8).
runs = {
    "program": (program, [(3, b"x"), (4, b"27200\r"), (4.5, b"272\r"), (5, b"8\r")]),
    "floor": (floor, []),
}
warm = 8.0  # both count from here on
children = {}
for name, (exe, keys) in runs.items():
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(wine, [wine, exe])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    children[name] = {"pid": pid, "fd": fd, "exe": exe, "keys": list(keys), "bytes": 0}


def own_process(exe):
    """The Windows process of `exe`: wine runs it under its own path."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                args = f.read().split(b"\0")
        except OSError:
            continue
        name = args[0].decode(errors="replace").replace("\\", "/") if args else ""
        if name.endswith("/" + os.path.basename(exe)):
            return int(entry)
    return None


def cpu_ns(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def pump(until):
    fds = {c["fd"]: c for c in children.values()}
    while True:
        left = until - time.monotonic()
        if left <= 0:
            return
        ready, _, _ = select.select(list(fds), [], [], min(left, 0.05))
        for fd in ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                chunk = b""
            fds[fd]["bytes"] += len(chunk)
        now = time.monotonic() - begin
        for c in children.values():
            while c["keys"] and c["keys"][0][0] <= now:
                os.write(c["fd"], c["keys"].pop(0)[1])


begin = time.monotonic()
pump(begin + warm)
for c in children.values():
    c["process"] = own_process(c["exe"])
    c["bytes0"] = c["bytes"]
    c["cpu0"] = cpu_ns(c["process"]) if c["process"] else 0
start = time.monotonic()
pump(start + seconds)
span = time.monotonic() - start
for name, c in children.items():
    print(f"{name}_bytes_per_s {(c['bytes'] - c['bytes0']) / span:.1f}")
    if c["process"]:
        print(f"{name}_cpu_percent {(cpu_ns(c['process']) - c['cpu0']) / span / 1e7:.3f}")
for c in children.values():
    os.write(c["fd"], b"\x1b")
pump(time.monotonic() + 2)
for c in children.values():
    try:
        os.kill(c["pid"], 9)
    except ProcessLookupError:
        pass
    os.waitpid(c["pid"], 0)
