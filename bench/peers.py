"""Against the peers: our game, GNU Typist and typespeed where they are installed, and the floor,
a bare C program that reads a key and writes one byte, each typed the same correct keys at the
same rate in the same pseudo-terminal, round after round in turn."""

import os
import statistics
import sys
import tempfile
import time

from games import PLAYER, expected_key
from program import Program
from report import print_table, show_time, span
from screen import COLUMNS, ROWS

PEER_KEYS = 150
PEER_RATE = 10  # keys a second
PEER_IDLE = 2.0  # seconds without keys before the typing, for the program's own idle CPU
LESSON = ["the quick brown fox jumps over the lazy dog and then runs far away",
          "pack my box with five dozen liquor jugs while the sun is shining",
          "how vexingly quick daft zebras jump over the old wooden fence now"]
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
        program.kill()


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
        program.kill()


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
        program.kill()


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
                program.screen.mark()
                first, size = program.answer(key, due - 0.002)
                if first is not None:
                    latencies.append(first)
                sent += size
                least += program.screen.least_since_mark()
                typed += 1
            seconds = time.perf_counter() - began
            used = (program.schedstat()[0] - cpu) / 1e9
        finally:
            peer.stop(program)
    if typed < PEER_KEYS:
        raise RuntimeError(f"{peer.name} took {typed} keys of {PEER_KEYS}")
    per_key = (used - idle * seconds) / typed
    return per_key, statistics.median(latencies), sent, least


def compare_peers(klavo, bare, rounds):
    """Every program's figures over the rounds, the programs interleaved within each round;
    and the peers that are not installed."""
    peers = [Ours(klavo)]
    peers += [p() for p in (GnuTypist, Typespeed) if os.access(p.binary, os.X_OK)]
    peers.append(Bare(bare))
    figures = {peer.name: [] for peer in peers}
    for round_number in range(rounds):
        for peer in peers:
            print(f"  round {round_number + 1}: {peer.name} ...", file=sys.stderr)
            try:
                figures[peer.name].append(peer_session(peer))
            except (RuntimeError, OSError) as failure:
                print(f"    {failure}", file=sys.stderr)
    missing = [p.name for p in (GnuTypist, Typespeed) if not os.access(p.binary, os.X_OK)]
    return figures, missing


def add_peer_figures(report, figures):
    ours = figures.get(Ours.name) or []
    bare = figures.get(Bare.name) or []
    others = [runs for name, runs in figures.items() if name not in (Ours.name, Bare.name) and runs]
    if not ours:
        return
    cpu = statistics.median(r[0] for r in ours)
    report.add("CPU per keystroke against the peers (median of rounds)", show_time(cpu),
               cpu, [statistics.median(r[0] for r in runs) for runs in others])
    if bare:
        lag = statistics.median(r[1] for r in ours) - statistics.median(r[1] for r in bare)
        report.add("  key -> first byte beyond the bare program's", show_time(max(0.0, lag)), lag)
    ratio = sum(r[2] for r in ours) / max(1, sum(r[3] for r in ours))
    report.add("  bytes per key over the least output", f"{ratio:.2f}x", ratio)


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
