"""Links to addresses of other programs (mail, phone, a program's own
scheme): the page keeps its document and what the user typed in it, and the
address goes to the desktop's handler for its scheme (a program the test's
own data folders name, which writes down what it was given, or a recording
desktop portal), only when the user's action made the navigation, once per
action; an unknown scheme asks first. Under X11 and under Wayland (in the
compositor that takes virtual input); the question is read and answered
through the accessibility bus, as a screen reader does."""

from __future__ import annotations

import json
import subprocess
import sys
from pathlib import Path

import pytest

import accessibility

from conftest import HOSTED_URL, INPUT_BACKENDS, input_for, wait_for
from sandbox import screenshot
from test_browser_view import a11y_bus  # noqa: F401 (a fixture)

HERE = Path(__file__).resolve().parent
PORTAL = HERE / "open_uri_portal.py"
PROGRAM = "Recorder"
# A scheme that neither the engine nor the desktop knows, but the test's
# recording program claims.
APP_SCHEME = "trellune-test-app"
SCHEMES = ("mailto", "tel", APP_SCHEME)

# The hosted page: a text field, the link `{link}` (or one inside a frame),
# and, every 200 ms, a report of its document (n counts its loads) and of the
# field's text. `{script}` runs once it has loaded. The place it reports for
# clicks is well inside the link, so that a title bar that the toolkit draws
# above the page (under Wayland) leaves it on the link.
PAGE = """<!doctype html><html lang="en"><body style="margin: 0">
<input id="text" autofocus style="font: 20px monospace; width: 300px; margin: 10px">
<a id="link" href="{link}"
   style="display: block; font: 30px sans-serif; margin: 10px; width: 400px; height: 200px">the link</a>
{frame}
<script>
const n = Number(sessionStorage.n || 0) + 1;
sessionStorage.n = n;
const beacon = (name, extra = {{}}) =>
  fetch('/api/beacon?' + new URLSearchParams({{name, n, ...extra}}), {{keepalive: true}});
const text = document.getElementById('text');
const target = document.getElementById('frame') || document.getElementById('link');
const box = target.getBoundingClientRect();
beacon('load', {{x: Math.round(box.left + 100), y: Math.round(box.top + 60)}});
setInterval(() => beacon('state', {{value: text.value, href: location.href}}), 200);
text.focus();
{script}
</script></body></html>"""

FRAME = """<iframe id="frame" style="width: 400px; height: 220px; border: 0" srcdoc="<body style='margin: 0'>
<a href='{link}' style='display: block; font: 30px sans-serif; height: 200px'>in a frame</a></body>"></iframe>"""


def page(link: str = "about:blank", *, in_frame: bool = False, script: str = "") -> str:
    frame = FRAME.format(link=link) if in_frame else ""
    return PAGE.format(link=link, frame=frame, script=script)


class Handlers:
    """The desktop's programs for the schemes: one recording program named
    in the test's own data folders, and, on demand, a recording portal."""

    def __init__(self, root: Path):
        self.opened = root / "opened.txt"
        self.portal_log = root / "portal.jsonl"
        share = root / "share"
        applications = share / "applications"
        applications.mkdir(parents=True)
        program = root / "record.sh"
        program.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> {self.opened}\n')
        program.chmod(0o755)
        types = "".join(f"x-scheme-handler/{scheme};" for scheme in SCHEMES)
        (applications / "trellune-recorder.desktop").write_text(
            f"[Desktop Entry]\nType=Application\nName={PROGRAM}\nExec={program} %u\n"
            f"MimeType={types}\nNoDisplay=true\n")
        (applications / "mimeapps.list").write_text(
            "[Default Applications]\n"
            + "".join(f"x-scheme-handler/{scheme}=trellune-recorder.desktop\n" for scheme in SCHEMES))
        self.env = {"XDG_DATA_DIRS": f"{share}:/usr/local/share:/usr/share"}

    def opened_uris(self) -> list[str]:
        return self.opened.read_text().splitlines() if self.opened.exists() else []

    def portal_uris(self) -> list[str]:
        if not self.portal_log.exists():
            return []
        return [json.loads(line)["uri"] for line in self.portal_log.read_text().splitlines() if line]

    def start_portal(self, group, env: dict):
        proc = group.spawn([sys.executable, str(PORTAL), str(self.portal_log)], env=env,
                           stdout=subprocess.PIPE, stderr=None)
        line = proc.stdout.readline().decode().strip()
        assert line == "ready", f"the OpenURI portal did not start ({line!r})"


@pytest.fixture
def handlers(tmp_path) -> Handlers:
    return Handlers(tmp_path)


def beacons(site, name: str) -> list[dict]:
    return [r.query for r in site.requests("/api/beacon") if r.query.get("name") == name]


def page_state_after(site, count_before: int) -> dict:
    """The page's report once it has reported twice more: the document that
    is shown now, whatever happened meanwhile."""
    return wait_for(lambda: len(found := beacons(site, "state")) >= count_before + 2 and found[-1],
                    "the page to go on reporting: it was replaced or stopped", 10)


