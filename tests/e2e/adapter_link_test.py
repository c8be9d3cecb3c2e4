"""The real dq2270 through its adapter backend against links that misbehave.

dq2270-sim behind a relay that pauses for 250 ms after every data byte 0xA5 of the
waveform block (the acquisition must come out whole and unreported), and a TCP server that
answers like a web server (start-up shows one error report, then the menu; a command says
the cause in words).
"""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import BUILD, Pane, run_cases  # noqa: E402
from sim_session import read_trace  # noqa: E402

SIM_SERVER = os.path.join(BUILD, "dq2270-sim")
MENU_PROMPT = "Enter choice (1 to 10): ?"
PRESS_SPACE = "Press <Space Bar> to continue"
READY_ATC = "Ready to acquire a DQ2270 ATC waveform"
END_BYTE = 0xA5
CONFIRM_ANSWER = b"165\r\n"  # the adapter's answer to "++eot_char"
PAUSE = 0.25


class SimServer:
    """dq2270-sim on a free loopback port with one scenario."""

    def __init__(self, scenario):
        self.proc = subprocess.Popen([SIM_SERVER, "--listen", "127.0.0.1:0", "--scenario", scenario],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        match = re.match(r"listening on 127\.0\.0\.1:(\d+)$", line.strip())
        if not match:
            self.proc.kill()
            raise AssertionError("dq2270-sim did not listen: %r" % line)
        self.port = int(match.group(1))

    def close(self):
        self.proc.terminate()
        self.proc.wait(5)


class PausingRelay:
    """Relays one connection at a time to the server; from the server to the program it
    pauses between a byte 0xA5 and the byte after it, unless what follows is the answer to
    the confirming query (the byte was the adapter's end byte)."""

    def __init__(self, upstream_port):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.upstream_port = upstream_port
        self.pauses = 0
        self.stop = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        self.listener.settimeout(0.2)
        while not self.stop:
            try:
                client, _ = self.listener.accept()
            except socket.timeout:
                continue
            server = socket.create_connection(("127.0.0.1", self.upstream_port))
            for s in (client, server):
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            up = threading.Thread(target=self.copy, args=(client, server), daemon=True)
            up.start()
            self.copy_pausing(server, client)
            up.join()
            client.close()
            server.close()

    @staticmethod
    def copy(source, sink):
        try:
            while True:
                data = source.recv(4096)
                if not data:
                    break
                sink.sendall(data)
        except OSError:
            pass
        try:
            sink.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    def copy_pausing(self, source, sink):
        pending = b""
        try:
            while True:
                source.settimeout(0.05 if pending.endswith(bytes([END_BYTE])) else None)
                try:
                    data = source.recv(4096)
                except socket.timeout:
                    data = None  # nothing follows the 0xA5 for now: it ended a message
                if data == b"":
                    break
                pending += data or b""
                out = b""
                while pending:
                    i = pending.find(bytes([END_BYTE]))
                    if i < 0:
                        out += pending
                        pending = b""
                        break
                    rest = pending[i + 1:]
                    if not rest and data is not None:
                        out += pending[:i]
                        pending = pending[i:]  # wait to see what follows it
                        break
                    out += pending[:i + 1]
                    pending = rest
                    if rest and not CONFIRM_ANSWER.startswith(rest[:len(CONFIRM_ANSWER)]):
                        sink.sendall(out)
                        out = b""
                        self.pauses += 1
                        time.sleep(PAUSE)
                    if data is None:
                        break
                sink.sendall(out)
        except OSError:
            pass
        try:
            sink.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    def close(self):
        self.stop = True
        self.thread.join(5)
        self.listener.close()


def samples_with_end_bytes(path):
    """512 screen positions; an ATC record holds twice each, so x.5 gives a low-order
    byte of 0xA5 at 82.5, 210.5, 338.5 and 466.5."""
    values = [256] * 512
    for k, v in ((40, 82.5), (150, 210.5), (300, 338.5), (480, 466.5)):
        values[k] = v
    with open(path, "w") as f:
        f.write("\n".join(str(v) for v in values) + "\n")


def test_a_block_with_end_bytes_and_a_pause_after_each_arrives_whole():
    work = tempfile.mkdtemp(prefix="dq2270-relay-")
    server = relay = None
    try:
        samples_with_end_bytes(os.path.join(work, "samples.txt"))
        scenario = os.path.join(work, "pauses.scn")
        with open(scenario, "w") as f:
            f.write("name = pauses\n[timing]\nfactor = 0\n[signal]\nfile = samples.txt\n"
                    "file-units = counts\n")
        server = SimServer(scenario)
        relay = PausingRelay(server.port)
        trace = os.path.join(work, "trace")
        with Pane(["--gpib", "prologix:127.0.0.1:%d" % relay.port, "--trace", trace,
                   "--drive", "C=" + work]) as pane:
            pane.wait_for(MENU_PROMPT)
            pane.type("5")
            pane.send("Enter")
            pane.wait_for(READY_ATC)
            pane.send("Space")
            # The menu's old prompt stays on the screen until the acquisition ends and the
            # menu is drawn again: the trace tells when the block has been read.
            deadline = time.monotonic() + 15
            while len([c for c in read_trace(trace) if c.name in ("ibrd", "ibrdi")]) < 5:
                assert time.monotonic() < deadline, pane.screen()
                time.sleep(0.05)
            time.sleep(0.3)
            screen = pane.wait_for(MENU_PROMPT, timeout=5)
            assert "GPIB error" not in screen and READY_ATC not in screen, screen
            reads = [c for c in read_trace(trace) if c.name in ("ibrd", "ibrdi")]
            # "VS1?", "HS1?", then the header, the data part and the trailer: all of the
            # data, and the trailer's two bytes with END, so the stream stayed in step.
            assert [(c.name, c.args[0]) for c in reads[-3:]] == [
                ("ibrd", "3"), ("ibrdi", "1024"), ("ibrd", "4")], reads
            header, data, trailer = reads[-3:]
            assert data.ibcnt == 1024 and data.ibsta & 0x8000 == 0, data
            # The trace carries the bytes: 0xA5 is the low-order byte of those four samples.
            assert [k for k in range(0, 1024, 2) if data.result[k + 1] == "\xa5"] == \
                [80, 300, 600, 960], data.result
            assert trailer.ibcnt == 2 and trailer.ibsta == 0x2100, trailer
            assert relay.pauses >= 4, relay.pauses
            assert data.ms >= 4 * PAUSE * 1000 * 0.9, data  # the pauses fell inside it
    finally:
        if relay:
            relay.close()
        if server:
            server.close()
        shutil.rmtree(work, ignore_errors=True)


class WebServer:
    """Answers every connection as an HTTP server does to a request it cannot parse."""

    PAGE = (b"HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
            b"<html><head><title>400 Bad Request</title></head>"
            b"<body><h1>Bad Request</h1></body></html>\r\n")

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.connections = 0
        self.stop = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        self.listener.settimeout(0.2)
        while not self.stop:
            try:
                client, _ = self.listener.accept()
            except socket.timeout:
                continue
            self.connections += 1
            try:
                client.settimeout(1)
                client.recv(4096)
                client.sendall(self.PAGE)
            except OSError:
                pass
            client.close()

    def close(self):
        self.stop = True
        self.thread.join(5)
        self.listener.close()


def test_a_web_server_gives_one_error_report_at_start_up_then_the_menu():
    web = WebServer()
    drive = tempfile.mkdtemp(prefix="dq2270-drive-")
    try:
        started = time.monotonic()
        with Pane(["--gpib", "prologix:127.0.0.1:%d" % web.port, "--drive", "C=" + drive]) as pane:
            screen = pane.wait_for(PRESS_SPACE, timeout=10)
            # The write of start-up fails: the peer answered something, and not as an
            # adapter does (EPROTO).
            assert "GPIB error on write, IBSTA=$8000, IBERR= 0, IBCNT= 71" in screen, screen
            assert screen.count("GPIB error") == 1, screen
            assert time.monotonic() - started < 5, screen
            pane.send("Space")
            screen = pane.wait_for(MENU_PROMPT, timeout=10)
            assert "GPIB error" not in screen, screen
            assert web.connections >= 1
    finally:
        web.close()
        shutil.rmtree(drive, ignore_errors=True)


def test_a_command_says_the_cause_of_the_failure_in_words():
    """A command's one-line failure carries the backend's cause: a web server is no
    adapter, and a port that nobody listens on refuses the connection."""
    web = WebServer()
    closed = socket.socket()
    closed.bind(("127.0.0.1", 0))  # bound, not listening: connections are refused
    try:
        for target, cause in (("127.0.0.1:%d" % web.port,
                               "127.0.0.1:%d is not a GPIB adapter" % web.port),
                              ("127.0.0.1:%d" % closed.getsockname()[1],
                               "Connection refused by 127.0.0.1:%d" % closed.getsockname()[1])):
            done = subprocess.run([os.environ.get("DQ2270", os.path.join(BUILD, "dq2270")),
                                   "--gpib", "prologix:" + target, "poll"],
                                  capture_output=True, text=True, timeout=30)
            assert done.returncode == 1, done
            assert done.stderr.startswith("dq2270: GPIB error on write: %s (IBSTA=$8000" % cause), \
                done.stderr
    finally:
        closed.close()
        web.close()


if __name__ == "__main__":
    run_cases([
        test_a_block_with_end_bytes_and_a_pause_after_each_arrives_whole,
        test_a_web_server_gives_one_error_report_at_start_up_then_the_menu,
        test_a_command_says_the_cause_of_the_failure_in_words,
    ])
