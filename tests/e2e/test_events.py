"""Events, window events, window queries, drag regions and file drops, from
the hosted page and from outside (X clients), with a window manager running
on the test's display so that maximizing and focus behave as on a desktop.
The tests driven from the page alone also run under Wayland, where the
compositor manages the window."""

from __future__ import annotations

import os
import signal
import subprocess
import sys
import tempfile
import time
from collections import Counter
from pathlib import Path

import pytest

from conftest import BOTH_BACKENDS, DISPLAY_FACTS, HOSTED_URL, wait_for
from sandbox import start_weston, wait_hosted_page, wait_page_settled, webdriver_session
from sandbox.xdnd import FileDrag
from sandbox.xwindow import Geometry

ACL = "Command {} not allowed by ACL"
NAME_ERROR = "only alphanumeric, '-', '/', ':', '_' permitted for event names: "

INVOKE = """
const [cmd, payload, done] = arguments;
window.__TRELLUNE_INTERNALS__.invoke(cmd, payload === null ? undefined : payload)
  .then((value) => done(['ok', value]), (error) => done(['error', String(error)]));
"""

# Registers a listener whose callback records each event in window.__events[name].
LISTEN = """
const [event, target, done] = arguments;
const internals = window.__TRELLUNE_INTERNALS__;
window.__events = window.__events || {};
window.__events[event] = window.__events[event] || [];
const handler = internals.transformCallback((e) => window.__events[event].push(e));
internals.invoke('plugin:event|listen', { event, target, handler })
  .then((id) => done(['ok', id]), (error) => done(['error', String(error)]));
"""


@pytest.fixture(scope="module")
def window_manager(sandbox):
    """A small EWMH window manager on the test display, for this file's tests."""
    env = dict(os.environ, DISPLAY=sandbox.display, HOME=tempfile.mkdtemp())
    process = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    # A window mapped before the manager has taken the display stays unmanaged.
    deadline = time.monotonic() + 20
    while not window_manager_running(sandbox.display):
        assert process.poll() is None, f"the window manager ended with status {process.returncode}"
        assert time.monotonic() < deadline, "the window manager did not take the display within 20s"
        time.sleep(0.05)
    yield process
    os.killpg(process.pid, signal.SIGTERM)
    process.wait(timeout=10)


def window_manager_running(display) -> bool:
    """Whether an EWMH window manager manages `display`: the root window names
    its check window, which names the root back."""
    def check_window(*where):
        out = subprocess.run(["xprop", "-display", display, *where, "_NET_SUPPORTING_WM_CHECK"],
                             capture_output=True, text=True).stdout
        return out.split("# ")[-1].strip() if "window id # " in out else None

    window = check_window("-root")
    return window is not None and check_window("-id", window) == window


@pytest.fixture
def managed(request, backend):
    """Windows managed as on a desktop: under X11 by this file's window
    manager, under Wayland by the compositor itself."""
    if backend == "x11":
        request.getfixturevalue("window_manager")


@pytest.fixture
def page(managed, driver):
    return driver


def invoke(driver, cmd, payload=None):
    return driver.execute_async_script(INVOKE, cmd, payload)


def listen(driver, event, target=None):
    return driver.execute_async_script(LISTEN, event, target or {"kind": "Any"})


# The keys of a received event's payload, in the page's own order (WebDriver
# does not keep the order of the objects it hands back).
def payload_keys(driver, name, index, *path):
    return driver.execute_script(
        "let value = window.__events[arguments[0]].at(arguments[1]).payload;"
        "for (const key of arguments[2]) value = value[key];"
        "return Object.keys(value);", name, index, list(path))


def events(driver, name):
    return driver.execute_script("return (window.__events || {})[arguments[0]] || []", name)


def wait_events(driver, name, count=1, timeout=10.0, where=None):
    deadline = time.monotonic() + timeout
    found = []
    while time.monotonic() < deadline:
        found = [e for e in events(driver, name) if where is None or where(e)]
        if len(found) >= count:
            return found
        time.sleep(0.05)
    raise AssertionError(f"expected {count} '{name}' events, got {found}")


