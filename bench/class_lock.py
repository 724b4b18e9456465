"""A class ending its games at once: forty programs on one registry of 100,000 players, each
signed in from the command line and ended with Escape in the same moment. Each writes its record
under the registry's lock, one after the other as the one before gives it back; the figure is how
long after the first record the last one was written."""

import os
import struct
import tempfile
import time

from program import Program
from report import show_time

PLAYERS = 40
RECORDS = 100_000
SPACING = RECORDS // PLAYERS
# name, date, games, hits, misses, best score, recent average, last and previous scores
RECORD_FORMAT = "<8s10shiihfhh"
RECORD_SIZE = struct.calcsize(RECORD_FORMAT)
GAMES_AT = struct.calcsize("<8s10s")  # the offset of the number of games in a record
GAMES_BEFORE = 5


def record(name):
    return struct.pack(RECORD_FORMAT, name.ljust(8).encode(), b"2027-01-03", GAMES_BEFORE, 500, 0,
                       0, 0.0, 0, 0)


def player_name(i):
    return f"P{i}"


def make_registry(path):
    with open(path, "wb") as f:
        for i in range(RECORDS):
            player = i % SPACING == SPACING - 1
            f.write(record(player_name(i // SPACING) if player else f"F{i}"))


def games_of(fd, i):
    at = ((i + 1) * SPACING - 1) * RECORD_SIZE + GAMES_AT
    return struct.unpack("<h", os.pread(fd, 2, at))[0]


def pump(programs):
    for program in programs:
        program.read(0)


def class_ending_at_once(klavo):
    """Seconds from the first record written to the last, once every game has been ended."""
    with tempfile.TemporaryDirectory(prefix="klavo-class-") as directory:
        make_registry(os.path.join(directory, "klavo.who"))
        programs = [Program([klavo, player_name(i)], directory) for i in range(PLAYERS)]
        try:
            deadline = time.perf_counter() + 90
            # Every game under way: the typing shows its rate.
            while not all(program.screen.find("/min") for program in programs):
                if time.perf_counter() > deadline:
                    raise RuntimeError("not every game began")
                pump(programs)
                time.sleep(0.01)
            fd = os.open(os.path.join(directory, "klavo.who"), os.O_RDONLY)
            for program in programs:
                os.write(program.master, b"\x1b")
            written = [None] * PLAYERS
            deadline = time.perf_counter() + 30
            while None in written and time.perf_counter() < deadline:
                for i in range(PLAYERS):
                    if written[i] is None and games_of(fd, i) == GAMES_BEFORE + 1:
                        written[i] = time.perf_counter()
                pump(programs)
                time.sleep(0.0002)
            os.close(fd)
            if None in written:
                raise RuntimeError("not every record was written")
            # A key typed before the question is flushed with the rest: each waits for it.
            for program in programs:
                if program.wait_for("Try again? (Y/N)", 60) is not None:
                    os.write(program.master, b"n")
            return max(written) - min(written)
        finally:
            for program in programs:
                program.finish(30)


def add_class_figures(report, spread):
    report.add("forty games ending at once: the last record after the first", show_time(spread),
               spread)
