#!/usr/bin/env python3
"""Measures the board chain in DOSBox against its floor, side by side in one DOSBox boot.

The door's path: a caller's Enter at the module's main menu through DOSBox's COM1, the
relay GORSWALD.EXE, COM2 and gorsbridge to the module, and its redrawn menu all the way
back. The floor: FLOOR.COM in the same DOSBox, answering each Enter on COM1 with the same
bytes in one go. For both: the time from Enter to the last byte of the menu (median and
90%), how DOSBox hands the menu over (chunks, the gaps between them), DOSBox's host CPU
while keys come and while idle (the relay waiting at the main menu, FLOOR.COM waiting in
HLT, then DOSBox at its DOS prompt). Then, at the prompt, how long each serial port holds
bytes that nobody reads before DOSBox throws them away (its rxdelay).

Run by hand, after a build:
  bench/dosbox_bench.py [--build DIR] [--keys N] [--idle SECONDS] [--divisor D]
                        [--serial1 OPTIONS] [--serial2 OPTIONS]
The serial lines are those ./play dosbox writes (COM1 a nullmodem server the benchmark
calls, COM2 listening and gorsbridge --connect dialling it); --serial1 and --serial2
replace the options after the port, e.g. --serial2 "transparent:1 txdelay:1". The
batch sets COM1 to 115200/D bit/s (D 1 by default), runs the 3RDPARTY.DAT line and then
FLOOR.COM, and leaves DOSBox at its prompt.
"""

import argparse
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_bench import (MENU_END, Caller, cpu_ns, one_redraw,  # noqa: E402
                        reach_main_menu, redraw_bytes)

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MENU_FILE = "MENU.BIN"  # upper case: DOSBox finds a file made after the mount by its name


def play_serial_options():
    """The options after the port of serial1 and serial2 in the configuration ./play
    dosbox writes."""
    with open(os.path.join(TOP, "play")) as f:
        text = f.read()
    found = dict(re.findall(r"^(serial[12])=nullmodem port:\$\w+ (.*)$", text, re.M))
    if set(found) != {"serial1", "serial2"}:
        sys.exit("./play's dosbox.conf has no serial1 and serial2 line of the form expected")
    return found["serial1"], found["serial2"]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def dos_form(path):
    return "C:" + path.upper().replace("/", "\\")


