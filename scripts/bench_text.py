"""Log-like text for the benchmarks, the same for a seed on every run."""
import random

WORDS = ["alpha", "beta", "gamma", "delta", "return", "int", "value", "ERROR", "INFO", "request"]


def log_lines(seed, code_every=0, sep=" "):
    """Endless lines "2026-12-20 04:MM:SS [WORD]" and words after sep; with
    code_every, every so many a line of code ("\\t" indents, ";" at the end)."""
    r = random.Random(seed)
    i = 0
    while True:
        if code_every and i % code_every == 0:
            yield "\t" * r.randint(0, 3) + " ".join(r.choice(WORDS) for _ in range(r.randint(2, 12))) + ";"
        else:
            yield "2026-12-20 04:%02d:%02d [%s]%s%s" % (
                i % 60, i % 60, r.choice(WORDS), sep, " ".join(r.choice(WORDS) for _ in range(r.randint(3, 9))))
        i += 1


def lines_within(lines, limit):
    """The lines from the start whose whole (each with its LF) fits in limit bytes."""
    out, size = [], 0
    for line in lines:
        if size + len(line) + 1 > limit:
            return out
        out.append(line)
        size += len(line) + 1
