"""The hosted page's login, as the tests of persistence use it.

Visitors without a session go to /login, which logs them in with an
HTTP-only cookie and sends them back to /."""

from __future__ import annotations

from typing import Callable, TypeVar

from sandbox import Response

SESSION = "trellune_session"

T = TypeVar("T")


def cookies_of(request) -> dict:
    pairs = [p.strip().split("=", 1) for p in request.headers.get("cookie", "").split(";") if "=" in p]
    return {name: value for name, value in pairs}


def route_login(fixture_server):
    fixture_server.route("/", lambda r: Response(200, "<title>in</title>logged in") if SESSION in cookies_of(r)
                         else Response(302, "", {"Location": "/login"}))
    fixture_server.route("/login", Response(302, "", {
        "Location": "/",
        "Set-Cookie": f"{SESSION}=token-1; Max-Age=86400; Path=/; Secure; HttpOnly; SameSite=Lax"}))


def restart_keeps_the_login(fixture_server, start: Callable[[], T], timeout: float = 30) -> T:
    """Calls `start` (a restart of the shell) and checks that its first page
    came with the session, without a new login; returns what `start` gave."""
    logins = len(fixture_server.requests("/login"))
    started = start()
    again = fixture_server.wait_for("/", count=len(fixture_server.requests("/")) + 1, timeout=timeout)
    assert cookies_of(again).get(SESSION) == "token-1", \
        f"the restarted shell asked for its page with cookies {again.headers.get('cookie')!r}"
    assert len(fixture_server.requests("/login")) == logins, "the restarted shell had to log in again"
    return started
