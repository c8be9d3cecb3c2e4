"""scripts/check-layers on copies of the source tree: the tree as it is passes, and an
include planted against the layers (app/ from gpib/, session/ from display/), or spelled
so that no include path can stop it (relative, from the root, absolute), fails, naming the
file and the line."""
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(ROOT, "scripts", "check-layers")


def run(root):
    return subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)


def copy_tree(dest):
    for top in ("src", "sim"):
        shutil.copytree(os.path.join(ROOT, top), os.path.join(dest, top))


def plant(root, rel, include):
    """Plants `#include "include"`, or `#include <...>` when include is given in brackets."""
    path = os.path.join(root, rel)
    with open(path) as f:
        lines = f.read().split("\n")
    # After the file's first line, so the planted include is on line 2.
    spelled = include if include.startswith("<") else '"%s"' % include
    lines.insert(1, "#include " + spelled)
    with open(path, "w") as f:
        f.write("\n".join(lines))


def main():
    failures = []
    result = run(ROOT)
    if result.returncode != 0:
        failures.append("the tree itself fails:\n" + result.stdout)
    cases = [
        ("src/gpib/prologix_driver.cpp", "app/main_menu.h"),
        ("src/display/graph_screen.cpp", "session/transfer.h"),
        ("src/console/console.cpp", "gpib/driver.h"),
        ("sim/sim_driver.cpp", "console/console.h"),
        ("src/gpib/tracing_driver.cpp", "<app/main_menu.h>"),
        ("src/display/graph_screen.cpp", "../session/transfer.h"),
        ("src/display/graph_screen.cpp", "./graph_cursors.h"),
        ("sim/sim_driver.cpp", "src/console/console.h"),
        ("src/console/console.cpp", "/usr/include/console/console.h"),
        ("src/program/program_state.h", "session/transfer.h"),
    ]
    for rel, include in cases:
        with tempfile.TemporaryDirectory() as tmp:
            copy_tree(tmp)
            plant(tmp, rel, include)
            result = run(tmp)
            expected = '%s:2:' % rel
            shown = include.strip("<>")
            if result.returncode != 1 or expected not in result.stdout or shown not in result.stdout:
                failures.append("%s including %s: exit %d, output %r" % (rel, include, result.returncode,
                                                                         result.stdout))
    for failure in failures:
        print("FAIL:", failure)
    print("%d passed, %d failed" % (1 + len(cases) - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
