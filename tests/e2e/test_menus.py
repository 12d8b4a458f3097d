"""Native menus built by the hosted page: the window's menu bar, context
menus, item activations on their channels, and menus released with their
resources. The page drives the commands with raw invocations and raw
channels, as the page API would. What the page alone does with the menu bar
also runs under Wayland; clicks, keys and looking at open menus need X."""

from __future__ import annotations

import json
import subprocess

from Xlib import X, display as xdisplay, error as xerror

from conftest import BOTH_BACKENDS, wait_for

WINDOW_HEIGHT = 860

# Runs `body` (an async function body) in the page and hands back its value,
# or ["threw", message]. `invoke(cmd, args)` answers ["ok", value] or
# ["error", text]; `channel(name)` makes a raw channel whose payloads are
# recorded in window.__menuEvents as [name, payload].
RUN = """
const [body, done] = arguments;
const internals = window.__TRELLUNE_INTERNALS__;
window.__menuEvents = window.__menuEvents || [];
const invoke = (cmd, args) => internals.invoke(cmd, args).then((v) => ['ok', v], (e) => ['error', String(e)]);
const channel = (name) =>
  '__CHANNEL__:' + internals.transformCallback((payload) => window.__menuEvents.push([name, payload]), false);
(async () => eval('(async () => {' + body + '})()'))()
  .then(done, (error) => done(['threw', String(error && error.message || error)]));
"""


def run(driver, body: str):
    return driver.execute_async_script(RUN, body)


def invoke(driver, cmd: str, args=None):
    return run(driver, f"return await invoke({json.dumps(cmd)}, {json.dumps(args or {})});")


def events(driver):
    return driver.execute_script("return window.__menuEvents || []")


def flush_deliveries(driver):
    """Returns once everything the shell has sent the page so far has arrived:
    the shell delivers channel messages and events in the order it sends
    them, so once an event emitted now arrives, every earlier message has."""
    assert run(driver, """
      let arrived;
      const seen = new Promise((resolve) => { arrived = resolve; });
      const handler = internals.transformCallback(() => arrived());
      await internals.invoke('plugin:event|listen', {event: 'menu-flush', target: {kind: 'Any'}, handler});
      await internals.invoke('plugin:event|emit', {event: 'menu-flush', payload: null});
      await seen;
      return 'flushed';""") == "flushed"


def xdotool(display: str, *args: str):
    subprocess.run(["xdotool", *args], env={"DISPLAY": display}, check=True, timeout=10)


def keyboard_grabbed(display_name: str) -> bool:
    """Whether another client holds the keyboard, as an open menu does once it
    takes the keys: a grab of our own is refused then (and let go at once
    when it is not)."""
    d = xdisplay.Display(display_name)
    try:
        status = d.screen().root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime)
        if status == X.GrabSuccess:
            d.ungrab_keyboard(X.CurrentTime)
            d.sync()
        return status == X.AlreadyGrabbed
    finally:
        d.close()


def override_redirect_windows(display_name: str):
    """Geometry (x, y, width, height) of every mapped override-redirect top-level: the open menus."""
    d = xdisplay.Display(display_name)
    try:
        found = []
        for w in d.screen().root.query_tree().children:
            try:
                attributes = w.get_attributes()
                if attributes.map_state != X.IsViewable or not attributes.override_redirect:
                    continue
                g = w.get_geometry()
                if g.x + g.width > 0 and g.y + g.height > 0:  # the toolkit keeps helpers off screen
                    found.append((g.x, g.y, g.width, g.height))
            except xerror.XError:
                continue
        return found
    finally:
        d.close()


def make_menu(driver, items_js: str) -> list:
    created = run(driver, f"return await invoke('plugin:menu|new', {{kind: 'Menu', options: {{items: {items_js}}}}});")
    assert created[0] == "ok", created
    return created[1]