def start(launch_shell, fixture_server, html: str, handlers: Handlers, extra: dict | None = None):
    """The shell on `html`, loaded: the shell, the user's input to its window,
    and the page's first report (where to click)."""
    fixture_server.route("/", html)
    shell = launch_shell.launch(extra={**handlers.env, **(extra or {})})
    user = input_for(shell, launch_shell.sandbox)
    loaded = wait_for(lambda: beacons(fixture_server, "load"), "the hosted page", 20)[0]
    if shell.backend == "x11":
        shell.wait_window().focus()
    return shell, user, loaded


def type_text(user, site, text: str):
    """Types `text` into the page's field and waits for the page to have it."""
    user.type(text)
    wait_for(lambda: any(state["value"] == text for state in beacons(site, "state")),
             f"the page to report the typed text {text!r}")


def click(user, loaded: dict):
    user.click(1, at=(int(loaded["x"]), int(loaded["y"])))


def stderr_lines(shell, text: str) -> list[str]:
    return [line for line in shell.stderr().splitlines() if text in line]


def assert_page_kept(fixture_server, typed: str):
    state = page_state_after(fixture_server, len(beacons(fixture_server, "state")))
    assert state["n"] == "1" and state["href"] == HOSTED_URL, f"the page was replaced: {state}"
    assert state["value"] == typed, f"the typed text is gone: {state}"


MAIL = "mailto:ann@example.org?subject=hi"
PHONE = "tel:+33123456789"


@INPUT_BACKENDS
@pytest.mark.parametrize("link, in_frame, how, through", [
    pytest.param(MAIL, False, "key", "program", id="mailto-key"),
    pytest.param(PHONE, False, "click", "portal", id="tel-click-portal"),
    pytest.param(MAIL, True, "click", "program", id="mailto-in-a-frame"),
])
def test_a_followed_mail_or_phone_link_reaches_its_handler_and_the_page_stays(
        launch_shell, fixture_server, handlers, process_group, sandbox, link, in_frame, how, through):
    if through == "portal":
        handlers.start_portal(process_group, sandbox.env(home=sandbox.new_home()))
    shell, user, loaded = start(launch_shell, fixture_server, page(link, in_frame=in_frame), handlers)
    typed = "half typed"
    type_text(user, fixture_server, typed)
    # Followed twice: each of the user's actions opens it once.
    for followed in (1, 2):
        if how == "key":
            user.key(*(("Tab", "Return") if followed == 1 else ("Return",)))
        else:
            click(user, loaded)
        wait_for(lambda: (handlers.portal_uris() if through == "portal" else handlers.opened_uris()) == [link] * followed,
                 lambda: f"{link} handed to the {through} {followed} times; it got "
                         f"{handlers.portal_uris() or handlers.opened_uris()}")
    assert_page_kept(fixture_server, typed)
    if through == "portal":
        assert handlers.opened_uris() == [], "the portal opened it, and the program was started as well"


# A navigation on a timer, with no action of the user.
TIMER = "setTimeout(() => { location = 'mailto:timer@example.org'; }, 100);"
# Each click on the link starts five navigations, one every 50 ms; the
# engine counts each as the user's, since the click started it.
STREAM = """
document.getElementById('link').addEventListener('click', (event) => {
  event.preventDefault();
  for (let i = 0; i < 5; i++) setTimeout(() => { location = 'mailto:s' + i + '@example.org'; }, i * 50);
});"""


@INPUT_BACKENDS
@pytest.mark.parametrize("link, script, clicks, opened, dropped", [
    pytest.param("about:blank", TIMER, 0, [],
                 ["a mailto: link was not opened: it was not made by the user's action"], id="a-timer"),
    pytest.param("about:blank", STREAM, 2, ["mailto:s0@example.org"] * 2,
                 ["a mailto: link was not opened: the user's action already opened a link"] * 8,
                 id="a-stream-from-each-click"),
    pytest.param("trellune-unclaimed:x", "", 1, [],
                 ["a trellune-unclaimed: link was not opened: no program opens links of this kind"],
                 id="no-program-for-the-scheme"),
])
def test_a_link_the_user_did_not_follow_or_no_program_takes_opens_nothing_and_the_page_stays(
        launch_shell, fixture_server, handlers, link, script, clicks, opened, dropped):
    shell, user, loaded = start(launch_shell, fixture_server, page(link, script=script), handlers)
    typed = "kept"
    type_text(user, fixture_server, typed)
    refused = lambda: stderr_lines(shell, "link was not opened")  # noqa: E731
    # Each click's links are decided before the next click.
    for index in range(1, clicks + 1):
        click(user, loaded)
        wait_for(lambda: len(refused()) >= index * len(dropped) // clicks,
                 lambda: f"the click's links to be decided; stderr:\n{shell.stderr()}")
    wait_for(lambda: len(refused()) >= len(dropped), lambda: f"{len(dropped)} links refused; stderr:\n{shell.stderr()}")
    wait_for(lambda: len(handlers.opened_uris()) >= len(opened), lambda: f"{opened} to open: {handlers.opened_uris()}")
    assert refused() == [f"trellune: {line}" for line in dropped]
    assert handlers.opened_uris() == opened
    assert_page_kept(fixture_server, typed)


