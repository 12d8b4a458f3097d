"""Logins survive a crash: the shell killed with SIGKILL, and an old text cookie file.

Each start here runs in a process group of its own, so that the whole shell
(its web and network processes too) can be killed at once, as a crash or a
power cut would end it.
"""

from __future__ import annotations

import os
import signal
import time
from pathlib import Path

import pytest

from logins import SESSION, cookies_of, restart_keeps_the_login, route_login
from sandbox import ProcessGroup, Response, ShellLauncher

IDENTIFIER = "fr.trellune.desktop"
HOST = "trellune.webapps.example"
MIRROR_MARK = "# Trellune cookie mirror"


class Starts:
    """Starts of the shell on one data folder, each in its own process group."""

    def __init__(self, sandbox, shell_binary, logdir, data_home):
        self.sandbox, self.binary, self.logdir, self.data_home = sandbox, shell_binary, logdir, data_home
        self.groups: list[ProcessGroup] = []

    def start(self):
        group = ProcessGroup()
        self.groups.append(group)
        return ShellLauncher(self.sandbox, group, self.binary, self.logdir, self.data_home).launch(), group

    def close(self):
        for group in self.groups:
            group.close()


@pytest.fixture
def starts(sandbox, shell_binary, logdir, data_home, fixture_server):
    s = Starts(sandbox, shell_binary, logdir, data_home)
    yield s
    s.close()


def kill_group(shell, group):
    os.killpg(group.pgid, signal.SIGKILL)
    shell.proc.wait(10)


def wait_file(path: Path, predicate, timeout=10.0) -> str:
    deadline = time.monotonic() + timeout
    text = ""
    while time.monotonic() < deadline:
        text = path.read_text(errors="replace") if path.exists() else ""
        if predicate(text):
            return text
        time.sleep(0.1)
    raise AssertionError(f"{path} did not reach the expected content within {timeout}s:\n{text}")


def test_a_login_survives_the_shell_being_killed(starts, fixture_server, data_home):
    # The hosted page sends visitors without a session to /login, which logs
    # them in with an HTTP-only cookie and sends them back.
    route_login(fixture_server)

    shell, group = starts.start()
    fixture_server.wait_for("/", where=lambda r: SESSION in cookies_of(r), timeout=30)
    # The moments before a crash may be lost; a login that the shell has
    # already copied to its text file may not.
    wait_file(data_home / IDENTIFIER / "cookies", lambda t: SESSION in t, timeout=30)
    kill_group(shell, group)

    shell, group = restart_keeps_the_login(fixture_server, starts.start)

    # The text file "cookies" follows the store, whole, in the same layout.
    mirror = wait_file(data_home / IDENTIFIER / "cookies", lambda t: SESSION in t)
    assert mirror.startswith(MIRROR_MARK), mirror
    assert f"#HttpOnly_{HOST}\tFALSE\t/\tTRUE\t" in mirror and f"\t{SESSION}\ttoken-1\tLax\n" in mirror, mirror
    kill_group(shell, group)


def test_an_old_text_cookie_file_keeps_its_logins_and_a_logout_stays_done(starts, fixture_server, data_home):
    folder = data_home / IDENTIFIER
    folder.mkdir(parents=True)
    later, earlier = int(time.time()) + 86400, int(time.time()) - 60
    (folder / "cookies").write_text(
        "# HTTP Cookie File\n# This is a generated file!  Do not edit.\n\n"
        f"#HttpOnly_{HOST}\tFALSE\t/\tTRUE\t{later}\t{SESSION}\told-login\tLax\n"
        f".webapps.example\tTRUE\t/\tTRUE\t{later}\tprefs\tdark\tNone\n"
        f"{HOST}\tFALSE\t/\tFALSE\t{earlier}\tstale\tx\tNone\n")

    # Whoever comes with the session logs out at once.
    fixture_server.route("/", lambda r: Response(
        200, "<script>fetch('/logout')</script>" if SESSION in cookies_of(r) else "logged out"))
    fixture_server.route("/logout", Response(200, "bye", {
        "Set-Cookie": f"{SESSION}=; Max-Age=0; Path=/; Secure; HttpOnly"}))

    shell, group = starts.start()
    first = fixture_server.wait_for("/", timeout=30)
    assert cookies_of(first) == {SESSION: "old-login", "prefs": "dark"}, \
        f"the first page after the import came with {first.headers.get('cookie')!r}"
    fixture_server.wait_for("/logout", timeout=30)
    mirror = wait_file(folder / "cookies", lambda t: t.startswith(MIRROR_MARK) and SESSION not in t)
    assert "\tprefs\tdark\t" in mirror and "stale" not in mirror, mirror
    shell.request_close()
    assert shell.wait_exit(15) == 0, shell.stderr()

    # The file is now the store's mirror, written before the exit: the
    # logout stays done.
    shell, group = starts.start()
    second = fixture_server.wait_for("/", count=2, timeout=30)
    assert cookies_of(second) == {"prefs": "dark"}, \
        f"after the logout the shell came back with {second.headers.get('cookie')!r}"
    kill_group(shell, group)


