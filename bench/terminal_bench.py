#!/usr/bin/env python3
"""Runs a bound reader, less and most on the same text, each in its own
pseudo-terminal of the same size, and prints them side by side: the time
from start to the complete first screen and from a key to the complete
screen, the bytes each wrote to the terminal, and each one's peak resident
memory.

A screen is complete when the emulated terminal (libvterm) shows what the
program shows at the end of that step: every character, its attributes
and colours. That screen is learnt per program and size, in runs that wait
for a long silence after each key (twice, longer where they disagree); the timed runs then wait for it,
so neither a slow first byte nor a late last one is missed, and a program
that never gets there is reported as such, not as a fast step. A step's
time is that of the byte that completed the screen.

Each run of each program starts it once and presses every key twice (the
first press, which may load or index the text, and a later one), each
undone by its opposite before the next; the programs take turns run by
run, so a busy moment of the machine falls on all. Every figure is the
median of one sample per run.

    bench/terminal_bench.py --build build [--runs 9]

With --view it runs the plain reader on files instead, as a pager: `quire
FILE` and `cat FILE | quire` against `less FILE` and `cat FILE | less`, on
texts of 10 KB, 100 KB and 10 MB, on manual pages as man writes them
(bash's, cut to 100 KB, whole, and repeated to 10 MB) and on Markdown (the
project's README over and over, 100 KB and 4 MB, near the most a view lays
out); the reader binds them in memory first. A manual page or a Markdown
text opens on its section menu: its first screen is the menu or its first
page, whichever shows first, and Enter takes it from the menu to that page
before the keys.
A text the reader shows while the rest is still bound shows " more" in its
status line where the percentage will stand: its first screen is that
screen, counted as "start", and the moment the last of the text has come
(the percentage shown) is counted apart as "complete". For a program that
shows its text whole at once, both are the same moment. --before DIR runs
another build's reader in the same runs (in either mode; without --view the
text is bound by that build's quire-bind), to compare two builds side by side
(--steps takes only the steps named; --steps start the first screen alone):

    bench/terminal_bench.py --view --build build --before ../old/build --runs 5
    bench/terminal_bench.py --build build --before ../old/build --texts GPL-3 --steps Down,PgDn
"""

import argparse
import ctypes
import fcntl
import os
import pty
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

LEARN_QUIET = 0.25 # seconds of silence that end a step while the screens are learnt
DRAIN_QUIET = 0.02  # after a complete screen, what a program still writes counts as its bytes
GIVE_UP = 5.0      # seconds after which a step that never completes is reported so
START_GIVE_UP = 60.0  # the same for the first screen: a reader that binds first writes it late
LICENCES = ["GPL-3", "GPL-2", "LGPL-2.1", "Apache-2.0", "MPL-2.0", "Artistic"]
LICENCE_DIR = "/usr/share/common-licenses"
MISSING = "zqxjvkw"  # a word in no text, for the search that fails
WAIT = None  # an undo that is no key: the program's own pause, which ends by itself
WAIT_QUIET = 2.5  # seconds of silence that end such a pause while the screens are learnt

# The keys as xterm-256color's terminfo names them (the programs turn on
# the keypad's application mode).
PGDN, DOWN, END = b"\x1b[6~", b"\x1bOB", b"\x1bOF"
PGUP, UP, HOME = b"\x1b[5~", b"\x1bOA", b"\x1bOH"


# ---- the emulated terminal --------------------------------------------------

class Rect(ctypes.Structure):
    _fields_ = [("start_row", ctypes.c_int), ("end_row", ctypes.c_int),
                ("start_col", ctypes.c_int), ("end_col", ctypes.c_int)]


class Pos(ctypes.Structure):
    _fields_ = [("row", ctypes.c_int), ("col", ctypes.c_int)]


