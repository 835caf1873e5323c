#!/usr/bin/env python3
"""Runs a bound reader and less on the same text, each in its own
pseudo-terminal of the same size, and prints them side by side: the time
from start to the first settled screen and from a key to the settled screen
(as the ratio reader / less of the fastest of several presses in several
runs that take turns: the machine is shared), the bytes each wrote to the
terminal, and each one's peak resident memory.

A screen counts as settled when the program has written nothing for a
while; the time is that of its last byte, so the quiet wait is not counted.

    bench/terminal_bench.py --build build [--runs 5]

With --view it runs the plain reader on files instead, as a pager: `quire
FILE` and `cat FILE | quire` against `less FILE` and `cat FILE | less`, on
texts of 10 KB, 100 KB and 10 MB (the reader binds them in memory first).
"""

import argparse
import fcntl
import os
import pty
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

QUIET = 0.15  # seconds without output that mean the screen has settled
REPEATS = 3   # presses of each timed key in a run (each undone before the next)
LICENCES = ["GPL-3", "GPL-2", "LGPL-2.1", "Apache-2.0", "MPL-2.0", "Artistic"]
LICENCE_DIR = "/usr/share/common-licenses"

# The keys as xterm-256color's terminfo names them (both programs turn on
# the keypad's application mode).
PGDN, DOWN, END = b"\x1b[6~", b"\x1bOB", b"\x1bOF"
PGUP, UP, HOME = b"\x1b[5~", b"\x1bOA", b"\x1bOH"


def read_text(name):
    with open(os.path.join(LICENCE_DIR, name), encoding="utf-8") as f:
        return f.read()


