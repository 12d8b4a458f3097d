"""Byte relays between sockets: how connections cross from the sandbox's
private network to the machine's loopback and back.

A `Relay` accepts connections on a listening socket (TCP or unix) and joins
each one to a connection that `connect()` opens, copying bytes both ways
until either side ends. Unix sockets in a folder both sides see carry the
connections across network namespaces, which share the filesystem.
"""

from __future__ import annotations

import os
import socket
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


def join(a: socket.socket, b: socket.socket):
    """Copies bytes both ways between `a` and `b` until either side ends; then
    ends both (an answer that ends its connection ends the client's too)."""
    done = threading.Event()

    def copy(source: socket.socket, target: socket.socket):
        try:
            while True:
                data = source.recv(CHUNK)
                if not data:
                    break
                target.sendall(data)
        except OSError:
            pass
        finally:
            if not done.is_set():
                done.set()
                _end(a)
                _end(b)

    other = threading.Thread(target=copy, args=(b, a), daemon=True, name="relay-back")
    other.start()
    copy(a, b)
    other.join()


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