def flush_events(driver):
    """Returns once every event emitted so far has reached the page: the shell
    delivers events in the order they are emitted, so once a marker emitted
    now arrives, all earlier ones have."""
    if driver.execute_script("return !(window.__events && window.__events['flush-marker'])"):
        assert listen(driver, "flush-marker")[0] == "ok"
    marker = len(events(driver, "flush-marker"))
    assert invoke(driver, "plugin:event|emit", {"event": "flush-marker", "payload": marker}) == ["ok", None]
    wait_events(driver, "flush-marker", where=lambda e: e["payload"] == marker)


def xdotool(display, *args):
    subprocess.run(["xdotool", *args], env={"DISPLAY": display}, check=True, timeout=10)


def open_page(driver, url):
    driver.get(url)
    wait_page_settled(driver)


@BOTH_BACKENDS
def test_listen_emit_once_and_unlisten(page):
    status, first = listen(page, "ping")
    assert status == "ok" and isinstance(first, int)
    assert listen(page, "ping")[0] == "ok"
    assert invoke(page, "plugin:event|emit", {"event": "ping", "payload": {"n": 1}}) == ["ok", None]
    got = wait_events(page, "ping", 2)
    assert sorted(e["id"] for e in got) == [first, first + 1]
    assert all(e["event"] == "ping" and e["payload"] == {"n": 1} for e in got)

    # Unlistening: the page drops the callback, then the shell forgets the id.
    page.execute_script("window.__TRELLUNE_EVENT_PLUGIN_INTERNALS__.unregisterListener('ping', arguments[0])", first)
    assert invoke(page, "plugin:event|unlisten", {"event": "ping", "eventId": first}) == ["ok", None]
    invoke(page, "plugin:event|emit", {"event": "ping", "payload": 2})
    wait_events(page, "ping", 3)
    flush_events(page)
    assert [e["id"] for e in events(page, "ping")[2:]] == [first + 1]


@BOTH_BACKENDS
def test_emit_to_reaches_only_matching_targets(page):
    listen(page, "to", {"kind": "AnyLabel", "label": "main"})
    listen(page, "to", {"kind": "Window", "label": "other"})
    listen(page, "to", {"kind": "App"})
    assert invoke(page, "plugin:event|emit_to",
                  {"target": {"kind": "Window", "label": "main"}, "event": "to", "payload": "x"}) == ["ok", None]
    invoke(page, "plugin:event|emit_to", {"target": {"kind": "App"}, "event": "to", "payload": "app"})
    wait_events(page, "to", 2)
    flush_events(page)
    assert [e["payload"] for e in events(page, "to")] == ["x", "app"]


# Outside letters, digits and "-/:_": a combining mark, an emoji, a no-break space.
HOSTILE = ["it's", 'a"b', "back\\slash", "</script><script>window.__pwned=1</script>", "\u2028\u2029", "nul\u0000x",
           "e\u0301", "\U0001F600", "a\u00a0b",
           "${window.__pwned=1}", "'); window.__pwned=1; ('"]


@pytest.mark.parametrize("cmd, args", [
    ("plugin:event|listen", {"target": {"kind": "Any"}, "handler": 1}),
    ("plugin:event|unlisten", {"eventId": 1}),
    ("plugin:event|emit", {"payload": None}),
    ("plugin:event|emit_to", {"target": {"kind": "Any"}, "payload": None}),
])
def test_hostile_event_names_are_refused(page, cmd, args):
    for name in HOSTILE:
        assert invoke(page, cmd, dict(args, event=name)) == ["error", NAME_ERROR + name]
    assert page.execute_script("return window.__pwned") is None


def test_hostile_payloads_arrive_as_data_with_their_keys_in_the_page_order(page):
    listen(page, "data")
    payload = {name: name for name in HOSTILE}
    payload["list"] = HOSTILE
    payload["nested"] = {"zeta": 1, "alpha": {"y": 2, "b": 3}}
    invoke(page, "plugin:event|emit", {"event": "data", "payload": payload})
    (got,) = wait_events(page, "data")
    assert got["payload"] == payload
    assert payload_keys(page, "data", 0) == list(payload), "the listener must see the keys in the order the page wrote them"
    assert payload_keys(page, "data", 0, "nested") == ["zeta", "alpha"]
    assert payload_keys(page, "data", 0, "nested", "alpha") == ["y", "b"]
    assert page.execute_script("return window.__pwned") is None


