"""The real dq2270: the cause in words under the GPIB error line, as the operator meets it
at start-up. The adapter backend against fake adapters (a port that refuses, a web server,
a peer that closes at once) words its own causes; on the built-in simulator a digitizer set
to another address gives the no-listener cause with its remedy, and a timed-out read the
simulator's time limit. The error line stays as it was, the cause comes directly under it
after two blanks, and "Press <Space Bar> to continue" follows.
"""
import os
import shutil
import socket
import struct
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(__file__))
from adapter_link_test import WebServer  # noqa: E402
from harness import Pane, run_cases  # noqa: E402
from sim_session import Session  # noqa: E402

PRESS_SPACE = "Press <Space Bar> to continue"
MENU_PROMPT = "Enter choice (1 to 10): ?"
START_LINE = "GPIB error on write, IBSTA=$8000, IBERR= 0, IBCNT= %d"


class ClosingPeer:
    """Takes every connection and closes it at once, as an adapter that restarts does."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.listener.settimeout(0.2)
        self.port = self.listener.getsockname()[1]
        self.stop = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.stop:
            try:
                client, _ = self.listener.accept()
            except socket.timeout:
                continue
            # Lingering for no time: the close resets the connection instead of ending it.
            client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            client.close()

    def close(self):
        self.stop = True
        self.thread.join(5)
        self.listener.close()


def free_port():
    """A loopback port with nothing listening on it."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def start_up_report(target):
    """The rows of the start-up's error report on the adapter backend: the error line, the
    rows under it up to the key prompt."""
    drive = tempfile.mkdtemp(prefix="dq2270-drive-")
    try:
        with Pane(["--gpib", "prologix:" + target, "--drive", "C=" + drive]) as pane:
            rows = [r.rstrip() for r in pane.wait_for(PRESS_SPACE, timeout=15).split("\n")]
            first = next(i for i, r in enumerate(rows) if r.startswith("GPIB error"))
            last = rows.index(PRESS_SPACE)
            pane.send("Space")
            pane.wait_for(MENU_PROMPT, timeout=10)
            return rows[first:last]
    finally:
        shutil.rmtree(drive, ignore_errors=True)


def test_a_refused_connection_is_named_with_its_address():
    port = free_port()
    rows = start_up_report("127.0.0.1:%d" % port)
    assert rows == [START_LINE % 111, "  Connection refused by 127.0.0.1:%d" % port], rows


def test_a_web_server_is_not_a_gpib_adapter():
    web = WebServer()
    try:
        rows = start_up_report("127.0.0.1:%d" % web.port)
        assert rows == [START_LINE % 71, "  127.0.0.1:%d is not a GPIB adapter" % web.port], rows
    finally:
        web.close()


def test_an_adapter_that_drops_the_connection():
    peer = ClosingPeer()
    try:
        rows = start_up_report("127.0.0.1:%d" % peer.port)
        assert rows == [START_LINE % 104, "  The adapter closed the connection"], rows
    finally:
        peer.close()


def test_a_digitizer_at_another_address_names_the_address_and_the_remedy():
    with Session("primary-address = 5\n[timing]\nfactor = 0\ntransfer-timeout = 0.5\n") as s:
        rows = s.wait_until(lambda r: PRESS_SPACE in r, "the start-up's report")
        assert rows[1:5] == [
            "GPIB error on write, IBSTA=$8000, IBERR= 2, IBCNT= 0",
            "  No listener at GPIB address 0: is the DQ2270 on and set to that address?",
            "  (choice 9 sets the address)",
            PRESS_SPACE], rows
        s.pane.send("Space")
        s.wait_menu()
        # Choice 2: the polls time out after the simulator's transfer time.
        s.choose(2)
        assert s.wait_continue() == "ERROR HANDLING SRQ, IBSTA= $C000, IBERR= 6, IBCNT= 0"
        assert s.causes[-1][1] == "No answer from the DQ2270 within 0.5 s", s.causes


if __name__ == "__main__":
    run_cases([
        test_a_refused_connection_is_named_with_its_address,
        test_a_web_server_is_not_a_gpib_adapter,
        test_an_adapter_that_drops_the_connection,
        test_a_digitizer_at_another_address_names_the_address_and_the_remedy,
    ])