def make_drive(build, root, divisor):
    """The sample as the board's drive C:, the module installed by gorsinst."""
    subprocess.run([os.path.join(build, "lordsim"), "setup", root], check=True,
                   stdout=subprocess.DEVNULL)
    lord, igm = os.path.join(root, "LORD"), os.path.join(root, "GORSWALD")
    answers = "\n".join([dos_form(lord), dos_form(igm), "The Bench Lodge", "Sam", "Sysop",
                         "", "Y", ""]) + "\n"
    subprocess.run([os.path.join(build, "gorsinst")], input=answers.encode(), cwd=igm,
                   check=True, stdout=subprocess.DEVNULL)
    for name in (os.path.join(igm, "VORNIK.DAT"), os.path.join(lord, "3RDPARTY.DAT")):
        with open(name, "rb") as f:
            text = f.read().replace(dos_form(root).encode(), b"C:")
        with open(name, "wb") as f:
            f.write(text)
    lines = ["0", "3", "SYSOP", "FAIRY NO", "60", "Bob", "Sysop", "0", "1",
             str(115200 // divisor), "0", "DIRECT", "0", "1"]
    with open(os.path.join(lord, "INFO.1"), "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode())
    shutil.copy(os.path.join(build, "dos", "GORSWALD.EXE"), igm)
    for program in ("SETCOM.COM", "FLOOR.COM"):
        shutil.copy(os.path.join(build, "dos", program), root)
    with open(os.path.join(lord, "3RDPARTY.DAT"), "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")
    command = next(lines[i] for i in range(len(lines) - 1)
                   if "gorsewald" in re.sub("`.", "", lines[i + 1]).lower())
    return command.replace("*", "1")


def boot_dosbox(work, drive, batch, serial):
    """DOSBox on the drive, running the batch and then staying at its prompt."""
    with open(os.path.join(drive, "RUN.BAT"), "wb") as f:
        f.write("".join(line + "\r\n" for line in batch).encode())
    conf = os.path.join(work, "dosbox.conf")
    with open(conf, "w") as f:
        f.write("[sdl]\nfullscreen=false\n[dosbox]\nmemsize=4\n[cpu]\ncore=normal\n"
                "cycles=max\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
                "[serial]\n" + "".join(line + "\n" for line in serial) +
                f'[autoexec]\nmount c "{drive}"\nc:\ncall RUN.BAT\n')
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=work)
    return subprocess.Popen(["dosbox", "-conf", conf, "-noconsole"], env=env, cwd=work,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def start_bridge(build, drive, port, log):
    """gorsbridge dialling DOSBox's COM2, once it says so in its log."""
    bridge = subprocess.Popen([os.path.join(build, "gorsbridge"), "--connect",
                               f"127.0.0.1:{port}", "--drive", "C=" + drive],
                              stderr=open(log, "w"))
    deadline = time.monotonic() + 5
    while "dialling" not in open(log).read():
        if time.monotonic() > deadline or bridge.poll() is not None:
            sys.exit("gorsbridge did not start: " + open(log).read())
        time.sleep(0.05)
    return bridge


def connect(port, seconds=10):
    deadline = time.monotonic() + seconds
    while True:
        try:
            sock = socket.create_connection(("127.0.0.1", port))
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            return sock
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def idle_cpu(pid, seconds):
    """CPU seconds the process used over `seconds` of waiting."""
    before = cpu_ns(pid)
    time.sleep(seconds)
    return (cpu_ns(pid) - before) / 1e9


def children_cpu(pid):
    """CPU nanoseconds of the process and its running children (the bridge's doors)."""
    total = cpu_ns(pid)
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            kids = [int(k) for k in f.read().split()]
    except OSError:
        kids = []
    for kid in kids:
        try:
            total += cpu_ns(kid)
        except OSError:
            pass
    return total


def timed_keys(caller, keys, expected, box_pid, bridge_pid=None):
    """Enter at the menu `keys` times: the samples, the redraws that were not `expected`,
    how the menus were handed over, and the CPU milliseconds a key cost DOSBox (and the
    bridge with its door)."""
    start = len(caller.text)
    box_before = cpu_ns(box_pid)
    bridge_before = children_cpu(bridge_pid) if bridge_pid else 0
    samples, dropped, wrong = [], 0, 0
    while len(samples) < keys:
        got = one_redraw(caller)
        if got is None:
            dropped += 1
            if dropped > keys:
                sys.exit("the menu stopped coming")
            continue
        ms, _, shown = got
        samples.append(ms)
        wrong += shown != expected
    box_ms = (cpu_ns(box_pid) - box_before) / 1e6 / keys
    bridge_ms = (children_cpu(bridge_pid) - bridge_before) / 1e6 / keys if bridge_pid else None
    menus = settle(caller) - caller.text.count(MENU_END, 0, start)
    if menus != keys + dropped:
        sys.exit(f"{menus} menus came for {keys + dropped} keys: the timings are not one "
                 "menu each")
    return {"samples": sorted(samples), "dropped": dropped, "wrong": wrong,
            "bytes": (len(caller.text) - start) / menus, "box_ms": box_ms,
            "bridge_ms": bridge_ms, "handover": handover(caller, start)}


def handover(caller, start):
    """For the redraws after text position `start`: the chunks each arrived in, the
    milliseconds between a redraw's chunks, and from its first chunk to its last."""
    ends, at = [], start
    while (found := caller.text.find(MENU_END, at)) >= 0:
        at = found + len(MENU_END)
        ends.append(at)
    chunks, gaps, spans, redraw, first, last = [], [], [], 0, None, None
    for when, length in caller.arrivals:
        if length <= start or redraw >= len(ends):
            continue
        if last is None:
            chunks.append(0)
            first = when
        else:
            gaps.append((when - last) / 1e6)
        chunks[redraw] += 1
        last = when
        if length >= ends[redraw]:
            spans.append((last - first) / 1e6)
            redraw, last = redraw + 1, None
    return chunks, gaps, spans


def tcp_queue(local_port, remote_port):
    """The receive queue and inode of the TCP socket from local_port to remote_port."""
    with open("/proc/net/tcp") as f:
        for line in f.readlines()[1:]:
            fields = line.split()
            local, remote = fields[1].split(":"), fields[2].split(":")
            if int(local[1], 16) == local_port and int(remote[1], 16) == remote_port:
                return int(fields[4].split(":")[1], 16), fields[9]
    return None, None


def owns(pid, inode):
    fd_dir = f"/proc/{pid}/fd"
    for fd in os.listdir(fd_dir):
        try:
            if os.readlink(os.path.join(fd_dir, fd)) == f"socket:[{inode}]":
                return True
        except OSError:
            pass
    return False


def held_ms(box_pid, port, sock, count=256, seconds=5.0):
    """Milliseconds DOSBox holds bytes sent to its serial port's TCP port `port` that no
    DOS program reads, before it reads them all away; None when it still held them after
    `seconds`."""
    ours = sock.getsockname()[1]
    deadline = time.monotonic() + 5
    while True:
        queued, inode = tcp_queue(port, ours)
        if inode is not None and owns(box_pid, inode) and queued == 0:
            break
        if time.monotonic() > deadline:
            sys.exit(f"DOSBox did not take the connection to its port {port}")
        time.sleep(0.05)
    time.sleep(0.2)
    sent = time.perf_counter_ns()
    sock.sendall(b"x" * count)
    while time.perf_counter_ns() - sent < seconds * 1e9:
        if tcp_queue(port, ours)[0] == 0:
            return (time.perf_counter_ns() - sent) / 1e6
        time.sleep(0.0002)
    return None


def settle(caller, quiet=0.5):
    """Reads until the line has been quiet for `quiet` seconds; the menus drawn so far."""
    while True:
        before = len(caller.text)
        caller.read_until(b"\0never sent", before, seconds=quiet)
        if len(caller.text) == before:
            return caller.text.count(MENU_END)


def quit_visit(caller):
    time.sleep(0.005)
    start = len(caller.text)
    caller.send(b"q")
    if caller.read_until(b"Really quit!?", start) is None:
        sys.exit("the module did not ask whether to quit")
    time.sleep(0.005)
    caller.send(b"y")


def percentile(samples, share):
    return samples[max(int(len(samples) * share) - 1, 0)]


def report(args, serial, menu, first_menus, door, floor, idle, held):
    def row(label, door_text, floor_text, extra=""):
        print(f"  {label:<38} {door_text:>16} {floor_text:>16}  {extra}")

    print(f"COM1 at {115200 // args.divisor} bit/s, {args.keys} keys, {args.idle:.0f} s idle")
    for line in serial:
        print("  " + re.sub(r"port:\d+", "port:N", line))
    print(f"menu redraw: {len(menu)} bytes; main menus drawn before the first key: "
          f"{first_menus}" + (" (the rest of the caller's ANSI answer reached the module "
                              "as keys)" if first_menus > 1 else ""))
    row("", "door (relay)", "floor (FLOOR)")
    row("bytes per redraw", f"{door['bytes']:.0f}", f"{floor['bytes']:.0f}")
    d, f = door["samples"], floor["samples"]
    dm, fm = statistics.median(d), statistics.median(f)
    row("Enter to last byte, median", f"{dm:.1f} ms", f"{fm:.1f} ms", f"{dm / fm:.2f}x")
    d9, f9 = percentile(d, 0.9), percentile(f, 0.9)
    row("Enter to last byte, 90%", f"{d9:.1f} ms", f"{f9:.1f} ms", f"{d9 / f9:.2f}x")
    row("Enter to last byte, min / max", f"{d[0]:.1f} / {d[-1]:.1f}", f"{f[0]:.1f} / {f[-1]:.1f}")
    for side in (door, floor):
        chunks, gaps, spans = side["handover"]
        side["chunks"] = f"{statistics.median(chunks):.0f}"
        side["gap"] = f"{statistics.median(gaps):.1f} ms" if gaps else "-"
        side["span"] = f"{statistics.median(spans):.1f} ms"
    row("first to last chunk (median)", door["span"], floor["span"])
    row("chunks per menu on COM1 (median)", door["chunks"], floor["chunks"])
    row("gap between chunks (median)", door["gap"], floor["gap"])
    row("keys dropped", str(door["dropped"]), str(floor["dropped"]))
    row("redraws not byte for byte the first", str(door["wrong"]), str(floor["wrong"]))
    row("DOSBox CPU per key", f"{door['box_ms']:.2f} ms", f"{floor['box_ms']:.2f} ms")
    row("gorsbridge and module CPU per key", f"{door['bridge_ms']:.3f} ms", "-")
    per_minute = 60.0 / args.idle
    row("DOSBox CPU idle, a minute", f"{idle['door'] * per_minute:.2f} s",
        f"{idle['floor'] * per_minute:.2f} s", f"{idle['door'] / idle['floor']:.2f}x")
    print(f"  DOSBox CPU idle at its DOS prompt, a minute: {idle['prompt'] * per_minute:.2f} s")
    for com, ms in held.items():
        print(f"  {com} holds bytes nobody reads for: "
              + (f"{ms:.0f} ms" if ms is not None else "more than 5 s"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(TOP, "build"))
    parser.add_argument("--keys", type=int, default=100)
    parser.add_argument("--idle", type=float, default=60.0)
    parser.add_argument("--divisor", type=int, default=1)
    play1, play2 = play_serial_options()
    parser.add_argument("--serial1", default=play1, help=f"COM1's options ({play1})")
    parser.add_argument("--serial2", default=play2, help=f"COM2's options ({play2})")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    work = tempfile.mkdtemp(prefix="gwdb")
    box = bridge = None
    try:
        drive = os.path.join(work, "c")
        command = make_drive(build, drive, args.divisor)
        caller_port, bridge_port = free_port(), free_port()
        serial = [f"serial1=nullmodem port:{caller_port} {args.serial1}",
                  f"serial2=nullmodem port:{bridge_port} {args.serial2}"]
        bridge = start_bridge(build, drive, bridge_port, os.path.join(work, "bridge.log"))
        box = boot_dosbox(work, drive, [f"SETCOM {args.divisor}", command,
                                        f"FLOOR {MENU_FILE}"], serial)
        caller = Caller(connect(caller_port))
        reach_main_menu(caller)
        first_menus = settle(caller)
        idle = {"door": idle_cpu(box.pid, args.idle)}
        menu = redraw_bytes(caller)
        with open(os.path.join(drive, MENU_FILE), "wb") as f:
            f.write(menu)
        door = timed_keys(caller, args.keys, menu, box.pid, bridge.pid)
        quit_visit(caller)

        if caller.read_until(MENU_END, len(caller.text), seconds=30) is None:
            sys.exit("FLOOR.COM sent no menu")
        settle(caller)
        idle["floor"] = idle_cpu(box.pid, args.idle)
        floor = timed_keys(caller, args.keys, menu, box.pid)
        caller.send(b"q")
        time.sleep(3)
        idle["prompt"] = idle_cpu(box.pid, args.idle)

        held = {"COM1": held_ms(box.pid, caller_port, caller.sock)}
        bridge.terminate()
        bridge.wait()
        with connect(bridge_port) as host:
            held["COM2"] = held_ms(box.pid, bridge_port, host)
    finally:
        for program in (box, bridge):
            if program is not None and program.poll() is None:
                program.kill()
                program.wait()
        shutil.rmtree(work, ignore_errors=True)

    report(args, serial, menu, first_menus, door, floor, idle, held)
    return 0


if __name__ == "__main__":
    sys.exit(main())