# Letters and digits of any script are alphanumeric.
UNICODE_NAMES = ["\u00e9v\u00e9nement", "\u65e5\u672c", "\u0661\u0662\u0663", "app:\u00fcber/x_1-2"]


def test_event_names_of_any_script_are_admitted(page):
    for name in UNICODE_NAMES:
        assert listen(page, name)[0] == "ok", name
        assert invoke(page, "plugin:event|emit", {"event": name, "payload": name}) == ["ok", None]
        (got,) = wait_events(page, name)
        assert (got["event"], got["payload"]) == (name, name)


def test_resize_from_outside_reaches_the_page_in_physical_pixels(page):
    listen(page, "trellune://resize")
    window = page.shell.window()
    xdotool(window.display_name, "windowsize", "--sync", str(window.id), "1100", "700")
    got = wait_events(page, "trellune://resize", where=lambda e: e["payload"]["width"] == 1100)
    assert got[-1]["payload"] == {"width": 1100, "height": 700}
    assert payload_keys(page, "trellune://resize", -1) == ["width", "height"], "resize sends width, then height"
    assert invoke(page, "plugin:window|inner_size") == ["ok", {"width": 1100, "height": 700}]


def settled_size(driver, what, accept, scale=1, timeout=10.0):
    """The window's size once a change has settled: the page's last resize
    event, the shell's inner size and the page's viewport (in CSS pixels,
    `scale` device pixels each) agree on a size that `accept` takes.

    The maximized state and the size arrive apart: the state may read changed
    while the size is still the old one or on its way (under Wayland the
    toolkit's decorations change their margins over a few frames)."""
    deadline = time.monotonic() + timeout
    seen = None
    while True:
        resized = events(driver, "trellune://resize")
        last = resized[-1]["payload"] if resized else None
        inner = invoke(driver, "plugin:window|inner_size")
        viewport = driver.execute_script("return [innerWidth * arguments[0], innerHeight * arguments[0]]", scale)
        seen = {"last resize event": last, "inner size": inner, "viewport": viewport}
        if last and inner == ["ok", last] and viewport == [last["width"], last["height"]] and accept(last):
            return last
        if time.monotonic() > deadline:
            raise AssertionError(f"the window did not settle at {what} within {timeout}s; last seen: {seen}")
        time.sleep(0.05)


@BOTH_BACKENDS
def test_the_maximize_toggle_from_the_page_resizes_the_window_and_tells_the_page(page):
    listen(page, "trellune://resize")
    assert invoke(page, "plugin:window|internal_toggle_maximize") == ["ok", None]
    assert wait_maximized(page, True), "the window did not maximize"
    settled_size(page, "a size larger than 1360 x 860 within the 1920 x 1080 output",
                 lambda size: 1360 < size["width"] <= 1920 and 860 < size["height"] <= 1080)

    assert invoke(page, "plugin:window|internal_toggle_maximize") == ["ok", None]
    assert wait_maximized(page, False), "the window stayed maximized"
    restored = {"width": 1360, "height": 860}
    settled_size(page, restored, lambda size: size == restored)


def test_focus_and_blur(page):
    listen(page, "trellune://focus")
    listen(page, "trellune://blur")
    window = page.shell.window()
    other = subprocess.Popen(["xmessage", "-geometry", "+0+0", "focus thief"],
                             env={"DISPLAY": window.display_name}, start_new_session=True)
    try:
        deadline = time.monotonic() + 10
        thief = None
        while thief is None and time.monotonic() < deadline:
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "Xmessage"],
                                 env={"DISPLAY": window.display_name}, capture_output=True, text=True).stdout
            thief = out.split()[-1] if out.split() else None
            time.sleep(0.1)
        xdotool(window.display_name, "windowactivate", "--sync", str(window.id))
        wait_events(page, "trellune://focus")
        xdotool(window.display_name, "windowactivate", "--sync", thief)
        wait_events(page, "trellune://blur")
        assert invoke(page, "plugin:window|is_focused") == ["ok", False]
    finally:
        os.killpg(other.pid, signal.SIGTERM)


