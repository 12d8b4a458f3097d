"""The browser view of a window, as a user drives it: reload, print and full
screen keys that a page may keep for itself, the print dialog, which prints
on the printer chosen there and which a page that asks to print again and
again cannot use to hold the window, back and forward after a link to
another site, the find bar with its count (read as a screen reader reads it),
spelling guesses in the engine's context menu, and the shell's own texts
under a French locale. The keys, the mouse's buttons and the find bar run
under X11 and under Wayland (in sway, which takes virtual input); the context
menu needs X; the French save dialog runs under both."""

from __future__ import annotations

import json
import subprocess

import pytest
from Xlib.error import XError

import accessibility
from conftest import BOTH_BACKENDS, INPUT_BACKENDS, input_for, wait_for
from sandbox import ProcessGroup
from test_downloads import Portal
from test_events import window_manager_running
from test_menus import override_redirect_windows
from browser_pages import AWAY, HOME, KEEPS_KEYS, LOOPING, OFFERS_FILE, PLAIN, PRINTS_AGAIN, WORDS, spelling_page


def xdotool(display: str, *args: str):
    subprocess.run(["xdotool", *args], env={"DISPLAY": display}, check=True, timeout=10)


def beacons(site, name: str, where=None) -> list[dict]:
    return [r.query for r in site.requests("/api/beacon")
            if r.query.get("name") == name and (where is None or where(r.query))]


def wait_beacon(site, name: str, what: str, where=None, count: int = 1, timeout: float = 20.0) -> dict:
    return wait_for(lambda: len(found := beacons(site, name, where)) >= count and found[count - 1],
                    lambda: f"{what}; the page signalled {[r.query for r in site.requests('/api/beacon')]}",
                    timeout)


def start(launch_shell, fixture_server, page: str, extra: dict | None = None):
    """The shell on `page`, loaded; answers it and the user's input to its
    window (None in weston, which takes none)."""
    fixture_server.route("/", page)
    fixture_server.route("/away", AWAY, host="other.webapps.example")
    shell = launch_shell.launch(extra=extra)
    typed = launch_shell.backend == "x11" or launch_shell.compositor == "sway"
    user = input_for(shell, launch_shell.sandbox) if typed else None
    wait_beacon(fixture_server, "load", "the first load")
    return shell, user


@pytest.fixture(scope="module")
def a11y_bus(sandbox):
    group = ProcessGroup()
    try:
        env = sandbox.env(home=sandbox.new_home())
        yield accessibility.start_bus(group, env)
    finally:
        group.close()


@pytest.fixture
def managed(backend, sandbox, process_group):
    """Windows that can go full screen: under X11 a window manager, started
    before the shell and ended with the test; under Wayland the compositor is one."""
    if backend == "x11":
        process_group.spawn(["openbox", "--sm-disable"], env=sandbox.env(home=sandbox.new_home()))
        wait_for(lambda: window_manager_running(sandbox.display), "the window manager to take the display", 20)


def dialogs(app) -> list[str]:
    """The names of the shell's dialogs on screen."""
    return [name for role, name, node in accessibility.widgets(app, depth=1)
            if role == "dialog" and accessibility.showing(node)]


def print_dialog_cancel(app, last=None):
    """The Cancel button of the print dialog on screen, once it shows; with
    `last`, the Cancel button of an earlier dialog, a later dialog's."""
    def gone(node) -> bool:
        try:
            return not accessibility.showing(node)
        except Exception:
            return True

    def probe():
        if dialogs(app) != ["Print"] or (last is not None and not gone(last)):
            return None
        buttons = [node for role, name, node in accessibility.widgets(app)
                   if role == "push button" and name == "Cancel" and accessibility.showing(node)]
        return buttons[0] if buttons else None

    return wait_for(probe, lambda: f"a print dialog; the shell shows "
                                   f"{[(r, n) for r, n, _ in accessibility.widgets(app, 2)]}", 20)


def fullscreen_changes(site) -> list[str]:
    """What the first document read of full screen, each change once."""
    return [q["value"] for q in beacons(site, "fullscreen", where=lambda q: q["n"] == "1")]


