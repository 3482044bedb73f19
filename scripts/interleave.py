#!/usr/bin/env python3
"""Times shell commands in interleaved runs and prints the median of each.

    interleave.py RUNS NAME=COMMAND [NAME=COMMAND...]

Each round runs every command once, in turn, so that the machine's load
falls on all of them alike; the time is taken around the child alone
(no `date` forks). Prints "NAME MEDIAN_NS" lines.
"""
import statistics
import subprocess
import sys
import time


def main():
    runs = int(sys.argv[1])
    cmds = [a.split("=", 1) for a in sys.argv[2:]]
    times = {name: [] for name, _ in cmds}
    for _ in range(runs):
        for name, cmd in cmds:
            t0 = time.perf_counter_ns()
            r = subprocess.run(["sh", "-c", cmd], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            t1 = time.perf_counter_ns()
            if r.returncode != 0:
                sys.exit("%s failed (%d): %s" % (name, r.returncode, cmd))
            times[name].append(t1 - t0)
    for name, _ in cmds:
        print(name, int(statistics.median(times[name])))


if __name__ == "__main__":
    main()