def client_area(page, backend) -> Geometry:
    """The window's client area as the display places it. Without global
    positions (Wayland) it is at 0, 0, with the size the shell asked for."""
    if DISPLAY_FACTS[backend]["global_positions"]:
        return page.shell.window().xwininfo()
    return Geometry(0, 0, 1360, 860)


@BOTH_BACKENDS
def test_window_queries_match_the_display(page, backend):
    geometry = client_area(page, backend)
    assert invoke(page, "plugin:window|inner_size") == ["ok", {"width": geometry.width, "height": geometry.height}]
    assert invoke(page, "plugin:window|inner_position") == ["ok", {"x": geometry.x, "y": geometry.y}]
    status, outer = invoke(page, "plugin:window|outer_size")
    # The frame holds a title bar: the desktop's under X11, the toolkit's under
    # Wayland, where the toolkit's invisible shadow around it does not count.
    assert status == "ok" and outer["width"] >= geometry.width and outer["height"] > geometry.height
    if not DISPLAY_FACTS[backend]["global_positions"]:
        assert outer["width"] == geometry.width and outer["height"] < geometry.height + 80, outer
    status, frame = invoke(page, "plugin:window|outer_position")
    if DISPLAY_FACTS[backend]["global_positions"]:
        assert status == "ok" and frame["x"] <= geometry.x and frame["y"] < geometry.y
    else:
        assert [status, frame] == ["ok", {"x": 0, "y": 0}]
    for label in ({"label": "main"}, {"label": ""}, None):
        assert invoke(page, "plugin:window|title", label) == ["ok", "Trellune"]
    assert invoke(page, "plugin:window|title", {"label": "nope"}) == ["error", "window not found"]
    assert invoke(page, "plugin:window|get_all_windows") == ["ok", ["main"]]
    assert invoke(page, "plugin:window|scale_factor") == ["ok", 1.0]
    assert invoke(page, "plugin:window|is_resizable") == ["ok", True]
    assert invoke(page, "plugin:window|is_visible") == ["ok", True]
    assert invoke(page, "plugin:window|theme")[1] in ("light", "dark")
    assert invoke(page, "plugin:webview|get_all_webviews") == ["ok", [{"windowLabel": "main", "label": "main"}]]
    assert invoke(page, "plugin:webview|webview_size", {"label": "main"}) == [
        "ok", {"width": geometry.width, "height": geometry.height}]
    # The web view fills the client area, whatever title bar the window has.
    assert invoke(page, "plugin:webview|webview_position", {"label": "main"}) == ["ok", {"x": 0, "y": 0}]
    assert invoke(page, "plugin:webview|internal_toggle_devtools") == ["error", "Command internal_toggle_devtools not found"]
    assert invoke(page, "plugin:window|activity_name") == ["error", "Command activity_name not found"]

    monitors = page.execute_async_script("""
const done = arguments[0];
window.__TRELLUNE_INTERNALS__.invoke('plugin:window|available_monitors')
  .then((list) => done(list.map((m) => Object.keys(m).concat(Object.keys(m.workArea)))));
""")
    assert monitors == [["name", "size", "position", "workArea", "scaleFactor", "position", "size"]]
    status, monitor = invoke(page, "plugin:window|current_monitor")
    assert status == "ok" and monitor["size"] == {"width": 1920, "height": 1080}
    assert invoke(page, "plugin:window|monitor_from_point", {"x": 10, "y": 10})[1]["position"] == {"x": 0, "y": 0}
    assert invoke(page, "plugin:window|monitor_from_point", {"x": 5000, "y": 10}) == ["ok", None]

    if DISPLAY_FACTS[backend]["input"]:
        xdotool(page.shell.display, "mousemove", "123", "456")
        wait_for(lambda: invoke(page, "plugin:window|cursor_position") == ["ok", {"x": 123.0, "y": 456.0}],
                 "the cursor position 123, 456")
    else:
        assert invoke(page, "plugin:window|cursor_position") == ["ok", {"x": 0.0, "y": 0.0}]


