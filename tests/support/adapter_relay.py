"""A TCP relay between dq2270 and dq2270-sim that upsets the adapter's answers.

It does to them what a network or an odd adapter can do: the answer to the confirming query ("++eot_char", whose
answer is "165" CR LF) held up, sent before the data it follows, dropped or sent twice; a
pause after a data byte equal to the end byte; the connection closed when it is idle.

The relay keeps the order of the bytes it holds up (as TCP does behind a lost segment),
and it changes nothing before the program's first "++read": the adapter's set-up at
connect goes through as it is. One connection at a time; each connection of the program
gets a connection of its own to the server.
"""
import socket
import threading
import time

ANSWER = b"165\r\n"
END_BYTE = 0xA5

MODES = ("none", "late-answer", "answer-first", "dropped", "duplicated",
         "pause-after-end-byte", "close-when-idle")


class AdapterRelay:
    """Listens on a free loopback port (`port`) and relays to 127.0.0.1:upstream_port.

    mode: one of MODES; seconds: how late the answer comes (late-answer), how long the
    pause after the end byte is (pause-after-end-byte), or how long a connection may be idle
    (close-when-idle). `changes` counts what the relay did (answers held up, moved, dropped
    or doubled, pauses, closes)."""

    def __init__(self, upstream_port, mode, seconds=0.0):
        assert mode in MODES, mode
        self.upstream_port = upstream_port
        self.mode = mode
        self.seconds = seconds
        self.changes = 0
        self.connections = 0
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.stopping = False
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def close(self):
        self.stopping = True
        self.thread.join(10)
        self.listener.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _counted(self):
        with self.lock:
            self.changes += 1

    def _serve(self):
        self.listener.settimeout(0.1)
        while not self.stopping:
            try:
                client, _ = self.listener.accept()
            except socket.timeout:
                continue
            self.connections += 1
            _Connection(self, client).run()


