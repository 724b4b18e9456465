#!/usr/bin/env python3
"""Every benchmark of the program in one table.

First the micro-benchmarks of the hot paths (build/bench/klavo_bench, Google Benchmark), then the
whole program: build/klavo in an 80 x 25 pseudo-terminal, signed in from the command line, through
start-ups and two one-minute games, one without keys and one typed at 6 keys a second; then the
game beside GNU Typist and typespeed where they are installed and a bare C program, each typed the
same keys. Each figure is set against its target; a missed target is reported, not enforced.

Python 3 standard library only.
"""

import argparse
import fcntl
import json
import os
import select
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unicodedata

ROWS, COLUMNS = 25, 80
PLAYER = "BENCH"
KEYS_PER_SECOND = 6
MISS_EVERY = 20  # one key in 20 is a miss: 18 a minute, below the 27 that end a game
QUIET = 0.040  # an answer is over once the program has been silent this long


# ---------------------------------------------------------------------------------------------
# The screen as a terminal would show it: enough of xterm for what the frame writer and the peers
# (through curses) send to it, looks included, so that the driver can read the typing line and the counts and
# count the least output that would have made each change.

PLAIN = (None, None, False, False, False, False)  # foreground, background, bold, underline,
FOREGROUND, BACKGROUND, BOLD, UNDERLINE, BLINK, REVERSE = range(6)  # blink, reverse
BLANK = (" ", PLAIN)
# The DEC special graphics curses draws lines with.
LINE_DRAWING = dict(zip("jklmnqtuvwx`afg~", "┘┐┌└┼─├┤┴┬│◆▒°±·"))


