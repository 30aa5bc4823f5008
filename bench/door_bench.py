#!/usr/bin/env python3
"""Measures the real door in a FOSSIL session on a socket, waiting at its main menu.

  1. CPU time used over an idle wait (target below 0.05 s for 30 s),
  2. the time from a caller's key to the last byte of the redrawn menu (target: median
     below 1 ms), Enter being the key that makes the main menu draw itself again,
  3. the resident memory of the session (VmRSS and its peak VmHWM, target below 8 MiB).

Run by hand, after a build:  bench/door_bench.py [--build DIR] [--keys N] [--idle SECONDS]
It makes a sample LORD set-up with lordsim in a temporary directory, writes a FOSSIL drop
file, and starts DIR/gorswald with one end of a socketpair as its standard streams, the
way a Linux BBS hands a caller down. The exit status is 0 when every target is met.
"""

import argparse
import os
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ESC = b"\x1b"
IAC, SB, SE = 255, 250, 240
WILL, WONT, DO, DONT = 251, 252, 253, 254

# The main menu ends with its support block; the key wait then sends the colour in force.
MENU_END = b"Sysop: Warden Hollis" + ESC + b"[0;32m"
TARGET_IDLE_CPU = 0.05  # seconds, for a 30-second wait
TARGET_MEDIAN_MS = 1.0
TARGET_MEMORY_KIB = 8 * 1024


class Caller:
    """The far end of the door's line: a telnet client that answers its negotiations."""

    def __init__(self, sock):
        self.sock = sock
        self.text = bytearray()  # what the door sent, telnet commands removed
        self._pending = bytearray()

    def send(self, data):
        self.sock.sendall(data)

    def read_until(self, marker, start=0, seconds=10.0):
        """Reads until marker is in text[start:]; the time it arrived, or None."""
        deadline = time.monotonic() + seconds
        now = time.perf_counter_ns()
        while self.text.find(marker, start) < 0:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.sock], [], [], left)[0]:
                return None
            chunk = self.sock.recv(65536)
            now = time.perf_counter_ns()
            if not chunk:
                return None
            self._absorb(chunk)
        return now

    def _absorb(self, chunk):
        data = self._pending + chunk
        self._pending = bytearray()
        i = 0
        while i < len(data):
            c = data[i]
            if c != IAC:
                self.text.append(c)
                i += 1
                continue
            if i + 1 >= len(data):
                self._pending = data[i:]
                return
            command = data[i + 1]
            if command == IAC:
                self.text.append(IAC)
                i += 2
            elif command in (WILL, WONT, DO, DONT):
                if i + 2 >= len(data):
                    self._pending = data[i:]
                    return
                self._answer(command, data[i + 2])
                i += 3
            elif command == SB:
                end = data.find(bytes([IAC, SE]), i + 2)
                if end < 0:
                    self._pending = data[i:]
                    return
                i = end + 2
            else:
                i += 2

    def _answer(self, command, option):
        # Agree to what the door offers and asks (echo, suppress-go-ahead, binary).
        reply = {WILL: DO, DO: WILL}.get(command)
        if reply is not None:
            self.send(bytes([IAC, reply, option]))


