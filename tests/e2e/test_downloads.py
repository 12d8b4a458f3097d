"""Downloads: a file that a page offers (a blob link, a server attachment) is
written only where the user says in the desktop's save dialog, under a name
chosen there, never executable, and nowhere when the user cancels. A saved
download that arrives or fails is told in one desktop notification; one that
comes while a save dialog is open waits for its own. The notice shows the
file's name as it is, escaped for a notification service that reads markup.
The dialog names the site of a file that another site's frame offers, ends
with the page that offered the file, and cannot hold the window: one close
request ends a page that offers a file every 150 ms, and after three cancels
in a row the page gets no dialog until the user clicks in it.

The save dialog is the desktop portal's (the shell runs with GTK_USE_PORTAL=1),
answered by a test implementation of the portal's file chooser on the
sandbox's private session bus (file_chooser_portal.py)."""

from __future__ import annotations

import json
import subprocess
import sys
import threading
from pathlib import Path

import pytest
from selenium.common.exceptions import WebDriverException

from browser_pages import OFFERS_FILE
from conftest import BOTH_BACKENDS, HOSTED_URL, INPUT_BACKENDS, input_for, wait_for
from sandbox.site import Response
from test_notifications import Recorder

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
def stalled(fixture_server):
    """Set when the test is done with the stalled transfer of "/stalled"."""
    release = threading.Event()
    fixture_server.route("/stalled", lambda request: Response(
        200, SCRIPT * 1000, {"Content-Disposition": 'attachment; filename="stalled.txt"'},
        "application/octet-stream", cut_after=4096, hold=release))
    yield release
    release.set()


@pytest.fixture
def driver_env(fixture_server, portal, home) -> dict:
    """The shell of `driver` shows the downloads fixture at the hosted address,
    asks the test's portal where downloads go, and lives in `home`."""
    fixture_server.alias("/", "/fixtures/downloads.html")
    fixture_server.route("/attachment", lambda request: Response(
        200, SCRIPT, {"Content-Disposition": f'attachment; filename="{request.query["name"]}"'},
        "application/octet-stream", cut_after=5 if "cut" in request.query else None))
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
    """Offers a download: a blob link, a server attachment, or ("cut") an
    attachment whose transfer the server breaks off after a few bytes."""
    settle(driver)
    if kind == "blob":
        driver.execute_script("offerBlob(arguments[0], arguments[1])", name, SCRIPT)
    else:
        driver.execute_script("followLink(arguments[0])",
                              "/attachment?name=" + name + ("&cut=1" if kind == "cut" else ""))


def offer_until_asked(driver, portal, kind: str, name: str, count: int, timeout: float = 20.0):
    """Offers a download and waits until the user is asked about it, as the
    `count`th question of the save dialog."""
    offer(driver, kind, name)
    calls = portal.wait_calls(count, timeout)
    assert calls[count - 1]["current_name"] == name, f"the dialog was asked {calls}"


@pytest.fixture
def recorder(sandbox, process_group, logdir) -> Recorder:
    """The desktop's notification service on the sandbox's session bus."""
    return Recorder(process_group, sandbox.env(home=sandbox.new_home()), logdir / "notify.jsonl", False, None)


def notices(recorder: Recorder, count: int) -> list[tuple[str, str]]:
    """The summary and body of the first `count` notifications, once they came."""
    return [(call[3], call[4]) for call in recorder.wait(count, timeout=20.0)]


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


@BOTH_BACKENDS
def test_a_download_that_comes_while_the_dialog_is_open_waits_for_its_own(driver, portal, recorder, sandbox,
                                                                          fixture_server):
    chosen = Path(sandbox.new_home("chosen"))
    offer(driver, "blob", "one.txt")
    assert [c["current_name"] for c in portal.wait_calls(1)] == ["one.txt"]
    offer(driver, "attachment", "two.txt")
    # The second one has come, and is asked about only once the first
    # dialog is answered.
    fixture_server.wait_for("/attachment")
    settle(driver)
    assert len(portal.calls()) == 1, f"a second dialog opened over the first: {portal.calls()}"

    portal.answer((chosen / "one.txt").as_uri())
    wait_file(chosen / "one.txt", SCRIPT)
    assert [c["current_name"] for c in portal.wait_calls(2)] == ["one.txt", "two.txt"]
    portal.answer((chosen / "two.txt").as_uri())
    wait_file(chosen / "two.txt", SCRIPT)
    assert files_under(chosen) == {"one.txt", "two.txt"}
    assert sorted(notices(recorder, 2)) == [
        ("Download finished", f"one.txt was saved in {chosen}."),
        ("Download finished", f"two.txt was saved in {chosen}."),
    ]


