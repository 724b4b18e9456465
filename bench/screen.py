"""The screen a program's output makes, as the tests' terminal model reads it.

The model is the C++ one the tests use (src/testing/vt_screen.cpp), reading the whole of what an
xterm would; vt_replay runs it beside each program measured, fed every byte the program writes,
and answers for the rows' text and for the least output of a change (bench/least_output.cpp).
"""

import subprocess

ROWS, COLUMNS = 25, 80


class Screen:
    tool = None  # the path of vt_replay, set once at the start

    def __init__(self):
        self.model = subprocess.Popen([Screen.tool], stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE)
        self.rows = None  # the rows' text, until more output comes
        self.text(1)  # answered once the model runs: its start is not the measured program's

    def feed(self, data):
        self.model.stdin.write(b"feed %d\n" % len(data) + data)
        self.rows = None

    def _ask(self, request):
        self.model.stdin.write(request)
        self.model.stdin.flush()

    def text(self, row):
        """Row row (1-based) as text."""
        if self.rows is None:
            self._ask(b"text\n")
            self.rows = [self.model.stdout.readline().decode("utf-8", "replace").rstrip("\n")
                         for _ in range(ROWS)]
        return self.rows[row - 1]

    def find(self, needle):
        return any(needle in self.text(row) for row in range(1, ROWS + 1))

    def mark(self):
        """Remembers the screen as it is now, for least_since_mark."""
        self.model.stdin.write(b"mark\n")

    def least_since_mark(self):
        """The fewest bytes that make the change from the marked screen to this one."""
        self._ask(b"least\n")
        return int(self.model.stdout.readline())

    def close(self):
        self.model.stdin.close()
        self.model.wait()
        self.model.stdout.close()
