"""A program in an 80 x 25 pseudo-terminal of its own: started, typed at, read, and followed
through /proc for its CPU, its sleeps and its memory."""

import fcntl
import os
import select
import signal
import struct
import termios
import time

from screen import COLUMNS, ROWS, Screen

QUIET = 0.040  # an answer is over once the program has been silent this long


class Program:
    def __init__(self, command, directory):
        self.master, slave = os.openpty()
        os.set_inheritable(slave, True)
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        environment = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "PATH": "/usr/bin:/bin",
                       "HOME": directory}
        self.screen = Screen()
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
        # Taken before the screen is brought up to date.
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
        self.screen.close()

    def kill(self):
        """Ends a program that has no way out of its own."""
        os.kill(self.pid, signal.SIGKILL)
        self.finish()
