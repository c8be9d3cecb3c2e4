"""The real dq2270 storing settings onto small file systems mounted for the test: a disk
that is full and one that has become read-only. A store that cannot be done ends in the
unexpected-error screen with its number, keeps the earlier file as it was and leaves no
temporary file behind; the program restarts on a key and goes on working.

Mounting needs root: without it, or where the kernel refuses the mount, the script says
so and exits 77, which ctest counts as skipped.
"""
import errno
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import run_cases, skip  # noqa: E402
from sim_session import Session, writes  # noqa: E402

INSTANT = "[timing]\nfactor = 0\n"
STORED = (b"MODE DIG;DIG DAT;OPC ON;XYZ ATC\r\n"
          b"VS1 5.0E-2;CPL DC;VO1 0.0E+0\r\n"
          b"HS1 2.0E-4;MOD NORM;TRS AUTO\r\n")
STORE_PROMPT = "Store or Recall DQ2270/vert/timbase settings (Enter S, R, or E for exit):"
NUMBER_PROMPT = "Enter file number (1 to 100): ?"
RESTART = "Press any key to restart the program..."
SIZE = "16k"


def run(*command):
    return subprocess.run(list(command), capture_output=True, text=True)


class MountRefused(Exception):
    pass


class SmallDisk:
    """A tmpfs of a few pages mounted on a fresh directory, mapped as drive C."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="dq2270-fs-")
        done = run("mount", "-t", "tmpfs", "-o", "size=" + SIZE + ",mode=0755", "tmpfs",
                   self.root)
        if done.returncode != 0:
            os.rmdir(self.root)
            raise MountRefused(done.stderr.strip() or "mount exited %d" % done.returncode)

    def path(self, *names):
        return os.path.join(self.root, *names)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def listing(self):
        return sorted(os.listdir(self.root))

    def fill(self, name):
        """Writes a file of that name until the file system has no room left."""
        with open(self.path(name), "wb", buffering=0) as f:
            for chunk in (b"x" * 4096, b"x"):
                while True:
                    try:
                        f.write(chunk)
                    except OSError as e:
                        if e.errno != errno.ENOSPC:
                            raise
                        break

    def remount_read_only(self):
        done = run("mount", "-o", "remount,ro", self.root)
        assert done.returncode == 0, done.stderr

    def unmount(self):
        # The program has been ended by now, but its tmux server may take a moment to go.
        for _ in range(20):
            if run("umount", self.root).returncode == 0:
                break
            time.sleep(0.1)
        else:
            run("umount", "-l", self.root)
        try:
            os.rmdir(self.root)
        except OSError:
            pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.unmount()


def session(disk):
    return Session(INSTANT, ["--drive", "C=" + disk.root])


def transfer(s, letter, number):
    """Menu choice 1 up to the point where the file is handled."""
    s.choose(1)
    s.wait_until(lambda rows: STORE_PROMPT in rows, "the store/recall prompt")
    s.enter(letter)
    s.wait_until(lambda rows: NUMBER_PROMPT in rows, "the file number prompt")
    s.enter(str(number))


def store(s, number):
    transfer(s, "S", number)
    s.acknowledge("Settings transfer complete")
    s.wait_menu()


def expect_error(s, number):
    """The error screen with that number, waiting for its key."""
    rows = s.wait_for(RESTART)
    assert rows[0] == "Unexpected Error # %d" % number, rows[0]
    # The number is printed with its sign position and one blank after it.
    raw = s.pane.lines()[0]
    assert raw.startswith("Unexpected Error # %d " % number), repr(raw)


def restart(s):
    """A key runs the start-up again, up to the main menu."""
    mark = s.mark()
    s.pane.send("x")
    s.wait_menu()
    assert [c.name for c in s.calls_since(mark)][:1] == ["ibfind"]


def test_store_onto_a_full_disk_is_error_61_and_keeps_the_earlier_file():
    with SmallDisk() as disk, session(disk) as s:
        s.start_up()
        store(s, 1)
        earlier = disk.read("DQ22SET.1")
        assert earlier == STORED, earlier
        disk.fill("filler")

        # Replacing the existing file and creating a new one both find no room.
        for number in (1, 3):
            transfer(s, "S", number)
            expect_error(s, 61)
            # Already while the error is shown: nothing but the two files.
            assert disk.listing() == ["DQ22SET.1", "filler"], disk.listing()
            assert disk.read("DQ22SET.1") == earlier
            restart(s)
            assert disk.listing() == ["DQ22SET.1", "filler"], disk.listing()

        os.unlink(disk.path("filler"))
        mark = s.mark()
        store(s, 1)
        assert writes(s.calls_since(mark)) == [(96, "SET?"), (97, "SET?"), (98, "SET?")]
        assert disk.read("DQ22SET.1") == STORED
        assert disk.listing() == ["DQ22SET.1"], disk.listing()


def test_store_onto_a_read_only_disk_is_error_70_and_recall_still_works():
    with SmallDisk() as disk, session(disk) as s:
        s.start_up()
        store(s, 2)
        earlier = disk.read("DQ22SET.2")
        assert earlier == STORED, earlier
        disk.remount_read_only()

        for number in (2, 4):
            transfer(s, "S", number)
            expect_error(s, 70)
            assert disk.read("DQ22SET.2") == earlier
            assert disk.listing() == ["DQ22SET.2"], disk.listing()
            restart(s)

        mark = s.mark()
        transfer(s, "R", 2)
        s.acknowledge("Settings transfer complete")
        s.wait_menu()
        assert writes(s.calls_since(mark)) == [
            (96, "MODE DIG;DIG DAT;OPC ON;XYZ ATC"),
            (97, "VS1 5.0E-2;CPL DC;VO1 0.0E+0"),
            (98, "HS1 2.0E-4;MOD NORM;TRS AUTO"),
        ], writes(s.calls_since(mark))


def cannot_mount():
    """Why the cases cannot run here, or None."""
    if os.geteuid() != 0:
        return "mounting a small file system needs root"
    try:
        SmallDisk().unmount()
    except MountRefused as e:
        return "the kernel refused a tmpfs mount (%s)" % e
    return None


if __name__ == "__main__":
    reason = cannot_mount()
    if reason:
        skip(reason)
    run_cases([
        test_store_onto_a_full_disk_is_error_61_and_keeps_the_earlier_file,
        test_store_onto_a_read_only_disk_is_error_70_and_recall_still_works,
    ])
