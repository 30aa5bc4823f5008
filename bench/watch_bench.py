#!/usr/bin/env python3
"""What the node socket costs the door: idle and key-to-screen, unwatched and watched.

  1. Idle at the main menu with nobody watching: CPU and wake-ups (as door_bench.py).
  2. Idle with one watcher connected that reads but sends nothing: CPU, wake-ups, and the
     wake-ups that fell between two changes of the clock's minute (target: 0; the key wait
     wakes at each change of the minute anyway, to count the time down).
  3. Enter to the redrawn menu with nobody watching, against a baseline build (target: the
     median within 5% of the baseline's), with one watcher reading, and with one watcher
     that stopped reading (which the door hangs up on).

Run by hand, after a build:
  bench/watch_bench.py [--build DIR] [--baseline DIR] [--keys N] [--idle SECONDS]
--baseline names a directory with a gorswald built before the node socket (and lordsim);
the two doors are timed in turns, so that the machine's drift falls on both alike.
"""

import argparse
import os
import shutil
import socket
import statistics
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_bench  # noqa: E402

TARGET_KEY_RATIO = 1.05


class Watcher:
    """A monitor on the door's node socket that reads everything in a thread of its own."""

    def __init__(self, igm_dir, reading=True):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(os.path.join(igm_dir, "NODES", "NODE1.SOCK"))
        self.received = 0
        self.closed = False
        if reading:
            threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                chunk = self.sock.recv(65536)
            except OSError:
                chunk = b""
            if not chunk:
                self.closed = True
                return
            self.received += len(chunk)

    def close(self):
        self.sock.close()


def idle(door, seconds):
    """CPU seconds, wake-ups and the clock's minute changes over an idle wait."""
    time.sleep(0.5)
    before = door_bench.proc_values(door.pid)
    start = time.time()
    time.sleep(seconds)
    end = time.time()
    after = door_bench.proc_values(door.pid)
    cpu = after["cpu"] - before["cpu"]
    if after["cpu_ns"] is not None and before["cpu_ns"] is not None:
        cpu = (after["cpu_ns"] - before["cpu_ns"]) / 1e9
    minutes = int(end // 60) - int(start // 60)
    return cpu, after["wakeups"] - before["wakeups"], minutes


class Redraws:
    """Key-to-screen times of one door, and the CPU the door spent on each key."""

    def __init__(self, door, caller):
        self.door, self.caller = door, caller
        self.samples, self.cpu_ns = [], []

    def run(self, keys):
        samples, _, cpu = door_bench.measure_redraws(self.caller, keys, self.door.pid)
        self.samples += samples
        self.cpu_ns += cpu

    def __str__(self):
        return (f"{len(self.samples)} keys: median {median_ms(self.samples):.3f} ms, "
                f"door CPU {statistics.median(self.cpu_ns) / 1000:.1f} us per key (median)")


def median_ms(samples):
    return statistics.median(samples)


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(top, "build"))
    parser.add_argument("--baseline", help="a build from before the node socket")
    parser.add_argument("--keys", type=int, default=200, help="redraws per turn (200)")
    parser.add_argument("--turns", type=int, default=5, help="turns of each door (5)")
    parser.add_argument("--idle", type=float, default=30.0, help="idle seconds (30)")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)

    root = tempfile.mkdtemp(prefix="gw", dir="/tmp")
    met = True
    try:
        lord_dir, igm_dir = door_bench.make_sample(args.build, root)
        door, caller = door_bench.start_door(args.build, lord_dir, igm_dir)
        door_bench.reach_main_menu(caller)
        base = None
        if args.baseline:
            base_root = os.path.join(root, "b")
            base_lord, base_igm = door_bench.make_sample(os.path.abspath(args.baseline), base_root)
            base = door_bench.start_door(os.path.abspath(args.baseline), base_lord, base_igm)
            door_bench.reach_main_menu(base[1])

        cpu, wakeups, minutes = idle(door, args.idle)
        print(f"idle {args.idle:.0f} s, nobody watching: CPU {cpu * 1000:.3f} ms, "
              f"{wakeups} wake-ups, {minutes} minute changes")

        ours, theirs = [], []
        ours, theirs = Redraws(door, caller), Redraws(*base) if base else None
        for turn in range(args.turns):
            # Each goes first every other turn: the first of a pair tends to run warmer.
            if base and turn % 2:
                theirs.run(args.keys)
            ours.run(args.keys)
            if base and not turn % 2:
                theirs.run(args.keys)
        print(f"Enter to redrawn menu, nobody watching, {ours}")
        if base:
            ratio = median_ms(ours.samples) / median_ms(theirs.samples)
            print(f"  baseline build: {theirs}; ratio of the medians {ratio:.3f}  "
                  f"[target < {TARGET_KEY_RATIO}]")
            met = met and ratio < TARGET_KEY_RATIO
            door_bench.quit_door(*base)

        watcher = Watcher(igm_dir)
        time.sleep(0.2)
        cpu, wakeups, minutes = idle(door, args.idle)
        between = max(wakeups - minutes, 0)
        print(f"idle {args.idle:.0f} s, one idle watcher: CPU {cpu * 1000:.3f} ms, "
              f"{wakeups} wake-ups, {minutes} minute changes, {between} wake-ups between "
              f"minute changes, {watcher.received} bytes to the watcher  [target 0 between]")
        met = met and between == 0

        watched = door_bench.measure_redraws(caller, args.keys)[0]
        print(f"Enter to redrawn menu, one watcher reading: median {median_ms(watched):.3f} ms, "
              f"{watcher.received} bytes to the watcher")
        watcher.close()

        stalled = Watcher(igm_dir, reading=False)
        time.sleep(0.2)
        jammed = door_bench.measure_redraws(caller, args.keys)[0]
        # A stalled watcher is hung up on once its queue is full; is it gone by now?
        stalled.sock.setblocking(False)
        gone = False
        try:
            while True:
                chunk = stalled.sock.recv(65536)
                if not chunk:
                    gone = True
                    break
        except BlockingIOError:
            pass
        except OSError:
            gone = True
        print(f"Enter to redrawn menu, one watcher not reading: median "
              f"{median_ms(jammed):.3f} ms; the door {'hung up on it' if gone else 'kept it'}")
        stalled.close()
        code = door_bench.quit_door(door, caller)
        print(f"door exit code: {code}")
        met = met and code == 0
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("all targets met" if met else "TARGET MISSED")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
