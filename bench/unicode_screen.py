#!/usr/bin/env python3
"""The first screen of a bound reader and of less on the same text, each in
its own pseudo-terminal of 80 x 25: the time from start to the complete
first screen and the peak resident memory at that moment, medians of the
runs, the two programs taking turns. The reader runs once without the
places kept between runs (as the terminal bench does) and once with them,
in a scratch state folder, so that the cost of finding its place shows.

    bench/unicode_screen.py READER TEXT [--runs 5]
"""

import argparse
import fcntl
import os
import pty
import shutil
import struct
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import terminal_bench as tb  # noqa: E402

ROWS = 25


class ScreenRun(tb.Run):
    """A run as the terminal bench starts one, but for the reader's places:
    kept in the folder state, or not at all when state is None."""

    def __init__(self, argv, state):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("LESS", "QUIRE"))}
        env.update(TERM="xterm-256color", LESSHISTFILE="-", LESS="", LC_ALL="C.UTF-8")
        env.pop("NO_COLOR", None)
        if state is None:
            env["QUIRE_NO_HISTORY"] = "1"
        else:
            env["XDG_STATE_HOME"] = state
        self.screen = WholeScreen(ROWS)
        self.start = time.perf_counter()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, 80, 0, 0))
            os.execve(argv[0], argv, env)


def utf8_whole(data):
    """How much of data ends on a character boundary: libvterm takes a
    character split between two writes for two bad bytes."""
    for back in range(1, min(4, len(data)) + 1):
        b = data[-back]
        if b < 0x80:
            return len(data)
        if b >= 0xC0:  # a lead byte: is its sequence complete?
            need = 2 if b < 0xE0 else 3 if b < 0xF0 else 4
            return len(data) if back >= need else len(data) - back
    return len(data)


class WholeScreen(tb.Screen):
    """A screen fed whole characters only."""

    def __init__(self, rows):
        super().__init__(rows)
        self.pending = b""

    def feed(self, data):
        data = self.pending + data
        cut = utf8_whole(data)
        self.pending = data[cut:]
        super().feed(data[:cut])


def start(argv, state):
    return ScreenRun(argv, state)


def learn(argv, state):
    run = start(argv, state)
    run.first(tb.START_GIVE_UP)
    run.quiet(run.start, 0.5)
    picture = run.screen.picture()
    run.end()
    return picture


def measure(argv, state, picture):
    run = start(argv, state)
    got = run.until(run.start, picture, tb.START_GIVE_UP)
    peak = run.peak_memory()
    run.end()
    return (got[1] if got else None), peak


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("reader")
    parser.add_argument("text")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    less = shutil.which("less")
    with tempfile.TemporaryDirectory(prefix="quire-unicode-screen-") as state:
        programs = {"reader": ([args.reader], None), "reader, places kept": ([args.reader], state),
                    "less": ([less, args.text], None)}
        pictures = {name: learn(argv, st) for name, (argv, st) in programs.items()}
        samples = {name: [] for name in programs}
        for _ in range(args.runs):
            for name, (argv, st) in programs.items():
                samples[name].append(measure(argv, st, pictures[name]))
    for name, got in samples.items():
        times = [t for t, _ in got if t is not None]
        if len(times) < len(got):
            print(f"  {name:20} never complete")
            continue
        print(f"  {name:20} first screen {tb.median(times) * 1000:7.1f} ms  peak {tb.median([p for _, p in got]) / 1024:6.1f} MB")


if __name__ == "__main__":
    main()
