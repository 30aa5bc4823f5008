#!/usr/bin/env python3
"""Measures the real door in a FOSSIL session on a socket, waiting at its main menu, side by
side with the floor: a minimal program (DIR/door_floor) that blocks in read() and writes
the whole menu in one write().

  1. CPU time used over an idle wait (target below 0.05 s for 30 s),
  2. the time from a caller's key to the last byte of the redrawn menu, Enter being the key
     that makes the main menu draw itself again, over a socketpair (target: median below
     1 ms) and over a TCP loopback connection (target: within 1.5 times the floor's), the
     door and the floor taking keys in turn, in rounds, the median of the rounds' ratios,
  3. the CPU time per key, measured the same way (target: within 4 times the floor's),
  4. that every redraw is the same bytes, the door's first one, or with --reference DIR the
     redraw (and the start-up screen) of the door built in DIR, an earlier build,
  5. the system calls per redraw, counted by strace attached for a number of redraws
     (target: at most 3),
  6. the resident memory of the session (VmRSS and its peak VmHWM, target below 8 MiB),
  7. the time from starting the door to its main menu complete.

Run by hand, after a build:
  bench/door_bench.py [--build DIR] [--keys N] [--rounds R] [--idle SECONDS] [--reference DIR]
It makes a sample LORD set-up with lordsim in a temporary directory, writes a FOSSIL drop
file, and starts DIR/gorswald with one end of a socketpair (then of a TCP connection) as
its standard streams, the way a Linux BBS hands a caller down. The exit status is 0 when
every target is met. The system-call count needs strace (GORS_BENCH=1 ./test installs it).
"""

import argparse
import os
import select
import shutil
import signal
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
TARGET_SYSCALLS = 3  # per redraw
TARGET_TCP_RATIO = 1.5  # key to screen over TCP, against the floor's median
TARGET_CPU_RATIO = 4.0  # CPU per key, against the floor's
STRACE_KEYS = 50


class Caller:
    """The far end of the door's line: a telnet client that answers its negotiations."""

    def __init__(self, sock):
        self.sock = sock
        self.text = bytearray()  # what the door sent, telnet commands removed
        self.arrivals = []  # (perf_counter_ns, len(text)) after each chunk received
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
            self.arrivals.append((now, len(self.text)))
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


def connection(tcp):
    """Both ends of the caller's line: (the caller's, the program's)."""
    if not tcp:
        return socket.socketpair()
    with socket.create_server(("127.0.0.1", 0)) as listener:
        ours = socket.create_connection(listener.getsockname())
        theirs, _ = listener.accept()
    ours.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return ours, theirs


def start(argv, cwd, tcp):
    ours, theirs = connection(tcp)
    program = subprocess.Popen(argv, cwd=cwd, stdin=theirs, stdout=theirs,
                               stderr=subprocess.DEVNULL)
    theirs.close()
    return program, Caller(ours)


def start_door(build, lord_dir, igm_dir, tcp=False):
    return start([os.path.join(build, "gorswald"), "/CP" + igm_dir, "/N1"], lord_dir, tcp)


def start_floor(build, menu_file, tcp=False):
    floor, caller = start([os.path.join(build, "door_floor"), menu_file], None, tcp)
    if caller.read_until(MENU_END) is None:
        sys.exit("the floor program sent no menu")
    return floor, caller


def reach_main_menu(caller):
    if caller.read_until(ESC + b"[6n") is None:
        sys.exit("the door never asked for the cursor position")
    caller.send(ESC + b"[24;1R")
    if caller.read_until(MENU_END) is None:
        sys.exit("the main menu never arrived; received: %r" % bytes(caller.text[-400:]))
    return time.perf_counter_ns()


def redraw_bytes(caller):
    """What one Enter at the main menu brings, as the caller receives it."""
    time.sleep(0.005)
    start_at = len(caller.text)
    caller.send(b"\r")
    if caller.read_until(MENU_END, start_at) is None:
        sys.exit("the main menu did not draw itself again")
    end = caller.text.find(MENU_END, start_at) + len(MENU_END)
    return bytes(caller.text[start_at:end])


def cpu_ns(pid):
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0])


def one_redraw(caller, pid=None):
    """Enter, then its redraw: the milliseconds to its last byte, the CPU nanoseconds the
    program spent on it (given its pid) and its bytes; None when it did not come."""
    # The door drops keys typed before its key wait: let it get there first.
    time.sleep(0.005)
    start = len(caller.text)
    used = cpu_ns(pid) if pid is not None else 0
    sent = time.perf_counter_ns()
    caller.send(b"\r")
    arrived = caller.read_until(MENU_END, start, seconds=2.0)
    if arrived is None:
        return None
    cpu = 0
    if pid is not None:
        # The program is back in its wait once the redraw is in; give it the moment it
        # takes to get there.
        time.sleep(0.001)
        cpu = cpu_ns(pid) - used
    end = caller.text.find(MENU_END, start) + len(MENU_END)
    return (arrived - sent) / 1e6, cpu, bytes(caller.text[start:end])