@INPUT_BACKENDS
def test_ctrl_r_reloads_a_page_stuck_in_a_loop_of_its_own_timers(launch_shell, fixture_server):
    shell, user = start(launch_shell, fixture_server, LOOPING)
    user.key("ctrl+r")
    wait_beacon(fixture_server, "load", "a reload after Ctrl+R", where=lambda q: q["n"] == "2")
    user.key("F5")
    wait_beacon(fixture_server, "load", "a reload after F5", where=lambda q: q["n"] == "3")
    user.key("ctrl+shift+r")
    wait_beacon(fixture_server, "load", "a reload after Ctrl+Shift+R", where=lambda q: q["n"] == "4")


@INPUT_BACKENDS
def test_ctrl_p_opens_the_print_dialog_and_f11_enters_and_leaves_full_screen(
        managed, launch_shell, fixture_server, a11y_bus):
    shell, user = start(launch_shell, fixture_server, PLAIN,
                        extra={"LANG": "C.UTF-8", "LANGUAGE": "", "LC_ALL": "", **accessibility.shell_env(a11y_bus)})
    app = accessibility.application(shell.pid)
    wait_for(lambda: fullscreen_changes(fixture_server) == ["false"], "the page's first reading of full screen")

    user.key("ctrl+p")
    print_dialog_cancel(app).do_action(0)
    wait_for(lambda: dialogs(app) == [], "the print dialog to close on Cancel")

    # F11 toggles, also after the window manager (or the compositor) took the
    # window out of full screen with its own control.
    seen = ["false"]
    for step, now in [("F11", "true"), ("F11", "false"), ("F11", "true"),
                      ("the desktop's way out", "false"), ("F11", "true")]:
        if step == "F11":
            user.key("F11")
        else:
            user.leave_fullscreen()
        seen.append(now)
        wait_for(lambda: fullscreen_changes(fixture_server) == seen,
                 lambda: f"full screen {now} after {step}; the page saw {fullscreen_changes(fixture_server)}")


PRINT_REFUSED = "Printing from this page is refused until the user clicks or types in it"


def print_windows(launch_shell, shell, user) -> dict:
    """The windows of the shell's print dialogs on screen, by id, each with a
    way to close it as its title bar's button does. Read from the display,
    not the accessibility tree: the toolkit's print dialog makes a warning
    there, which G_DEBUG=fatal-criticals would turn fatal."""
    if launch_shell.backend == "x11":
        def titled(window) -> bool:
            try:
                return window.title() == "Print"
            except XError:
                return False  # gone while we looked

        return {w.id: w.request_close for w in shell.windows() if titled(w)}
    found, todo = {}, [json.loads(subprocess.run(["swaymsg", "-t", "get_tree", "--raw"], env=user.env, check=True,
                                                 timeout=10, capture_output=True, text=True).stdout)]
    while todo:
        node = todo.pop()
        if node.get("pid") == shell.pid and node.get("name") == "Print":
            found[node["id"]] = lambda id=node["id"]: subprocess.run(
                ["swaymsg", f"[con_id={id}]", "kill"], env=user.env, check=True, timeout=10, capture_output=True)
        todo += node.get("nodes", []) + node.get("floating_nodes", [])
    return found


@INPUT_BACKENDS
def test_one_close_request_ends_a_page_that_prints_again_on_every_cancel(launch_shell, fixture_server):
    # A toolkit warning (a dialog let go twice) ends the shell at once.
    shell, user = start(launch_shell, fixture_server, PRINTS_AGAIN,
                        extra={"LANG": "C.UTF-8", "LANGUAGE": "", "LC_ALL": "", "G_DEBUG": "fatal-criticals"})
    [(first, close)] = wait_for(lambda: print_windows(launch_shell, shell, user), "the page's print dialog", 20).items()
    close()
    # The page asks again at once, and gets a new dialog.
    wait_for(lambda: set(print_windows(launch_shell, shell, user)) - {first}, "the page's next print dialog", 20)

    user.request_close()
    assert shell.wait_exit(5) == 0, shell.stderr()
    assert "CRITICAL" not in shell.stderr()


