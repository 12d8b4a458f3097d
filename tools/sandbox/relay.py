"""Byte relays between sockets: how connections cross from the sandbox's
private network to the machine's loopback and back.

A `Relay` accepts connections on a listening socket (TCP or unix) and joins
each one to a connection that `connect()` opens, copying bytes both ways
until either side ends. Unix sockets in a folder both sides see carry the
connections across network namespaces, which share the filesystem.
"""

from __future__ import annotations

import os
import selectors
import socket
import ssl
import threading
from pathlib import Path
from typing import Callable, Optional

CHUNK = 64 * 1024


def unix_listener(path: Path) -> socket.socket:
    if path.exists() or path.is_symlink():
        path.unlink()
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(str(path))
    os.chmod(path, 0o600)
    listener.listen(64)
    return listener


def unix_connection(path: Path) -> socket.socket:
    conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        conn.connect(str(path))
    except OSError:
        conn.close()
        raise
    return conn


def tcp_listener(port: int, host: str = "127.0.0.1") -> socket.socket:
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        listener.bind((host, port))
    except OSError:
        listener.close()
        raise
    listener.listen(64)
    return listener


def _end(sock: socket.socket):
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    sock.close()


_AGAIN = (BlockingIOError, ssl.SSLWantReadError, ssl.SSLWantWriteError)


def join(a: socket.socket, b: socket.socket):
    """Copies bytes both ways between `a` and `b` until either side ends; then
    hands on what the other side still has to get and ends both (an answer
    that ends its connection ends the client's too).

    One thread does both directions, on non-blocking sockets: a TLS
    connection must not be read and written by two threads at once."""
    peer = {a: b, b: a}
    outgoing = {a: bytearray(), b: bytearray()}  # what is still to be sent to each socket
    selector = selectors.DefaultSelector()
    try:
        for sock in (a, b):
            sock.setblocking(False)
            selector.register(sock, selectors.EVENT_READ)
        ended = None
        while ended is None:
            for sock in (a, b):
                ended = ended or _read(sock, outgoing[peer[sock]])
            for sock in (a, b):
                _write(sock, outgoing[sock])
            if ended is not None:
                break
            for sock in (a, b):
                events = (selectors.EVENT_READ if len(outgoing[peer[sock]]) < LIMIT else 0) | \
                    (selectors.EVENT_WRITE if outgoing[sock] else 0)
                selector.modify(sock, events or selectors.EVENT_READ)
            # Bytes TLS has decrypted already wake no select.
            buffered = any(isinstance(s, ssl.SSLSocket) and s.pending() and len(outgoing[peer[s]]) < LIMIT
                           for s in (a, b))
            selector.select(0 if buffered else None)
        # The side that ended may have left an answer for the other.
        receiver = peer[ended] if ended in peer else None
        if receiver is not None and outgoing[receiver]:
            receiver.settimeout(10)
            receiver.sendall(outgoing[receiver])
    except OSError:
        pass
    finally:
        selector.close()
        _end(a)
        _end(b)


# Bytes read ahead of what the other side takes: beyond this, reading waits.
LIMIT = 1 << 20


def _read(sock: socket.socket, into: bytearray):
    """Reads what `sock` has into `into`; `sock` itself when it has ended."""
    try:
        while len(into) < LIMIT:
            data = sock.recv(CHUNK)
            if not data:
                return sock
            into += data
    except _AGAIN:
        pass
    except OSError:
        return sock
    return None


def _write(sock: socket.socket, pending: bytearray):
    try:
        while pending:
            sent = sock.send(pending)
            del pending[:sent]
    except _AGAIN:
        pass


class Relay:
    """Joins every connection accepted on `listener` to one that `connect()` opens.

    `prepare(conn)` may replace an accepted connection (a TLS handshake) or
    raise OSError to drop it; `connect()` raises OSError when the other end
    cannot be reached, and the accepted connection is then closed unanswered,
    as a server that is down would."""

    def __init__(self, listener: socket.socket, connect: Callable[[], socket.socket],
                 prepare: Optional[Callable[[socket.socket], socket.socket]] = None, name: str = "relay"):
        self._listener = listener
        self._connect = connect
        self._prepare = prepare
        self._closed = threading.Event()
        self._thread = threading.Thread(target=self._accept, daemon=True, name=name)
        self._thread.start()

    def _accept(self):
        while not self._closed.is_set():
            try:
                conn, _ = self._listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn: socket.socket):
        try:
            if self._prepare:
                conn = self._prepare(conn)
            upstream = self._connect()
        except OSError:
            _end(conn)
            return
        join(conn, upstream)

    def close(self):
        self._closed.set()
        _end(self._listener)
        self._thread.join(5)