def load_vterm():
    lib = ctypes.CDLL("libvterm.so.0")
    lib.vterm_new.restype = ctypes.c_void_p
    lib.vterm_new.argtypes = [ctypes.c_int, ctypes.c_int]
    lib.vterm_free.argtypes = [ctypes.c_void_p]
    lib.vterm_set_utf8.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.vterm_input_write.restype = ctypes.c_size_t
    lib.vterm_input_write.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
    lib.vterm_obtain_screen.restype = ctypes.c_void_p
    lib.vterm_obtain_screen.argtypes = [ctypes.c_void_p]
    lib.vterm_screen_reset.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.vterm_screen_enable_altscreen.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.vterm_screen_get_text.restype = ctypes.c_size_t
    lib.vterm_screen_get_text.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, Rect]
    lib.vterm_screen_get_cell.restype = ctypes.c_int
    lib.vterm_screen_get_cell.argtypes = [ctypes.c_void_p, Pos, ctypes.c_char_p]
    return lib


VTERM = load_vterm()
CELL_BYTES = 40  # sizeof(VTermScreenCell): chars, width, attributes, colours
# The reader's status line while its text still arrives, and once it is whole:
# the line number, " more" or the percentage (five columns), the rest.
GROWING = re.compile(rb"^(L: *\d+)( more)(.*)$")
COMPLETE = re.compile(rb"^(L: *\d+)( {0,3}\d{1,3}%)(.*)$")


def blanks_as_erased(cells):
    """Cells with each blank (U+0020) as an erased cell (0), and a blank's
    foreground colour, which nothing shows, left out (bytes 32 to 35)."""
    blank, erased = struct.pack("<I", 0x20), struct.pack("<I", 0)
    out = []
    for i in range(0, len(cells), CELL_BYTES):
        cell = cells[i:i + CELL_BYTES]
        if cell[:4] in (blank, erased) and not any(cell[4:24]):
            cell = erased + cell[4:32] + bytes(4) + cell[36:]
        out.append(cell)
    return b"".join(out)


class Screen:
    """What a terminal of rows x 80 shows after the bytes fed to it."""

    def __init__(self, rows):
        self.rows = rows
        self.vt = VTERM.vterm_new(rows, 80)
        VTERM.vterm_set_utf8(self.vt, 1)
        self.screen = VTERM.vterm_obtain_screen(self.vt)
        VTERM.vterm_screen_enable_altscreen(self.screen, 1)
        VTERM.vterm_screen_reset(self.screen, 1)
        self.text_buffer = ctypes.create_string_buffer(rows * 80 * 4 + rows)

    def close(self):
        VTERM.vterm_free(self.vt)

    def feed(self, data):
        VTERM.vterm_input_write(self.vt, data, len(data))

    def outline(self):
        """The characters: cheap, compared first. (Not the cursor: where a
        hidden cursor is left depends on how a frame was split.)"""
        n = VTERM.vterm_screen_get_text(self.screen, self.text_buffer, len(self.text_buffer),
                                        Rect(0, self.rows, 0, 80))
        return self.text_buffer.raw[:n]

    def cells(self):
        """Every cell's character, attributes and colours."""
        parts = []
        cell = ctypes.create_string_buffer(64)
        for row in range(self.rows):
            for col in range(80):
                ctypes.memset(cell, 0, 64)
                VTERM.vterm_screen_get_cell(self.screen, Pos(row, col), cell)
                parts.append(cell.raw[:CELL_BYTES])
        return b"".join(parts)

    def picture(self):
        return self.outline(), self.cells()

    def shows(self, picture):
        return self.outline() == picture[0] and self.cells() == picture[1]

    def grows(self):
        """Whether the screen shows a text that is still arriving: the
        reader's status line with " more" for the percentage."""
        return any(GROWING.match(row) for row in self.outline().split(b"\n"))

    def shows_page(self, picture):
        """Whether the screen shows the text of picture: every row but the
        first and the last (the bars, which may say that more is coming).
        A blank drawn counts as one never drawn: picture's page was drawn
        over the menu, the first page on a clear screen."""
        now, then = self.outline().split(b"\n"), picture[0].split(b"\n")
        if len(now) != len(then) or [r.rstrip(b" ") for r in now[1:-1]] != [r.rstrip(b" ") for r in then[1:-1]]:
            return False
        width = 80 * CELL_BYTES
        return blanks_as_erased(self.cells()[width:-width]) == blanks_as_erased(picture[1][width:-width])

    def shows_growing(self, picture):
        """Whether the screen shows picture (a complete screen) as it is while
        the text still arrives: the same but for " more" where picture's
        status line has the percentage."""
        now, then = self.outline().split(b"\n"), picture[0].split(b"\n")
        if len(now) != len(then):
            return False
        differ = [r for r in range(len(now)) if now[r] != then[r]]
        if len(differ) != 1:
            return False
        row = differ[0]
        growing, complete = GROWING.match(now[row]), COMPLETE.match(then[row])
        if not growing or not complete or growing.group(1, 3) != complete.group(1, 3):
            return False
        # The cells too, but for the five columns of the percentage.
        cells, width = self.cells(), 80 * CELL_BYTES
        start = row * width + len(growing.group(1).decode("utf-8", "replace")) * CELL_BYTES
        end = start + 5 * CELL_BYTES
        return cells[:start] == picture[1][:start] and cells[end:] == picture[1][end:]