def binds(bind, path):
    return subprocess.run([bind, path, "--stats"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def at_the_limit(bind, folder):
    """The licences one after another, cut at the most lines that bind."""
    lines = "".join(read_text(n) for n in LICENCES).splitlines(keepends=True)
    path = os.path.join(folder, "limit.txt")
    low, high = 0, len(lines)
    while low + 1 < high:
        middle = (low + high) // 2
        with open(path, "w", encoding="utf-8") as f:
            f.write("".join(lines[:middle]))
        if binds(bind, path):
            low = middle
        else:
            high = middle
    with open(path, "w", encoding="utf-8") as f:
        f.write("".join(lines[:low]))
    return path


def most_lines(bind, folder):
    """16,800 lines of one word each, the words of GPL-3 over and over, and
    at three quarters one word that is not among them, to search for."""
    words = [w for w in read_text("GPL-3").split() if w.isalpha()]
    lines = [words[i % len(words)] + "\n" for i in range(16800)]
    lines[12600] = "landmarks\n"
    path = os.path.join(folder, "lines.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write("".join(lines))
    if not binds(bind, path):
        sys.exit("the text of 16,800 lines does not bind")
    return path


def search_word(path):
    """A long word whose first use lies well into the text, so that the
    search has to go some way and the page moves."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    seen = set()
    best = None
    cut = len(text) * 0.4
    position = 0
    for word in text.split():
        position = text.find(word, position)
        if not word.isalpha() or not word.islower() or word in seen:
            seen.add(word)
            continue
        seen.add(word)
        if position > cut and len(word) >= 8:
            best = word
            break
    return best or "the"


class Run:
    """One program in a pseudo-terminal of rows x 80."""

    def __init__(self, argv, rows):
        env = {k: v for k, v in os.environ.items() if not k.startswith("LESS")}
        # Neither program keeps a place between runs, so every run starts alike.
        env.update(TERM="xterm-256color", LESSHISTFILE="-", LESS="", QUIRE_NO_HISTORY="1")
        env.pop("NO_COLOR", None)
        self.start = time.perf_counter()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))
            os.execve(argv[0], argv, env)

    def settle(self, since, first_wait=QUIET):
        """Reads until quiet; the bytes written and the seconds from since to
        the last of them. The first byte is waited for up to first_wait (a
        reader that binds its text first takes a while to write one)."""
        count, last = 0, since
        while True:
            ready, _, _ = select.select([self.fd], [], [], QUIET if count else first_wait)
            if not ready:
                return count, last - since
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                return count, last - since
            if not chunk:
                return count, last - since
            count += len(chunk)
            last = time.perf_counter()

    def key(self, keys, final=b""):
        """Sends keys (and after them final, from which time is counted)."""
        if final:
            os.write(self.fd, keys)
            self.settle(time.perf_counter())
            keys = final
        sent = time.perf_counter()
        os.write(self.fd, keys)
        return self.settle(sent)

    def peak_memory(self):
        """The program's peak resident memory so far, in kB. (The rusage of
        the ended child would count the pages it had before exec, which are
        this script's.)"""
        with open(f"/proc/{self.pid}/status", encoding="ascii") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def quit(self):
        peak = self.peak_memory()
        os.write(self.fd, b"q")
        self.settle(time.perf_counter())
        os.waitpid(self.pid, 0)
        os.close(self.fd)
        return peak


def measure(argv, rows, search, word):
    """One run: each step's (bytes, seconds) for every time it was taken,
    and the peak memory. A timed key is undone by its opposite (untimed)
    before it is pressed again, so each press does the same."""
    run = Run(argv, rows)
    steps = {"start": [run.settle(run.start, first_wait=60)]}
    for name, key, back in (("Down", DOWN, UP), ("PgDn", PGDN, PGUP)):
        steps[name] = []
        for _ in range(REPEATS):
            steps[name].append(run.key(key))
            run.key(back)
    steps["search"] = [run.key(*search(word.encode()))]
    steps["End"] = []
    for _ in range(REPEATS):
        steps["End"].append(run.key(END))
        run.key(HOME)
    return steps, run.quit()


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


# What a person types to find a word; the time counts from the last key.
# The reader asks whether to search the whole text: Enter takes the default.
READER_SEARCH = lambda w: (b"f" + w + b"\r", b"\r")  # noqa: E731
LESS_SEARCH = lambda w: (b"/" + w, b"\r")  # noqa: E731


def piped(program, text):
    """argv that runs program at the end of a pipe from cat."""
    return ["/bin/sh", "-c", 'cat "$0" | exec "$1"', text, program]


def compare(reader, text, rows, runs, programs=None):
    word = search_word(text)
    programs = programs or {
        "reader": ([reader], READER_SEARCH),
        "less": ([shutil.which("less"), text], LESS_SEARCH),
    }
    # The two take turns, so that a busy moment of the machine falls on both.
    samples = {name: [] for name in programs}
    for _ in range(runs):
        for name, (argv, search) in programs.items():
            samples[name].append(measure(argv, rows, search, word))
    results = {}
    for name, runs_of in samples.items():
        steps = {}
        for step in runs_of[0][0]:
            # Bytes of the first press; the fastest of every press of every
            # run, as the rest is the machine's scheduling: a step takes
            # a fraction of a millisecond, a busy moment several.
            steps[step] = (median(r[0][step][0][0] for r in runs_of),
                           min(t for r in runs_of for _, t in r[0][step]))
        results[name] = steps, median(r[1] for r in runs_of)
    return word, results


def ratio(a, b):
    return f"{a / b:6.2f}" if b else "     -"


def report(title, word, results, reader="reader", less="less"):
    reader_steps, reader_rss = results[reader]
    less_steps, less_rss = results[less]
    print(f"\n{title} (search: {word}): {reader} against {less}")
    print(f"  {'step':8} {'time reader/less':>17} {'bytes reader':>13} {'bytes less':>11} {'ms reader':>10} {'ms less':>8}")
    for step in reader_steps:
        rb, rt = reader_steps[step]
        lb, lt = less_steps[step]
        print(f"  {step:8} {ratio(rt, lt):>17} {rb:13d} {lb:11d} {rt * 1000:10.1f} {lt * 1000:8.1f}")
    print(f"  {'peak RSS':8} {ratio(reader_rss, less_rss):>17} {reader_rss:10d} kB {less_rss:8d} kB")


def text_of_size(folder, size):
    """The licences over and over, cut at a line end near size bytes."""
    whole = "".join(read_text(n) for n in LICENCES)
    text = whole * (size // len(whole) + 1)
    text = text[:text.rfind("\n", 0, size) + 1]
    path = os.path.join(folder, f"text-{size}.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def view_files(build, folder, runs):
    """The plain reader as a pager against less, on a file and on a pipe."""
    quire, less = os.path.join(build, "quire"), shutil.which("less")
    for size, title in ((10_000, "10 KB"), (100_000, "100 KB"), (10_000_000, "10 MB")):
        text = text_of_size(folder, size)
        programs = {
            "quire FILE": ([quire, text], READER_SEARCH),
            "less FILE": ([less, text], LESS_SEARCH),
            "cat FILE | quire": (piped(quire, text), READER_SEARCH),
            "cat FILE | less": (piped(less, text), LESS_SEARCH),
        }
        word, results = compare(None, text, 25, runs, programs)
        name = f"{title}, {os.path.getsize(text)} bytes, 80 x 25"
        report(name, word, results, "quire FILE", "less FILE")
        report(name, word, results, "cat FILE | quire", "cat FILE | less")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build", help="the folder of quire and quire-bind")
    parser.add_argument("--runs", type=int, default=5, help="runs of each program; medians shown")
    parser.add_argument("--view", action="store_true", help="the plain reader on files and pipes, as a pager")
    args = parser.parse_args()
    bind = os.path.join(args.build, "quire-bind")
    if shutil.which("less") is None or not os.access(bind, os.X_OK):
        sys.exit("needs less and a built quire-bind (make all)")
    if args.view:
        with tempfile.TemporaryDirectory(prefix="quire-terminal-bench-") as folder:
            view_files(args.build, folder, args.runs)
        return
    with tempfile.TemporaryDirectory(prefix="quire-terminal-bench-") as folder:
        texts = []
        small = os.path.join(folder, "small.txt")
        with open(small, "w", encoding="utf-8") as f:
            f.write("".join(read_text("GPL-3").splitlines(keepends=True)[:120]))
        texts.append(("GPL-3, first 120 lines", small))
        texts.append(("GPL-3", os.path.join(LICENCE_DIR, "GPL-3")))
        texts.append(("at the limit of text bytes", at_the_limit(bind, folder)))
        texts.append(("at the limit of lines", most_lines(bind, folder)))
        for title, text in texts:
            reader = os.path.join(folder, "reader")
            subprocess.run([bind, text, "-o", reader], check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            with open(text, encoding="utf-8") as f:
                lines = f.read().count("\n")
            for rows in (25, 50):
                word, results = compare(reader, text, rows, args.runs)
                report(f"{title}, {lines} lines, {os.path.getsize(text)} bytes, 80 x {rows}",
                       word, results)


if __name__ == "__main__":
    main()
