"""The fixture web site: serves webapp/ over HTTPS and HTTP on loopback.

One `FixtureSite` holds the state (static folders, per-path headers, routes
that tests add, and a log of every request) and any number of listeners
(HTTPS on 443 and 8443, plain HTTP on 80) share it. Tests use it to put pages
in front of the shell and to wait for what the page sends back.
"""

from __future__ import annotations

import fnmatch
import json
import mimetypes
import ssl
import threading
import time
import urllib.parse
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from typing import BinaryIO, Callable, Optional, Union

HEADERS_FILE = "_headers.json"


@dataclass
class Request:
    """One request as the site saw it."""

    method: str
    host: str
    port: int
    scheme: str
    path: str
    query: dict
    headers: dict
    body: bytes
    time: float  # time.monotonic() when the request line had been read

    def json(self):
        return json.loads(self.body.decode() or "null")


@dataclass
class Response:
    status: int = 200
    body: Union[bytes, str] = b""
    headers: dict = field(default_factory=dict)
    content_type: str = "text/html; charset=utf-8"
    # Sends only this many bytes of the body, under the full Content-Length,
    # then closes the connection: a transfer cut off half-way.
    cut_after: Optional[int] = None
    # With cut_after: the connection stays open, the rest unsent, until this
    # is set (a transfer that stalls half-way).
    hold: Optional[threading.Event] = None
    # Instead of `body`: writes the body to the connection's file as it comes
    # (an event stream), with no Content-Length; the connection closes after it.
    stream: Optional[Callable[[BinaryIO], None]] = None


Handler = Callable[[Request], Response]


