"""The real dq2270 without its window plugin, alone in a directory as a terminal-only install.
--display window, and --display auto without a terminal,
say in one line which package to install and exit 1; the program links no SDL2, which only
the plugin does (its own whole-program test, window_test.py, shows the window)."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from harness import DQ2270, run_cases  # noqa: E402

NOT_INSTALLED = "dq2270: the window display is not installed: install the package dq2270-window"


def run_alone(args, env=None):
    with tempfile.TemporaryDirectory() as tmp:
        program = os.path.join(tmp, "dq2270")
        shutil.copy2(DQ2270, program)
        return subprocess.run([program] + args, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=20, cwd=tmp, env=env)


def test_without_the_plugin_the_window_names_its_package():
    # With and without a desktop display: the plugin is looked for before the display.
    with_display = dict(os.environ, DISPLAY=":99")
    no_display = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    cases = [
        (["--gpib", "none", "--display", "window"], with_display),
        (["--gpib", "sim", "--display", "window"], no_display),
        (["--gpib", "none"], with_display),  # auto, and standard input is no terminal
        (["--gpib", "none", "--display", "auto"], no_display),
    ]
    for args, env in cases:
        done = run_alone(args, env)
        assert done.returncode == 1, (args, done.returncode, done.stderr)
        assert done.stderr.splitlines() == [NOT_INSTALLED], (args, done.stderr)


def test_a_terminal_only_run_needs_no_plugin():
    done = run_alone(["--version"])
    assert done.returncode == 0, done.stderr
    done = run_alone(["--gpib", "none", "--display", "terminal"])
    assert done.returncode == 1
    assert done.stderr.splitlines() == ["dq2270: standard input and output are not a terminal"], \
        done.stderr


def test_the_program_links_no_desktop_library():
    if not shutil.which("ldd"):
        raise AssertionError("ldd missing")
    libraries = subprocess.run(["ldd", DQ2270], capture_output=True, text=True, check=True).stdout
    assert "libSDL2" not in libraries, libraries
    assert "libX11" not in libraries and "libwayland" not in libraries, libraries


if __name__ == "__main__":
    run_cases([
        test_without_the_plugin_the_window_names_its_package,
        test_a_terminal_only_run_needs_no_plugin,
        test_the_program_links_no_desktop_library,
    ])