class _Connection:
    """One connection of the program, relayed until either side closes."""

    def __init__(self, relay, client):
        self.relay = relay
        self.client = client
        self.server = socket.create_connection(("127.0.0.1", relay.upstream_port))
        for s in (client, self.server):
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.reads = 0            # "++read" lines the program sent
        self.answers = 0          # confirming answers seen after the first read
        self.last_traffic = time.monotonic()
        self.closed = threading.Event()
        self.queue = []           # (release time, bytes) towards the program, in order
        self.queue_ready = threading.Condition()
        self.last_release = 0.0
        self.paused = False       # the one pause after a data end byte was made
        self.dropped = False      # the one answer that is dropped was dropped

    def run(self):
        threads = [threading.Thread(target=f, daemon=True)
                   for f in (self._upstream, self._deliver, self._idle_watch)]
        for t in threads:
            t.start()
        self._downstream()
        self.closed.set()
        with self.queue_ready:
            self.queue_ready.notify_all()
        for t in threads:
            t.join(10)
        for s in (self.client, self.server):
            try:
                s.close()
            except OSError:
                pass

    def _shut(self):
        self.closed.set()
        for s in (self.client, self.server):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    # ---- program -> server: copied, "++read" lines counted ----

    def _upstream(self):
        line = b""
        try:
            while not self.closed.is_set():
                data = self.client.recv(4096)
                if not data:
                    break
                self.last_traffic = time.monotonic()
                for byte in data:
                    if byte in (10, 13):
                        if line == b"++read" or line.startswith(b"++read "):
                            self.reads += 1
                        line = b""
                    else:
                        line += bytes([byte])
                self.server.sendall(data)
        except OSError:
            pass
        self._shut()

    # ---- server -> program: the mode's change, then delivery in order ----

    def _send(self, data, delay=0.0):
        if not data:
            return
        with self.queue_ready:
            release = max(time.monotonic() + delay, self.last_release)
            self.last_release = release
            self.queue.append((release, data))
            self.queue_ready.notify_all()

    def _deliver(self):
        while True:
            with self.queue_ready:
                while not self.queue and not self.closed.is_set():
                    self.queue_ready.wait(0.1)
                if not self.queue:
                    return
                release, data = self.queue[0]
            wait = release - time.monotonic()
            if wait > 0:
                if self.closed.wait(wait):
                    return
            with self.queue_ready:
                self.queue.pop(0)
            try:
                self.client.sendall(data)
            except OSError:
                return
            self.last_traffic = time.monotonic()

    def _idle_watch(self):
        if self.relay.mode != "close-when-idle":
            return
        while not self.closed.wait(0.05):
            with self.queue_ready:
                busy = bool(self.queue)
            if not busy and time.monotonic() - self.last_traffic >= self.relay.seconds:
                self.relay._counted()
                self._shut()
                return

    def _downstream(self):
        mode = self.relay.mode
        pending = b""      # bytes whose role the next bytes tell
        held = b""         # answer-first: the data of the read under way
        try:
            while not self.closed.is_set():
                # A tail that may be the start of the answer, or an end byte whose follower
                # is not known yet, waits a moment for the next bytes.
                self.server.settimeout(0.05 if pending else None)
                try:
                    data = self.server.recv(4096)
                except socket.timeout:
                    data = None
                if data == b"":
                    break
                self.last_traffic = time.monotonic()
                pending += data or b""
                pending, held = self._sort(pending, held, mode, flush=data is None)
        except OSError:
            pass
        if held or pending:
            self._send(held + pending)
        self._shut_when_delivered()

    def _shut_when_delivered(self):
        """The server closed: what is held still goes to the program, then both close. A
        program that closed first gets nothing more."""
        while not self.closed.is_set():
            with self.queue_ready:
                if not self.queue:
                    break
            time.sleep(0.02)
        self._shut()

    def _sort(self, pending, held, mode, flush):
        """Passes on what is known of `pending`; returns the tail still open and the bytes
        held for answer-first."""
        active = self.reads > 0
        while pending:
            i = pending.find(ANSWER) if active else -1
            j = pending.find(bytes([END_BYTE])) if mode == "pause-after-end-byte" else -1
            if j >= 0 and (i < 0 or j < i) and active and not self.paused:
                rest = pending[j + 1:]
                if not rest and not flush:
                    self._send(pending[:j])
                    return pending[j:], held
                self._send(pending[:j + 1])
                pending = rest
                if rest and not ANSWER.startswith(rest[:len(ANSWER)]):
                    self.paused = True  # the end byte was data: the pause follows it
                    self.relay._counted()
                    self._send(b"", 0)
                    with self.queue_ready:
                        self.last_release = max(self.last_release,
                                                time.monotonic() + self.relay.seconds)
                continue
            if i < 0:
                # Keep a tail that may be the answer's start for the next bytes.
                keep = 0
                if active and not flush:
                    for k in range(min(len(ANSWER) - 1, len(pending)), 0, -1):
                        if ANSWER.startswith(pending[-k:]):
                            keep = k
                            break
                out, pending = pending[:len(pending) - keep], pending[len(pending) - keep:]
                if mode == "answer-first" and self.reads > self.answers:
                    held += out
                else:
                    self._send(out)
                return pending, held
            before, pending = pending[:i], pending[i + len(ANSWER):]
            self.answers += 1
            if mode == "late-answer":
                self._send(before)
                self._send(ANSWER, self.relay.seconds)
                self.relay._counted()
            elif mode == "answer-first":
                if held or before:
                    self.relay._counted()
                self._send(ANSWER + held + before)
                held = b""
            elif mode == "dropped" and not self.dropped:
                self.dropped = True
                self._send(before)
                self.relay._counted()
            elif mode == "duplicated":
                self._send(before + ANSWER + ANSWER)
                self.relay._counted()
            else:
                self._send(before + ANSWER)
        return pending, held