@INPUT_BACKENDS
def test_after_three_cancels_a_page_prints_no_more_until_the_user_clicks_in_it(
        launch_shell, fixture_server, a11y_bus):
    shell, user = start(launch_shell, fixture_server, PRINTS_AGAIN,
                        extra={"LANG": "C.UTF-8", "LANGUAGE": "", "LC_ALL": "", **accessibility.shell_env(a11y_bus)})
    app = accessibility.application(shell.pid)
    cancel = None
    for _ in range(3):
        cancel = print_dialog_cancel(app, cancel)
        cancel.do_action(0)
    wait_for(lambda: PRINT_REFUSED in shell.stderr(), lambda: f"no refusal on standard error: {shell.stderr()}", 20)
    # The page goes on asking; none of its calls opens a dialog.
    asked = len(beacons(fixture_server, "print"))
    wait_beacon(fixture_server, "print", "the page to go on asking", count=asked + 5)
    assert dialogs(app) == [], "a print dialog opened after three cancels"
    assert shell.stderr().count(PRINT_REFUSED) == 1, f"one line for what the page asked meanwhile: {shell.stderr()}"

    user.click(1, at=(200, 200))
    print_dialog_cancel(app, cancel).do_action(0)


@INPUT_BACKENDS
@pytest.mark.parametrize("asker", ["ctrl+p", "page"])
def test_print_on_the_dialog_prints_the_page_on_the_printer_chosen_there(launch_shell, fixture_server, sandbox,
                                                                         a11y_bus, asker):
    # The printer to a file writes into the user's documents folder.
    home = sandbox.new_home()
    (home / "Documents").mkdir()
    (home / ".config").mkdir()
    (home / ".config" / "user-dirs.dirs").write_text('XDG_DOCUMENTS_DIR="$HOME/Documents"\n')
    shell, user = start(launch_shell, fixture_server, PLAIN if asker == "ctrl+p" else PRINTS_AGAIN,
                        extra={"LANG": "C.UTF-8", "LANGUAGE": "", "LC_ALL": "", "HOME": str(home),
                               "XDG_CONFIG_HOME": str(home / ".config"), **accessibility.shell_env(a11y_bus)})
    app = accessibility.application(shell.pid)
    if asker == "ctrl+p":
        user.key("ctrl+p")
    print_dialog_cancel(app)

    [printers] = [node for role, name, node in accessibility.widgets(app)
                  if role == "table" and accessibility.showing(node)]
    [to_file] = [node for role, name, node in accessibility.widgets(app)
                 if role == "table cell" and name == "Print to File"]
    printers.add_row_selection(printers.get_row_at_index(to_file.get_index_in_parent()))
    [ok] = [node for role, name, node in accessibility.widgets(app)
            if role == "push button" and name == "Print" and accessibility.showing(node)]
    ok.do_action(0)
    pdf = home / "Documents" / "output.pdf"
    wait_for(lambda: pdf.is_file() and pdf.read_bytes().startswith(b"%PDF") and b"%%EOF" in pdf.read_bytes()[-64:],
             lambda: f"no printed page in {pdf}; the folder holds {sorted(p.name for p in pdf.parent.iterdir())}", 20)


@INPUT_BACKENDS
def test_a_page_that_handles_f5_ctrl_f_ctrl_p_and_f11_itself_keeps_them(
        managed, launch_shell, fixture_server, a11y_bus):
    shell, user = start(launch_shell, fixture_server, KEEPS_KEYS, extra=accessibility.shell_env(a11y_bus))
    app = accessibility.application(shell.pid)
    for key in ("F5", "ctrl+f", "ctrl+p", "F11"):
        user.key(key)
        wait_beacon(fixture_server, "key", f"the page's {key}", where=lambda q: q["key"] == key)
    # Had F5 reloaded, this key would reach the second document; had Ctrl+F
    # opened the find bar or Ctrl+P the print dialog, it would reach the bar's
    # entry or the dialog, not the page.
    user.key("ctrl+r")
    key = wait_beacon(fixture_server, "key", "the page's Ctrl+R", where=lambda q: q["key"] == "ctrl+r")
    assert key["n"] == "1", "F5, which the page prevented, reloaded it"
    wait_beacon(fixture_server, "load", "the reload of Ctrl+R, which the page let go",
                where=lambda q: q["n"] == "2")
    assert len(beacons(fixture_server, "load")) == 2
    # The second document reads full screen after the window took every key.
    second = wait_beacon(fixture_server, "fullscreen", "the second document's reading of full screen",
                         where=lambda q: q["n"] == "2")
    assert second["value"] == "false" and fullscreen_changes(fixture_server) == ["false"], \
        f"F11, which the page prevented, changed full screen: {beacons(fixture_server, 'fullscreen')}"
    assert dialogs(app) == [], "Ctrl+P, which the page prevented, opened a dialog"