class Terminal:
    def __init__(self, rows=ROWS, columns=COLUMNS):
        self.rows, self.columns = rows, columns
        self.cells = [[BLANK] * columns for _ in range(rows)]  # (character, look)
        self.row = self.column = 0
        self.top, self.bottom = 0, rows - 1
        self.wrap_pending = False
        self.last = " "
        self.saved = (0, 0)
        self.pending = b""
        self.pen = PLAIN
        self.line_drawing = False
        self.cursor_visible = True

    def text(self, row):
        """Row row (1-based) as text."""
        return "".join(c[0] for c in self.cells[row - 1])

    def find(self, needle):
        return any(needle in self.text(row) for row in range(1, self.rows + 1))

    def snapshot(self):
        """What a player sees now: the cells, the cursor and whether it shows."""
        column = self.columns if self.wrap_pending else self.column
        return ([list(row) for row in self.cells], (self.row, column), self.cursor_visible,
                self.pen)

    def blank(self):
        """An erased cell: blank in the pen's background, as xterm's back colour erase."""
        return (" ", (None, self.pen[BACKGROUND], False, False, False, False))

    def feed(self, data):
        data = self.pending + data
        self.pending = b""
        i = 0
        while i < len(data):
            byte = data[i]
            if byte == 0x1B:
                end = self._escape(data, i)
                if end is None:
                    self.pending = data[i:]
                    return
                i = end
                continue
            if byte < 0x20 or byte == 0x7F:
                self._control(byte)
                i += 1
                continue
            length = 1 if byte < 0x80 else 2 if byte < 0xE0 else 3 if byte < 0xF0 else 4
            if i + length > len(data):
                self.pending = data[i:]
                return
            char = data[i:i + length].decode("utf-8", "replace")
            if self.line_drawing:
                char = LINE_DRAWING.get(char, char)
            self._put(char)
            i += length

    def _put(self, char):
        wide = unicodedata.east_asian_width(char) in ("W", "F")
        if self.wrap_pending or (wide and self.column == self.columns - 1):
            self.wrap_pending = False
            self.column = 0
            self._line_feed()
        row = self.cells[self.row]
        for x in (self.column, self.column + 1) if wide else (self.column,):
            if row[x][0] == "" and x > 0:  # the right half of a wide character
                row[x - 1] = (" ", row[x - 1][1])
            if x + 1 < self.columns and row[x + 1][0] == "":
                row[x + 1] = (" ", row[x + 1][1])
        row[self.column] = (char, self.pen)
        if wide:
            row[self.column + 1] = ("", self.pen)
            self.column += 1
        self.last = char
        if self.column == self.columns - 1:
            self.wrap_pending = True
        else:
            self.column += 1

    def _scroll_up(self, top, bottom):
        del self.cells[top]
        self.cells.insert(bottom, [self.blank()] * self.columns)

    def _scroll_down(self, top, bottom):
        del self.cells[bottom]
        self.cells.insert(top, [self.blank()] * self.columns)

    def _line_feed(self):
        if self.row == self.bottom:
            self._scroll_up(self.top, self.bottom)
        elif self.row < self.rows - 1:
            self.row += 1

    def _control(self, byte):
        if byte in (0x08, 0x0D, 0x0A):
            self.wrap_pending = False
        if byte == 0x08:
            self.column = max(0, self.column - 1)
        elif byte == 0x0D:
            self.column = 0
        elif byte in (0x0A, 0x0B, 0x0C):
            self._line_feed()
        elif byte == 0x09:
            self.column = min(self.columns - 1, (self.column // 8 + 1) * 8)
        elif byte == 0x0E:
            self.line_drawing = True
        elif byte == 0x0F:
            self.line_drawing = False

    def _escape(self, data, i):
        """Handles the sequence at data[i]; returns where the next one starts, None if cut."""
        if i + 1 >= len(data):
            return None
        kind = data[i + 1]
        if kind == ord("["):
            j = i + 2
            while j < len(data) and not 0x40 <= data[j] <= 0x7E:
                j += 1
            if j >= len(data):
                return None
            self._csi(data[i + 2:j].decode("latin-1"), chr(data[j]))
            return j + 1
        if kind == ord("]"):  # an operating system command, up to BEL or ST
            j = i + 2
            while j < len(data) and data[j] != 0x07 and data[j:j + 2] != b"\x1b\\":
                j += 1
            if j >= len(data):
                return None
            return j + (1 if data[j] == 0x07 else 2)
        if kind in b"()*+#":
            if i + 2 >= len(data):
                return None
            if kind == ord("("):
                self.line_drawing = data[i + 2] == ord("0")
            return i + 3
        if kind == ord("M"):  # reverse index
            if self.row == self.top:
                self._scroll_down(self.top, self.bottom)
            elif self.row > 0:
                self.row -= 1
        elif kind == ord("D"):
            self._line_feed()
        elif kind == ord("E"):
            self.column = 0
            self._line_feed()
        elif kind == ord("7"):
            self.saved = (self.row, self.column)
        elif kind == ord("8"):
            self.row, self.column = self.saved
        return i + 2

    def _graphics(self, numbers):
        fg, bg, bold, underline, blink, reverse = self.pen
        i = 0
        while i < len(numbers):
            n = numbers[i]
            if n == 0:
                fg, bg, bold, underline, blink, reverse = PLAIN
            elif n == 1:
                bold = True
            elif n == 4:
                underline = True
            elif n == 5:
                blink = True
            elif n == 7:
                reverse = True
            elif n == 22:
                bold = False
            elif n == 24:
                underline = False
            elif n == 25:
                blink = False
            elif n == 27:
                reverse = False
            elif 30 <= n <= 37:
                fg = n - 30
            elif 90 <= n <= 97:
                fg = n - 82
            elif 40 <= n <= 47:
                bg = n - 40
            elif 100 <= n <= 107:
                bg = n - 92
            elif n == 39:
                fg = None
            elif n == 49:
                bg = None
            elif n in (38, 48) and i + 2 < len(numbers) and numbers[i + 1] == 5:
                if n == 38:
                    fg = numbers[i + 2]
                else:
                    bg = numbers[i + 2]
                i += 2
            i += 1
        self.pen = (fg, bg, bold, underline, blink, reverse)

    def _csi(self, parameters, final):
        private = parameters.startswith(("?", ">", "<", "="))
        numbers = [int(p) if p.isdigit() else 0 for p in parameters.lstrip("?><=").split(";")]
        first = numbers[0] if numbers else 0
        count = max(1, first)
        if private and final in "hl" and 25 in numbers:
            self.cursor_visible = final == "h"
        if final == "m" and not private:
            self._graphics(numbers)
            return
        self.wrap_pending = False
        if private or final in "hltn":
            return
        row = self.cells[self.row]
        if final in "Hf":
            self.row = min(self.rows, max(1, first)) - 1
            self.column = min(self.columns, max(1, numbers[1] if len(numbers) > 1 else 1)) - 1
        elif final == "A":
            self.row = max(self.top if self.row >= self.top else 0, self.row - count)
        elif final == "B":
            self.row = min(self.bottom if self.row <= self.bottom else self.rows - 1,
                           self.row + count)
        elif final == "C":
            self.column = min(self.columns - 1, self.column + count)
        elif final == "D":
            self.column = max(0, self.column - count)
        elif final == "G":
            self.column = min(self.columns, count) - 1
        elif final == "d":
            self.row = min(self.rows, count) - 1
        elif final == "K":
            span = {0: range(self.column, self.columns), 1: range(0, self.column + 1),
                    2: range(self.columns)}.get(first, ())
            for x in span:
                row[x] = self.blank()
        elif final == "J":
            rows = {0: range(self.row + 1, self.rows), 1: range(0, self.row),
                    2: range(self.rows), 3: ()}
            if first in (0, 1):
                self._csi(str(first), "K")
            for y in rows.get(first, ()):
                self.cells[y] = [self.blank()] * self.columns
        elif final == "X":
            for x in range(self.column, min(self.columns, self.column + count)):
                row[x] = self.blank()
        elif final == "b":
            for _ in range(count):
                self._put(self.last)
        elif final == "P":
            del row[self.column:self.column + count]
            row.extend([self.blank()] * (self.columns - len(row)))
        elif final == "@":
            row[self.column:self.column] = [self.blank()] * count
            del row[self.columns:]
        elif final == "r":
            self.top = max(1, first) - 1
            self.bottom = (numbers[1] if len(numbers) > 1 and numbers[1] else self.rows) - 1
            self.row = self.column = 0
        elif final in "LM":
            if self.top <= self.row <= self.bottom:
                for _ in range(count):
                    if final == "L":
                        self._scroll_down(self.row, self.bottom)
                    else:
                        self._scroll_up(self.row, self.bottom)
        elif final in "ST":
            for _ in range(count):
                if final == "S":
                    self._scroll_up(self.top, self.bottom)
                else:
                    self._scroll_down(self.top, self.bottom)


# ---------------------------------------------------------------------------------------------
# The least output: the fewest bytes that would have made a change on an xterm. Each changed
# cell written once, in reading order, reached by the cheapest move (absolute, row or column
# address, relative, carriage return and line feed, or writing the unchanged cells between);
# one attribute change, ECMA-48's shortest, for each change of look; the cursor put where it
# ends only when it shows.

def _digits(n):
    return len(str(n))


def _right(n):
    return 0 if n == 0 else 3 if n == 1 else 3 + _digits(n)


def _column_move(start, end):
    if start == end:
        return 0
    relative = _right(end - start) if end > start \
        else min(start - end, 3 + _digits(start - end))  # backspaces, or CSI n D
    return min(3 + _digits(end + 1), relative, 1 + _right(end))  # the last after a return


def _row_move(start, end):
    if start == end:
        return 0
    if end > start:
        return min(3 + _digits(end + 1), end - start, 3 + _digits(end - start))  # line feeds
    return min(3 + _digits(end + 1), 3 if start - end == 1 else 3 + _digits(start - end))


def move_cost(start, end):
    """Bytes from cursor start to end, (row, column) 0-based; start None when not known, its
    column COLUMNS while a wrap is pending."""
    absolute = 3 if end == (0, 0) else 4 + _digits(end[0] + 1) + _digits(end[1] + 1)
    if start is None:
        return absolute
    if start == end:
        return 0
    if start[1] == COLUMNS:
        if end == (start[0] + 1, 0):
            return 0  # the next character wraps there by itself
        start = (start[0], COLUMNS - 1)
    if start == end:
        return 0
    return min(absolute, _row_move(start[0], end[0]) + _column_move(start[1], end[1]))


def _sight(cell):
    """What a player sees in a cell: a blank shows only the colour it fills with."""
    char, (fg, bg, bold, underline, blink, reverse) = cell
    shown_fg = "own fg" if fg is None else fg
    shown_bg = "own bg" if bg is None else bg
    if reverse:
        shown_fg, shown_bg = shown_bg, shown_fg
    if char == " " and not underline:
        return (" ", shown_bg)
    return (char, shown_fg, shown_bg, bold, underline, blink)


def _parameters(look, against):
    """The SGR parameters that turn against into look, none taken away."""
    fg, bg, bold, underline, blink, reverse = look
    out = []
    for on, was, number in ((bold, against[BOLD], "1"), (underline, against[UNDERLINE], "4"),
                            (blink, against[BLINK], "5"), (reverse, against[REVERSE], "7")):
        if on and not was:
            out.append(number)
    for colour, was, base in ((fg, against[FOREGROUND], 30), (bg, against[BACKGROUND], 40)):
        if colour != was and colour is not None:
            out.append(str(base + colour) if colour < 8 else
                       str(base + 60 + colour - 8) if colour < 16 else f"{base + 8};5;{colour}")
    return out


def look_cost(current, look):
    """The shortest SGR that turns current into look (current None: anything set)."""
    if current == look:
        return 0
    whole = _parameters(look, PLAIN)
    options = [3 + len(";".join(["0"] + whole)) - (1 if not whole else 0)]
    if current is not None:
        offs = [number for on, was, number in
                ((look[BOLD], current[BOLD], "22"), (look[UNDERLINE], current[UNDERLINE], "24"),
                 (look[BLINK], current[BLINK], "25"), (look[REVERSE], current[REVERSE], "27"))
                if was and not on]
        if look[FOREGROUND] is None and current[FOREGROUND] is not None:
            offs.append("39")
        if look[BACKGROUND] is None and current[BACKGROUND] is not None:
            offs.append("49")
        options.append(3 + len(";".join(offs + _parameters(look, current))))
    return min(options)


def _blank_fits(look, cell):
    """A look in which a blank shows as cell does."""
    return _sight((" ", look)) == _sight(cell)


def least_output(before, after):
    """The least bytes that turn snapshot before into snapshot after."""
    cells_before, cursor, _, pen = before
    cells_after, cursor_after, visible_after, _ = after
    total = 0
    if visible_after != before[2]:
        total += 6  # CSI ? 25 h or l
    position = cursor
    for y, (old, new) in enumerate(zip(cells_before, cells_after)):
        changed = [_sight(a) != _sight(b) or (a[0] == "") != (b[0] == "")
                   for a, b in zip(old, new)]
        for x in range(len(new)):  # a wide character is written whole
            if changed[x] and new[x][0] == "" and x > 0:
                changed[x - 1] = True
        x = 0
        while x < len(new):
            if not changed[x]:
                x += 1
                continue
            move = move_cost(position, (y, x))
            if position is not None and position[0] == y and position[1] < x:
                gap = new[position[1]:x]
                if all(_blank_fits(pen, c) if c[0] == " " else c[1] == pen for c in gap):
                    move = min(move, sum(len(c[0].encode()) for c in gap))
            total += move
            while x < len(new) and (changed[x] or new[x][0] == ""):
                char, look = new[x]
                if char == " " and _blank_fits(pen, new[x]):
                    pass
                elif char == " ":
                    candidates = [look, (None, look[BACKGROUND], False, False, False, look[REVERSE]),
                                  PLAIN]
                    fitting = [c for c in candidates if _blank_fits(c, new[x])] or [look]
                    best = min(fitting, key=lambda c: look_cost(pen, c))
                    total += look_cost(pen, best)
                    pen = best
                else:
                    total += look_cost(pen, look)
                    pen = look
                total += len(char.encode())
                x += 1
            position = (y, x)  # past the last column: a wrap is pending
    if visible_after:
        total += move_cost(position, cursor_after)
    return total


def read_frames(path):
    """The frames a micro-benchmark wrote: each its length on a line, then its bytes."""
    with open(path, "rb") as f:
        data = f.read()
    frames, i = [], 0
    while i < len(data):
        j = data.index(b"\n", i)
        size = int(data[i:j])
        frames.append(data[j + 1:j + 1 + size])
        i = j + 1 + size
    return frames


def frames_over_least(frames):
    """(bytes, least bytes, frames) of every frame after the first, which draws the screen."""
    screen = Terminal()
    screen.feed(frames[0])
    sent = least = 0
    for frame in frames[1:]:
        before = screen.snapshot()
        screen.feed(frame)
        sent += len(frame)
        least += least_output(before, screen.snapshot())
    return sent, least, len(frames) - 1


# ---------------------------------------------------------------------------------------------
# The program in its pseudo-terminal.

class Program:
    def __init__(self, command, directory):
        self.master, slave = os.openpty()
        os.set_inheritable(slave, True)
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        environment = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "PATH": "/usr/bin:/bin",
                       "HOME": directory}
        # posix_spawn starts the program without copying this process, so that the start-up
        # figure is the program's own; its session has no controlling terminal, which nothing
        # measured here depends on.
        home = os.getcwd()
        os.chdir(directory)
        self.started = time.perf_counter()
        self.pid = os.posix_spawn(
            command[0], command, environment, setsid=True,
            file_actions=[(os.POSIX_SPAWN_DUP2, slave, 0), (os.POSIX_SPAWN_DUP2, slave, 1),
                          (os.POSIX_SPAWN_DUP2, slave, 2), (os.POSIX_SPAWN_CLOSE, self.master)])
        os.chdir(home)
        os.close(slave)
        self.screen = Terminal()
        self.bytes = 0
        self.received = bytearray()  # since the last key typed
        self.first_byte = None  # perf_counter time of the first byte the program wrote
        self.arrival = None  # and of the latest
        self.usage = None
        self.status = None

    def read(self, timeout):
        """Reads what is there within timeout seconds; returns the byte count, -1 at the end."""
        ready, _, _ = select.select([self.master], [], [], max(0.0, timeout))
        if not ready:
            return 0
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return -1
        if not data:
            return -1
        # Taken before the screen is brought up to date, which takes longer than the answer.
        self.arrival = time.perf_counter()
        if self.first_byte is None:
            self.first_byte = self.arrival
        self.bytes += len(data)
        self.received += data
        self.screen.feed(data)
        return len(data)

    def pump(self, seconds):
        """Reads for the given time; returns the bytes read."""
        end = time.perf_counter() + seconds
        total = 0
        while (left := end - time.perf_counter()) > 0:
            got = self.read(left)
            if got < 0:
                break
            total += got
        return total

    def wait_for(self, text, timeout):
        """Reads until text is on the screen; returns when the bytes that put it there arrived,
        else None."""
        end = time.perf_counter() + timeout
        while not self.screen.find(text):
            left = end - time.perf_counter()
            if left <= 0 or self.read(left) < 0:
                return None
        return self.arrival

    def answer(self, key, until):
        """Types key; returns (seconds to the first byte of the answer, bytes of the answer). The
        answer ends after QUIET seconds of silence or at until (perf_counter time); its bytes
        stay in received."""
        self.received = bytearray()
        sent = time.perf_counter()
        os.write(self.master, key)
        first = None
        total = 0
        while True:
            now = time.perf_counter()
            limit = until - now if first is None else min(until - now, QUIET)
            if limit <= 0:
                break
            got = self.read(limit)
            if got <= 0:
                break
            if first is None:
                first = self.arrival - sent
            total += got
        return first, total

    def schedstat(self):
        """(nanoseconds on a CPU, times scheduled onto a CPU) so far."""
        with open(f"/proc/{self.pid}/schedstat") as f:
            run, _, slices = f.read().split()
        return int(run), int(slices)

    def voluntary_switches(self):
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches"):
                    return int(line.split()[1])
        return 0

    def high_water(self):
        """The largest resident set of the program so far, in bytes; None once it has ended.
        The resource usage that wait4 reports would not do: it counts the memory of the process
        that started the program as well."""
        try:
            with open(f"/proc/{self.pid}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1]) * 1024
        except OSError:
            pass
        return None

    def finish(self, timeout=10.0):
        """Reads until the program ends, following its resident set to the last moment; keeps
        its exit status."""
        end = time.perf_counter() + timeout
        self.peak_rss = 0
        while self.usage is None and time.perf_counter() < end:
            self.peak_rss = max(self.peak_rss, self.high_water() or 0)
            self.read(0.0005)
            pid, status, usage = os.wait4(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status, self.usage = status, usage
        if self.usage is None:
            os.kill(self.pid, signal.SIGKILL)
            _, self.status, self.usage = os.wait4(self.pid, 0)
        os.close(self.master)


def byte_kinds(data):
    """The bytes of an answer by what they do: cursor moves, colours and attributes, text (the
    glyphs and the bell)."""
    kinds = {"moves": 0, "attributes": 0, "text": 0}
    i = 0
    while i < len(data):
        if data[i] == 0x1B and i + 1 < len(data) and data[i + 1] == ord("["):
            j = i + 2
            while j < len(data) and not 0x40 <= data[j] <= 0x7E:
                j += 1
            kind = "attributes" if j < len(data) and data[j] == ord("m") else "moves"
            kinds[kind] += j + 1 - i
            i = j + 1
        elif data[i] == 0x1B:
            kinds["attributes"] += 3  # a character set choice, part of the attribute reset
            i += 3
        elif data[i] in (0x08, 0x0D, 0x0A):
            kinds["moves"] += 1
            i += 1
        else:
            kinds["text"] += 1
            i += 1
    return kinds


def percentile(values, fraction):
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def wall_fraction():
    return time.time() % 1.0


def sleep_until_wall(fraction, program):
    """Reads the program's output until the wall clock's fraction of a second next reaches
    fraction."""
    wait = (fraction - wall_fraction()) % 1.0
    program.pump(wait)


# ---------------------------------------------------------------------------------------------
# Whole-program scenarios.

def start_ups(klavo, runs):
    """Seconds from the start to the first screen, which the program shows once sign-in is done
    and the game screen drawn; each run is ended with Ctrl-C during the start signal."""
    times = []
    for _ in range(runs):
        with tempfile.TemporaryDirectory(prefix="klavo-bench-") as directory:
            program = Program([klavo, PLAYER], directory)
            shown = program.wait_for("READY !", 10)
            os.write(program.master, b"\x03")
            program.finish()
            if shown is not None:
                times.append(shown - program.started)
    return times


def exec_baseline(runs):
    """The same measure for a program that only writes one byte: what starting costs at all."""
    times = []
    for _ in range(runs):
        with tempfile.TemporaryDirectory(prefix="klavo-bench-") as directory:
            program = Program(["/usr/bin/printf", "x"], directory)
            program.wait_for("x", 5)
            program.finish()
            times.append(program.first_byte - program.started)
    return times


def pty_round_trip(samples):
    """Key to first answer byte through the pseudo-terminal alone: cat in raw mode."""
    with tempfile.TemporaryDirectory(prefix="klavo-bench-") as directory:
        program = Program(["/bin/sh", "-c", "stty raw -echo; exec cat"], directory)
        program.pump(0.3)
        latencies = []
        for i in range(samples):
            first, _ = program.answer(b"a", time.perf_counter() + 0.5)
            if first is not None:
                latencies.append(first)
            program.pump(0.005)
        os.kill(program.pid, signal.SIGKILL)
        program.finish()
    return latencies


def expected_key(screen):
    """The character the typing line expects: the one above the marker on row 13."""
    marker = screen.text(13).rfind("_")
    line = screen.text(12)
    if marker < 0 or marker >= len(line):
        return None
    return line[marker]


def counts(screen):
    row = screen.text(1)
    try:
        return int(row[36:40]), int(row[47:51])
    except ValueError:
        return None


def bonus_seconds(score):
    return 10 if score >= 250 else 5 if score >= 200 else 3


def play_game(klavo, typing):
    """One game from the command-line sign-in to the end of the program. Returns the figures of
    the window from 2 to 57 seconds into the minute."""
    result = {"hit_bytes": [], "miss_bytes": [], "hit_kinds": {}, "latency": [], "round_trip": [],
              "keys_in_window": 0}
    with tempfile.TemporaryDirectory(prefix="klavo-bench-") as directory:
        # The pseudo-terminal alone, asked after every answer: how far the machine itself lets
        # a key's answer come in this same minute.
        echo = Program(["/bin/sh", "-c", "stty raw -echo; exec cat"], directory) if typing else None
        program = Program([klavo, PLAYER], directory)
        if program.wait_for("GO !!!!", 15) is None:
            raise RuntimeError("the game did not start: " + program.screen.text(12))
        # The minute starts at the next second boundary, when the time text changes (.50).
        start = time.time() + (0.5 - wall_fraction()) % 1.0
        window = (start + 2.0, start + 57.0)
        in_window = False
        sample = None
        end = start + 60.0 - 0.15
        key_number = 0
        # Six moments a second, none near the clock's redraw at .50.
        moments = [0.60, 0.77, 0.93, 0.10, 0.27, 0.43] if typing else [0.10, 0.60]
        while time.time() < end:
            moment = moments[key_number % len(moments)]
            sleep_until_wall(moment, program)
            now = time.time()
            if not in_window and now >= window[0]:
                in_window = True
                sample = (now, program.schedstat(), program.voluntary_switches(), program.bytes)
            elif in_window and now >= window[1] and "window" not in result:
                after = (now, program.schedstat(), program.voluntary_switches(), program.bytes)
                seconds = after[0] - sample[0]
                result["window"] = {
                    "seconds": seconds,
                    "cpu": (after[1][0] - sample[1][0]) / 1e9,
                    "slices": after[1][1] - sample[1][1],
                    "voluntary": after[2] - sample[2],
                    "bytes": after[3] - sample[3],
                }
                in_window = False
            key_number += 1
            if not typing:
                continue
            expected = expected_key(program.screen)
            if expected is None:
                continue
            miss = key_number % MISS_EVERY == 0
            key = b"#" if miss else expected.encode("latin-1", "replace")
            next_moment = time.perf_counter() + 1.0 / (KEYS_PER_SECOND + 1)
            first, size = program.answer(key, next_moment)
            if first is not None:
                result["latency"].append(first)
            trip, _ = echo.answer(b"a", time.perf_counter() + 0.05)
            if trip is not None:
                result["round_trip"].append(trip)
            (result["miss_bytes"] if miss else result["hit_bytes"]).append(size)
            if not miss:
                for kind, count in byte_kinds(program.received).items():
                    result["hit_kinds"][kind] = result["hit_kinds"].get(kind, 0) + count
            if in_window:
                result["keys_in_window"] += 1
            # A minute that ends in bonus time goes on for its bonus seconds.
            if program.screen.find("B O N U S") and end < start + 61:
                hits_misses = counts(program.screen) or (0, 0)
                end = start + 60 + bonus_seconds(hits_misses[0] - hits_misses[1]) - 0.15
        result["counts"] = counts(program.screen)
        if program.wait_for("Try again? (Y/N)", 10) is None:
            raise RuntimeError("no game over: " + program.screen.text(12))
        os.write(program.master, b"n")
        program.finish()
        if echo is not None:
            os.kill(echo.pid, signal.SIGKILL)
            echo.finish()
        result["peak_rss"] = program.peak_rss
        if os.waitstatus_to_exitcode(program.status) != 0:
            raise RuntimeError("the program ended with status "
                               f"{os.waitstatus_to_exitcode(program.status)}")
    return result


# ---------------------------------------------------------------------------------------------
# Against the peers: our game, GNU Typist and typespeed where they are installed, and the floor,
# a bare C program that reads a key and writes one byte, each typed the same correct keys at the
# same rate in the same pseudo-terminal, round after round in turn.

PEER_KEYS = 150
PEER_RATE = 10  # keys a second
PEER_IDLE = 2.0  # seconds without keys before the typing, for the program's own idle CPU
LESSON = ["the quick brown fox jumps over the lazy dog and then runs far away",
          "pack my box with five dozen liquor jugs while the sun is shining",
          "how vexingly quick daft zebras jump over the old wooden fence now"]
BARE_C = r"""
#include <termios.h>
#include <unistd.h>
int main(void) {
  struct termios mode;
  tcgetattr(0, &mode);
  cfmakeraw(&mode);
  tcsetattr(0, TCSANOW, &mode);
  char key;
  while (read(0, &key, 1) == 1) write(1, "x", 1);
  return 0;
}
"""
DOWN = b"\x1bOB"  # xterm's cursor down while the keypad transmits


class Ours:
    name = "ours"

    def __init__(self, klavo):
        self.klavo = klavo

    def start(self, directory):
        program = Program([self.klavo, PLAYER], directory)
        if program.wait_for("GO !!!!", 15) is None:
            raise RuntimeError("the game did not start")
        end = time.perf_counter() + 5
        while expected_key(program.screen) is None and time.perf_counter() < end:
            program.pump(0.01)
        return program

    def next_key(self, screen):
        key = expected_key(screen)
        return None if key is None else key.encode("latin-1", "replace")

    def stop(self, program):
        os.write(program.master, b"\x1b")
        if program.wait_for("Try again? (Y/N)", 10) is not None:
            os.write(program.master, b"n")
        program.finish()


class GnuTypist:
    name = "GNU Typist"
    binary = "/usr/bin/gtypist"

    def start(self, directory):
        lesson = os.path.join(directory, "bench.typ")
        with open(lesson, "w") as f:
            f.write("*:START\nB:Bench lesson\nD:" + "\n :".join(LESSON) + "\nX:\n")
        self.keys = "\r".join(LESSON).encode()
        self.typed = 0
        program = Program([self.binary, lesson], directory)
        if program.wait_for(LESSON[-1], 10) is None:
            raise RuntimeError("GNU Typist did not show the lesson")
        return program

    def next_key(self, screen):
        key = self.keys[self.typed:self.typed + 1]
        self.typed += 1
        return key or None

    def stop(self, program):
        os.kill(program.pid, signal.SIGKILL)
        program.finish()


class Typespeed:
    name = "typespeed"
    binary = "/usr/games/typespeed"
    FIELD = range(1, 23)  # the rows the words fly across

    def start(self, directory):
        self.word = b""
        program = Program([self.binary], directory)
        if program.wait_for("Choose:", 10) is None:
            raise RuntimeError("typespeed showed no menu")
        program.pump(1.0)  # keys typed before its menu is ready are lost
        os.write(program.master, b"1")
        if program.wait_for("Choose a word list", 5) is None:
            raise RuntimeError("typespeed offered no word lists")
        for _ in range(20):
            if program.screen.find("->  English words"):
                break
            os.write(program.master, DOWN)
            program.pump(0.05)
        os.write(program.master, b"\r")
        end = time.perf_counter() + 10
        while not self._words(program.screen) and time.perf_counter() < end:
            program.pump(0.05)
        return program

    def _words(self, screen):
        """The words in flight, those nearest the right edge first."""
        found = []
        for row in self.FIELD:
            text = screen.text(row)
            for word in text.split():
                end = text.index(word) + len(word)
                if end < COLUMNS - 1 and word.isascii():
                    found.append((-end, word))
        return [word for _, word in sorted(found)]

    def next_key(self, screen):
        if self.word == b" ":
            self.word = b""
            return b" "  # sends the word
        if not self.word:
            words = self._words(screen)
            if not words:
                return None
            self.word = words[0].encode() + b" "
        key, self.word = self.word[:1], self.word[1:]
        return key

    def stop(self, program):
        os.kill(program.pid, signal.SIGKILL)
        program.finish()


class Bare:
    name = "a bare C program that reads a key and writes one byte (the floor)"

    def __init__(self, binary):
        self.binary = binary

    def start(self, directory):
        program = Program([self.binary], directory)
        program.pump(0.2)
        return program

    def next_key(self, screen):
        return b"a"

    def stop(self, program):
        os.kill(program.pid, signal.SIGKILL)
        program.finish()


def build_bare(directory):
    source = os.path.join(directory, "bare.c")
    binary = os.path.join(directory, "bare")
    with open(source, "w") as f:
        f.write(BARE_C)
    subprocess.run(["cc", "-O2", "-o", binary, source], check=True)
    return binary


def peer_session(peer):
    """One program typed PEER_KEYS correct keys: (CPU seconds per key beyond its idle rate,
    median key -> first answer byte, answer bytes, least bytes for the same changes)."""
    with tempfile.TemporaryDirectory(prefix="klavo-peer-") as directory:
        program = peer.start(directory)
        try:
            program.pump(0.2)
            began, (cpu, _) = time.perf_counter(), program.schedstat()
            program.pump(PEER_IDLE)
            idle = (program.schedstat()[0] - cpu) / 1e9 / (time.perf_counter() - began)
            latencies, sent, least, typed = [], 0, 0, 0
            began, (cpu, _) = time.perf_counter(), program.schedstat()
            due = began
            while typed < PEER_KEYS and time.perf_counter() < began + 3 * PEER_KEYS / PEER_RATE:
                program.pump(max(0.0, due - time.perf_counter()))
                due += 1.0 / PEER_RATE
                key = peer.next_key(program.screen)
                if key is None:
                    continue
                before = program.screen.snapshot()
                first, size = program.answer(key, due - 0.002)
                if first is not None:
                    latencies.append(first)
                sent += size
                least += least_output(before, program.screen.snapshot())
                typed += 1
            seconds = time.perf_counter() - began
            used = (program.schedstat()[0] - cpu) / 1e9
        finally:
            peer.stop(program)
    if typed < PEER_KEYS:
        raise RuntimeError(f"{peer.name} took {typed} keys of {PEER_KEYS}")
    per_key = (used - idle * seconds) / typed
    return per_key, statistics.median(latencies), sent, least


def compare_peers(klavo, rounds):
    """Every program's figures over the rounds, the programs interleaved within each round."""
    with tempfile.TemporaryDirectory(prefix="klavo-bare-") as directory:
        peers = [Ours(klavo)]
        peers += [p() for p in (GnuTypist, Typespeed) if os.access(p.binary, os.X_OK)]
        peers.append(Bare(build_bare(directory)))
        figures = {peer.name: [] for peer in peers}
        for round_number in range(rounds):
            for peer in peers:
                print(f"  round {round_number + 1}: {peer.name} ...", file=sys.stderr)
                try:
                    figures[peer.name].append(peer_session(peer))
                except (RuntimeError, OSError) as failure:
                    print(f"    {failure}", file=sys.stderr)
    missing = [name for name, binary in (("GNU Typist", GnuTypist.binary),
                                         ("typespeed", Typespeed.binary))
               if not os.access(binary, os.X_OK)]
    return figures, missing


def span(values, show):
    if not values:
        return "-"
    low, high = min(values), max(values)
    return show(low) if show(low) == show(high) else f"{show(low)}-{show(high)}"


def print_peer_table(figures, missing):
    def ms(seconds):
        return f"{seconds * 1e3:.2f}"

    rows = [("program", "CPU per key", "key -> first byte, median",
             "bytes per key over the least output that makes the same change")]
    for name, runs in figures.items():
        if not runs:
            rows.append((name, "-", "-", "-"))
            continue
        ratio = sum(r[2] for r in runs) / max(1, sum(r[3] for r in runs))
        rows.append((name, span([r[0] for r in runs], ms) + " ms",
                     span([r[1] for r in runs], ms) + " ms", f"{ratio:.2f}x"))
    for name in missing:
        rows.append((name + " (not installed)", "-", "-", "-"))
    print(f"{PEER_KEYS} correct keys at {PEER_RATE} keys a second, {ROWS} x {COLUMNS} pty:")
    print_table(rows)


# ---------------------------------------------------------------------------------------------
# Micro-benchmarks.

def micro_benchmarks(binary, repetitions, frames):
    """The medians of every micro-benchmark; the frame writer's frames go to directory
    frames."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([binary, f"--benchmark_repetitions={repetitions}",
                        "--benchmark_report_aggregates_only=true",
                        f"--benchmark_out={out.name}", "--benchmark_out_format=json"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=dict(os.environ, KLAVO_FRAMES=frames))
        report = json.load(open(out.name))
    medians = {}
    for run in report["benchmarks"]:
        if run.get("aggregate_name") == "median" or repetitions == 1:
            medians[run["run_name"]] = run
    return medians


def seconds_of(run):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run["time_unit"]]
    return run["real_time"] * scale


# ---------------------------------------------------------------------------------------------
# The table.

def show_time(seconds):
    if seconds != seconds:
        return "-"
    if seconds < 1e-6:
        return f"{seconds * 1e9:.0f} ns"
    if seconds < 1e-3:
        return f"{seconds * 1e6:.1f} us"
    if seconds < 1:
        return f"{seconds * 1e3:.2f} ms"
    return f"{seconds:.2f} s"


def print_table(rows):
    widths = [max(len(str(row[i])) for row in rows) for i in range(4)]
    line = "+-" + "-+-".join("-" * w for w in widths) + "-+"
    print(line)
    for i, row in enumerate(rows):
        print("| " + " | ".join(str(cell).ljust(w) for cell, w in zip(row, widths)) + " |")
        if i == 0:
            print(line)
    print(line)


def verdict(ok):
    return "ok" if ok else "MISSED"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build directory")
    parser.add_argument("--skip-games", action="store_true",
                        help="leave out the two one-minute games")
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--skip-peers", action="store_true",
                        help="leave out the comparison with GNU Typist and typespeed")
    parser.add_argument("--peer-rounds", type=int, default=5)
    arguments = parser.parse_args()
    klavo = os.path.abspath(os.path.join(arguments.build, "klavo"))
    bench = os.path.abspath(os.path.join(arguments.build, "bench", "klavo_bench"))

    rows = [("figure", "measured", "target", "")]
    missed = 0

    def add(figure, measured, target="", ok=None):
        nonlocal missed
        if ok is False:
            missed += 1
        rows.append((figure, measured, target, "" if ok is None else verdict(ok)))

    print("micro-benchmarks ...", file=sys.stderr)
    frames = tempfile.TemporaryDirectory(prefix="klavo-frames-")
    micro = micro_benchmarks(bench, arguments.repetitions, frames.name)
    labels = {
        "BM_TypingPassHit": "typing pass, hit (screen model)",
        "BM_TypingPassMiss": "typing pass, miss (screen model)",
        "BM_ClockStepRedraw": "clock step with its redraw",
        "BM_ClockStepSameSecond": "clock step within a second",
        "BM_FormatRankingLine": "number text of one ranking line",
        "BM_DecodeKeyFullWidth": "decode a full-width letter (UTF-8)",
        "BM_DecodeKeyCtrlLeft": "decode Ctrl-Left (a terminfo string)",
        "BM_DecodeKeyUnnamed": "decode End that terminfo does not name",
        "BM_PresentHit/manual_time": "frame of a hit pass (frame writer, xterm)",
        "BM_PresentMiss/manual_time": "frame of a miss pass",
        "BM_PresentClockSecond/manual_time": "frame of a new second",
        "BM_PresentNoChange/manual_time": "frame with nothing changed",
        "BM_PresentRepaint/manual_time": "frame of the whole screen (repaint)",
        "BM_TermStringsAndFirstFrame": "terminfo strings, writer and first frame",
    }
    for name, label in labels.items():
        if name in micro:
            run = micro[name]
            extra = f" ({run['bytes']:.0f} bytes)" if "bytes" in run else ""
            add(label, show_time(seconds_of(run)) + extra)
    run = micro.get("BM_DecodeKeyAscii")
    if run:
        add("decode a typed letter", show_time(seconds_of(run)), "< 1 us", seconds_of(run) < 1e-6)
    for kind, label in (("hit", "a hit"), ("miss", "a miss"), ("second", "a new second")):
        path = os.path.join(frames.name, kind + ".frames")
        if os.path.exists(path):
            sent, least, count = frames_over_least(read_frames(path))
            ratio = sent / max(1, least)
            add(f"  frame of {label} over the least output",
                f"{ratio:.2f}x ({sent / count:.1f} / {least / count:.1f} bytes)",
                "<= 1.2x" if kind == "hit" else "", ratio <= 1.2 if kind == "hit" else None)
    frames.cleanup()
    for count in (10000, 100000, 1000000):
        run = micro.get(f"BM_LookupPlayer/{count}")
        if run:
            seconds = seconds_of(run)
            target = "< 0.2 s" if count == 1000000 else ""
            add(f"lookupPlayer, {count:,} records", show_time(seconds), target,
                seconds < 0.2 if count == 1000000 else None)
    for count in (10000, 100000, 1000000):
        run = micro.get(f"BM_RankingWrittenAndShown/{count}")
        if run:
            seconds = seconds_of(run)
            per_record = run["heap_bytes_per_record"]
            big = count == 1000000
            add(f"ranking written and shown, {count:,} records", show_time(seconds),
                "< 1 s" if big else "", seconds < 1 if big else None)
            add(f"  extra memory, {count:,} records",
                f"{per_record:.1f} bytes/record ({per_record * count / 1e6:.1f} MB)",
                "~ 38 bytes/record" if big else "", per_record <= 40 if big else None)

    print("start-ups ...", file=sys.stderr)
    starts = start_ups(klavo, 30)
    baseline = exec_baseline(30)
    trip = pty_round_trip(300)
    add("start -> first screen (sign-in done), median", show_time(statistics.median(starts)),
        "<= 5 ms", statistics.median(starts) <= 0.005)
    add("  p90", show_time(percentile(starts, 0.9)))
    add("  start of a program writing one byte, median", show_time(statistics.median(baseline)))
    add("pty round trip alone (cat), median / p99",
        f"{show_time(statistics.median(trip))} / {show_time(percentile(trip, 0.99))}")

    if not arguments.skip_games:
        print("a minute without keys ...", file=sys.stderr)
        idle = play_game(klavo, typing=False)
        print("a minute at 6 keys a second ...", file=sys.stderr)
        typed = play_game(klavo, typing=True)

        w = idle["window"]
        share = w["cpu"] / w["seconds"] * 100
        slices = w["slices"] / w["seconds"]
        add("CPU during a game with no keys", f"{share:.3f} % of a core", "<= 0.02 %",
            share <= 0.02)
        sleeps = w["voluntary"] / w["seconds"]
        add("  wakes per second (sleeps that ended)", f"{sleeps:.2f}", "<= 1", sleeps <= 1.02)
        add("  times on a CPU per second", f"{slices:.2f}")
        add("  bytes per second, idle", f"{w['bytes'] / w['seconds']:.0f}")

        t = typed["window"]
        keys = typed["keys_in_window"]
        per_key = (t["cpu"] - w["cpu"] / w["seconds"] * t["seconds"]) / max(1, keys)
        add("CPU per keystroke", show_time(per_key), "<= 0.15 ms", per_key <= 0.15e-3)
        add("  CPU at 6 keys a second", f"{t['cpu'] / t['seconds'] * 100:.3f} % of a core")
        hits = typed["hit_bytes"]
        misses = typed["miss_bytes"]
        add("bytes per hit keystroke, median / p99",
            f"{statistics.median(hits):.0f} / {percentile(hits, 0.99):.0f}", "<= 100 (median)",
            statistics.median(hits) <= 100)
        kinds = typed["hit_kinds"]
        add("  a hit's bytes on average: moves / attributes / text",
            " / ".join(f"{kinds.get(k, 0) / max(1, len(hits)):.0f}"
                       for k in ("moves", "attributes", "text")))
        add("  bytes per miss keystroke, median / p99",
            f"{statistics.median(misses):.0f} / {percentile(misses, 0.99):.0f}")
        latency = typed["latency"]
        median, p99 = statistics.median(latency), percentile(latency, 0.99)
        add("key -> first answer byte, median / p99",
            f"{show_time(median)} / {show_time(p99)}", "<= 0.3 ms / <= 0.5 ms",
            median <= 0.3e-3 and p99 <= 0.5e-3)
        trip = typed["round_trip"]
        add("  pty round trip alone in the same minute, median / p99",
            f"{show_time(statistics.median(trip))} / {show_time(percentile(trip, 0.99))}")
        hits_misses = typed["counts"] or (0, 0)
        add("  keys answered / typed", f"{len(latency)} / {len(hits) + len(misses)}"
            f" (game counted {hits_misses[0]} hits, {hits_misses[1]} misses)")
        rss = max(idle["peak_rss"], typed["peak_rss"])
        add("peak RSS in a normal run", f"{rss / 2**20:.1f} MB", "< 8 MB", rss < 8 * 2**20)

    if not arguments.skip_peers:
        print("ours against the peers ...", file=sys.stderr)
        figures, missing = compare_peers(klavo, arguments.peer_rounds)
        ours = figures.get(Ours.name) or []
        bare = figures.get(Bare.name) or []
        others = [runs for name, runs in figures.items()
                  if name not in (Ours.name, Bare.name) and runs]
        if ours:
            cpu = statistics.median(r[0] for r in ours)
            below = all(cpu < statistics.median(r[0] for r in runs) for runs in others)
            add("CPU per keystroke against the peers (median of rounds)", show_time(cpu),
                "below both peers, <= 0.11 ms", below and cpu <= 0.11e-3)
            if bare:
                lag = statistics.median(r[1] for r in ours) - statistics.median(r[1] for r in bare)
                add("  key -> first byte beyond the bare program's", show_time(max(0.0, lag)),
                    "<= 0.05 ms", lag <= 0.05e-3)
            ratio = sum(r[2] for r in ours) / max(1, sum(r[3] for r in ours))
            add("  bytes per key over the least output", f"{ratio:.2f}x", "<= 1.2x",
                ratio <= 1.2)

    print_table(rows)
    if not arguments.skip_peers:
        print()
        print_peer_table(figures, missing)
    print(f"{missed} target(s) missed" if missed else "every target met")


if __name__ == "__main__":
    main()
