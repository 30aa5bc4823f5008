#!/usr/bin/env python3
"""Measures the board chain: DOSBox running GORSWALD.EXE, gorsbridge running the module.

  1. DOSBox's host CPU over an idle wait (30 s): the relay waiting in a visit at the
     module's main menu, against DOSBox idle at a DOS prompt;
  2. the time from a caller's key to the last byte of the redrawn menu through DOSBox's
     COM1, the relay and COM2 (compare door_bench.py's figure on a direct socket).

Run by hand, after a build:  bench/dosbox_bench.py [--build DIR] [--keys N] [--idle SECONDS]
                                                    [--divisor D]
It makes a sample LORD set-up as drive C: in a temporary directory (lordsim, gorsinst),
boots DOSBox headless with COM1 a nullmodem server (the benchmark connects to it as the
caller) and COM2 a nullmodem client of gorsbridge (usedtr:1), and runs LORD's part in a
batch: COM1 set to 115200/D bit/s (D 1 by default), then the 3RDPARTY.DAT line.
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
from door_bench import Caller, proc_values, reach_main_menu, measure_redraws  # noqa: E402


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
    shutil.copy(os.path.join(build, "dos", "SETCOM.COM"), root)
    with open(os.path.join(lord, "3RDPARTY.DAT"), "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")
    command = next(lines[i] for i in range(len(lines) - 1)
                   if "gorsewald" in re.sub("`.", "", lines[i + 1]).lower())
    return command.replace("*", "1")


def boot_dosbox(work, drive, batch, caller_port, bridge_port):
    with open(os.path.join(drive, "RUN.BAT"), "wb") as f:
        f.write("".join(line + "\r\n" for line in batch).encode())
    serial = f"serial1=nullmodem port:{caller_port} transparent:1\n"
    if bridge_port:
        serial += (f"serial2=nullmodem server:127.0.0.1 port:{bridge_port} transparent:1 "
                   "usedtr:1\n")
    autoexec = f'mount c "{drive}"\nc:\n' + ("call RUN.BAT\nexit\n" if batch else "")
    conf = os.path.join(work, "dosbox.conf")
    with open(conf, "w") as f:
        f.write("[sdl]\nfullscreen=false\n[dosbox]\nmemsize=4\n[cpu]\ncore=normal\n"
                "cycles=max\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
                f"[serial]\n{serial}[autoexec]\n{autoexec}")
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=work)
    return subprocess.Popen(["dosbox", "-conf", conf, "-noconsole"], env=env, cwd=work,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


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
    before = proc_values(pid)
    time.sleep(seconds)
    after = proc_values(pid)
    return after["cpu"] - before["cpu"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..",
                                                        "build"))
    parser.add_argument("--keys", type=int, default=50)
    parser.add_argument("--idle", type=float, default=30.0)
    parser.add_argument("--divisor", type=int, default=1)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    work = tempfile.mkdtemp(prefix="gwdb")
    try:
        drive = os.path.join(work, "c")
        command = make_drive(build, drive, args.divisor)
        bridge = subprocess.Popen([os.path.join(build, "gorsbridge"), "--port", "0",
                                   "--drive", "C=" + drive], stderr=subprocess.PIPE)
        said = bridge.stderr.readline().decode()
        bridge_port = int(re.search(r" port (\d+)", said).group(1))
        caller_port = free_port()
        box = boot_dosbox(work, drive, [f"SETCOM {args.divisor}", command], caller_port,
                          bridge_port)
        caller = Caller(connect(caller_port))
        reach_main_menu(caller)
        time.sleep(1)
        relay_cpu = idle_cpu(box.pid, args.idle)
        bridge_cpu = proc_values(bridge.pid)["cpu"]
        samples, dropped = measure_redraws(caller, args.keys)
        menu_bytes = len(caller.text) // max(1, len(samples))
        caller.send(b"q")
        time.sleep(0.5)
        caller.send(b"y")
        box.wait(timeout=30)
        bridge.terminate()
        bridge.wait()

        prompt = boot_dosbox(work, drive, [], free_port(), 0)
        time.sleep(3)
        prompt_cpu = idle_cpu(prompt.pid, args.idle)
        prompt.kill()
        prompt.wait()
    finally:
        shutil.rmtree(work, ignore_errors=True)

    samples.sort()
    print(f"COM1 at {115200 // args.divisor} bit/s")
    print(f"DOSBox CPU over {args.idle:.0f} s, relay idle in a visit: {relay_cpu:.2f} s")
    print(f"DOSBox CPU over {args.idle:.0f} s, idle at a DOS prompt: {prompt_cpu:.2f} s")
    print(f"gorsbridge CPU for the whole visit: {bridge_cpu:.3f} s")
    print(f"Enter to the last byte of the redrawn menu ({len(samples)} keys, {dropped} "
          f"dropped, about {menu_bytes} bytes each): median "
          f"{statistics.median(samples):.1f} ms, 90% "
          f"{samples[int(len(samples) * 0.9) - 1]:.1f} ms, max {samples[-1]:.1f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