def show_window_menu(driver) -> tuple[int, int]:
    """Makes the window's menu bar of a "Ping" item (access key P) and a "More" submenu;
    answers the menu's resource id and the bar's height."""
    created = run(driver, """
      const pixels = Array.from({length: 16 * 16}, () => [200, 30, 30, 255]).flat();
      const image = await invoke('plugin:image|new', {rgba: pixels, width: 16, height: 16});
      return await invoke('plugin:menu|new', {kind: 'Menu', handler: channel('menu'), options: {items: [
        {id: 'ping', text: '&Ping', handler: channel('ping')},
        {text: 'More', items: [{id: 'wrap', text: 'Wrap', checked: false, handler: channel('wrap')},
                               {id: 'logo', text: 'Logo', icon: image[1], handler: channel('logo')}]}]}});""")
    assert created[0] == "ok", created
    rid = created[1][0]
    before = driver.execute_script("return innerHeight")
    assert before == WINDOW_HEIGHT

    assert invoke(driver, "plugin:menu|set_as_window_menu", {"rid": rid, "window": None}) == ["ok", None]
    after = wait_for(lambda: (h := driver.execute_script("return innerHeight")) != before and h, "the page to shrink")
    bar = before - after
    assert 10 < bar < 60, f"the menu bar should take a strip of the window, took {bar}px"
    return rid, bar


@BOTH_BACKENDS
def test_window_menu_bar_sits_above_the_web_view_and_goes_with_its_menu(driver, backend):
    rid, bar = show_window_menu(driver)
    # The window keeps its size; the web view fills everything under the bar.
    assert invoke(driver, "plugin:window|inner_size") == ["ok", {"width": 1360, "height": WINDOW_HEIGHT}]
    if backend == "x11":
        assert driver.shell.window().xwininfo().height == WINDOW_HEIGHT
    position = invoke(driver, "plugin:webview|webview_position", {"label": "main"})
    assert position == ["ok", {"x": 0, "y": bar}]
    assert invoke(driver, "plugin:menu|items", {"rid": rid, "kind": "Menu"})[1][1][2] == "Submenu"

    # Closing the menu takes its bar away; the web view fills the window again.
    assert invoke(driver, "plugin:resources|close", {"rid": rid}) == ["ok", None]
    wait_for(lambda: driver.execute_script("return innerHeight") == WINDOW_HEIGHT, "the bar to go")
    assert ["menu", {"end": True, "index": 0}] in wait_for(lambda: events(driver), "the menu channel's end")
    assert invoke(driver, "plugin:webview|webview_position", {"label": "main"}) == ["ok", {"x": 0, "y": 0}]


