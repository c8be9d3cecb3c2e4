"""The real dq2270 on its simulator: settings files stored and recalled on a mapped drive,
the defaults editor's path and name, a missing file, and a unit that does not answer."""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from harness import run_cases  # noqa: E402
from sim_session import Session, writes  # noqa: E402

INSTANT = "[timing]\nfactor = 0\n"
SILENT_TIMEBASE = INSTANT + "transfer-timeout = 0.5\n[faults]\nsilent-timebase = 0\n"

STORED = (b"MODE DIG;DIG DAT;OPC ON;XYZ ATC\r\n"
          b"VS1 5.0E-2;CPL DC;VO1 0.0E+0\r\n"
          b"HS1 2.0E-4;MOD NORM;TRS AUTO\r\n")
STORE_PROMPT = "Store or Recall DQ2270/vert/timbase settings (Enter S, R, or E for exit):"
NUMBER_PROMPT = "Enter file number (1 to 100): ?"


class Drive:
    """A host directory mapped as drive C."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="dq2270-drive-")

    def path(self, *names):
        return os.path.join(self.root, *names)

    def read(self, *names):
        with open(self.path(*names), "rb") as f:
            return f.read()

    def write(self, data, *names):
        with open(self.path(*names), "wb") as f:
            f.write(data)

    def listing(self):
        return sorted(os.path.relpath(os.path.join(d, n), self.root)
                      for d, _, names in os.walk(self.root) for n in names)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.root, ignore_errors=True)


def transfer(s, letter, number):
    """Menu choice 1 up to the point where the file is handled."""
    s.choose(1)
    s.wait_until(lambda rows: STORE_PROMPT in rows, "the store/recall prompt")
    s.enter(letter)
    s.wait_until(lambda rows: NUMBER_PROMPT in rows, "the file number prompt")
    s.enter(str(number))


def test_store_writes_the_three_answers_and_recall_sends_them_back():
    with Drive() as drive, Session(INSTANT, ["--drive", "C=" + drive.root]) as s:
        s.start_up()
        mark = s.mark()
        transfer(s, "S", 7)
        s.acknowledge("Settings transfer complete")
        s.wait_menu()
        assert drive.read("DQ22SET.7") == STORED, drive.read("DQ22SET.7")
        assert writes(s.calls_since(mark)) == [(96, "SET?"), (97, "SET?"), (98, "SET?")]

        # Change the coupling in the file: the recall puts it into the vertical plug-in.
        drive.write(STORED.replace(b"CPL DC", b"CPL AC"), "DQ22SET.7")
        mark = s.mark()
        transfer(s, "r", 7)
        s.acknowledge("Settings transfer complete")
        s.wait_menu()
        assert writes(s.calls_since(mark)) == [
            (96, "MODE DIG;DIG DAT;OPC ON;XYZ ATC"),
            (97, "VS1 5.0E-2;CPL AC;VO1 0.0E+0"),
            (98, "HS1 2.0E-4;MOD NORM;TRS AUTO"),
        ], writes(s.calls_since(mark))
        transfer(s, "s", 8)
        s.acknowledge("Settings transfer complete")
        assert drive.read("DQ22SET.8") == STORED.replace(b"CPL DC", b"CPL AC")


def test_recall_of_a_missing_file_is_error_53_and_a_key_restarts():
    with Drive() as drive, Session(INSTANT, ["--drive", "C=" + drive.root]) as s:
        s.start_up()
        transfer(s, "R", 8)
        s.wait_for("Unexpected Error # 53")
        s.wait_for("Press any key to restart the program...")
        mark = s.mark()
        s.pane.send("x")
        s.wait_menu()
        assert [c.name for c in s.calls_since(mark)][:1] == ["ibfind"]  # start-up again
        # A later store works normally.
        transfer(s, "S", 8)
        s.acknowledge("Settings transfer complete")
        s.wait_menu()
        assert drive.read("DQ22SET.8") == STORED
        assert drive.listing() == ["DQ22SET.8"], drive.listing()


def test_settings_name_and_path_from_the_defaults_editor():
    with Drive() as drive, Session(INSTANT, ["--drive", "C=" + drive.root]) as s:
        os.mkdir(drive.path("DATA"))
        s.start_up()
        s.choose(9)
        selection = "Enter selection, <Enter> for main menu:"
        s.wait_until(lambda rows: selection in rows, "the defaults editor")
        s.enter("5")
        s.wait_for("Press <Enter> to keep or type new filename")
        s.enter("MYSET")
        s.wait_for("5. Disk settings filename, currently: MYSET.")
        s.enter("3")
        s.wait_for("Enter new path, currently: C:\\ or <Enter> to keep")
        s.enter("C:\\DATA\\")
        s.wait_for("3. Disk storage path, currently: C:\\DATA\\")
        s.enter("")
        transfer(s, "S", 7)
        s.acknowledge("Settings transfer complete")
        s.wait_menu()
        assert drive.listing() == [os.path.join("DATA", "MYSET..7")], drive.listing()
        assert drive.read("DATA", "MYSET..7") == STORED


def test_store_that_fails_at_a_silent_unit_keeps_the_previous_file():
    previous = b"an earlier file\r\nwith its own\r\nthree lines\r\n\x1a"
    with Drive() as drive, Session(SILENT_TIMEBASE, ["--drive", "C=" + drive.root]) as s:
        drive.write(previous, "DQ22SET.7")
        s.start_up()
        mark = s.mark()
        transfer(s, "S", 7)
        s.acknowledge("GPIB error on read, IBSTA=$C000, IBERR= 6, IBCNT= 0")
        s.acknowledge("Error when trying to save settings to/from DQ2270")
        s.wait_menu()
        assert writes(s.calls_since(mark)) == [(96, "SET?"), (97, "SET?"), (98, "SET?")]
        assert drive.read("DQ22SET.7") == previous
        assert drive.listing() == ["DQ22SET.7"], drive.listing()


def test_names_beyond_ascii_are_utf8_on_the_host_and_reachable_by_typing():
    with Drive() as drive, Session(INSTANT, ["--drive", "C=" + drive.root]) as s:
        os.mkdir(drive.path("Donn\u00e9es"))
        s.start_up()
        s.choose(9)
        selection = "Enter selection, <Enter> for main menu:"
        s.wait_until(lambda rows: selection in rows, "the defaults editor")
        s.enter("5")
        s.wait_for("Press <Enter> to keep or type new filename")
        s.enter("S\u00e9")
        s.wait_for("5. Disk settings filename, currently: S\u00e9.")
        s.enter("")
        transfer(s, "S", 7)
        s.acknowledge("Settings transfer complete")
        s.wait_menu()
        # The host holds a valid UTF-8 name, which lists as typed.
        assert drive.listing() == ["S\u00e9..7"], drive.listing()
        assert os.fsencode(drive.listing()[0]) == b"S\xc3\xa9..7"
        # Recalled under the name typed in the other case: the same file.
        s.choose(9)
        s.wait_until(lambda rows: selection in rows, "the defaults editor")
        s.enter("5")
        s.wait_for("Press <Enter> to keep or type new filename")
        s.enter("s\u00c9")
        # The UTF-8 directory, typed in capitals.
        s.enter("3")
        s.wait_for("Enter new path, currently: C:\\ or <Enter> to keep")
        s.enter("C:\\DONN\u00c9ES\\")
        s.wait_for("3. Disk storage path, currently: C:\\DONN\u00c9ES\\")
        s.enter("")
        transfer(s, "S", 8)
        s.acknowledge("Settings transfer complete")
        s.wait_menu()
        assert drive.listing() == [os.path.join("Donn\u00e9es", "s\u00c9..8"), "S\u00e9..7"], \
            drive.listing()
        s.choose(9)
        s.wait_until(lambda rows: selection in rows, "the defaults editor")
        s.enter("3")
        s.wait_for("Enter new path, currently: C:\\DONN\u00c9ES\\ or <Enter> to keep")
        s.enter("C:\\")
        s.enter("")
        mark = s.mark()
        transfer(s, "R", 7)
        s.acknowledge("Settings transfer complete")
        s.wait_menu()
        assert writes(s.calls_since(mark))[1] == (97, "VS1 5.0E-2;CPL DC;VO1 0.0E+0")


if __name__ == "__main__":
    run_cases([
        test_store_writes_the_three_answers_and_recall_sends_them_back,
        test_recall_of_a_missing_file_is_error_53_and_a_key_restarts,
        test_settings_name_and_path_from_the_defaults_editor,
        test_store_that_fails_at_a_silent_unit_keeps_the_previous_file,
        test_names_beyond_ascii_are_utf8_on_the_host_and_reachable_by_typing,
    ])
