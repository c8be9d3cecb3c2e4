"""How the build treats warnings and a missing font, configured in scratch directories.
A warning planted into every source file only warns in a user's build (the default and
-DDQ_WERROR=OFF) and stops the build with CI's setting (what .ci/run exports, passed on
by scripts/setup); the release preset leaves -Werror to CI, the asan preset asks for it;
and without the console font, configuring stops with one line naming its Debian package."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
# One object file of the program is enough to see what the flags do with a warning.
OBJECT = "CMakeFiles/dq_platform.dir/src/platform/clock.cpp.o"
PLANTED = "static int dq_planted_warning() { int unused_variable; return 0; }\n"


def configure(build, *options):
    return subprocess.run(
        ["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         "-DDQ_TESTS=OFF", "-DDQ_BENCH=OFF"] + list(options),
        capture_output=True, text=True)


def build_planted(tmp, name, *options):
    """Configures with the options and a warning planted into every source file, then
    builds one object file; returns the build's result."""
    header = os.path.join(tmp, "planted.h")
    with open(header, "w") as f:
        f.write(PLANTED)
    build = os.path.join(tmp, name)
    done = configure(build, "-DCMAKE_CXX_FLAGS=-include " + header, *options)
    assert done.returncode == 0, done.stdout + done.stderr
    return subprocess.run(["cmake", "--build", build, "--target", OBJECT],
                          capture_output=True, text=True)


def ci_werror():
    """The DQ_WERROR value that .ci/run exports, checked to reach cmake through scripts/setup."""
    with open(os.path.join(ROOT, ".ci", "run")) as f:
        ci = f.read()
    found = re.search(r"^export DQ_WERROR=(\S+)$", ci, re.M)
    assert found, ".ci/run exports no DQ_WERROR"
    assert re.search(r"^scripts/setup --tests", ci, re.M), ".ci/run does not run scripts/setup --tests"
    with open(os.path.join(ROOT, "scripts", "setup")) as f:
        setup = f.read()
    assert '"-DDQ_WERROR=$DQ_WERROR"' in setup, "scripts/setup does not pass DQ_WERROR on"
    return found.group(1)


def main():
    if not shutil.which("cmake") or not shutil.which("ninja"):
        print("SKIP: cmake or ninja missing")
        return 77
    failures = []

    with open(os.path.join(ROOT, "CMakePresets.json")) as f:
        presets = {p["name"]: p for p in json.load(f)["configurePresets"]}
    if "DQ_WERROR" in presets["release"].get("cacheVariables", {}):
        failures.append("the release preset sets DQ_WERROR")
    if presets["asan"].get("cacheVariables", {}).get("DQ_WERROR") != "ON":
        failures.append("the asan preset does not set DQ_WERROR=ON")

    with tempfile.TemporaryDirectory() as tmp:
        for name, options in [("default", ()), ("werror-off", ("-DDQ_WERROR=OFF",))]:
            result = build_planted(tmp, name, *options)
            output = result.stdout + result.stderr
            if result.returncode != 0:
                failures.append("%s: the planted warning stops the build:\n%s" % (name, output[-2000:]))
            elif "unused_variable" not in output or "warning:" not in output:
                failures.append("%s: the planted warning is not reported:\n%s" % (name, output[-2000:]))

        value = ci_werror()
        result = build_planted(tmp, "ci", "-DDQ_WERROR=" + value)
        output = result.stdout + result.stderr
        if result.returncode == 0:
            failures.append("CI's DQ_WERROR=%s builds despite the planted warning" % value)
        elif "unused_variable" not in output or "-Werror" not in output:
            failures.append("CI's build fails, but not on the planted warning:\n" + output[-2000:])

        missing = os.path.join(tmp, "no-such-font.psf.gz")
        result = configure(os.path.join(tmp, "no-font"), "-DDQ_FONT_FILE=" + missing)
        lines = [line.strip() for line in result.stderr.splitlines() if "console-setup-linux" in line]
        if result.returncode == 0:
            failures.append("configuring without the font succeeds")
        elif len(lines) != 1 or missing not in lines[0] or "install the Debian package" not in lines[0]:
            failures.append("configuring without the font does not say in one line which "
                            "package to install:\n" + result.stderr)

    for failure in failures:
        print("FAIL " + failure)
    print("%d failed" % len(failures) if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