class Turns:
    """What one program's redraws of a round gave: times, CPU, redraws not as expected."""

    def __init__(self):
        self.ms, self.cpu, self.wrong, self.dropped = [], [], 0, 0


def side_by_side(programs, expected, rounds, keys):
    """The door and the floor (program, caller) pairs, one key each in turn, `keys` keys
    a round: for each round one Turns per program."""
    results = []
    for _ in range(rounds):
        turns = [Turns() for _ in programs]
        while min(len(t.ms) for t in turns) < keys:
            for (program, caller), turn in zip(programs, turns):
                got = one_redraw(caller, program.pid)
                if got is None:
                    turn.dropped += 1
                    if turn.dropped > keys:
                        sys.exit("a program stopped redrawing its menu")
                    continue
                ms, cpu, shown = got
                turn.ms.append(ms)
                turn.cpu.append(cpu)
                turn.wrong += shown != expected
        results.append(turns)
    return results


def round_table(title, results):
    """Prints the rounds; the median over the rounds of the door's median, the ratio of
    the medians, the ratio of the CPU medians, and the redraws not as expected."""
    print(title)
    print("  round  door median  floor median  ratio   door CPU/key  floor CPU/key  ratio")
    ratios, cpu_ratios, medians, wrong = [], [], [], 0
    for number, (door, floor) in enumerate(results, 1):
        door_ms, floor_ms = statistics.median(door.ms), statistics.median(floor.ms)
        door_cpu, floor_cpu = statistics.median(door.cpu), statistics.median(floor.cpu)
        ratios.append(door_ms / floor_ms)
        cpu_ratios.append(door_cpu / floor_cpu)
        medians.append(door_ms)
        wrong += door.wrong + floor.wrong
        print(f"  {number:5}  {door_ms:8.3f} ms  {floor_ms:9.3f} ms  {ratios[-1]:5.2f}"
              f"  {door_cpu / 1e3:9.1f} us  {floor_cpu / 1e3:10.1f} us  {cpu_ratios[-1]:5.2f}")
    return (statistics.median(medians), statistics.median(ratios), statistics.median(cpu_ratios),
            wrong)


def measure_redraws(caller, keys):
    """Redraws under strace: nothing measured, the keys only."""
    for _ in range(keys):
        if one_redraw(caller) is None:
            sys.exit("the door stopped redrawing its menu")


