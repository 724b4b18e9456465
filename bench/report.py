"""The table of figures: each row its figure, what was measured, its target and whether it was
met; and how times, spans and percentiles are shown."""

from targets import TARGETS


class Report:
    def __init__(self):
        self.rows = [("figure", "measured", "target", "")]
        self.missed = 0

    def add(self, figure, measured, *measures):
        """A row; a figure with a target is judged by its measures."""
        target, meets = TARGETS.get(figure.strip(), ("", None))
        verdict = ""
        if meets is not None and measures:
            met = meets(*measures)
            self.missed += not met
            verdict = "ok" if met else "MISSED"
        self.rows.append((figure, measured, target, verdict))

    def print(self):
        print_table(self.rows)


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


def percentile(values, fraction):
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def span(values, show):
    if not values:
        return "-"
    low, high = min(values), max(values)
    return show(low) if show(low) == show(high) else f"{show(low)}-{show(high)}"


def print_table(rows):
    widths = [max(len(str(row[i])) for row in rows) for i in range(4)]
    line = "+-" + "-+-".join("-" * w for w in widths) + "-+"
    print(line)
    for i, row in enumerate(rows):
        print("| " + " | ".join(str(cell).ljust(w) for cell, w in zip(row, widths)) + " |")
        if i == 0:
            print(line)
    print(line)
