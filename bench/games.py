"""The real program in its pseudo-terminal: start-ups, the pseudo-terminal's own round trip, and
two one-minute games, one without keys and one typed at 6 keys a second."""

import os
import statistics
import tempfile
import time

from program import Program
from report import percentile, show_time

PLAYER = "BENCH"
KEYS_PER_SECOND = 6
MISS_EVERY = 20  # one key in 20 is a miss: 18 a minute, below the 27 that end a game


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


def echo(directory):
    """The pseudo-terminal alone: cat in raw mode."""
    return Program(["/bin/sh", "-c", "stty raw -echo; exec cat"], directory)


def pty_round_trip(samples):
    """Key to first answer byte through the pseudo-terminal alone."""
    with tempfile.TemporaryDirectory(prefix="klavo-bench-") as directory:
        program = echo(directory)
        program.pump(0.3)
        latencies = []
        for _ in range(samples):
            first, _ = program.answer(b"a", time.perf_counter() + 0.5)
            if first is not None:
                latencies.append(first)
            program.pump(0.005)
        program.kill()
    return latencies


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


def wall_fraction():
    return time.time() % 1.0


def sleep_until_wall(fraction, program):
    """Reads the program's output until the wall clock's fraction of a second next reaches
    fraction."""
    wait = (fraction - wall_fraction()) % 1.0
    program.pump(wait)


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
        alone = echo(directory) if typing else None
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
            trip, _ = alone.answer(b"a", time.perf_counter() + 0.05)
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
        # Bonus time that begins after the last key (the day's last digit is the score's) goes on
        # for up to 10 seconds untyped before the game's end.
        if program.wait_for("Try again? (Y/N)", 25) is None:
            raise RuntimeError("no game over: " + program.screen.text(12))
        os.write(program.master, b"n")
        program.finish()
        if alone is not None:
            alone.kill()
        result["peak_rss"] = program.peak_rss
        if os.waitstatus_to_exitcode(program.status) != 0:
            raise RuntimeError("the program ended with status "
                               f"{os.waitstatus_to_exitcode(program.status)}")
    return result


def add_start_figures(report, starts, baseline, trip):
    report.add("start -> first screen (sign-in done), median", show_time(statistics.median(starts)),
               statistics.median(starts))
    report.add("  p90", show_time(percentile(starts, 0.9)))
    report.add("  start of a program writing one byte, median",
               show_time(statistics.median(baseline)))
    report.add("pty round trip alone (cat), median / p99",
               f"{show_time(statistics.median(trip))} / {show_time(percentile(trip, 0.99))}")


def add_game_figures(report, idle, typed):
    w = idle["window"]
    share = w["cpu"] / w["seconds"] * 100
    report.add("CPU during a game with no keys", f"{share:.3f} % of a core", share)
    sleeps = w["voluntary"] / w["seconds"]
    report.add("  wakes per second (sleeps that ended)", f"{sleeps:.2f}", sleeps)
    report.add("  times on a CPU per second", f"{w['slices'] / w['seconds']:.2f}")
    report.add("  bytes per second, idle", f"{w['bytes'] / w['seconds']:.0f}")

    t = typed["window"]
    keys = typed["keys_in_window"]
    per_key = (t["cpu"] - w["cpu"] / w["seconds"] * t["seconds"]) / max(1, keys)
    report.add("CPU per keystroke", show_time(per_key), per_key)
    report.add("  CPU at 6 keys a second", f"{t['cpu'] / t['seconds'] * 100:.3f} % of a core")
    hits, misses = typed["hit_bytes"], typed["miss_bytes"]
    report.add("bytes per hit keystroke, median / p99",
               f"{statistics.median(hits):.0f} / {percentile(hits, 0.99):.0f}",
               statistics.median(hits))
    kinds = typed["hit_kinds"]
    report.add("  a hit's bytes on average: moves / attributes / text",
               " / ".join(f"{kinds.get(k, 0) / max(1, len(hits)):.0f}"
                          for k in ("moves", "attributes", "text")))
    report.add("  bytes per miss keystroke, median / p99",
               f"{statistics.median(misses):.0f} / {percentile(misses, 0.99):.0f}")
    latency = typed["latency"]
    median, p99 = statistics.median(latency), percentile(latency, 0.99)
    report.add("key -> first answer byte, median / p99", f"{show_time(median)} / {show_time(p99)}",
               median, p99)
    trip = typed["round_trip"]
    report.add("  pty round trip alone in the same minute, median / p99",
               f"{show_time(statistics.median(trip))} / {show_time(percentile(trip, 0.99))}")
    hits_misses = typed["counts"] or (0, 0)
    report.add("  keys answered / typed", f"{len(latency)} / {len(hits) + len(misses)}"
               f" (game counted {hits_misses[0]} hits, {hits_misses[1]} misses)")
    rss = max(idle["peak_rss"], typed["peak_rss"])
    report.add("peak RSS in a normal run", f"{rss / 2**20:.1f} MB", rss)