def proc_values(pid):
    """CPU seconds (user + system), CPU nanoseconds from schedstat when there is one,
    voluntary context switches, VmRSS and VmHWM in KiB."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    cpu = (int(fields[11]) + int(fields[12])) / ticks  # utime, stime
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            cpu_ns = int(f.read().split()[0])
    except OSError:
        cpu_ns = None
    status = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            status[key] = value.split()
    return {
        "cpu": cpu,
        "cpu_ns": cpu_ns,
        "wakeups": int(status["voluntary_ctxt_switches"][0]),
        "rss": int(status["VmRSS"][0]),
        "hwm": int(status["VmHWM"][0]),
    }


def make_sample(build, root):
    subprocess.run([os.path.join(build, "lordsim"), "setup", root], check=True,
                   stdout=subprocess.DEVNULL)
    lord_dir = os.path.join(root, "LORD")
    # INFO.1 for a FOSSIL session on COM1 at 38400, an hour left, the sample's first player.
    lines = ["0", "3", "SYSOP", "FAIRY NO", "60", "Bob", "Sysop", "0", "1", "38400", "0",
             "FOSSIL", "0", "1"]
    with open(os.path.join(lord_dir, "INFO.1"), "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode())
    return lord_dir, os.path.join(root, "GORSWALD")


def start_door(build, lord_dir, igm_dir):
    ours, theirs = socket.socketpair()
    door = subprocess.Popen([os.path.join(build, "gorswald"), "/CP" + igm_dir, "/N1"],
                            cwd=lord_dir, stdin=theirs, stdout=theirs,
                            stderr=subprocess.DEVNULL)
    theirs.close()
    return door, Caller(ours)


def reach_main_menu(caller):
    if caller.read_until(ESC + b"[6n") is None:
        sys.exit("the door never asked for the cursor position")
    caller.send(ESC + b"[24;1R")
    if caller.read_until(MENU_END) is None:
        sys.exit("the main menu never arrived; received: %r" % bytes(caller.text[-400:]))


def measure_redraws(caller, keys):
    """Milliseconds from Enter to the end of each redraw, and the keys the door dropped."""
    samples, dropped = [], 0
    while len(samples) < keys:
        # The door drops keys typed before its key wait: let it get there first.
        time.sleep(0.005)
        start = len(caller.text)
        sent = time.perf_counter_ns()
        caller.send(b"\r")
        arrived = caller.read_until(MENU_END, start, seconds=2.0)
        if arrived is None:
            dropped += 1
            if dropped > keys:
                sys.exit("the door stopped redrawing its menu")
            continue
        samples.append((arrived - sent) / 1e6)
    return samples, dropped


def quit_door(door, caller):
    time.sleep(0.005)
    start = len(caller.text)
    caller.send(b"q")
    if caller.read_until(b"Really quit!?", start) is not None:
        time.sleep(0.005)
        caller.send(b"y")
    try:
        return door.wait(timeout=15)
    except subprocess.TimeoutExpired:
        door.kill()
        return door.wait()


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(top, "build"),
                        help="directory holding gorswald and lordsim (default: build/)")
    parser.add_argument("--keys", type=int, default=200, help="redraws to time (200)")
    parser.add_argument("--idle", type=float, default=30.0, help="idle seconds (30)")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)

    root = tempfile.mkdtemp(prefix="gb", dir="/tmp")  # short: the door keeps 31 characters
    try:
        lord_dir, igm_dir = make_sample(args.build, root)
        door, caller = start_door(args.build, lord_dir, igm_dir)
        reach_main_menu(caller)
        at_menu = proc_values(door.pid)

        samples, dropped = measure_redraws(caller, args.keys)

        time.sleep(0.5)
        before = proc_values(door.pid)
        idle_start = len(caller.text)
        time.sleep(args.idle)
        after = proc_values(door.pid)
        idle_bytes = len(caller.text) - idle_start
        code = quit_door(door, caller)
    finally:
        shutil.rmtree(root, ignore_errors=True)

    idle_cpu = after["cpu"] - before["cpu"]
    idle_ns = None
    if after["cpu_ns"] is not None and before["cpu_ns"] is not None:
        idle_ns = after["cpu_ns"] - before["cpu_ns"]
    samples.sort()
    median = statistics.median(samples)
    p90 = samples[int(len(samples) * 0.9) - 1]
    p99 = samples[max(int(len(samples) * 0.99) - 1, 0)]
    target_idle = TARGET_IDLE_CPU * args.idle / 30.0

    print(f"binary: {os.path.join(args.build, 'gorswald')}")
    print(f"idle {args.idle:.0f} s at the main menu: CPU {idle_cpu:.3f} s (clock ticks)"
          + (f", {idle_ns / 1e6:.3f} ms (scheduler)" if idle_ns is not None else "")
          + f", {after['wakeups'] - before['wakeups']} wake-ups, {idle_bytes} bytes sent"
          + f"  [target < {target_idle:.3f} s]")
    print(f"Enter to redrawn menu, {len(samples)} keys: median {median:.3f} ms, "
          f"90% {p90:.3f} ms, 99% {p99:.3f} ms, min {samples[0]:.3f} ms, "
          f"max {samples[-1]:.3f} ms, {dropped} keys dropped  [target median < 1 ms]")
    print(f"memory: VmRSS {at_menu['rss']} KiB at the menu, {after['rss']} KiB after; "
          f"VmHWM {after['hwm']} KiB  [target < {TARGET_MEMORY_KIB} KiB]")
    print(f"door exit code: {code}")

    cpu_used = idle_ns / 1e9 if idle_ns is not None else idle_cpu
    met = (cpu_used < target_idle and median < TARGET_MEDIAN_MS
           and after["hwm"] < TARGET_MEMORY_KIB and code == 0)
    print("all targets met" if met else "TARGET MISSED")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
