#!/usr/bin/env python3
"""Every benchmark of the program in one table.

First the micro-benchmarks of the hot paths (build/bench/klavo_bench, Google Benchmark), then the
whole program: build/klavo in an 80 x 25 pseudo-terminal, signed in from the command line, through
start-ups and two one-minute games, one without keys and one typed at 6 keys a second; then the
game beside GNU Typist and typespeed where they are installed and a bare C program, each typed the
same keys; and forty programs of a class ending their games at once. Each figure is set against
its target; a missed target is reported, not enforced.
Every program's output is read by the tests' terminal model (build/bench/vt_replay).

Python 3 standard library only.
"""

import argparse
import os
import sys
import tempfile

import class_lock
import games
import micro
import peers
from report import Report
from screen import Screen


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
    built = os.path.abspath(arguments.build)
    klavo = os.path.join(built, "klavo")
    Screen.tool = os.path.join(built, "bench", "vt_replay")
    report = Report()

    print("micro-benchmarks ...", file=sys.stderr)
    with tempfile.TemporaryDirectory(prefix="klavo-frames-") as frames:
        measured = micro.micro_benchmarks(os.path.join(built, "bench", "klavo_bench"),
                                          arguments.repetitions, frames)
        micro.add_micro_figures(report, measured, frames)

    print("start-ups ...", file=sys.stderr)
    games.add_start_figures(report, games.start_ups(klavo, 30), games.exec_baseline(30),
                            games.pty_round_trip(300))

    if not arguments.skip_games:
        print("a minute without keys ...", file=sys.stderr)
        idle = games.play_game(klavo, typing=False)
        print("a minute at 6 keys a second ...", file=sys.stderr)
        typed = games.play_game(klavo, typing=True)
        games.add_game_figures(report, idle, typed)

    print("a class ending its games at once ...", file=sys.stderr)
    class_lock.add_class_figures(report, class_lock.class_ending_at_once(klavo))

    if not arguments.skip_peers:
        print("ours against the peers ...", file=sys.stderr)
        figures, missing = peers.compare_peers(klavo, os.path.join(built, "bench", "bench_bare"),
                                               arguments.peer_rounds)
        peers.add_peer_figures(report, figures)

    report.print()
    if not arguments.skip_peers:
        print()
        peers.print_peer_table(figures, missing)
    print(f"{report.missed} target(s) missed" if report.missed else "every target met")


if __name__ == "__main__":
    main()