# ---- one program in a pseudo-terminal ----------------------------------------

class Run:
    """One program in a pseudo-terminal of rows x 80, its output fed to a Screen."""

    def __init__(self, argv, rows):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("LESS", "MOST"))}
        # No program keeps a place between runs, so every run starts alike.
        env.update(TERM="xterm-256color", LESSHISTFILE="-", LESS="", QUIRE_NO_HISTORY="1")
        env.pop("NO_COLOR", None)
        self.screen = Screen(rows)
        self.start = time.perf_counter()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))
            os.execve(argv[0], argv, env)

    def read(self, timeout):
        """One chunk of output and the time it was read; None when quiet or ended."""
        ready, _, _ = select.select([self.fd], [], [], max(timeout, 0))
        if not ready:
            return None
        try:
            chunk = os.read(self.fd, 65536)
        except OSError:
            return None
        return (chunk, time.perf_counter()) if chunk else None

    def first(self, timeout):
        """Waits up to timeout for the first output and feeds it."""
        got = self.read(timeout)
        if got is not None:
            self.screen.feed(got[0])

    def quiet(self, since, quiet):
        """Reads until quiet; the bytes written since."""
        count = 0
        while (got := self.read(quiet)) is not None:
            self.screen.feed(got[0])
            count += len(got[0])
        return count

    def until(self, since, picture, give_up=GIVE_UP, growing=False, drain=True, page=None):
        """Reads until the screen shows picture (with growing, also as it is
        while the text still arrives, and with page, also when it shows the
        text of that screen whatever its bars say); (bytes, seconds from
        since to the completing byte), or None when it never does."""
        count, done = 0, None
        def looks():
            if self.screen.outline() == picture[0] and self.screen.shows(picture):
                return True
            if page is not None and self.screen.shows_page(page):
                return True
            return growing and self.screen.shows_growing(picture)
        if looks():
            done = since
        while done is None:
            got = self.read(since + give_up - time.perf_counter())
            if got is None:
                return None
            # Whatever else has already arrived is taken before looking.
            chunks = [got]
            while (more := self.read(0)) is not None:
                chunks.append(more)
            for chunk, _ in chunks:
                self.screen.feed(chunk)
                count += len(chunk)
            if looks():
                done = chunks[-1][1]
        if drain:
            count += self.quiet(done, DRAIN_QUIET)
        return count, done - since

    def start_and_complete(self, picture, page=None):
        """The first screen and the complete one (the same moment for a text
        shown whole at once): (bytes, seconds from the start) for each, None
        for one never reached. With page (the screen of the text's first
        page, for a text that opens on its menu), the first screen is the
        menu or that page's text, whichever shows first."""
        first = self.until(self.start, picture, START_GIVE_UP, growing=True, drain=False, page=page)
        if first is None:
            return None, None
        if self.screen.shows(picture):
            whole = first[0] + self.quiet(first[1], DRAIN_QUIET), first[1]
            return whole, whole
        rest = self.until(self.start, picture, START_GIVE_UP)
        return first, rest and (first[0] + rest[0], rest[1])

    def peak_memory(self):
        """The program's peak resident memory so far, in kB. (The rusage of
        the ended child would count the pages it had before exec, which are
        this script's.)"""
        with open(f"/proc/{self.pid}/status", encoding="ascii") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def end(self):
        try:
            os.kill(self.pid, 9)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)
        self.screen.close()


