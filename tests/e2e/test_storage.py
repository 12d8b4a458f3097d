"""The hosted application's cookies and local storage survive a restart."""

from __future__ import annotations

IDENTIFIER = "fr.trellune.desktop"


def _visit(launch_shell, fixture_server, number: int) -> dict:
    """Starts the shell, waits for the page's report of this visit, closes the window."""
    shell = launch_shell.launch()
    shell.wait_window()
    report = fixture_server.wait_for("/api/session", count=number, timeout=30).json()
    shell.request_close()
    assert shell.wait_exit(15) == 0, shell.stderr()
    return report


def test_cookies_and_local_storage_survive_a_restart(launch_shell, fixture_server, data_home):
    first = _visit(launch_shell, fixture_server, 1)
    assert (first["localVisits"], first["cookieVisits"]) == (1, 1)

    cookies = data_home / IDENTIFIER / "cookies"
    assert cookies.is_file(), f"no cookie file at {cookies}"
    assert "trellune_visits" in cookies.read_text(errors="replace")

    second = _visit(launch_shell, fixture_server, 2)
    assert (second["localVisits"], second["cookieVisits"]) == (2, 2), \
        "the second start did not find the first visit's local storage and cookie"
    sent = fixture_server.requests("/")[-1].headers.get("cookie", "")
    assert "trellune_visits=1" in sent, f"the restarted shell asked for its page with cookies {sent!r}"


def test_separate_data_folders_do_not_share_storage(launch_shell, fixture_server, sandbox):
    _visit(launch_shell, fixture_server, 1)
    launch_shell.data_home = sandbox.new_home("other-data")
    other = _visit(launch_shell, fixture_server, 2)
    assert (other["localVisits"], other["cookieVisits"]) == (1, 1), \
        "a shell with another XDG_DATA_HOME saw the first folder's storage"
