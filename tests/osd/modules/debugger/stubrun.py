"""Starts zelk_debug_test with the GDB stub on a free port and reads the port it listens on."""
import os
import queue
import re
import subprocess
import threading
import time

ENV = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")


class Program:
    def __init__(self, program, system, *extra, seconds=30, cwd=None, prefix=()):
        args = [*prefix, program, system, "-debug", "-debugger", "gdbstub", "-debugger_port", "0", "-video", "none",
                "-sound", "none", "-seconds_to_run", str(seconds), *extra]
        env = dict(ENV)
        if prefix:
            # LeakSanitizer cannot run under a tracer (strace): the sanitizer builds skip it there.
            env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env,
                                        cwd=cwd)
        self.lines = queue.Queue()
        self.stdout = []
        self.stderr = ""
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.port = None
        deadline = time.time() + 30
        while time.time() < deadline and self.port is None:
            line = self.next_line(deadline - time.time())
            if line is None:
                break
            m = re.match(r"gdbstub: listening on port (\d+)$", line)
            if m:
                self.port = int(m.group(1))

    def _read(self):
        for line in self.process.stdout:
            line = line.rstrip("\n")
            self.stdout.append(line)
            self.lines.put(line)
        self.lines.put(None)

    def next_line(self, timeout):
        try:
            return self.lines.get(timeout=max(timeout, 0.01))
        except queue.Empty:
            return None

    def wait_for_line(self, text, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if any(text in line for line in self.stdout):
                return True
            time.sleep(0.02)
        return any(text in line for line in self.stdout)

    def finish(self, timeout=30):
        """Waits for the end; returns the exit code (None after killing a program that hung)."""
        try:
            self.stderr = self.process.stderr.read() if self.process.wait(timeout=timeout) is not None else ""
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            self.stderr = self.process.stderr.read()
            self.reader.join(5)
            return None
        self.reader.join(5)
        return self.process.returncode


class Checks:
    def __init__(self):
        self.failures = []

    def check(self, name, ok, detail=""):
        if not ok:
            self.failures.append(f"{name}: {detail}")
            print(f"FAIL {name}: {detail}")
        return ok

    def exit(self):
        if self.failures:
            print(f"{len(self.failures)} failures")
            raise SystemExit(1)
        print("all checks passed")
