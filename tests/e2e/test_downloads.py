"""Downloads: a file that a page offers (a blob link, a server attachment) is
written only where the user says in the desktop's save dialog, under a name
chosen there, never executable, and nowhere when the user cancels.

The save dialog is the desktop portal's (the shell runs with GTK_USE_PORTAL=1),
answered by a test implementation of the portal's file chooser on the
sandbox's private session bus (file_chooser_portal.py)."""

from __future__ import annotations

import json
import os
import subprocess
import sys
import time
from pathlib import Path

import pytest
from selenium.common.exceptions import WebDriverException

from conftest import HOSTED_URL
from sandbox import wait_hosted_page, webdriver_session
from sandbox.site import Response

PORTAL = Path(__file__).resolve().parent / "file_chooser_portal.py"
SCRIPT = "#!/bin/sh\necho downloaded\n"


class Portal:
    """The file chooser portal: what it was asked, and the answers it gives."""

    def __init__(self, group, env: dict, log: Path):
        self.log = log
        self.proc = group.spawn([sys.executable, str(PORTAL), str(log)], env=env,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=None)
        line = self.proc.stdout.readline().decode().strip()
        assert line == "ready", f"the file chooser portal did not start ({line!r})"

    def answer(self, answer: str):
        """Queues the answer to the next question: a file's URI, or "cancel"."""
        self.proc.stdin.write(answer.encode() + b"\n")
        self.proc.stdin.flush()

    def calls(self) -> list[dict]:
        if not self.log.exists():
            return []
        return [json.loads(line) for line in self.log.read_text().splitlines() if line]

    def wait_calls(self, count: int, timeout: float = 20.0) -> list[dict]:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            calls = self.calls()
            if len(calls) >= count:
                return calls
            time.sleep(0.05)
        raise AssertionError(f"expected {count} save dialogs, the portal was asked {self.calls()}")


@pytest.fixture
def portal(sandbox, process_group, logdir):
    return Portal(process_group, sandbox.env(home=sandbox.new_home()), logdir / "file-chooser.jsonl")


@pytest.fixture
def home(sandbox) -> Path:
    """The shell's home folder, whose user folders name a download folder."""
    folder = sandbox.new_home()
    (folder / "Downloads").mkdir()
    (folder / ".config").mkdir()
    (folder / ".config" / "user-dirs.dirs").write_text('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
    return folder


@pytest.fixture
def page(sandbox, start_webdriver, shell_binary, fixture_server, portal, home):
    """The downloads fixture at the hosted address, in a shell whose save
    dialog is the test's portal."""
    fixture_server.alias("/", "/fixtures/downloads.html")
    fixture_server.route("/attachment", lambda request: Response(
        200, SCRIPT, {"Content-Disposition": f'attachment; filename="{request.query["name"]}"'},
        "application/octet-stream"))
    _, port = start_webdriver(extra={"GTK_USE_PORTAL": "1", "HOME": str(home),
                                     "XDG_CONFIG_HOME": str(home / ".config")})
    session = webdriver_session(port, shell_binary)
    try:
        wait_hosted_page(session)
        yield session
    finally:
        try:
            session.quit()
        except Exception:  # the shell may already be gone; the group ends it anyway
            pass


def offer(page, kind: str, name: str, timeout: float = 20.0):
    if kind == "blob":
        page.execute_script("offerBlob(arguments[0], arguments[1])", name, SCRIPT)
        return
    page.execute_script("followLink(arguments[0])", "/attachment?name=" + name)
    # The link's navigation turns into a download and the page stays; the
    # driver answers nothing else until that navigation has settled.
    deadline = time.monotonic() + timeout
    while True:
        try:
            if page.execute_script("return location.href") == HOSTED_URL:
                return
        except WebDriverException:
            pass
        if time.monotonic() > deadline:
            raise AssertionError(f"the page did not settle on {HOSTED_URL} after the link to an attachment")
        time.sleep(0.05)


def files_under(folder: Path) -> set[str]:
    return {str(path.relative_to(folder)) for path in folder.rglob("*") if not path.is_dir()}


def wait_file(path: Path, content: str, timeout: float = 20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if path.is_file() and path.read_text() == content:
            return
        time.sleep(0.05)
    raise AssertionError(f"{path} was not written with the download within {timeout}s "
                         f"(folder holds {sorted(files_under(path.parent))})")


@pytest.mark.parametrize("kind, suggested, proposed", [
    ("blob", "../../x.sh", "x.sh"),
    ("attachment", "a/b.desktop", "b.desktop"),
    ("attachment", ".hidden.sh", "hidden.sh"),
])
def test_a_download_is_written_only_where_the_user_chose(page, portal, home, sandbox, kind, suggested, proposed):
    chosen = Path(sandbox.new_home("chosen"))
    home_before = files_under(home)
    portal.answer((chosen / "saved.sh").as_uri())
    offer(page, kind, suggested)

    [call] = portal.wait_calls(1)
    assert call["current_name"] == proposed, f"the dialog proposed {call['current_name']!r}"
    assert call["current_folder"] == str(home / "Downloads")
    wait_file(chosen / "saved.sh", SCRIPT)
    assert files_under(chosen) == {"saved.sh"}, "only the chosen file, no partial left"
    mode = (chosen / "saved.sh").stat().st_mode
    assert mode & 0o111 == 0, f"the written file is executable: {oct(mode)}"
    assert files_under(home) == home_before, "nothing written in the home or download folder"


def test_cancelling_the_dialog_writes_nothing(page, portal, home, sandbox):
    chosen = Path(sandbox.new_home("chosen"))
    home_before = files_under(home)
    portal.answer("cancel")
    offer(page, "attachment", "cancelled.sh")
    portal.wait_calls(1)
    portal.answer("cancel")
    offer(page, "blob", "cancelled-too.sh")
    portal.wait_calls(2)

    # A later download that the user saves shows the cancelled ones are settled.
    portal.answer((chosen / "after.txt").as_uri())
    offer(page, "blob", "after.txt")
    calls = portal.wait_calls(3)
    assert calls[2]["current_name"] == "after.txt"
    wait_file(chosen / "after.txt", SCRIPT)
    assert files_under(chosen) == {"after.txt"}
    assert files_under(home) == home_before, "nothing written in the home or download folder"
