"""Links on the way to every file the real dq2270 writes, in a shared folder (sticky and
writable by everyone, as /tmp).

Another user's link to a victim's folder is refused on every write way: `acquire -o`,
`settings store`, `--trace`, the record kept in $TMPDIR when standard output cannot take
it, a menu store and the graph's S on a drive mapped through it, each with its cause on a
command's line and error 70 in the menu, and the victim's files keep their bytes. Another user's links named as the next F12 pictures are passed over, never
followed. The user's own links are followed by the commands, and the file a link names is
replaced in its own folder. Giving a link to another user needs root: without root those
cases are skipped.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import DQ2270, Pane, Skip, run_cases  # noqa: E402
from hostile_environment_test import MENU_PROMPT, STORED, store  # noqa: E402
from sim_session import Session  # noqa: E402
from waveform_file_test import INSTANT, graph_of_an_acquisition  # noqa: E402

NOBODY = 65534
REFUSED = "refused: a link owned by another user in a shared folder"


class Folders:
    """A shared folder and a victim's folder with files of its own."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="dq2270-links-")
        os.chmod(self.root, 0o755)
        self.shared = os.path.join(self.root, "shared")
        self.victim = os.path.join(self.root, "victim")
        os.mkdir(self.shared)
        os.chmod(self.shared, 0o1777)
        os.mkdir(self.victim)
        self.scenario = os.path.join(self.root, "instant.scn")
        with open(self.scenario, "w") as f:
            f.write(INSTANT)
        for name in ("out.csv", "set.txt", "DQ22SET.1", "w1.csv"):
            with open(os.path.join(self.victim, name), "wb") as f:
                f.write(b"the victim's own " + name.encode() + b"\n")

    def victim_files(self):
        found = {}
        for name in sorted(os.listdir(self.victim)):
            with open(os.path.join(self.victim, name), "rb") as f:
                found[name] = f.read()
        return found

    def temporaries(self):
        return [p for d in (self.shared, self.victim) for p in os.listdir(d) if p.endswith(".tmp")]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.root, ignore_errors=True)


def command(folders, *args):
    done = subprocess.run([DQ2270, "--gpib", "sim:" + folders.scenario] + list(args),
                          capture_output=True, text=True, timeout=30, stdin=subprocess.DEVNULL)
    return done.returncode, done.stderr.strip().split("\n")


def plant(folders, name, target):
    """Another user's (nobody's) link in the shared folder."""
    link = os.path.join(folders.shared, name)
    os.symlink(target, link)
    os.lchown(link, NOBODY, NOBODY)
    return link


def test_the_users_own_links_are_followed_and_the_named_file_replaced_where_it_lives():
    with Folders() as folders:
        real = os.path.join(folders.victim, "out.csv")
        mine = os.path.join(folders.shared, "mine.csv")
        os.symlink(os.path.relpath(real, folders.shared), mine)
        own = os.path.join(folders.shared, "own")
        os.symlink(folders.victim, own)
        status, err = command(folders, "acquire", "atc", "-o", mine)
        assert status == 0, err
        status, err = command(folders, "settings", "store", os.path.join(own, "set.txt"))
        assert status == 0, err
        assert os.path.islink(mine)
        with open(real) as f:
            assert f.readline() == "# dq2270 waveform 1\n"
        with open(os.path.join(folders.victim, "set.txt"), "rb") as f:
            assert f.read() == STORED
        assert sorted(os.listdir(folders.shared)) == ["mine.csv", "own"]
        assert folders.temporaries() == []


def test_another_users_folder_link_is_refused_on_every_write_way():
    if os.geteuid() != 0:
        raise Skip("giving a link to another user needs root (chown -h)")
    with Folders() as folders:
        sub = plant(folders, "sub", folders.victim)
        before = folders.victim_files()
        for args in (["acquire", "atc", "-o", os.path.join(sub, "out.csv")],
                     ["acquire", "atc", "--count", "2", "-o", os.path.join(sub, "w{n}.csv")],
                     ["settings", "store", os.path.join(sub, "set.txt")]):
            status, err = command(folders, *args)
            path = args[-1].replace("{n}", "1")
            assert (status, err[-1]) == (1, "dq2270: %s: %s" % (path, REFUSED)), (args, err)
            assert folders.victim_files() == before, args

        # The trace is appended to, not replaced, but walked to in the same way.
        trace = os.path.join(sub, "trace.txt")
        status, err = command(folders, "--trace", trace, "poll")
        assert (status, err) == (2, ["dq2270: cannot open trace file %s: %s" % (trace, REFUSED)]), err
        assert folders.victim_files() == before

        # The record that standard output could not take is kept in $TMPDIR: not through
        # the link either.
        with open("/dev/full", "w") as full:
            done = subprocess.run([DQ2270, "--gpib", "sim:" + folders.scenario, "acquire", "atc"],
                                  stdout=full, stderr=subprocess.PIPE, text=True, timeout=30,
                                  stdin=subprocess.DEVNULL, env=dict(os.environ, TMPDIR=sub))
        assert done.returncode == 1 and done.stderr.strip().endswith(
            "; the record is lost: " + REFUSED), done.stderr
        assert folders.victim_files() == before

        # The menu's store on a drive mapped through the link: error 70.
        pane = Pane(["--gpib", "sim:" + folders.scenario, "--drive", "C=" + sub])
        try:
            pane.wait_for(MENU_PROMPT)
            assert store(pane, 1) == 70, pane.screen()
        finally:
            pane.close()
        # The graph's S onto the same drive: its notice, and still the graph.
        with Session(INSTANT, ["--graphics", "cells", "--drive", "C=" + sub]) as s:
            graph_of_an_acquisition(s)
            s.pane.send("s")
            s.wait_until(lambda r: r[1] == "Not saved: permission denied (error 70)", "the notice")
        assert folders.victim_files() == before
        assert folders.temporaries() == []


def test_another_users_links_named_as_the_next_pictures_are_passed_over():
    if os.geteuid() != 0:
        raise Skip("giving a link to another user needs root (chown -h)")
    with Folders() as folders:
        # Every name that F12 could take in the next 20 s leads into the victim's folder.
        now = time.time()
        planted = set()
        for second in range(20):
            name = time.strftime("dq2270-%Y%m%d-%H%M%S.png", time.localtime(now + second))
            plant(folders, name, os.path.join(folders.victim, name))
            planted.add(name)
        before = folders.victim_files()
        pane = Pane(["--gpib", "sim:" + folders.scenario], cwd=folders.shared)
        try:
            pane.wait_for(MENU_PROMPT)
            pane.send("F12")
            pane.wait_for("Picture saved as dq2270-")
            pane.type("10")
            pane.send("Enter")
            assert pane.exit_status() == 0, pane.screen()
            wrote = [line for line in pane.stderr().split("\n") if line.startswith("dq2270: wrote ")]
        finally:
            pane.close()
        assert len(wrote) == 1, wrote
        name = wrote[0][len("dq2270: wrote "):]
        assert name not in planted and name.endswith("-2.png"), name
        with open(os.path.join(folders.shared, name), "rb") as f:
            assert f.read(8) == b"\x89PNG\r\n\x1a\n"
        assert folders.victim_files() == before
        assert all(os.path.islink(p) for p in glob.glob(os.path.join(folders.shared, "*.png"))
                   if os.path.basename(p) in planted)
        assert folders.temporaries() == []


if __name__ == "__main__":
    run_cases([test_the_users_own_links_are_followed_and_the_named_file_replaced_where_it_lives,
               test_another_users_folder_link_is_refused_on_every_write_way,
               test_another_users_links_named_as_the_next_pictures_are_passed_over])