def questions(app) -> list[bool]:
    """The shell's open questions (message dialogs, which a screen reader
    reads as alerts), each as whether it reads as the question about the
    test's link: naming its scheme and the program that would open it."""
    return [set(QUESTION) <= {n for r, n, _ in accessibility.widgets(node) if r == "label"}
            for role, name, node in accessibility.widgets(app, depth=1)
            if role == "alert" and accessibility.showing(node)]


QUESTION_TITLE = "Link to another program"


def close_question(shell, user):
    """Closes the question the way its window's own close button does."""
    if shell.backend == "x11":
        def dialogs():
            return [w for w in shell.windows() if w.title() == QUESTION_TITLE]

        wait_for(dialogs, "the question's window")
        [dialog] = dialogs()
        dialog.request_close()
    else:
        # The toolkit shows the question before the compositor has mapped its
        # window: wait until the compositor knows the window, then close it.
        def shown() -> bool:
            todo = [json.loads(subprocess.run(["swaymsg", "-t", "get_tree"], env=user.env, check=True, timeout=10,
                                              capture_output=True, text=True).stdout)]
            while todo:
                node = todo.pop()
                if node.get("name") == QUESTION_TITLE:
                    return True
                todo += node.get("nodes", []) + node.get("floating_nodes", [])
            return False

        wait_for(shown, "the question's window in the compositor")
        subprocess.run(["swaymsg", f'[title="{QUESTION_TITLE}"]', "kill"], env=user.env, check=True, timeout=10,
                       capture_output=True)


def press_button(app, label: str):
    [button] = [node for role, name, node in accessibility.widgets(app)
                if role == "push button" and name == label and accessibility.showing(node)]
    button.do_action(0)


APP_LINK = f"{APP_SCHEME}:join?meeting=42"
QUESTION = [f"Open this {APP_SCHEME}: link with {PROGRAM}?",
            f"Your answer holds for {APP_SCHEME}: links until Trellune is closed."]


@INPUT_BACKENDS
@pytest.mark.parametrize("answer, opened, second", [
    pytest.param("Cancel", [], "declined", id="cancel"),
    pytest.param("Open", [APP_LINK] * 2, "opened", id="open"),
    pytest.param(None, [], "asked", id="closed-unanswered"),
])
def test_an_unknown_scheme_asks_first_and_an_answer_holds_for_the_scheme(
        launch_shell, fixture_server, handlers, sandbox, logdir, a11y_bus, answer, opened, second):
    # A toolkit critical (a dialog destroyed twice, say) ends the shell.
    shell, user, loaded = start(launch_shell, fixture_server, page(APP_LINK), handlers,
                                extra={"G_DEBUG": "fatal-criticals", "LANG": "C.UTF-8", "LANGUAGE": "",
                                       "LC_ALL": "", **accessibility.shell_env(a11y_bus)})
    app = accessibility.application(shell.pid)
    typed = "kept"
    type_text(user, fixture_server, typed)
    click(user, loaded)
    wait_for(lambda: questions(app) == [True],
             lambda: f"the question naming the scheme and the program; the shell shows "
                     f"{[(r, n) for r, n, _ in accessibility.widgets(app, 3)]}")
    if shell.backend == "x11":
        screenshot(sandbox.display, str(logdir / "external-scheme.png"))
    assert handlers.opened_uris() == [], "the link opened before the user answered"
    if answer:
        press_button(app, answer)
    else:
        close_question(shell, user)
    wait_for(lambda: questions(app) == [], "the question to close")
    if opened:
        wait_for(lambda: handlers.opened_uris() == opened[:1], lambda: f"the link to open: {handlers.opened_uris()}")

    # The same scheme again: an answer stands, and nothing asks; a question
    # closed without one asks again.
    if shell.backend == "x11":
        shell.wait_window().focus()
    click(user, loaded)
    if second == "opened":
        wait_for(lambda: handlers.opened_uris() == opened, lambda: f"the second link: {handlers.opened_uris()}")
    elif second == "declined":
        wait_for(lambda: stderr_lines(shell, "the user declined links of this kind"),
                 lambda: f"the second link refused; stderr:\n{shell.stderr()}")
    else:
        wait_for(lambda: questions(app) == [True], "the question again")
        press_button(app, "Cancel")
        wait_for(lambda: questions(app) == [], "the second question to close")
    assert questions(app) == [], "a question is still open"
    assert handlers.opened_uris() == opened
    assert_page_kept(fixture_server, typed)

    if shell.backend == "x11":
        shell.request_close()
        assert shell.wait_exit(20) == 0, f"the shell did not end cleanly; stderr:\n{shell.stderr()}"