@INPUT_BACKENDS
def test_alt_left_and_the_mouse_back_button_bring_the_hosted_page_back_with_a_working_bridge(
        launch_shell, fixture_server):
    shell, user = start(launch_shell, fixture_server, HOME)
    shown = wait_beacon(fixture_server, "shown", "the hosted page")
    assert shown["bridge"] == "0.1.0", shown
    # The page follows a link to another site by itself, each time it shows.
    wait_beacon(fixture_server, "away", "the other site")

    user.key("alt+Left")
    shown = wait_beacon(fixture_server, "shown", "the hosted page after Alt+Left", count=2)
    assert shown["bridge"] == "0.1.0", f"the bridge after Alt+Left: {shown}"
    wait_beacon(fixture_server, "away", "the other site again", count=2)

    user.click(8, at=(200, 200))
    shown = wait_beacon(fixture_server, "shown", "the hosted page after the back button", count=3)
    assert shown["bridge"] == "0.1.0", f"the bridge after the back button: {shown}"

    user.click(9)
    wait_beacon(fixture_server, "away", "the other site after the forward button", count=3)
    user.key("alt+Left")
    wait_beacon(fixture_server, "shown", "the hosted page after Alt+Left", count=4)
    user.key("alt+Right")
    wait_beacon(fixture_server, "away", "the other site after Alt+Right", count=4)


def find_bar_widgets(app):
    return {(role, name): node for role, name, node in accessibility.widgets(app)}


LOCALES = {
    "english": ({"LANG": "C.UTF-8", "LANGUAGE": "", "LC_ALL": ""},
                {"entry": "Find in page", "count": "3 matches", "none": "No matches",
                 "next": "Next match", "close": "Close the find bar"}),
    "french": ({"LANG": "fr_FR.UTF-8", "LANGUAGE": "", "LC_ALL": ""},
               {"entry": "Rechercher dans la page", "count": "3 occurrences", "none": "Aucune occurrence",
                "next": "Occurrence suivante", "close": "Fermer la barre de recherche"}),
}


@INPUT_BACKENDS
@pytest.mark.parametrize("locale", list(LOCALES))
def test_ctrl_f_finds_and_counts_a_word_and_escape_or_a_new_document_close_the_bar(
        launch_shell, fixture_server, a11y_bus, locale):
    env, texts = LOCALES[locale]
    shell, user = start(launch_shell, fixture_server, WORDS, extra={**env, **accessibility.shell_env(a11y_bus)})
    app = accessibility.application(shell.pid)

    user.key("ctrl+f")
    entry = wait_for(lambda: next((n for (role, name), n in find_bar_widgets(app).items()
                                   if name == texts["entry"] and accessibility.showing(n)), None),
                     "the find bar's entry, named for screen readers")
    wait_for(lambda: accessibility.focused(entry), "the keyboard in the find bar's entry")
    names = {name for _, name in find_bar_widgets(app)}
    assert {texts["next"], texts["close"]} <= names, names

    user.type("apple")
    wait_for(lambda: ("label", texts["count"]) in find_bar_widgets(app),
             lambda: f"the count {texts['count']!r}; the bar shows {sorted(find_bar_widgets(app))[:40]}")

    user.type("z")
    wait_for(lambda: ("label", texts["none"]) in find_bar_widgets(app), "the no-match state")

    # Escape closes the bar; the page has the keys again.
    user.key("Escape")
    wait_for(lambda: not accessibility.showing(entry), "the find bar to close")
    user.key("k")
    wait_beacon(fixture_server, "key", "a key in the page after Escape", where=lambda q: q["key"] == "k")

    # A new document ends the search: the bar closes and the keys go to the page.
    user.key("ctrl+f")
    wait_for(lambda: accessibility.showing(entry), "the find bar to open again")
    user.key("ctrl+r")
    wait_beacon(fixture_server, "load", "the reload", where=lambda q: q["n"] == "2")
    wait_for(lambda: not accessibility.showing(entry), "the find bar to close with its document")
    user.key("j")
    wait_beacon(fixture_server, "key", "a key in the new document", where=lambda q: q["key"] == "j" and q["n"] == "2")