@pytest.mark.backends("wayland")
def test_on_a_scale_2_output_sizes_are_in_device_pixels(sandbox, process_group, start_webdriver, shell_binary):
    # A compositor of its own whose one output is 1920 x 1080 logical pixels
    # at scale 2 (3840 x 2160 device pixels): the page keeps its 1360 x 860
    # CSS pixels, the shell answers in device pixels, twice as many.
    runtime = Path(tempfile.mkdtemp(prefix="scaled-", dir=sandbox.workdir))
    start_weston(process_group, runtime, runtime.parent / f"{runtime.name}.log", size=(1920, 1080),
                 socket_name="wayland-scaled", scale=2)
    _, port = start_webdriver(extra={"WAYLAND_DISPLAY": "wayland-scaled", "XDG_RUNTIME_DIR": str(runtime)})
    page = webdriver_session(port, shell_binary)
    try:
        wait_hosted_page(page)
        assert page.execute_script("return [innerWidth, innerHeight, devicePixelRatio]") == [1360, 860, 2]
        assert invoke(page, "plugin:window|scale_factor") == ["ok", 2.0]
        assert invoke(page, "plugin:window|inner_size") == ["ok", {"width": 2720, "height": 1720}]
        assert invoke(page, "plugin:webview|webview_size", {"label": "main"}) == [
            "ok", {"width": 2720, "height": 1720}]
        assert invoke(page, "plugin:webview|webview_position", {"label": "main"}) == ["ok", {"x": 0, "y": 0}]
        status, monitor = invoke(page, "plugin:window|current_monitor")
        assert status == "ok" and (monitor["size"], monitor["scaleFactor"]) == (
            {"width": 3840, "height": 2160}, 2.0), monitor
        # Resize events count device pixels too.
        listen(page, "trellune://resize")
        assert invoke(page, "plugin:window|internal_toggle_maximize") == ["ok", None]
        assert wait_maximized(page, True), "the window did not maximize"
        settled_size(page, "a size larger than 2720 x 1720 within the 3840 x 2160 output",
                     lambda size: 2720 < size["width"] <= 3840 and 1720 < size["height"] <= 2160, scale=2)
    finally:
        try:
            page.quit()
        except Exception:  # the test's group ends the shell anyway
            pass


def test_tray_commands_pass_the_grant_and_find_no_module(page):
    for command in ("get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                    "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                    "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"):
        assert invoke(page, f"plugin:tray|{command}") == ["error", "plugin tray not found"]


DRAG_PAGE = """<!doctype html><html><head><style>
body { margin: 0; } div { height: 100px; }
</style></head><body>
<div id="bar" data-trellune-drag-region="true">title bar</div>
<div id="deep" data-trellune-drag-region="deep"><button id="button">a button</button></div>
<div id="plain">plain</div>
</body></html>"""


def center_of(driver, element_id):
    return driver.execute_script("""
const r = document.getElementById(arguments[0]).getBoundingClientRect();
return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];""", element_id)


def click_at(window, x, y, repeat=1):
    geometry = window.xwininfo()
    xdotool(window.display_name, "mousemove", str(geometry.x + x), str(geometry.y + y))
    xdotool(window.display_name, "click", "--repeat", str(repeat), "--delay", "80", "1")


# Records in window.__presses the element id and click count of every press
# that reaches the page (while capturing: the drag regions' handler stops the
# press from going further).
RECORD_PRESSES = """
window.__presses = [];
addEventListener('mousedown', (e) => window.__presses.push([e.target.id, e.detail]), true);
"""


def click_and_wait(driver, window, element_id, repeat=1):
    """Clicks (`repeat` times) the middle of an element and waits until the
    page has seen the last press."""
    before = len(driver.execute_script("return window.__presses"))
    click_at(window, *center_of(driver, element_id), repeat=repeat)
    deadline = time.monotonic() + 10
    while [element_id, repeat] not in (presses := driver.execute_script("return window.__presses"))[before:]:
        assert time.monotonic() < deadline, f"the page did not see {repeat} press(es) on #{element_id}: {presses}"
        time.sleep(0.05)


