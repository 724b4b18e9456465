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
RECORD_COUNTS = (10000, 100000, 1000000)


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
    for count in RECORD_COUNTS:
        run = micro.get(f"BM_LookupPlayer/{count}")
        if run:
            report.add(f"lookupPlayer, {count:,} records", show_time(seconds_of(run)),
                       seconds_of(run))
    for count in RECORD_COUNTS:
        run = micro.get(f"BM_RankingWrittenAndShown/{count}")
        if run:
            per_record = run["heap_bytes_per_record"]
            report.add(f"ranking written and shown, {count:,} records",
                       show_time(seconds_of(run)), seconds_of(run))
            report.add(f"  extra memory, {count:,} records",
                       f"{per_record:.1f} bytes/record ({per_record * count / 1e6:.1f} MB)",
                       per_record)
