"""The real dq2270's command line: what it refuses before it takes the screen, each with
one line on standard error and its exit status, and the help command."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from harness import run_cases  # noqa: E402

DQ2270 = os.environ.get("DQ2270", "build/dq2270")


def run(args, stdin=subprocess.DEVNULL):
    return subprocess.run([DQ2270] + args, stdin=stdin, capture_output=True, text=True, timeout=20)


def test_refusals_before_the_screen():
    with tempfile.TemporaryDirectory() as tmp:
        missing = os.path.join(tmp, "nope")
        cases = [
            # arguments, exit status, the one line on standard error
            (["--gpib", "prologix:" + os.path.join(tmp, "ttyUSB9")], 1,
             "dq2270: cannot open %s: No such file or directory" % os.path.join(tmp, "ttyUSB9")),
            (["--gpib", "none", "--drive", "D=" + missing], 2,
             "dq2270: --drive D=%s: no such directory" % missing),
            (["--gpib", "none", "--display", "terminal"], 1,
             "dq2270: standard input and output are not a terminal"),
        ]
        for args, status, line in cases:
            result = run(args)
            assert result.returncode == status, (args, result.returncode, result.stderr)
            assert result.stderr == line + "\n", (args, result.stderr)
            assert result.stdout == "", (args, result.stdout)


def test_help_and_unknown_commands():
    result = run(["help"])
    assert result.returncode == 0 and "commands:" in result.stdout, result
    result = run(["help", "help"])
    assert result.returncode == 0, result
    assert result.stdout.startswith("usage: dq2270 [OPTION...] help [COMMAND]\n"), result.stdout
    result = run(["frobnicate"])
    assert result.returncode == 2, result
    assert result.stderr.startswith("dq2270: unknown command 'frobnicate'\nusage: dq2270"), result.stderr


if __name__ == "__main__":
    run_cases([test_refusals_before_the_screen, test_help_and_unknown_commands])