# ---- what is done in a run ---------------------------------------------------

def script(kind, word):
    """The steps of a run of a program of kind reader, less or most: (name,
    untimed keys, timed keys, undo keys); each step is taken twice."""
    if kind == "reader":
        # "Text to find: ", then the question of the range: Enter takes the whole text.
        def search(w):
            return b"f" + w + b"\r", b"\r"
        # A failed search shows its message for a pause, then the bars again.
        end, home, fail_undo = END, HOME, WAIT
    elif kind == "less":
        def search(w):
            return b"/" + w, b"\r"
        end, home, fail_undo = END, HOME, b"\r"
    else:  # most: its own keys for the last and first page
        def search(w):
            return b"/" + w, b"\r"
        end, home, fail_undo = b"B", b"T", b"T"
    find_keys, fail_keys = search(word), search(MISSING.encode())
    return [("Down", b"", DOWN, UP), ("PgDn", b"", PGDN, PGUP), ("End", b"", end, home),
            ("find", find_keys[0], find_keys[1], home),
            ("fail", fail_keys[0], fail_keys[1], fail_undo)]


def learn(argv, rows, steps, opening):
    """The screens of one run, each taken after a long silence: the first
    screen, the one after the opening keys, and for each press the screen
    before its timed key, after it and after its undo."""
    run = Run(argv, rows)
    run.first(START_GIVE_UP)
    run.quiet(run.start, LEARN_QUIET)
    # A text still arriving is complete once the last of it has come.
    while run.screen.grows() and time.perf_counter() - run.start < START_GIVE_UP:
        run.quiet(run.start, LEARN_QUIET)
    pictures = {"start": run.screen.picture()}
    if opening:
        os.write(run.fd, opening)
        run.quiet(time.perf_counter(), LEARN_QUIET)
    pictures["opened"] = run.screen.picture()
    for name, before, key, undo in steps:
        for press in (1, 2):
            for part, keys in (("before", before), ("after", key), ("undone", undo)):
                if keys is WAIT:
                    run.quiet(time.perf_counter(), WAIT_QUIET)
                elif keys:
                    os.write(run.fd, keys)
                    run.quiet(time.perf_counter(), LEARN_QUIET)
                pictures[name, press, part] = run.screen.picture()
    run.end()
    return pictures


def learnt(argv, rows, steps, opening):
    """The screens, learnt twice; where the two runs disagree (a silence
    that a busy machine made too short), learnt again with longer silences
    until two agree."""
    global LEARN_QUIET
    quiet = LEARN_QUIET
    first = learn(argv, rows, steps, opening)
    try:
        for _ in range(3):
            second = learn(argv, rows, steps, opening)
            if second == first:
                return first
            LEARN_QUIET *= 2
            first = second
        print(f"  ({os.path.basename(argv[0])}: its screens differ from run to run)")
        return first
    finally:
        LEARN_QUIET = quiet