def syscalls_per_redraw(program, caller, keys):
    """The system calls of `keys` redraws, counted by strace attached meanwhile; None
    without strace."""
    if shutil.which("strace") is None:
        return None
    with tempfile.NamedTemporaryFile(prefix="gbstrace") as summary:
        tracer = subprocess.Popen(["strace", "-c", "-f", "-o", summary.name, "-p",
                                   str(program.pid)], stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 5
        while traced_by(program.pid) != tracer.pid and time.monotonic() < deadline:
            time.sleep(0.01)
        time.sleep(0.05)
        measure_redraws(caller, keys)
        tracer.send_signal(signal.SIGINT)
        tracer.wait(timeout=10)
        for line in open(summary.name):
            fields = line.split()
            if fields and fields[-1] == "total":
                return int(fields[3]) / keys
    return None


def traced_by(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("TracerPid:"):
                return int(line.split()[1])
    return 0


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


def close_floor(floor, caller):
    caller.sock.close()
    floor.wait(timeout=5)


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(top, "build"),
                        help="directory holding gorswald, door_floor and lordsim (default: build/)")
    parser.add_argument("--keys", type=int, default=200,
                        help="redraws each program times in a round (200)")
    parser.add_argument("--rounds", type=int, default=5, help="rounds on each connection (5)")
    parser.add_argument("--idle", type=float, default=30.0, help="idle seconds (30)")
    parser.add_argument("--reference", help="a build directory of an earlier door whose "
                        "start-up screen and redraw every screen must equal")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)

    root = tempfile.mkdtemp(prefix="gb", dir="/tmp")  # short: the door keeps 31 characters
    try:
        lord_dir, igm_dir = make_sample(args.build, root)
        expected_start = expected_redraw = None
        if args.reference:
            reference, reference_caller = start_door(os.path.abspath(args.reference), lord_dir,
                                                     igm_dir)
            reach_main_menu(reference_caller)
            expected_start = bytes(reference_caller.text)
            expected_redraw = redraw_bytes(reference_caller)
            quit_door(reference, reference_caller)

        started = time.perf_counter_ns()
        door, caller = start_door(args.build, lord_dir, igm_dir)
        at_menu_ns = reach_main_menu(caller) - started
        start_screen = bytes(caller.text)
        at_menu = proc_values(door.pid)
        redraw = redraw_bytes(caller)
        if expected_redraw is None:
            expected_redraw = redraw
        menu_file = os.path.join(root, "menu")
        with open(menu_file, "wb") as f:
            f.write(expected_redraw)

        door_calls = syscalls_per_redraw(door, caller, STRACE_KEYS)
        floor, floor_caller = start_floor(args.build, menu_file)
        floor_calls = syscalls_per_redraw(floor, floor_caller, STRACE_KEYS)
        pair = side_by_side([(door, caller), (floor, floor_caller)], expected_redraw, args.rounds,
                            args.keys)
        close_floor(floor, floor_caller)

        time.sleep(0.5)
        before = proc_values(door.pid)
        idle_start = len(caller.text)
        time.sleep(args.idle)
        after = proc_values(door.pid)
        idle_bytes = len(caller.text) - idle_start
        code = quit_door(door, caller)

        door, caller = start_door(args.build, lord_dir, igm_dir, tcp=True)
        reach_main_menu(caller)
        floor, floor_caller = start_floor(args.build, menu_file, tcp=True)
        tcp = side_by_side([(door, caller), (floor, floor_caller)], expected_redraw, args.rounds,
                           args.keys)
        close_floor(floor, floor_caller)
        tcp_code = quit_door(door, caller)
    finally:
        shutil.rmtree(root, ignore_errors=True)

    idle_cpu = after["cpu"] - before["cpu"]
    idle_ns = None
    if after["cpu_ns"] is not None and before["cpu_ns"] is not None:
        idle_ns = after["cpu_ns"] - before["cpu_ns"]
    target_idle = TARGET_IDLE_CPU * args.idle / 30.0
    samples = sorted(ms for door_turns, _ in pair for ms in door_turns.ms)
    dropped = sum(t.dropped for turns in pair + tcp for t in turns)

    print(f"binary: {os.path.join(args.build, 'gorswald')}")
    print(f"start to the main menu complete: {at_menu_ns / 1e9:.3f} s")
    print(f"idle {args.idle:.0f} s at the main menu: CPU {idle_cpu:.3f} s (clock ticks)"
          + (f", {idle_ns / 1e6:.3f} ms (scheduler)" if idle_ns is not None else "")
          + f", {after['wakeups'] - before['wakeups']} wake-ups, {idle_bytes} bytes sent"
          + f"  [target < {target_idle:.3f} s]")
    median, _, pair_cpu_ratio, pair_wrong = round_table(
        f"Enter to the redrawn menu, socketpair, {args.rounds} rounds of {args.keys} keys each, "
        "the door and the floor in turn:", pair)
    p90 = samples[int(len(samples) * 0.9) - 1]
    p99 = samples[max(int(len(samples) * 0.99) - 1, 0)]
    print(f"  door: median {median:.3f} ms, 90% {p90:.3f} ms, 99% {p99:.3f} ms"
          f"  [target median < {TARGET_MEDIAN_MS:.0f} ms]")
    tcp_median, tcp_ratio, tcp_cpu_ratio, tcp_wrong = round_table(
        "The same over TCP loopback:", tcp)
    cpu_ratio = max(pair_cpu_ratio, tcp_cpu_ratio)
    print(f"  median of the rounds: door {tcp_median:.3f} ms, {tcp_ratio:.2f} times the floor"
          f"  [target <= {TARGET_TCP_RATIO} times]; CPU per key {cpu_ratio:.2f} times the"
          f" floor's at most  [target <= {TARGET_CPU_RATIO:.0f} times]; {dropped} keys dropped")
    wrong = pair_wrong + tcp_wrong + (redraw != expected_redraw)
    same_start = expected_start is None or start_screen == expected_start
    print("redraws not byte for byte the "
          + ("reference's" if args.reference else "first one's") + f": {wrong}"
          + ("" if expected_start is None else
             f"; start-up screen {'the same as' if same_start else 'NOT the same as'} the"
             " reference's") + "  [target 0]")
    if door_calls is None:
        print("system calls per redraw: not counted (no strace)")
    else:
        print(f"system calls per redraw ({STRACE_KEYS} redraws under strace): {door_calls:.2f}"
              + (f", the floor {floor_calls:.2f}" if floor_calls is not None else "")
              + f"  [target <= {TARGET_SYSCALLS}]")
    print(f"memory: VmRSS {at_menu['rss']} KiB at the menu, {after['rss']} KiB after; "
          f"VmHWM {after['hwm']} KiB  [target < {TARGET_MEMORY_KIB} KiB]")
    print(f"door exit codes: {code} (socketpair), {tcp_code} (TCP)")

    cpu_used = idle_ns / 1e9 if idle_ns is not None else idle_cpu
    met = (cpu_used < target_idle and median < TARGET_MEDIAN_MS
           and after["hwm"] < TARGET_MEMORY_KIB and code == 0 and tcp_code == 0
           and tcp_ratio <= TARGET_TCP_RATIO and cpu_ratio <= TARGET_CPU_RATIO
           and wrong == 0 and same_start
           and (door_calls is None or door_calls <= TARGET_SYSCALLS))
    print("all targets met" if met else "TARGET MISSED")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
