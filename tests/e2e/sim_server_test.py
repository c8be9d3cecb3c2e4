"""dq2270-sim against clients that would exhaust it or hold it.

A flood of long messages whose answers are never read, a client that sits idle, one that
asks and never reads, one that trickles blank lines, and many silent connections.

The server keeps a bounded state (its resident memory stays below 20 MB through a flood
of 300 messages of 64 KB and a disconnect) and serves one client at a time: the served
one gives way once no request of its own was carried out for the idle time, to the first
waiting client that has sent a request; silent waiting clients hold no one up.
"""
import os
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import BUILD, run_cases_parallel  # noqa: E402

SIM = os.path.join(BUILD, "dq2270-sim")
IDLE_TIMEOUT = 2.0  # as dq2270-sim --help says
VERSION = b"Prologix GPIB-ETHERNET Controller version 01.06.06.00\r\n"
RSS_LIMIT_KB = 20 * 1024


class Server:
    def __init__(self):
        # Under the address sanitizer the memory it holds back from reuse would count as
        # the server's own: none is held back here.
        env = dict(os.environ)
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"),
                                                     "quarantine_size_mb=0"]))
        self.process = subprocess.Popen([SIM, "--listen", "127.0.0.1:0"], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, env=env)
        line = self.process.stdout.readline()
        assert line.startswith("listening on 127.0.0.1:"), line
        self.port = int(line.rsplit(":", 1)[1])

    def connect(self):
        return socket.create_connection(("127.0.0.1", self.port), timeout=30)

    def memory_kb(self):
        """(resident now, resident at its peak) in kB."""
        fields = {}
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                key, _, value = line.partition(":")
                fields[key] = value.split()[0] if value.split() else ""
        return int(fields["VmRSS"]), int(fields["VmHWM"])

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def read_line(sock, timeout):
    sock.settimeout(timeout)
    data = b""
    while not data.endswith(b"\n"):
        chunk = sock.recv(4096)
        if not chunk:
            break
        data += chunk
    return data


def asked_version(sock, timeout=5.0):
    sock.sendall(b"++ver\n")
    return read_line(sock, timeout)


def test_a_flood_of_unread_answers_keeps_the_server_small():
    with Server() as server:
        flood = server.connect()
        flood.sendall(b"++addr 0 97\n")
        message = b"CPL?;" * 13000 + b"VS1?\n"  # 64 KB, 13001 queries in one message
        for _ in range(300):
            flood.sendall(message)
        flood.sendall(b"++help\n" * 10)  # answers that are never read either
        flood.close()
        # The next client is answered, with everything before it carried out.
        client = server.connect()
        assert asked_version(client, timeout=60) == VERSION
        now, peak = server.memory_kb()
        print("dq2270-sim after the flood: resident %d kB, peak %d kB" % (now, peak))
        assert peak < RSS_LIMIT_KB, "resident %d kB, peak %d kB" % (now, peak)
        client.close()


def idle_client_case(first_client):
    """A first client is served and then holds the server in its own way; a second one is
    answered within the idle timeout, and the first one is let go."""
    with Server() as server:
        first = server.connect()
        assert asked_version(first) == VERSION
        first_client(first)
        began = time.monotonic()
        second = server.connect()
        answer = asked_version(second, timeout=IDLE_TIMEOUT + 5)
        took = time.monotonic() - began
        assert answer == VERSION, answer
        assert took <= IDLE_TIMEOUT + 2, "answered after %.1f s" % took
        # The first client's connection was closed by the server.
        first.settimeout(5)
        try:
            while first.recv(65536):
                pass
        except ConnectionResetError:
            pass
        first.close()
        second.close()


def sits_idle(sock):
    pass


def asks_and_never_reads(sock):
    """Sends ++help until the server stops taking its bytes (it is blocked writing answers
    that no one reads)."""
    sock.settimeout(1.0)
    try:
        while True:
            sock.sendall(b"++help\n" * 64)
    except socket.timeout:
        pass


def test_an_idle_client_is_let_go_when_another_waits():
    idle_client_case(sits_idle)


def test_a_client_that_never_reads_is_let_go_when_another_waits():
    idle_client_case(asks_and_never_reads)


def test_a_new_client_is_answered_behind_silent_ones_and_a_trickling_one():
    """50 connections that send nothing and one served client that sends a blank line now
    and then: a new client's "++ver" is answered within 3 s."""
    with Server() as server:
        trickler = server.connect()
        assert asked_version(trickler) == VERSION
        silent = [server.connect() for _ in range(50)]
        stop = threading.Event()

        def trickle():
            while not stop.wait(0.5):
                try:
                    trickler.sendall(b"\n")
                except OSError:
                    return

        thread = threading.Thread(target=trickle, daemon=True)
        thread.start()
        try:
            began = time.monotonic()
            newcomer = server.connect()
            answer = asked_version(newcomer, timeout=10)
            took = time.monotonic() - began
            assert answer == VERSION, answer
            assert took <= 3.0, "answered after %.1f s" % took
            newcomer.close()
        finally:
            stop.set()
            thread.join(5)
            trickler.close()
            for s in silent:
                s.close()


def test_the_help_says_how_clients_are_served():
    text = subprocess.run([SIM, "--help"], capture_output=True, text=True).stdout
    assert "One TCP client is served at a time" in text, text
    assert "carried out for %d s (blank lines do not count)" % IDLE_TIMEOUT in text, text


def cases():
    return [(name, function) for name, function in sorted(globals().items())
            if name.startswith("test_") and callable(function)]


if __name__ == "__main__":
    sys.exit(run_cases_parallel(cases(), 4, "sim server"))