class FixtureSite:
    """Shared state of the fixture servers."""

    def __init__(self, roots: list[Path]):
        self._roots = [Path(r) for r in roots]
        self._lock = threading.Condition()
        self._routes: dict[tuple[Optional[str], str], Union[Response, Handler]] = {}
        self._log: list[Request] = []
        self._header_rules = self._load_header_rules()
        self._listeners: dict[int, _Listener] = {}
        self._tls: Optional[ssl.SSLContext] = None

    # ----- content -------------------------------------------------------
    def route(self, path: str, body: Union[bytes, str, Response, Handler] = b"", *,
              status: int = 200, headers: Optional[dict] = None,
              content_type: str = "text/html; charset=utf-8", host: Optional[str] = None):
        """Answers `path` (optionally only for `host`) with a fixed response or a handler.

        A route wins over a static file at the same path. `headers` are sent
        as given (for example a Content-Security-Policy)."""
        if isinstance(body, (bytes, str)):
            body = Response(status, body, dict(headers or {}), content_type)
        with self._lock:
            self._routes[(host, path)] = body

    def alias(self, path: str, target: str, *, host: Optional[str] = None):
        """Answers `path` with the static file at `target` and that file's headers.

        For example alias("/", "/fixtures/isolated.html") puts a fixture page
        at the hosted address itself."""
        self.route(path, lambda request: self._static(target), host=host)

    def reset(self):
        """Drops the routes and the request log (between tests)."""
        with self._lock:
            self._routes.clear()
            self._log.clear()

    # ----- observation ---------------------------------------------------
    def requests(self, path: Optional[str] = None) -> list[Request]:
        with self._lock:
            return [r for r in self._log if path is None or r.path == path]

    def wait_for(self, path: str, *, count: int = 1, timeout: float = 20.0,
                 where: Optional[Callable[[Request], bool]] = None) -> Request:
        """Waits until `count` requests for `path` (matching `where`) arrived; returns the last."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                hits = [r for r in self._log if r.path == path and (where is None or where(r))]
                if len(hits) >= count:
                    return hits[count - 1]
                left = deadline - time.monotonic()
                if left <= 0:
                    seen = sorted({r.path for r in self._log})
                    raise TimeoutError(f"no request #{count} for {path} within {timeout}s; "
                                       f"paths seen: {seen}")
                self._lock.wait(left)

    # ----- listeners -----------------------------------------------------
    def listen(self, port: int, tls: Optional[ssl.SSLContext]):
        """Starts serving on 127.0.0.1:`port` (HTTPS when `tls` is given)."""
        listener = _Listener(self, port, tls)
        self._listeners[port] = listener
        listener.start()

    def stop(self, port: int):
        """Stops one listener; connections to its port are then refused."""
        listener = self._listeners.pop(port, None)
        if listener:
            listener.stop()

    def restart(self, port: int, tls: Optional[ssl.SSLContext]):
        self.stop(port)
        self.listen(port, tls)

    def close(self):
        for port in list(self._listeners):
            self.stop(port)

    # ----- internals -----------------------------------------------------
    def _load_header_rules(self) -> list[tuple[str, dict]]:
        rules = []
        for root in self._roots:
            file = root / HEADERS_FILE
            if file.exists():
                rules += list(json.loads(file.read_text()).items())
        return rules

    def _static_headers(self, path: str) -> dict:
        headers = {}
        for pattern, values in self._header_rules:
            if fnmatch.fnmatchcase(path, pattern):
                headers.update(values)
        return headers

    def _record(self, request: Request):
        with self._lock:
            self._log.append(request)
            self._lock.notify_all()

    def _answer(self, request: Request) -> Response:
        with self._lock:
            entry = self._routes.get((request.host, request.path)) or \
                self._routes.get((None, request.path))
        if entry is not None:
            return entry(request) if callable(entry) else entry
        if request.path.startswith("/api/"):
            return _api(request)
        return self._static(request.path)

    def _static(self, path: str) -> Response:
        rel = path.lstrip("/")
        if rel == "" or rel.endswith("/"):
            rel += "index.html"
        for root in self._roots:
            file = (root / rel).resolve()
            if root.resolve() not in file.parents or not file.is_file() or \
                    file.name == HEADERS_FILE:
                continue
            ctype = mimetypes.guess_type(file.name)[0] or "application/octet-stream"
            if ctype.startswith("text/") or ctype in ("application/javascript", "application/json"):
                ctype += "; charset=utf-8"
            return Response(200, file.read_bytes(), self._static_headers("/" + rel), ctype)
        return Response(404, "not found\n", {}, "text/plain; charset=utf-8")


def _api(request: Request) -> Response:
    """The hosted application's tiny back end: it acknowledges what the page reports.

    /api/beacon is the test pages' signal: it answers 204, and the request
    (with its arrival time) stays in the log for `wait_for`."""
    if request.path == "/api/beacon":
        return Response(204, b"", {"Access-Control-Allow-Origin": "*"}, "text/plain")
    if request.path == "/api/session" and request.method == "POST":
        body = json.dumps({"ok": True, "serverTime": time.time()})
        return Response(200, body, {"Cache-Control": "no-store"}, "application/json")
    return Response(404, json.dumps({"error": "unknown endpoint"}), {}, "application/json")


class _Listener:
    def __init__(self, site: FixtureSite, port: int, tls: Optional[ssl.SSLContext]):
        handler = type("BoundHandler", (_RequestHandler,), {
            "site": site, "scheme": "https" if tls else "http", "local_port": port})
        self.server = _Server(("127.0.0.1", port), handler)
        if tls:
            self.server.socket = tls.wrap_socket(self.server.socket, server_side=True,
                                                 do_handshake_on_connect=False)
        self.thread = threading.Thread(target=self.server.serve_forever,
                                       kwargs={"poll_interval": 0.05},
                                       name=f"fixture-site-{port}", daemon=True)

    def start(self):
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(5)


class _Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def handle_error(self, request, client_address):
        pass  # a client that hangs up (the shell being killed) is not an error of the site


class _RequestHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    site: FixtureSite
    scheme: str
    local_port: int

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def _handle(self):
        stamp = time.monotonic()
        url = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        host = (self.headers.get("Host") or "").rsplit(":", 1)[0] if \
            not (self.headers.get("Host") or "").startswith("[") else self.headers.get("Host")
        request = Request(self.command, host, self.local_port, self.scheme,
                          urllib.parse.unquote(url.path),
                          dict(urllib.parse.parse_qsl(url.query)),
                          {k.lower(): v for k, v in self.headers.items()}, body, stamp)
        self.site._record(request)
        response = self.site._answer(request)
        payload = response.body.encode() if isinstance(response.body, str) else response.body
        self.send_response(response.status)
        self.send_header("Content-Type", response.content_type)
        if response.stream is not None:
            for name, value in response.headers.items():
                self.send_header(name, value)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.flush()
            self.close_connection = True
            response.stream(self.wfile)
            return
        self.send_header("Content-Length", str(len(payload)))
        for name, value in response.headers.items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(payload if response.cut_after is None else payload[:response.cut_after])
        if response.cut_after is not None:
            if response.hold is not None:
                self.wfile.flush()
                response.hold.wait(60)
            self.close_connection = True

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_OPTIONS = _handle