def red_pixels(display: str, box: tuple[int, int, int, int]) -> int:
    """How many strongly red pixels the screen shows in `box` (x, y, width,
    height): the engine's underline of a misspelt word is red, the rest of a
    text field black on white."""
    x, y, w, h = box
    ppm = subprocess.run(["import", "-display", display, "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "-depth", "8",
                          "ppm:-"], check=True, timeout=30, capture_output=True).stdout
    magic, width, height, depth, pixels = ppm.split(maxsplit=4)
    assert magic == b"P6" and depth == b"255", ppm[:20]
    return sum(1 for i in range(0, len(pixels) - 2, 3)
               if pixels[i] > 160 and pixels[i + 1] < 90 and pixels[i + 2] < 90)


@pytest.mark.parametrize("focus", ["autofocus", "later"])
def test_a_misspelt_word_is_underlined_and_gets_a_guess_in_the_context_menu(launch_shell, fixture_server, focus):
    # A French locale without a French dictionary: spelling falls back to English.
    shell, user = start(launch_shell, fixture_server, spelling_page(focus),
                        extra={"LANG": "fr_FR.UTF-8", "LANGUAGE": "", "LC_ALL": ""})
    window = user.window
    field = wait_beacon(fixture_server, "field", "the text field's place")
    geometry = window.xwininfo()
    x, y = geometry.x + int(field["x"]), geometry.y + int(field["y"])
    box = (x, y, int(field["w"]), int(field["h"]))
    if focus == "later":
        # Long after the load, the user's click gives the field its first focus.
        xdotool(window.display_name, "mousemove", str(x + 12), str(y + 12), "click", "1")
    wait_beacon(fixture_server, "focused", "the text field's focus")
    assert red_pixels(window.display_name, box) == 0
    xdotool(window.display_name, "type", "--delay", "30", "recieve ")
    wait_beacon(fixture_server, "typed", "the typed word", where=lambda q: q["value"] == "recieve ")
    # The first word typed is checked as it is finished.
    wait_for(lambda: red_pixels(window.display_name, box) > 0, "the misspelt word's red underline")
    before = len(beacons(fixture_server, "typed"))
    xdotool(window.display_name, "mousemove", str(x + 12), str(y + 12), "click", "3")
    wait_for(lambda: override_redirect_windows(window.display_name), "the engine's context menu")
    # Its first item is the first guess.
    xdotool(window.display_name, "key", "Down", "Return")
    typed = wait_beacon(fixture_server, "typed", "the first guess chosen from the context menu", count=before + 1)
    assert typed["value"].strip() == "receive", typed


@BOTH_BACKENDS
def test_the_save_dialog_is_titled_in_french_under_a_french_locale(launch_shell, fixture_server, sandbox,
                                                                    process_group, logdir, backend):
    portal = Portal(process_group, sandbox.env(home=sandbox.new_home()), logdir / "file-chooser.jsonl")
    start(launch_shell, fixture_server, OFFERS_FILE,
          extra={"GTK_USE_PORTAL": "1", "LANGUAGE": "fr", "LANG": "C.UTF-8", "LC_ALL": ""})
    [call] = portal.wait_calls(1)
    assert call["title"] == "Enregistrer le fichier", call
    portal.answer("cancel")