@BOTH_BACKENDS
@pytest.mark.parametrize("kind, where, notice", [
    pytest.param("attachment", "saved.txt", ("Download finished", "saved.txt was saved in {folder}."), id="finished"),
    pytest.param("cut", "cut.txt", ("Download failed", "cut.txt could not be saved in {folder}: "
                                    "the connection was lost."), id="network-cut"),
    pytest.param("blob", "gone/lost.txt", ("Download failed", "lost.txt could not be saved in {folder}: "
                                           "the file could not be written."), id="folder-gone"),
])
def test_a_saved_download_tells_how_it_ended_once(driver, portal, recorder, sandbox, kind, where, notice):
    chosen = Path(sandbox.new_home("chosen"))
    target = chosen / where
    portal.answer(target.as_uri())
    offer_until_asked(driver, portal, kind, target.name, 1)
    if notice[0] == "Download finished":
        wait_file(target, SCRIPT)

    # A later download that arrives shows that no second notice of the first
    # one came in the meantime.
    portal.answer((chosen / "after.txt").as_uri())
    offer_until_asked(driver, portal, "blob", "after.txt", 2)
    wait_file(chosen / "after.txt", SCRIPT)
    got = sorted(notices(recorder, 2))
    assert got == sorted([(notice[0], notice[1].format(folder=target.parent)),
                          ("Download finished", f"after.txt was saved in {chosen}.")]), \
        f"the notifications were {got}"
    assert len(recorder.calls()) == 2, f"one notification each: {recorder.calls()}"
    assert files_under(chosen) == ({target.name} if notice[0] == "Download finished" else set()) | {"after.txt"}, \
        "no partial file under the chosen name, no leftover folder"
    assert not list(chosen.glob("*.part")), "the private folder of a failed download is gone"


def test_closing_the_window_during_a_download_leaves_nothing(driver, portal, recorder, sandbox, stalled):
    chosen = Path(sandbox.new_home("chosen"))
    portal.answer((chosen / "stalled.txt").as_uri())
    settle(driver)
    driver.execute_script("followLink(arguments[0])", "/stalled")
    portal.wait_calls(1)
    # The first bytes are written in the download's private folder.
    wait_for(lambda: any(path.name.endswith(".part") for path in chosen.iterdir()),
             lambda: f"the download never started writing (folder holds {sorted(files_under(chosen))})", 20)

    driver.shell.window().request_close()
    wait_for(lambda: not driver.shell.alive(), "the shell to end once its last window closed", 20)
    assert list(chosen.iterdir()) == [], "no partial file, no private folder left"
    assert recorder.calls() == [], "a download the user ended by closing the window is not announced"


# A hosted page that offers a file of its own every 150 ms and signals each
# offer.
STREAM = """<!doctype html><html lang="en"><body><p>A file every 150 ms</p><script>
let n = 0;
setInterval(() => {
  n += 1;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob(['stream ' + n]));
  link.download = 'stream-' + n + '.txt';
  document.body.append(link);
  link.click();
  link.remove();
  fetch('/api/beacon?name=offered&n=' + n, {keepalive: true});
}, 150);
</script></body></html>"""

REFUSED = "are cancelled until the user clicks or types in it"


def start_stream(launch_shell, fixture_server, home: Path, extra: dict | None = None):
    """The shell on the stream page, its window shown: the shell and the user's
    input to its window."""
    fixture_server.route("/", STREAM)
    shell = launch_shell.launch(extra={"GTK_USE_PORTAL": "1", "HOME": str(home),
                                       "XDG_CONFIG_HOME": str(home / ".config"), **(extra or {})})
    return shell, input_for(shell, launch_shell.sandbox)


