"""A virtual X server (Xvfb) of a test's own, on a display number the server picks itself
(-displayfd), so that tests can run side by side; closed with the test."""
import os
import subprocess
import time


class Xvfb:
    def __init__(self, screen="1024x768x24", timeout=15.0):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            # -noreset: like a desktop's server, it keeps running when its last client goes;
            # a program that checks the display and then opens its window (--display auto)
            # would otherwise meet the server resetting in between.
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + timeout
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            self.close()
            raise AssertionError("Xvfb did not start")
        self.name = ":" + number.decode().strip()

    def env(self, **extra):
        """The environment of a program shown on this server (never on a Wayland desktop)."""
        env = dict(os.environ)
        env.pop("WAYLAND_DISPLAY", None)
        env["DISPLAY"] = self.name
        env.update(extra)
        return env

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
