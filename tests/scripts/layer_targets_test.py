"""Each layer's library sees only its own headers and those of the layers it links: a
source compiled with a layer's own flags (from a scratch configuration's
compile_commands.json) finds the headers below it, and an include that goes up the layers
in the usual spelling does not compile."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

# (a source file of the layer whose flags are used, include, compiles?)
CASES = [
    ("src/gpib/tracing_driver.cpp", "gpib/driver.h", True),
    ("src/gpib/tracing_driver.cpp", "platform/clock.h", True),
    ("src/gpib/tracing_driver.cpp", "app/main_menu.h", False),
    ("src/gpib/tracing_driver.cpp", "console/console.h", False),
    ("src/display/graph_screen.cpp", "program/program_state.h", True),
    ("src/display/graph_screen.cpp", "session/transfer.h", False),
    ("src/display/graph_screen.cpp", "gpib/driver.h", False),
    ("src/display/graph_screen.cpp", "acquire/acquisition.h", False),
    ("src/acquire/acquisition.cpp", "session/transfer.h", True),
    ("src/acquire/acquisition.cpp", "storage/waveform_file.h", False),
    ("src/storage/settings_store.cpp", "acquire/acquisition.h", False),
    ("src/console/console.cpp", "program/program_state.h", False),
    ("sim/sim_driver.cpp", "gpib/driver.h", True),
    ("sim/sim_driver.cpp", "console/console.h", False),
    ("src/app/main_menu.cpp", "sim/sim_driver.h", True),
]


def main():
    if not shutil.which("cmake") or not shutil.which("ninja"):
        print("cmake or ninja not installed")
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as build:
        configured = subprocess.run(
            ["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
             "-DDQ_TESTS=OFF", "-DDQ_BENCH=OFF", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"],
            capture_output=True, text=True)
        if configured.returncode != 0:
            print("configuring failed:\n" + configured.stdout + configured.stderr)
            return 1
        with open(os.path.join(build, "compile_commands.json")) as f:
            commands = {os.path.relpath(entry["file"], ROOT): entry for entry in json.load(f)}
        for source, include, compiles in CASES:
            entry = commands.get(source)
            if entry is None:
                failures.append("%s is not compiled by the build" % source)
                continue
            # The layer's own flags, on a file that holds only the include.
            probe = os.path.join(build, "layer_probe.cpp")
            with open(probe, "w") as f:
                f.write('#include "%s"\n' % include)
            try:
                words = entry["command"].split()
                words = [w for w in words if w not in ("-o", "-c") and not w.endswith(".o")
                         and not w.endswith(os.path.basename(source))]
                result = subprocess.run(words + ["-fsyntax-only", probe], cwd=entry["directory"],
                                        capture_output=True, text=True)
            finally:
                os.remove(probe)
            if (result.returncode == 0) != compiles:
                failures.append("%s including %s: %s" % (
                    source, include, "compiled" if result.returncode == 0 else
                    "did not compile:\n" + result.stderr[:400]))
    for failure in failures:
        print("FAIL:", failure)
    print("%d passed, %d failed" % (len(CASES) - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