def test_a_damaged_cookie_database_comes_back_from_the_mirror(starts, fixture_server, data_home):
    # What a power cut in the middle of a database write can leave: a file
    # that the engine cannot use, beside the last whole mirror.
    folder = data_home / IDENTIFIER
    folder.mkdir(parents=True)
    (folder / "cookies.sqlite").write_bytes(b"SQLite format 3\0" + bytes(range(256)) * 16)
    later = int(time.time()) + 86400
    (folder / "cookies").write_text(
        f"{MIRROR_MARK}\n\n#HttpOnly_{HOST}\tFALSE\t/\tTRUE\t{later}\t{SESSION}\tsaved\tLax\n")
    fixture_server.route("/", "<title>page</title>")

    shell, group = starts.start()
    first = fixture_server.wait_for("/", timeout=30)
    assert cookies_of(first) == {SESSION: "saved"}, \
        f"the first page after the repair came with {first.headers.get('cookie')!r}"
    assert "damaged" in shell.stderr(), shell.stderr()
    kill_group(shell, group)

    # The new database keeps what the page gets from here on.
    fixture_server.route("/", Response(200, "again", {
        "Set-Cookie": "later=1; Max-Age=86400; Path=/; Secure"}))
    shell, group = starts.start()
    fixture_server.wait_for("/", count=2, timeout=30)
    # The text file follows the database: once it has the cookie, so has the database.
    wait_file(folder / "cookies", lambda t: "\tlater\t1\t" in t, timeout=30)
    kill_group(shell, group)
    (folder / "cookies").unlink()  # only the database can bring them back now
    shell, group = starts.start()
    third = fixture_server.wait_for("/", count=3, timeout=30)
    assert cookies_of(third) == {SESSION: "saved", "later": "1"}, third.headers.get("cookie")
    kill_group(shell, group)


def test_a_cookie_the_database_lost_comes_back_before_the_first_page(starts, fixture_server, data_home):
    # The database usually holds every cookie of the text file, and the first
    # page loads without waiting for an import; one it lost (the engine drops
    # a cookie while rewriting it, and a crash can fall in between) must still
    # be back before the first page asks for it.
    folder = data_home / IDENTIFIER
    fixture_server.route("/", Response(200, "<title>page</title>", {
        "Set-Cookie": "kept=1; Max-Age=86400; Path=/; Secure"}))
    shell, group = starts.start()
    fixture_server.wait_for("/", timeout=30)
    mirror = wait_file(folder / "cookies", lambda t: "\tkept\t1\t" in t, timeout=30)
    shell.request_close()
    assert shell.wait_exit(15) == 0, shell.stderr()

    later = int(time.time()) + 86400
    (folder / "cookies").write_text(mirror + f"{HOST}\tFALSE\t/\tTRUE\t{later}\tlost\t2\tLax\n")
    fixture_server.route("/", "<title>page</title>")
    shell, group = starts.start()
    second = fixture_server.wait_for("/", count=2, timeout=30)
    assert cookies_of(second) == {"kept": "1", "lost": "2"}, second.headers.get("cookie")
    kill_group(shell, group)