def wait_maximized(driver, expected, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if invoke(driver, "plugin:window|is_maximized") == ["ok", expected]:
            return True
        time.sleep(0.1)
    return False


def test_drag_regions_toggle_maximize_and_never_move_the_window(page, fixture_server):
    fixture_server.route("/drag.html", DRAG_PAGE)
    open_page(page, HOSTED_URL + "drag.html")
    page.execute_script(RECORD_PRESSES)
    window = page.shell.window()
    start = window.xwininfo()

    # A single press asks to start dragging, which the grant refuses.
    click_and_wait(page, window, "bar")
    time.sleep(0.5)
    assert window.xwininfo() == start
    assert invoke(page, "plugin:window|is_maximized") == ["ok", False]

    # A double click on a "true" region maximizes, and another restores.
    click_and_wait(page, window, "bar", repeat=2)
    assert wait_maximized(page, True)
    click_and_wait(page, window, "bar", repeat=2)
    assert wait_maximized(page, False)
    wait_for(lambda: window.xwininfo() == start, "the restored window to come back to its place")

    # A button inside a "deep" region stays a button.
    click_and_wait(page, window, "button", repeat=2)
    time.sleep(0.5)
    assert invoke(page, "plugin:window|is_maximized") == ["ok", False]
    # The plain area has no region.
    click_and_wait(page, window, "plain", repeat=2)
    time.sleep(0.5)
    assert invoke(page, "plugin:window|is_maximized") == ["ok", False]


def test_a_dropped_file_reaches_the_page_and_the_page_stays(page, tmp_path):
    dropped = tmp_path / "report one.txt"
    dropped.write_text("hello")
    for name in ("drag-enter", "drag-over", "drag-drop", "drag-leave"):
        listen(page, "trellune://" + name)
    before = page.current_url
    window = page.shell.window()
    drag = FileDrag(window.display_name, window.id, [str(dropped)])
    try:
        drag.enter()
        drag.move(100, 120)
        assert drag.pump(3, until=lambda: drag.accepted), "the window did not accept the file drag"
        (entered,) = wait_events(page, "trellune://drag-enter")
        assert entered["payload"] == {"paths": [str(dropped)], "position": {"x": 100.0, "y": 120.0}}
        drag.move(200, 220)
        drag.pump(0.5)
        over = wait_events(page, "trellune://drag-over",
                           where=lambda e: e["payload"] == {"position": {"x": 200.0, "y": 220.0}})
        assert events(page, "trellune://drag-over")[-1] == over[-1]
        drag.drop()
        assert drag.pump(5, until=lambda: drag.finished), "the drop was not finished"
        (got,) = wait_events(page, "trellune://drag-drop")
        assert got["payload"] == {"paths": [str(dropped)], "position": {"x": 200.0, "y": 220.0}}
        flush_events(page)
        assert events(page, "trellune://drag-leave") == []

        # A drag that leaves without dropping.
        drag.enter()
        drag.move(50, 50)
        drag.pump(1)
        drag.leave()
        drag.pump(0.5)
        wait_events(page, "trellune://drag-leave")
    finally:
        drag.close()
    assert page.current_url == before


def test_close_with_a_listener_keeps_the_window_until_the_page_reloads(page):
    listen(page, "trellune://close-requested", {"kind": "Window", "label": "main"})
    window = page.shell.window()
    window.request_close()
    wait_events(page, "trellune://close-requested")
    assert page.shell.windows(), "the window closed although the page listens"

    # A reload forgets the page's listeners: the next close request closes.
    page.refresh()
    deadline = time.monotonic() + 20
    while page.execute_script("return document.readyState") != "complete" and time.monotonic() < deadline:
        time.sleep(0.05)
    window.request_close()
    deadline = time.monotonic() + 10
    while page.shell.windows() and time.monotonic() < deadline:
        time.sleep(0.1)
    assert not page.shell.windows(), "the window stayed open after the listener's page went away"


def test_a_page_back_from_the_page_cache_keeps_its_close_listener(page):
    listen(page, "trellune://close-requested", {"kind": "Window", "label": "main"})
    listen(page, "probe")
    hosted = page.current_url
    # Only a page restored from the page cache still has this mark.
    page.execute_script("window.__mark = 'kept'; location.href = '/fixtures/plain.html'")
    wait_for(lambda: page.current_url.endswith("/fixtures/plain.html") and page.execute_script(
        "return document.readyState === 'complete' && window.__mark === undefined"), "the next page")
    page.execute_script("history.back()")
    # No script goes to the page until the restored one is current: a script
    # sent to the document that is going into the page cache is never
    # answered by the driver.
    wait_for(lambda: page.current_url == hosted and page.execute_script("return window.__mark === 'kept'"),
             "the page back from the page cache")

    # Its listeners are the shell's again: an event reaches them...
    def probe_heard():
        invoke(page, "plugin:event|emit", {"event": "probe", "payload": None})
        return events(page, "probe")
    wait_for(probe_heard, "the probe event at the restored page's listener")
    # ...and the close request is the page's to decide.
    window = page.shell.window()
    window.request_close()
    wait_events(page, "trellune://close-requested")
    assert page.shell.windows(), "the window closed although the restored page listens"


@BOTH_BACKENDS
def test_webdriver_close_window_closes_it_and_quit_succeeds(managed, backend, sandbox, shell_binary,
                                                           start_webdriver):
    from conftest import DrivenShell, browser_of

    process, port = start_webdriver(automation=True)
    session = webdriver_session(port, shell_binary)
    wait_hosted_page(session)
    shell = DrivenShell(sandbox.display, browser_of(process.pid), backend)

    # Under Wayland the closed window shows in the process: it ends with its only window.
    def is_open():
        return shell.windows() if backend == "x11" else shell.alive()

    assert is_open()
    # A page that vetoes close requests does not hold back automation.
    session.execute_async_script(LISTEN, "trellune://close-requested", {"kind": "Any"})
    session.close()
    deadline = time.monotonic() + 10
    while is_open() and time.monotonic() < deadline:
        time.sleep(0.1)
    assert not is_open(), "Close Window left the window open"
    session.quit()


PORTAL = Path(__file__).resolve().parent / "settings_portal.py"


def start_portal(sandbox, process_group, scheme: int, delay_ms: int = 0):
    """A desktop portal that answers `scheme`, `delay_ms` after each Read."""
    proc = process_group.spawn([sys.executable, str(PORTAL), str(scheme), str(delay_ms)],
                               env=sandbox.env(home=sandbox.new_home()),
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    line = proc.stdout.readline().decode().strip()
    assert line == "ready", f"the settings portal did not start: {proc.stderr.read().decode() if proc.poll() is not None else line}"
    return proc


@pytest.fixture
def dark_portal(sandbox, process_group):
    """A desktop portal whose colour scheme is dark until the test changes it."""
    return start_portal(sandbox, process_group, 1)


def set_scheme(portal, scheme: int):
    portal.stdin.write(f"{scheme}\n".encode())
    portal.stdin.flush()
    assert portal.stdout.readline().decode().strip() == "changed"


# The hosted start page's first script: what it sees of the theme, through
# the media query and through `theme`, before anything else of it runs.
FIRST_SCRIPT_PAGE = """<!doctype html><title>First</title><script>
const dark = matchMedia('(prefers-color-scheme: dark)').matches;
window.__TRELLUNE__.window.getCurrentWindow().theme().then((theme) =>
  fetch(`/api/beacon?name=first-script&dark=${dark}&theme=${theme}`, { method: 'POST' }));
</script>"""


@BOTH_BACKENDS
def test_a_portal_that_answers_late_still_starts_the_page_and_theme_dark(
        sandbox, process_group, launch_shell, fixture_server):
    # The portal answers well after the page would have started without it,
    # and well within the wait the shell gives it as it starts.
    start_portal(sandbox, process_group, 1, delay_ms=300)
    fixture_server.route("/", FIRST_SCRIPT_PAGE)
    launch_shell.launch()
    first = fixture_server.wait_for("/api/beacon", where=lambda r: r.query.get("name") == "first-script", timeout=30)
    assert (first.query["dark"], first.query["theme"]) == ("true", "dark"), \
        f"the first page script saw {first.query}"


# A page whose colour no theme has, so a pixel of it is never taken for the find bar's.
THEME_PAGE = ("<!doctype html><title>Theme</title>"
              "<style>html, body { margin: 0; height: 100%; background: #f0f; }</style>")
PAGE_COLOUR = (0xFF, 0x00, 0xFF)


def find_bar_shade(window) -> str:
    """"dark" or "light" for the find bar at the top right corner of the
    window, by the colour that most of its row through the entry and the
    buttons shows; "page" while the page shows there."""
    width = window.xwininfo().width
    row = Counter(window.pixels(width - 420, 24, 404))
    row.pop(PAGE_COLOUR, None)
    if not row:
        return "page"
    colour = row.most_common(1)[0][0]
    if max(colour) < 0x60:
        return "dark"
    return "light" if min(colour) > 0xC0 else "#{:02x}{:02x}{:02x}".format(*colour)


def open_theme_page(driver, fixture_server, backend):
    """The plain page, with the find bar open over it under X11."""
    fixture_server.route("/theme.html", THEME_PAGE)
    open_page(driver, HOSTED_URL + "theme.html")
    if backend == "x11":
        driver.shell.window().key("ctrl+f")


def wait_theme(driver, backend, expected: str):
    """Waits until `window|theme`, the page's `prefers-color-scheme` and,
    under X11, the find bar's background all say `expected`."""
    wait_for(lambda: invoke(driver, "plugin:window|theme") == ["ok", expected], f"`theme` answering {expected}")
    dark = expected == "dark"
    wait_for(lambda: driver.execute_script("return matchMedia('(prefers-color-scheme: dark)').matches") == dark,
             f"the page's prefers-color-scheme to be {expected}")
    if backend == "x11":
        window = driver.shell.window()
        wait_for(lambda: find_bar_shade(window) == expected,
                 lambda: f"a {expected} find bar; it shows {find_bar_shade(window)}")


@BOTH_BACKENDS
def test_a_dark_portal_darkens_window_page_and_theme_and_each_change_emits_one_event(
        dark_portal, page, backend, fixture_server):
    driver = page
    open_theme_page(driver, fixture_server, backend)
    # The shell asks the portal at start-up, and follows the toolkit's own
    # preference until the portal's answer is in.
    wait_theme(driver, backend, "dark")
    listen(driver, "trellune://theme-changed")

    def changes():
        return [e["payload"] for e in events(driver, "trellune://theme-changed")]

    set_scheme(dark_portal, 2)
    wait_events(driver, "trellune://theme-changed")
    # Everything emitted while the change was handled has arrived once a
    # later event has.
    flush_events(driver)
    assert changes() == ["light"]
    wait_theme(driver, backend, "light")

    # No preference leaves the toolkit's own light theme: nothing changes,
    # which the next change, dark again, proves by arriving alone.
    set_scheme(dark_portal, 0)
    set_scheme(dark_portal, 1)
    wait_events(driver, "trellune://theme-changed", count=2)
    flush_events(driver)
    assert changes() == ["light", "dark"]
    wait_theme(driver, backend, "dark")


@pytest.fixture
def driver_env(request, tmp_path) -> dict:
    """The shell's extra environment. A test that parametrizes this fixture
    gives a dict with variables ("env") and a line of the toolkit's own
    settings file ("settings"); by default there is neither."""
    desktop = getattr(request, "param", {})
    env = dict(desktop.get("env", {}))
    if "settings" in desktop:
        (tmp_path / "gtk-3.0").mkdir()
        (tmp_path / "gtk-3.0" / "settings.ini").write_text(f"[Settings]\n{desktop['settings']}\n")
        env["XDG_CONFIG_HOME"] = str(tmp_path)
    return env


DESKTOPS = {
    # The theme's dark variant, named in the variable that forces a theme.
    "forced dark variant": ({"env": {"GTK_THEME": "Adwaita:dark"}}, "dark"),
    # A theme forced by name is shown as it is: the toolkit's dark preference
    # does not darken it, so neither the page nor `theme` may say dark.
    "forced light theme over a dark preference": (
        {"env": {"GTK_THEME": "Adwaita"}, "settings": "gtk-application-prefer-dark-theme=1"}, "light"),
    # Without a portal the toolkit's own preference stands.
    "the toolkit's own dark preference": ({"settings": "gtk-application-prefer-dark-theme=1"}, "dark"),
}


@BOTH_BACKENDS
@pytest.mark.parametrize("driver_env, expected", list(DESKTOPS.values()), ids=list(DESKTOPS), indirect=["driver_env"])
def test_window_page_and_theme_agree_on_the_toolkit_theme(page, backend, fixture_server, expected):
    open_theme_page(page, fixture_server, backend)
    wait_theme(page, backend, expected)