def measure(argv, rows, steps, opening, pictures):
    """One run: {figure: (bytes, seconds) or None} and the peak memory."""
    run = Run(argv, rows)
    start, complete = run.start_and_complete(pictures["start"], pictures["opened"] if opening else None)
    figures = {"start": start, "complete": complete}
    try:
        if complete is None:
            raise TimeoutError
        if opening:
            os.write(run.fd, opening)
            if run.until(time.perf_counter(), pictures["opened"]) is None:
                raise TimeoutError
        for name, before, key, undo in steps:
            for press in (1, 2):
                figure = f"{name} {'1st' if press == 1 else '2nd'}"
                if pictures[name, press, "before"] == pictures[name, press, "after"]:
                    figures[figure] = "unchanged"
                for part, keys in (("before", before), ("after", key), ("undone", undo)):
                    if keys == b"":
                        continue
                    sent = time.perf_counter()
                    if keys is not WAIT:
                        os.write(run.fd, keys)
                    got = run.until(sent, pictures[name, press, part])
                    if got is None:
                        figures.setdefault(figure, None)
                        raise TimeoutError
                    if part == "after":
                        figures.setdefault(figure, got)
        peak = run.peak_memory()
    except TimeoutError:
        peak = run.peak_memory()
    run.end()
    return figures, peak


def median(values):
    values = sorted(values)
    return values[len(values) // 2] if values else None


def summary(samples):
    """One figure's samples (one a run) as (bytes, seconds), or the word
    that says why there is no figure."""
    if any(s == "unchanged" for s in samples):
        return "unchanged"
    if any(s is None for s in samples):
        return "never complete"
    return median(s[0] for s in samples), median(s[1] for s in samples)


def compare(programs, rows, runs, word, openings, only=None):
    """programs: {name: (argv, kind)}; openings: {name: the untimed keys that
    take it from its first screen to the text's first page}; only: the names
    of the steps to take (all when empty)."""
    steps = {name: [s for s in script(kind, word.encode()) if not only or s[0] in only]
             for name, (_, kind) in programs.items()}
    pictures = {name: learnt(argv, rows, steps[name], openings.get(name, b""))
                for name, (argv, _) in programs.items()}
    samples = {name: [] for name in programs}
    for _ in range(runs):
        for name, (argv, _) in programs.items():
            samples[name].append(measure(argv, rows, steps[name], openings.get(name, b""),
                                         pictures[name]))
    results = {}
    for name, runs_of in samples.items():
        figures = {}
        for figure in runs_of[0][0]:
            figures[figure] = summary([r[0].get(figure) for r in runs_of])
        results[name] = figures, median(r[1] for r in runs_of)
    return results


# ---- the texts ----------------------------------------------------------------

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


def manual_page(bind, folder):
    """A manual page as man hands it to a pager (80 columns, overstruck bold
    and underline), which the binder reads as a manual page too."""
    path = os.path.join(folder, "page.man")
    env = dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="1", LC_ALL="C.UTF-8")
    with open(path, "wb") as f:
        if subprocess.run(["man", "less"], stdout=f, stderr=subprocess.DEVNULL, env=env).returncode:
            return None
    return path if binds(bind, path) else None


def search_word(path):
    """A long word whose first use lies well into the text, so that the
    search has to go some way and the page moves."""
    with open(path, encoding="utf-8", errors="replace") as f:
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


