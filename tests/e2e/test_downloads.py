"""Downloads: a file that a page offers (a blob link, a server attachment) is
written only where the user says in the desktop's save dialog, under a name
chosen there, never executable, and nowhere when the user cancels.

The save dialog is the desktop portal's (the shell runs with GTK_USE_PORTAL=1),
answered by a test implementation of the portal's file chooser on the
sandbox's private session bus (file_chooser_portal.py)."""

from __future__ import annotations

import json
import subprocess
import sys
import time
from pathlib import Path

import pytest
from selenium.common.exceptions import WebDriverException

from conftest import BOTH_BACKENDS, HOSTED_URL, wait_for
from sandbox.site import Response

PORTAL = Path(__file__).resolve().parent / "file_chooser_portal.py"
SCRIPT = "#!/bin/sh\necho downloaded\n"
REFUSED = "A download was refused: a save dialog is already open"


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
        return wait_for(lambda: calls if len(calls := self.calls()) >= count else None,
                        lambda: f"expected {count} save dialogs, the portal was asked {self.calls()}", timeout)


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
def driver_env(fixture_server, portal, home) -> dict:
    """The shell of `driver` shows the downloads fixture at the hosted address,
    asks the test's portal where downloads go, and lives in `home`."""
    fixture_server.alias("/", "/fixtures/downloads.html")
    fixture_server.route("/attachment", lambda request: Response(
        200, SCRIPT, {"Content-Disposition": f'attachment; filename="{request.query["name"]}"'},
        "application/octet-stream"))
    return {"GTK_USE_PORTAL": "1", "HOME": str(home), "XDG_CONFIG_HOME": str(home / ".config")}


def settle(driver, timeout: float = 20.0):
    """Waits until the driver answers on the hosted page again: a navigation
    that turned into a download, or a download's end, keeps it busy a moment."""
    def at_home():
        try:
            return driver.execute_script("return location.href") == HOSTED_URL
        except WebDriverException:
            return False

    wait_for(at_home, lambda: f"the page did not settle on {HOSTED_URL}", timeout)


def offer(driver, kind: str, name: str):
    settle(driver)
    if kind == "blob":
        driver.execute_script("offerBlob(arguments[0], arguments[1])", name, SCRIPT)
    else:
        driver.execute_script("followLink(arguments[0])", "/attachment?name=" + name)


def offer_until_asked(driver, portal, kind: str, name: str, count: int, timeout: float = 20.0):
    """Offers a download until the user is asked about it: one that comes
    before the previous dialog has closed is refused, and is offered again."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        refusals = refusals_in(driver.log)
        offer(driver, kind, name)
        while time.monotonic() < deadline:
            calls = portal.calls()
            if len(calls) >= count:
                assert calls[count - 1]["current_name"] == name
                return
            if refusals_in(driver.log) > refusals:
                break
            time.sleep(0.05)
    raise AssertionError(f"the user was never asked about {name}; the portal was asked {portal.calls()}")


def refusals_in(log: Path) -> int:
    return log.read_text(errors="replace").count(REFUSED) if log.exists() else 0


def files_under(folder: Path) -> set[str]:
    return {str(path.relative_to(folder)) for path in folder.rglob("*") if not path.is_dir()}


def wait_text(path: Path, text: str, timeout: float = 20.0):
    wait_for(lambda: path.exists() and text in path.read_text(errors="replace"),
             lambda: f"{path.name} never said {text!r}", timeout)


def wait_file(path: Path, content: str, timeout: float = 20.0):
    wait_for(lambda: path.is_file() and path.read_text() == content,
             lambda: f"{path} was not written with the download within {timeout}s "
                     f"(folder holds {sorted(files_under(path.parent))})", timeout)


@BOTH_BACKENDS
@pytest.mark.parametrize("kind, suggested, proposed", [
    ("blob", "../../x.sh", "x.sh"),
    ("attachment", "a/b.desktop", "b.desktop"),
    ("attachment", ".hidden.sh", "hidden.sh"),
])
def test_a_download_is_written_only_where_the_user_chose(driver, portal, home, sandbox, backend, kind, suggested,
                                                        proposed):
    chosen = Path(sandbox.new_home("chosen"))
    home_before = files_under(home)
    portal.answer((chosen / "saved.sh").as_uri())
    offer(driver, kind, suggested)

    [call] = portal.wait_calls(1)
    assert call["current_name"] == proposed, f"the dialog proposed {call['current_name']!r}"
    assert call["current_folder"] == str(home / "Downloads")
    if backend == "x11":
        assert call["parent_window"] == f"x11:{driver.shell.window().id:x}", "the dialog belongs to the window"
    wait_file(chosen / "saved.sh", SCRIPT)
    assert files_under(chosen) == {"saved.sh"}, "only the chosen file, no partial left"
    mode = (chosen / "saved.sh").stat().st_mode
    assert mode & 0o111 == 0, f"the written file is executable: {oct(mode)}"
    assert files_under(home) == home_before, "nothing written in the home or download folder"


def test_cancelling_the_dialog_writes_nothing(driver, portal, home, sandbox):
    chosen = Path(sandbox.new_home("chosen"))
    home_before = files_under(home)
    offer_until_asked(driver, portal, "attachment", "cancelled.sh", 1)
    portal.answer("cancel")
    offer_until_asked(driver, portal, "blob", "cancelled-too.sh", 2)
    portal.answer("cancel")

    # A later download that the user saves shows the cancelled ones are settled.
    portal.answer((chosen / "after.txt").as_uri())
    offer_until_asked(driver, portal, "blob", "after.txt", 3)
    wait_file(chosen / "after.txt", SCRIPT)
    assert files_under(chosen) == {"after.txt"}
    assert files_under(home) == home_before, "nothing written in the home or download folder"


def test_a_download_that_comes_while_the_dialog_is_open_is_refused(driver, portal, sandbox):
    chosen = Path(sandbox.new_home("chosen"))
    offer(driver, "blob", "one.txt")
    assert [c["current_name"] for c in portal.wait_calls(1)] == ["one.txt"]
    offer(driver, "attachment", "two.txt")
    wait_text(driver.log, REFUSED)

    portal.answer((chosen / "one.txt").as_uri())
    wait_file(chosen / "one.txt", SCRIPT)
    portal.answer((chosen / "three.txt").as_uri())
    offer(driver, "blob", "three.txt")
    calls = portal.wait_calls(2)
    assert [c["current_name"] for c in calls] == ["one.txt", "three.txt"], "the refused one never asks later"
    wait_file(chosen / "three.txt", SCRIPT)
    assert files_under(chosen) == {"one.txt", "three.txt"}
