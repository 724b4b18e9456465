"""The micro-benchmarks of the hot paths (klavo_bench, Google Benchmark), and the frames their
frame writer composed, set against the least output that makes the same changes."""

import json
import os
import subprocess
import tempfile

from report import show_time
from screen import Screen

LABELS = {
    "BM_TypingPassHit": "typing pass, hit (screen model)",
    "BM_TypingPassMiss": "typing pass, miss (screen model)",
    "BM_ClockStepRedraw": "clock step with its redraw",
    "BM_ClockStepSameSecond": "clock step within a second",
    "BM_FormatRankingLine": "number text of one ranking line",
    "BM_FormatListNumbers": "number text of a list line's three numbers",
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
FRAME_KINDS = (("hit", "a hit"), ("miss", "a miss"), ("second", "a new second"))
# The sizes each records job is measured at, and those it is set beside its floor at.
LOOKUP_COUNTS = (10000, 100000, 1000000, 10000000)
RANKING_COUNTS = (10000, 100000, 1000000, 10000000, 50000000)
LIST_COUNTS = (1000000, 10000000)
FLOOR_COUNTS = (1000000, 10000000, 50000000)
# The registry sizes whose time per record the ranking's growth compares.
GROWTH_FROM, GROWTH_TO = 1000000, 50000000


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
            medians[run_size_name(run["run_name"])] = run
    return medians


def run_size_name(name):
    """A run's name without what the benchmark fixed for it: BM_X/50000000/iterations:1/repeats:3
    is BM_X/50000000."""
    return "/".join(part for part in name.split("/")
                    if not part.startswith(("iterations:", "repeats:")))


def seconds_of(run):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run["time_unit"]]
    return run["real_time"] * scale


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
    screen = Screen()
    screen.feed(frames[0])
    sent = least = 0
    for frame in frames[1:]:
        screen.mark()
        screen.feed(frame)
        sent += len(frame)
        least += screen.least_since_mark()
    screen.close()
    return sent, least, len(frames) - 1


def add_micro_figures(report, micro, frames):
    for name, label in LABELS.items():
        if name in micro:
            run = micro[name]
            extra = f" ({run['bytes']:.0f} bytes)" if "bytes" in run else ""
            report.add(label, show_time(seconds_of(run)) + extra)
    run = micro.get("BM_DecodeKeyAscii")
    if run:
        report.add("decode a typed letter", show_time(seconds_of(run)), seconds_of(run))
    for kind, label in FRAME_KINDS:
        path = os.path.join(frames, kind + ".frames")
        if os.path.exists(path):
            sent, least, count = frames_over_least(read_frames(path))
            ratio = sent / max(1, least)
            report.add(f"  frame of {label} over the least output",
                       f"{ratio:.2f}x ({sent / count:.1f} / {least / count:.1f} bytes)", ratio)
    add_records_figures(report, micro)


def add_against_floor(report, label, run, floor):
    """The row of a records job set beside its floor: the ratio, and both times."""
    if run and floor:
        ratio = seconds_of(run) / seconds_of(floor)
        report.add(f"  {label} over its floor",
                   f"{ratio:.2f}x ({show_time(seconds_of(run))} / floor "
                   f"{show_time(seconds_of(floor))})", ratio)


def add_records_figures(report, micro):
    for count in LOOKUP_COUNTS:
        run = micro.get(f"BM_LookupPlayer/{count}")
        if run:
            report.add(f"lookupPlayer, {count:,} records", show_time(seconds_of(run)),
                       seconds_of(run))
            add_against_floor(report, f"lookup, {count:,} records", run,
                              micro.get(f"BM_LookupFloor/{count}"))
    for count in RANKING_COUNTS:
        run = micro.get(f"BM_RankingWrittenAndShown/{count}")
        if not run:
            continue
        per_record = run["heap_bytes_per_record"]
        report.add(f"ranking written and shown, {count:,} records",
                   f"{show_time(seconds_of(run))} ({seconds_of(run) / count * 1e9:.0f} ns a record)",
                   seconds_of(run))
        add_against_floor(report, f"ranking, {count:,} records", run,
                          micro.get(f"BM_RankingFloor/{count}"))
        report.add(f"  extra memory, {count:,} records",
                   f"{per_record:.2f} bytes/record ({per_record * count / 1e6:.1f} MB)",
                   per_record)
    small = micro.get(f"BM_RankingWrittenAndShown/{GROWTH_FROM}")
    large = micro.get(f"BM_RankingWrittenAndShown/{GROWTH_TO}")
    if small and large:
        growth = (seconds_of(large) / GROWTH_TO) / (seconds_of(small) / GROWTH_FROM)
        report.add(f"ranking's time a record, {GROWTH_TO:,} over {GROWTH_FROM:,} records",
                   f"{growth:.2f}x ({seconds_of(large) / GROWTH_TO * 1e9:.0f} ns / "
                   f"{seconds_of(small) / GROWTH_FROM * 1e9:.0f} ns)", growth)
    run = micro.get("BM_RankingLines")
    if run:
        report.add("ranking lines alone (formatting), a line",
                   show_time(seconds_of(run) / 100000))
    for count in LIST_COUNTS:
        run = micro.get(f"BM_PlayerList/{count}")
        if run:
            report.add(f"player list (ALLLIST), {count:,} records", show_time(seconds_of(run)))
            add_against_floor(report, f"player list, {count:,} records", run,
                              micro.get(f"BM_PlayerListFloor/{count}"))