def test_a_click_and_an_accelerator_on_the_menu_bar_reach_the_item_channel(driver):
    rid, bar = show_window_menu(driver)
    window = driver.shell.window()

    # "Ping" is the bar's first entry: a click on it is one activation,
    # whether the button comes up at once or after a moment.
    geometry = window.xwininfo()

    def pings():
        return [e for e in events(driver) if e[0] == "ping"]

    for count, held in enumerate(("0", "0.7"), start=1):
        xdotool(driver.shell.display, "mousemove", str(geometry.x + 14), str(geometry.y + bar // 2),
                "mousedown", "1", "sleep", held, "mouseup", "1")
        wait_for(lambda: len(pings()) >= count, f"activation {count}")
    assert pings() == [["ping", {"message": "ping", "index": 0}], ["ping", {"message": "ping", "index": 1}]]
    assert not [e for e in events(driver) if e[0] == "menu"], "the menu's channel heard its item's activation"

    # "&" in the text gives the item its access key: Alt+P chooses it, and
    # the page reads back the text it gave.
    window.key("alt+p")
    assert wait_for(lambda: len(pings()) == 3 and events(driver),
                    "the access key")[-1] == ["ping", {"message": "ping", "index": 2}]
    ping = invoke(driver, "plugin:menu|get", {"rid": rid, "kind": "Menu", "id": "ping"})[1]
    assert invoke(driver, "plugin:menu|text", {"rid": ping[0], "kind": "MenuItem"}) == ["ok", "&Ping"]

    # An accelerator set by the page activates the item from the keyboard.
    assert invoke(driver, "plugin:menu|set_accelerator",
                  {"rid": ping[0], "kind": "MenuItem", "accelerator": "CmdOrCtrl+Shift+K"}) == ["ok", None]
    window.key("ctrl+shift+k")
    assert wait_for(lambda: len(pings()) == 4 and events(driver),
                    "the accelerator")[-1] == ["ping", {"message": "ping", "index": 3}]


def test_popup_at_a_position_and_a_check_item_toggled_by_the_user_and_by_the_page(driver):
    window = driver.shell.window()
    rid = run(driver, """
      const made = await invoke('plugin:menu|new', {kind: 'Menu', options: {items: [
        {id: 'wrap', text: 'Wrap lines', checked: false, handler: channel('wrap')},
        {id: 'other', text: 'Other', handler: channel('other')}]}});
      return made[1][0];""")
    wrap = invoke(driver, "plugin:menu|get", {"rid": rid, "kind": "Menu", "id": "wrap"})[1]
    assert wrap[1:] == ["wrap", "Check"]

    geometry = window.xwininfo()
    assert override_redirect_windows(driver.shell.display) == []
    answer = invoke(driver, "plugin:menu|popup",
                    {"rid": rid, "kind": "Menu", "window": None, "at": {"Logical": {"x": 200, "y": 150}}})
    assert answer == ["ok", None]
    menus = wait_for(lambda: override_redirect_windows(driver.shell.display), "the context menu")
    assert len(menus) == 1
    x, y, _, height = menus[0]
    assert abs(x - (geometry.x + 200)) <= 8 and abs(y - (geometry.y + 150)) <= 8, \
        f"the menu opened at {(x, y)}, expected near {(geometry.x + 200, geometry.y + 150)}"
    assert height > 20

    # The first item, chosen with the keyboard: the check item turns on.
    wait_for(lambda: keyboard_grabbed(driver.shell.display), "the menu to take the keyboard")
    xdotool(driver.shell.display, "key", "Down", "Return")
    wait_for(lambda: not override_redirect_windows(driver.shell.display), "the menu to close")
    assert wait_for(lambda: events(driver), "the activation") == [["wrap", {"message": "wrap", "index": 0}]]
    assert invoke(driver, "plugin:menu|is_checked", {"rid": wrap[0]}) == ["ok", True]

    # The page's own change is no activation.
    assert invoke(driver, "plugin:menu|set_checked", {"rid": wrap[0], "checked": False}) == ["ok", None]
    assert invoke(driver, "plugin:menu|is_checked", {"rid": wrap[0]}) == ["ok", False]
    flush_deliveries(driver)
    assert len(events(driver)) == 1
    assert invoke(driver, "plugin:menu|is_checked", {"rid": rid}) == \
        ["error", f"`is_checked` applies to Check, but the resource id {rid} is a Menu"]


def test_remove_at_answers_the_item_and_a_closed_menu_is_an_invalid_resource(driver):
    rid = run(driver, """
      const made = await invoke('plugin:menu|new', {kind: 'Menu', options: {items: [
        {id: 'a', text: 'A', handler: channel('a')}, {id: 'b', text: 'B'}]}});
      return made[1][0];""")
    removed = invoke(driver, "plugin:menu|remove_at", {"rid": rid, "kind": "Menu", "position": 1})
    assert removed[0] == "ok" and removed[1][1:] == ["b", "MenuItem"]
    assert invoke(driver, "plugin:menu|remove_at", {"rid": rid, "kind": "Menu", "position": 5}) == ["ok", None]
    items = invoke(driver, "plugin:menu|items", {"rid": rid, "kind": "Menu"})[1]
    assert [item[1] for item in items] == ["a"]

    # The page lets go of item "a"; the menu still holds it until it goes too.
    assert invoke(driver, "plugin:resources|close", {"rid": items[0][0]}) == ["ok", None]
    flush_deliveries(driver)
    assert events(driver) == []
    assert invoke(driver, "plugin:resources|close", {"rid": rid}) == ["ok", None]
    assert wait_for(lambda: events(driver), "the item channel's end") == [["a", {"end": True, "index": 0}]]

    invalid = f"The resource id {rid} is invalid."
    for cmd, args in [("plugin:menu|items", {"rid": rid, "kind": "Menu"}),
                      ("plugin:menu|append", {"rid": rid, "kind": "Menu", "items": [{"text": "C"}]}),
                      ("plugin:resources|close", {"rid": rid})]:
        assert invoke(driver, cmd, args) == ["error", invalid], cmd


def test_predefined_select_all_acts_on_the_web_view_only_when_chosen(driver):
    rid = run(driver, """
      document.body.insertAdjacentHTML('afterbegin', '<p id="menu-text">Some words to select</p>');
      getSelection().removeAllRanges();
      const made = await invoke('plugin:menu|new', {kind: 'Menu', options: {items: [{item: 'SelectAll'}]}});
      return made[1][0];""")
    assert invoke(driver, "plugin:menu|text", {"rid": invoke(driver, "plugin:menu|items", {"rid": rid, "kind": "Menu"})[1][0][0],
                                               "kind": "Predefined"}) == ["ok", "Select All"]
    assert driver.execute_script("return getSelection().toString()") == ""
    assert invoke(driver, "plugin:menu|popup", {"rid": rid, "kind": "Menu", "window": None,
                                                "at": {"Physical": {"x": 100, "y": 100}}}) == ["ok", None]
    wait_for(lambda: override_redirect_windows(driver.shell.display), "the context menu")
    wait_for(lambda: keyboard_grabbed(driver.shell.display), "the menu to take the keyboard")
    xdotool(driver.shell.display, "key", "Down", "Return")
    selected = wait_for(lambda: driver.execute_script("return getSelection().toString()"), "the selection")
    assert "Some words to select" in selected


def test_a_menu_that_would_fill_too_many_places_is_refused_and_the_shell_keeps_answering(driver):
    # Each submenu holds the next one twice: 30 levels would fill 2^30 places.
    level, refused = run(driver, """
      let next = (await invoke('plugin:menu|new', {kind: 'Submenu', options: {text: 'bottom'}}))[1][0];
      for (let level = 0; level < 30; level++) {
        const outer = (await invoke('plugin:menu|new', {kind: 'Submenu', options: {text: 'level'}}))[1][0];
        const added = await invoke('plugin:menu|append',
                                   {rid: outer, kind: 'Submenu', items: [[next, 'Submenu'], [next, 'Submenu']]});
        if (added[0] === 'error') return [level, added[1]];
        next = outer;
      }
      return [30, null];""")
    assert (level, refused) == (12, "a menu shows at most 10000 places (items and submenus, counted once per place "
                                    "they appear); this one would show more")
    assert invoke(driver, "plugin:app|version") == ["ok", "0.1.0"]


# A page whose menu bar has a File menu (Alt+F) holding the predefined Quit
# item; it sets a cookie a moment before it says it is ready.
QUIT_PAGE = """<!doctype html><html><body><script>
'use strict';
const internals = window.__TRELLUNE_INTERNALS__;
internals.invoke('plugin:menu|new', { kind: 'Menu', options: { items: [{ text: '&File', items: [{ item: 'Quit' }] }] } })
  .then(([rid]) => internals.invoke('plugin:menu|set_as_window_menu', { rid, window: null }))
  .then(() => {
    document.cookie = 'before_quit=kept; Max-Age=86400; Path=/; Secure; SameSite=Lax';
    return fetch('/api/beacon?name=ready');
  });
</script></body></html>"""


def test_the_quit_item_ends_the_shell_as_closing_its_last_window_does(launch_shell, fixture_server, data_home):
    fixture_server.route("/", QUIT_PAGE)
    shell = launch_shell.launch()
    window = shell.wait_window()
    fixture_server.wait_for("/api/beacon", where=lambda r: r.query["name"] == "ready")
    window.key("alt+f")
    wait_for(lambda: override_redirect_windows(window.display_name), "the File menu")
    xdotool(window.display_name, "key", "Down", "Return")
    assert shell.wait_exit(20) == 0
    # The exit went through the windows' end: the cookie copy was brought
    # up to date before the process ended, with the cookie of a moment ago.
    copy = data_home / "fr.trellune.desktop" / "cookies"
    assert copy.exists() and "before_quit\tkept" in copy.read_text(), \
        copy.read_text() if copy.exists() else "no cookie copy"
