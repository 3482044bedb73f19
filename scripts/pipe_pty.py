#!/usr/bin/env python3
"""A file piped into the real kelp on a pseudo-terminal, End, until the last
line is on the screen, then F10; against `cat FILE | wc -l`; medians of
interleaved runs. The real binary takes every wait and sleep the program
makes, which the in-memory platform only records.

    pipe_pty.py KELP FILE LAST-LINE-TEXT RUNS
"""
import fcntl
import os
import pty
import select
import statistics
import struct
import subprocess
import sys
import termios
import time

END, F10 = b"\x1b[F", b"\x1b[21~"


def kelp_once(kelp, path, last):
    t0 = time.perf_counter_ns()
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.environ["TERM"] = "xterm"
        os.execvp("sh", ["sh", "-c", "cat '%s' | '%s'" % (path, kelp)])
    # End once the first screen is there: typed before the terminal is raw,
    # it could be flushed away.
    seen, shown, sent = b"", None, False
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        r, _, _ = select.select([fd], [], [], 1)
        if not r:
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        seen = (seen + chunk)[-4096:]
        if not sent and b"KELP" in seen:
            os.write(fd, END)
            sent = True
        if sent and last in seen:
            shown = time.perf_counter_ns()
            break
    os.write(fd, F10)
    while True:  # drain until the program has gone
        try:
            if not os.read(fd, 65536):
                break
        except OSError:
            break
    os.waitpid(pid, 0)
    os.close(fd)
    if shown is None:
        sys.exit("pipe_pty: the last line never showed")
    return shown - t0


def wc_once(path):
    t0 = time.perf_counter_ns()
    subprocess.run(["sh", "-c", "cat '%s' | wc -l" % path], stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter_ns() - t0


def main():
    kelp, path, last, runs = sys.argv[1], sys.argv[2], sys.argv[3].encode(), int(sys.argv[4])
    k, w = [], []
    for _ in range(runs):
        k.append(kelp_once(kelp, path, last))
        w.append(wc_once(path))
    print("kelp", int(statistics.median(k)))
    print("wc", int(statistics.median(w)))


if __name__ == "__main__":
    main()