@pytest.mark.parametrize("capabilities, body", [
    pytest.param(["body", "body-markup"], "Q&amp;A report&amp;#x202E;fdp&#39;s.txt was saved in {folder}.",
                 id="markup"),
    pytest.param(["body"], "Q&A report&#x202E;fdp's.txt was saved in {folder}.", id="plain"),
])
def test_the_download_notice_shows_the_files_real_name(driver, portal, sandbox, process_group, logdir,
                                                       capabilities, body):
    # A service that reads bodies as markup gets the name escaped, so it shows
    # the name as it is (not "report", U+202E, "fdp's.txt"); one that shows
    # plain text gets it unchanged.
    recorder = Recorder(process_group, sandbox.env(home=sandbox.new_home()), logdir / "notify.jsonl", False, None,
                        capabilities)
    chosen = Path(sandbox.new_home("chosen"))
    name = "Q&A report&#x202E;fdp's.txt"
    portal.answer((chosen / name).as_uri())
    offer_until_asked(driver, portal, "blob", name, 1)
    wait_file(chosen / name, SCRIPT)
    assert notices(recorder, 1) == [("Download finished", body.format(folder=chosen))]


def test_the_save_dialog_names_the_origin_of_a_file_from_another_site(driver, portal, fixture_server):
    fixture_server.route("/offers", OFFERS_FILE, host="other.webapps.example")
    offer_until_asked(driver, portal, "blob", "hosted.txt", 1)
    portal.answer("cancel")
    settle(driver)
    driver.execute_script("const f = document.createElement('iframe');"
                          "f.src = 'https://other.webapps.example/offers'; document.body.append(f);")
    calls = portal.wait_calls(2)
    assert [(c["current_name"], c["title"]) for c in calls] == [
        ("hosted.txt", "Save File"), ("note.txt", "Save File from https://other.webapps.example")]
    portal.answer("cancel")


def test_an_answer_that_comes_after_its_page_went_writes_nothing(driver, portal, sandbox):
    chosen = Path(sandbox.new_home("chosen"))
    offer_until_asked(driver, portal, "attachment", "first.txt", 1)
    driver.refresh()  # the page that offered the file goes while its dialog is open
    settle(driver)
    portal.answer((chosen / "first.txt").as_uri())
    portal.answer((chosen / "second.txt").as_uri())
    offer_until_asked(driver, portal, "blob", "second.txt", 2)
    wait_file(chosen / "second.txt", SCRIPT)
    assert files_under(chosen) == {"second.txt"}, "the first dialog went with its page"


@INPUT_BACKENDS
def test_one_close_request_ends_a_stream_of_downloads(launch_shell, fixture_server, portal, home):
    portal.answer("cancel")
    portal.answer("cancel")
    # A toolkit warning (a dialog let go twice) ends the shell at once.
    shell, user = start_stream(launch_shell, fixture_server, home, {"G_DEBUG": "fatal-criticals"})
    portal.wait_calls(3)  # two cancelled, the third one open

    user.request_close()
    assert shell.wait_exit(5) == 0, shell.stderr()
    assert files_under(home / "Downloads") == set(), "nothing written in the download folder"
    assert "CRITICAL" not in shell.stderr()


@INPUT_BACKENDS
@pytest.mark.parametrize("act", ["click", "key"])
def test_after_three_cancels_a_page_gets_no_dialog_until_the_user_acts_in_it(launch_shell, fixture_server, portal,
                                                                              home, act):
    for _ in range(3):
        portal.answer("cancel")
    shell, user = start_stream(launch_shell, fixture_server, home)
    portal.wait_calls(3)
    wait_for(lambda: REFUSED in shell.stderr(), lambda: f"no refusal on standard error: {shell.stderr()}", 20)
    # The page goes on offering files; none of them opens a dialog.
    offered = len(fixture_server.requests("/api/beacon"))
    fixture_server.wait_for("/api/beacon", count=offered + 5)
    assert len(portal.calls()) == 3, f"a dialog opened after three cancels: {portal.calls()}"
    assert shell.stderr().count(REFUSED) == 1, f"one line for what the page asked meanwhile: {shell.stderr()}"

    if act == "click":
        user.click(1, at=(200, 200))
    else:
        user.key("Tab")
    calls = portal.wait_calls(4)
    assert calls[3]["current_name"].startswith("stream-"), calls
    portal.answer("cancel")