def repeated_to(folder, whole, size, name):
    """whole over and over, cut at a line end near size bytes, written to
    name in folder; its path."""
    text = whole * (size // len(whole) + 1)
    text = text[:text.rfind("\n", 0, size) + 1]
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def text_of_size(folder, size):
    """The licences over and over, cut at a line end near size bytes."""
    return repeated_to(folder, "".join(read_text(n) for n in LICENCES), size, f"text-{size}.txt")


def piped(program, text):
    """argv that runs program at the end of a pipe from cat."""
    return ["/bin/sh", "-c", 'cat "$0" | exec "$1"', text, program]


def manual_of_size(folder, size):
    """The manual page of bash as man hands it to a pager (80 columns,
    overstrikes), cut at a line end near size bytes or repeated up to it;
    None without man or the page."""
    env = dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="1", LC_ALL="C.UTF-8")
    page = subprocess.run(["man", "bash"], capture_output=True, env=env).stdout
    if not page:
        return None
    text = page * (size // len(page) + 1)
    text = text[:text.rfind(b"\n", 0, size) + 1] if size < len(page) else text[:len(page) * max(size // len(page), 1)]
    path = os.path.join(folder, f"page-{size}.man")
    with open(path, "wb") as f:
        f.write(text)
    return path


def markdown_of_size(folder, size):
    """The project's README over and over, cut at a line end near size
    bytes: headings (a section menu), lists, code, links."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "README.md"), encoding="utf-8") as f:
        return repeated_to(folder, f.read(), size, f"text-{size}.md")


def view_files(build, folder, runs, before=None, texts="", only=None):
    """The plain reader as a pager against less, on a file and on a pipe;
    with before, another build's reader beside, in the same runs. A manual
    page (or a Markdown file) opens on its section menu: Enter takes the
    reader to its first page, and its first screen is the menu or that
    page, whichever shows first (the page while its sections are still to
    come). Markdown goes to 4 MB, near the most of it that a view lays out
    (more is left out)."""
    quire, less = os.path.join(build, "quire"), shutil.which("less")
    kinds = [(size, title, text_of_size(folder, size)) for size, title in
             ((10_000, "10 KB"), (100_000, "100 KB"), (10_000_000, "10 MB"))]
    for size, title in ((100_000, "manual page, 100 KB"), (466_000, "manual page of bash"),
                        (10_000_000, "manual page, 10 MB")):
        page = manual_of_size(folder, size)
        if page:
            kinds.append((size, title, page))
    for size, title in ((100_000, "Markdown, 100 KB"), (4_000_000, "Markdown, 4 MB")):
        kinds.append((size, title, markdown_of_size(folder, size)))
    for size, title, text in kinds:
        if texts not in title:
            continue
        manual, markdown = text.endswith(".man"), text.endswith(".md")
        programs = {
            "quire FILE": ([quire, text], "reader"),
            "less FILE": ([less, text], "less"),
            "cat FILE | quire": (piped(quire, text), "reader"),
            "cat FILE | less": (piped(less, text), "less"),
        }
        if before:
            earlier = os.path.join(before, "quire")
            programs["quire FILE, before"] = ([earlier, text], "reader")
            programs["cat FILE | quire, before"] = (piped(earlier, text), "reader")
        word = search_word(text)
        # Markdown piped is text as it stands, with no menu.
        openings = {name: b"\r" for name, (_, kind) in programs.items()
                    if kind == "reader" and (manual or (markdown and not name.startswith("cat")))}
        results = compare(programs, 25, runs, word, openings, only)
        name = f"{title}, {os.path.getsize(text)} bytes, 80 x 25"
        report(name, word, results, ["less FILE"], "quire FILE")
        report(name, word, results, ["cat FILE | less"], "cat FILE | quire")
        if before:
            report(name, word, results, ["less FILE"], "quire FILE, before")
            report(name, word, results, ["cat FILE | less"], "cat FILE | quire, before")
        sys.stdout.flush()


# ---- the report ----------------------------------------------------------------

def shown(figure, scale=1000.0, form="{:8.2f}"):
    if isinstance(figure, str):
        return f"{figure:>8}"
    return form.format(figure * scale)


def ratio(a, b):
    if isinstance(a, str) or isinstance(b, str) or not b:
        return "       -"
    return f"{a / b:8.2f}"


def report(title, word, results, others, reader_name="reader"):
    reader, reader_rss = results[reader_name]
    print(f"\n{title} (search: {word}, and {MISSING} in vain): {reader_name} against "
          + ", ".join(others))
    head = f"  {'step':10} {'ms':>9}"
    for name in others:
        head += f" {name + ' ms':>9} {'/' + name:>8}"
    head += f" {'bytes':>7}" + "".join(f" {name[:6]:>7}" for name in others)
    print(head)
    for figure, got in reader.items():
        time_of = (lambda g: g if isinstance(g, str) else g[1])
        bytes_of = (lambda g: "-" if isinstance(g, str) else str(g[0]))
        line = f"  {figure:10} {shown(time_of(got)):>9}"
        for name in others:
            other = results[name][0].get(figure, "missing")
            line += f" {shown(time_of(other)):>9} {ratio(time_of(got), time_of(other))}"
        line += f" {bytes_of(got):>7}" + "".join(
            f" {bytes_of(results[name][0].get(figure, '-')):>7}" for name in others)
        print(line)
    line = f"  {'peak kB':10} {reader_rss:9d}"
    for name in others:
        line += f" {results[name][1]:9d} {ratio(reader_rss, results[name][1])}"
    print(line)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build", help="the folder of quire and quire-bind")
    parser.add_argument("--runs", type=int, default=9, help="runs of each program; medians shown")
    parser.add_argument("--texts", default="", help="only the texts whose titles hold this")
    parser.add_argument("--rows", default="25,50", help="the terminal heights")
    parser.add_argument("--view", action="store_true", help="the plain reader on files and pipes, as a pager")
    parser.add_argument("--before", help="another build's folder, its reader run beside in the same runs")
    parser.add_argument("--steps", default="", help="only these steps, by name (Down,PgDn,End,find,fail; "
                        "start: the first screen alone)")
    args = parser.parse_args()
    bind = os.path.join(args.build, "quire-bind")
    pagers = {name: shutil.which(name) for name in ("less", "most")}
    if not all(pagers.values()) or not os.access(bind, os.X_OK):
        sys.exit("needs less, most and a built quire-bind (make all)")
    if args.view:
        with tempfile.TemporaryDirectory(prefix="quire-terminal-bench-") as folder:
            view_files(args.build, folder, args.runs, args.before, args.texts,
                       [s for s in args.steps.split(",") if s])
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
        page = manual_page(bind, folder)
        if page:
            texts.append(("the manual page of less", page))
        else:
            print("(no manual page: man is missing or its page does not bind)")
        for title, text in texts:
            if args.texts not in title:
                continue
            reader = os.path.join(folder, "reader")
            told = subprocess.run([bind, text, "-o", reader], check=True, capture_output=True,
                                  text=True)
            told = told.stdout + told.stderr
            sections = re.search(r"(\d+) sections?", told)
            with open(text, "rb") as f:
                lines = f.read().count(b"\n")
            word = search_word(text)
            programs = {"reader": ([reader], "reader")}
            if args.before:
                earlier = os.path.join(folder, "reader-before")
                subprocess.run([bind, text, "-o", earlier, "--reader", os.path.join(args.before, "quire")],
                               check=True, capture_output=True)
                programs["before"] = ([earlier], "reader")
            programs.update({name: ([path, text], name) for name, path in pagers.items()})
            # A reader of two or more sections opens on its menu: Enter takes
            # the first section, as a person would before paging.
            opening = b"\r" if sections and int(sections.group(1)) >= 2 else b""
            openings = {"reader": opening}
            if args.before:
                # The same text bound by the other build, with its own reader.
                earlier = os.path.join(folder, "reader-before")
                subprocess.run([os.path.join(args.before, "quire-bind"), text, "-o", earlier],
                               check=True, capture_output=True)
                programs["reader, before"] = ([earlier], "reader")
                openings["reader, before"] = opening
            only = [s for s in args.steps.split(",") if s]
            for rows in (int(r) for r in args.rows.split(",")):
                results = compare(programs, rows, args.runs, word, openings, only)
                name = f"{title}, {lines} lines, {os.path.getsize(text)} bytes, 80 x {rows}"
                report(name, word, results, list(pagers))
                if args.before:
                    report(name, word, results, list(pagers), "reader, before")
                sys.stdout.flush()


if __name__ == "__main__":
    main()
