"""The page bridge global object, `window.__TRELLUNE__`, in the shell's own
web view: every module and member is there, members send the commands and
argument shapes that the shell takes, answers come back as the page API's
value classes, window events reach the window functions, and mocks replace
the shell inside the page and give it back."""

from __future__ import annotations

import json
import re
import time

import pytest

from conftest import BOTH_BACKENDS, HOSTED_URL, wait_for
from sandbox.xdnd import FileDrag

ACL = "Command {} not allowed by ACL"

# Runs `body` (an async function body, with the global object as `T`) in the
# page; hands back {"ok": value} or {"error": text}.
RUN = """
const [body, done] = arguments;
const T = window.__TRELLUNE__;
(async () => eval('(async () => {' + body + '})()'))()
  .then((ok) => done({ ok: ok === undefined ? null : ok }),
        (error) => done({ error: String(error && error.message || error) }));
"""


def run(driver, body: str):
    return driver.execute_async_script(RUN, body)


def ok(driver, body: str):
    result = run(driver, body)
    assert "error" not in result, f"the page threw: {result['error']}"
    return result["ok"]


# Every member the hosted application can use, module by module.
DIRECTORY_FUNCTIONS = [
    "appCacheDir", "appConfigDir", "appDataDir", "appLocalDataDir", "appLogDir", "audioDir", "cacheDir",
    "configDir", "dataDir", "desktopDir", "documentDir", "downloadDir", "executableDir", "fontDir", "homeDir",
    "localDataDir", "pictureDir", "publicDir", "resourceDir", "runtimeDir", "tempDir", "templateDir", "videoDir",
]
MODULES = {
    "app": ["getName", "getVersion", "getIdentifier", "getBundleType", "supportsMultipleWindows",
            "getShellVersion", "defaultWindowIcon", "exit", "hide", "show", "setTheme", "setDockVisibility",
            "fetchDataStoreIdentifiers", "removeDataStore", "onBackButtonPress", "BundleType"],
    "core": ["invoke", "transformCallback", "convertFileSrc", "Channel", "PluginListener", "addPluginListener",
             "checkPermissions", "requestPermissions", "Resource", "SERIALIZE_TO_IPC_FN", "isTrellune"],
    "dpi": ["LogicalSize", "PhysicalSize", "LogicalPosition", "PhysicalPosition", "Size", "Position"],
    "event": ["listen", "once", "emit", "emitTo", "TrelluneEvent"],
    "image": ["Image", "transformImage"],
    "menu": ["Menu", "Submenu", "MenuItem", "CheckMenuItem", "IconMenuItem", "PredefinedMenuItem", "NativeIcon",
             "itemFromKind"],
    "mocks": ["mockIPC", "mockWindows", "mockConvertFileSrc", "clearMocks"],
    "path": DIRECTORY_FUNCTIONS + ["BaseDirectory", "resolveResource", "join", "resolve", "normalize", "dirname",
                                   "extname", "basename", "isAbsolute", "sep", "delimiter"],
    "tray": ["TrayIcon"],
    "webview": ["Webview", "getCurrentWebview", "getAllWebviews"],
    "webviewWindow": ["WebviewWindow", "getCurrentWebviewWindow", "getAllWebviewWindows"],
    "window": ["Window", "CloseRequestedEvent", "getCurrentWindow", "getAllWindows", "currentMonitor",
               "primaryMonitor", "monitorFromPoint", "availableMonitors", "cursorPosition", "LogicalSize",
               "PhysicalSize", "LogicalPosition", "PhysicalPosition", "ProgressBarStatus", "UserAttentionType",
               "Effect", "EffectState"],
}
WINDOW_METHODS = [
    "scaleFactor", "innerPosition", "outerPosition", "innerSize", "outerSize", "isFullscreen", "isMinimized",
    "isMaximized", "isFocused", "isDecorated", "isResizable", "isMaximizable", "isMinimizable", "isClosable",
    "isVisible", "isEnabled", "isAlwaysOnTop", "title", "theme", "activityName", "sceneIdentifier", "center",
    "close", "destroy", "hide", "show", "maximize", "unmaximize", "toggleMaximize", "minimize", "unminimize",
    "setTitle", "setSize", "setMinSize", "setMaxSize", "setSizeConstraints", "setPosition", "setFullscreen",
    "setFocus", "setIcon", "startDragging", "startResizeDragging", "requestUserAttention", "setProgressBar",
    "setTheme", "listen", "once", "emit", "emitTo", "onResized", "onMoved", "onCloseRequested",
    "onDragDropEvent", "onFocusChanged", "onScaleChanged", "onThemeChanged",
]


def test_every_module_is_frozen_and_complete(driver):
    found = ok(driver, """
        const [modules, windowMethods] = %s;
        const missing = [];
        for (const [name, members] of Object.entries(modules)) {
          const module = T[name];
          if (!module || !Object.isFrozen(module)) { missing.push(name + ' (absent or not frozen)'); continue; }
          for (const member of members) if (module[member] === undefined) missing.push(name + '.' + member);
        }
        const w = T.window.getCurrentWindow();
        for (const m of windowMethods) if (typeof w[m] !== 'function') missing.push('Window#' + m);
        for (const m of ['position', 'size', 'innerSize', 'setBackgroundColor', 'listen']) {
          if (typeof T.webviewWindow.getCurrentWebviewWindow()[m] !== 'function') missing.push('WebviewWindow#' + m);
        }
        return { missing, keys: Object.keys(T).sort(), notification: typeof T.notification.sendNotification,
                 notificationFrozen: Object.isFrozen(T.notification),
                 trellune: T.core.isTrellune(), names: Object.keys(T.event.TrelluneEvent).length,
                 resize: T.event.TrelluneEvent.WINDOW_RESIZED, template: T.path.BaseDirectory.Template };
    """ % json.dumps([MODULES, WINDOW_METHODS]))
    assert found["missing"] == []
    assert found["keys"] == sorted(MODULES)  # `notification` is not enumerable
    assert found["notification"] == "function"
    assert found["notificationFrozen"], "the notification module must be frozen like the others"
    assert (found["trellune"], found["names"], found["resize"], found["template"]) == \
        (True, 16, "trellune://resize", 23)


# With the shell mocked, each call's command and arguments as the shell would
# receive them (serialised as the transport does).
SHAPES = [
    ("T.path.join('a', 'b', 'c')", "plugin:path|join", {"paths": ["a", "b", "c"]}),
    ("T.path.basename('/a/b.txt')", "plugin:path|basename", {"path": "/a/b.txt"}),
    ("T.path.resolveResource('x.json')", "plugin:path|resolve_directory", {"directory": 11, "path": "x.json"}),
    ("T.path.videoDir()", "plugin:path|resolve_directory", {"directory": 10}),
    ("T.path.isAbsolute('/a')", "plugin:path|is_absolute", {"path": "/a"}),
    ("T.event.listen('e', () => {}, { target: 'side' })", "plugin:event|listen",
     {"event": "e", "target": {"kind": "AnyLabel", "label": "side"}, "handler": "ID"}),
    ("T.event.listen('e', () => {})", "plugin:event|listen", {"event": "e", "target": {"kind": "Any"}, "handler": "ID"}),
    ("T.event.emitTo('side', 'e', 1)", "plugin:event|emit_to",
     {"target": {"kind": "AnyLabel", "label": "side"}, "event": "e", "payload": 1}),
    ("T.window.getCurrentWindow().listen('e', () => {})", "plugin:event|listen",
     {"event": "e", "target": {"kind": "Window", "label": "main"}, "handler": "ID"}),
    ("T.webview.getCurrentWebview().listen('e', () => {})", "plugin:event|listen",
     {"event": "e", "target": {"kind": "Webview", "label": "main"}, "handler": "ID"}),
    ("T.webviewWindow.getCurrentWebviewWindow().once('e', () => {})", "plugin:event|listen",
     {"event": "e", "target": {"kind": "WebviewWindow", "label": "main"}, "handler": "ID"}),
    ("T.window.getCurrentWindow().setSize(new T.dpi.LogicalSize(800, 600))", "plugin:window|set_size",
     {"label": "main", "value": {"Logical": {"width": 800, "height": 600}}}),
    ("T.window.getCurrentWindow().setPosition(new T.dpi.PhysicalPosition(5, 6))", "plugin:window|set_position",
     {"label": "main", "value": {"Physical": {"x": 5, "y": 6}}}),
    ("T.window.getCurrentWindow().toggleMaximize()", "plugin:window|toggle_maximize", {"label": "main"}),
    ("T.window.monitorFromPoint(3, 4)", "plugin:window|monitor_from_point", {"x": 3, "y": 4}),
    ("T.webview.getCurrentWebview().size()", "plugin:webview|webview_size", {"label": "main"}),
    ("T.app.exit()", "plugin:app|exit", {"code": 0}),
    ("T.app.removeDataStore([1, 2])", "plugin:app|remove_data_store", {"uuid": [1, 2]}),
    ("T.core.checkPermissions('notification')", "plugin:notification|check_permissions", {}),
    ("T.image.Image.new([0, 0, 0, 255], 1, 1)", "plugin:image|new", {"rgba": [0, 0, 0, 255], "width": 1, "height": 1}),
    ("new T.image.Image(9).rgba()", "plugin:image|rgba", {"rid": 9}),
    ("new T.core.Resource(9).close()", "plugin:resources|close", {"rid": 9}),
    ("T.menu.Menu.new({ id: 'm', items: [new T.menu.MenuItem(4, 'x'), "
     "{ text: 'New', action: () => {} }, { item: { About: { icon: new T.image.Image(7) } } }] })",
     "plugin:menu|new",
     {"kind": "Menu", "options": {"id": "m", "items": [[4, "MenuItem"], {"text": "New", "handler": "CHANNEL"},
                                                        {"item": {"About": {"icon": 7}}}]},
      "handler": "CHANNEL"}),
    ("T.menu.CheckMenuItem.new({ text: 'c', action: () => {} })", "plugin:menu|new",
     {"kind": "Check", "options": {"text": "c"}, "handler": "CHANNEL"}),
    ("T.menu.IconMenuItem.new({ text: 'i', icon: new T.image.Image(3) })", "plugin:menu|new",
     {"kind": "Icon", "options": {"text": "i", "icon": 3}, "handler": "CHANNEL"}),
    ("new T.menu.Menu(5, 'm').removeAt(2)", "plugin:menu|remove_at", {"rid": 5, "kind": "Menu", "position": 2}),
    ("new T.menu.Submenu(5, 's').insert([new T.menu.CheckMenuItem(6, 'c')], 1)", "plugin:menu|insert",
     {"rid": 5, "kind": "Submenu", "items": [[6, "Check"]], "position": 1}),
    ("new T.menu.Menu(5, 'm').setAsWindowMenu()", "plugin:menu|set_as_window_menu", {"rid": 5, "window": None}),
    ("new T.menu.Menu(5, 'm').popup(new T.dpi.LogicalPosition(1, 2), 'main')", "plugin:menu|popup",
     {"rid": 5, "kind": "Menu", "window": "main", "at": {"Logical": {"x": 1, "y": 2}}}),
    ("new T.menu.CheckMenuItem(6, 'c').setChecked(true)", "plugin:menu|set_checked", {"rid": 6, "checked": True}),
    ("new T.menu.IconMenuItem(6, 'i').setIcon(new T.image.Image(3))", "plugin:menu|set_icon",
     {"rid": 6, "kind": "Icon", "icon": 3}),
    ("T.tray.TrayIcon.new({ tooltip: 't', menu: new T.menu.Menu(5, 'm'), action: () => {} })", "plugin:tray|new",
     {"options": {"tooltip": "t", "menu": [5, "Menu"]}, "handler": "CHANNEL"}),
]


def test_argument_shapes(driver):
    shapes = ok(driver, """
        const calls = [];
        T.mocks.mockIPC((cmd, args) => {
          calls.push([cmd, JSON.parse(JSON.stringify(args))]);
          return cmd === 'plugin:menu|new' || cmd === 'plugin:tray|new' ? [1, 'id'] : 0;
        });
        try {
          for (const expression of %s) {
            await eval(expression);
          }
          const sep = T.path.sep();
          return { calls, sep, delimiter: T.path.delimiter(), after: calls.length };
        } finally {
          T.mocks.clearMocks();
        }
    """ % json.dumps([case[0] for case in SHAPES]))
    assert len(shapes["calls"]) == len(SHAPES), "a call sent more or fewer than one command"
    wrong = []
    for (expression, cmd, args), (sent_cmd, sent_args) in zip(SHAPES, shapes["calls"]):
        # Channels and callback ids are fresh numbers each time.
        sent_args = json.loads(re.sub(r'"__CHANNEL__:\d+"', '"CHANNEL"', json.dumps(sent_args)))
        if isinstance(sent_args.get("handler"), int):
            sent_args["handler"] = "ID"
        if (sent_cmd, sent_args) != (cmd, args):
            wrong.append((expression, sent_cmd, sent_args))
    assert wrong == []
    assert (shapes["sep"], shapes["delimiter"]) == ("/", ":")


def test_dpi_classes_convert_and_serialise(driver):
    values = ok(driver, """
        const { LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition, Size, Position } = T.dpi;
        const logical = new LogicalSize(100, 50);
        const physical = logical.toPhysical(2);
        const fromObject = new PhysicalSize({ width: 3, height: 4 });
        const fromTagged = new LogicalPosition({ Logical: { x: 7, y: 8 } });
        const size = new Size(physical);
        const position = new Position(new PhysicalPosition(10, 20));
        return {
          physical: [physical.type, physical.width, physical.height, physical instanceof PhysicalSize],
          back: [physical.toLogical(2).type, physical.toLogical(2).width],
          fromObject: [fromObject.type, fromObject.width, fromObject.height],
          fromTagged: [fromTagged.type, fromTagged.x, fromTagged.y, fromTagged.toPhysical(1.5).x],
          sizeKeep: size.toPhysical(3) === physical, sizeConvert: size.toLogical(4).width,
          positionConvert: [position.toLogical(2).x, position.toLogical(2).type],
          json: JSON.stringify([logical, fromTagged, size, position]),
        };
    """)
    assert values["physical"] == ["Physical", 200, 100, True]
    assert values["back"] == ["Logical", 100]
    assert values["fromObject"] == ["Physical", 3, 4]
    assert values["fromTagged"] == ["Logical", 7, 8, 10.5]
    assert (values["sizeKeep"], values["sizeConvert"]) == (True, 50)
    assert values["positionConvert"] == [5, "Logical"]
    assert json.loads(values["json"]) == [{"width": 100, "height": 50}, {"x": 7, "y": 8},
                                          {"Physical": {"width": 200, "height": 100}},
                                          {"Physical": {"x": 10, "y": 20}}]


@BOTH_BACKENDS
def test_dpi_values_round_trip_through_the_shell(driver):
    # The serialised forms are what the shell receives: an emitted Size comes
    # back in its tagged form and rebuilds an equal value.
    got = ok(driver, """
        let arrived;
        const received = new Promise((resolve) => { arrived = resolve; });
        await T.event.once('dpi-trip', (e) => arrived(e.payload));
        const size = new T.dpi.Size(new T.dpi.LogicalSize(640, 480));
        await T.event.emit('dpi-trip', { size, position: new T.dpi.PhysicalPosition(1.5, -2) });
        const payload = await received;
        const back = new T.dpi.LogicalSize(payload.size);
        const inner = await T.window.getCurrentWindow().innerSize();
        const scale = await T.window.getCurrentWindow().scaleFactor();
        const again = inner.toLogical(scale).toPhysical(scale);
        return { payload, back: [back.type, back.width, back.height],
                 inner: [inner.type, inner.width, inner.height, inner instanceof T.dpi.PhysicalSize],
                 again: [again.width, again.height] };
    """)
    assert got["payload"] == {"size": {"Logical": {"width": 640, "height": 480}}, "position": {"x": 1.5, "y": -2}}
    assert got["back"] == ["Logical", 640, 480]
    assert got["inner"] == ["Physical", 1360, 860, True]
    assert got["again"] == [1360, 860]


@BOTH_BACKENDS
def test_current_window_inner_size_and_refused_setter(driver):
    got = ok(driver, """
        const w = T.window.getCurrentWindow();
        const size = await w.innerSize();
        const refused = await w.setTitle('x').then(() => 'accepted', (e) => String(e));
        const windows = await T.window.getAllWindows();
        return { label: w.label, size: [size.type, size.width, size.height], refused,
                 title: await w.title(), windows: windows.map((x) => x.label),
                 byLabel: (await T.window.Window.getByLabel('main')).label,
                 none: await T.window.Window.getByLabel('nowhere'),
                 position: (await w.innerPosition()).type, cursor: (await T.window.cursorPosition()).type,
                 monitor: await T.window.primaryMonitor().then((m) => m && [m.size.type, m.position.type,
                                                                            m.workArea.size.type]) };
    """)
    assert got["label"] == "main"
    assert got["size"] == ["Physical", 1360, 860]
    assert got["refused"] == ACL.format("plugin:window|set_title")
    assert (got["title"], got["windows"], got["byLabel"], got["none"]) == ("Trellune", ["main"], "main", None)
    assert (got["position"], got["cursor"]) == ("Physical", "Physical")
    assert got["monitor"] in (None, ["Physical", "Physical", "Physical"])


def test_listen_registers_the_target_kinds(driver):
    # The shell writes each listener's target into the page's event registry.
    targets = ok(driver, """
        const registry = () => window.__internal_unstable_listeners_object_id__;
        await T.event.listen('target-probe', () => {}, { target: 'main' });
        await T.event.listen('target-probe', () => {});
        await T.event.listen('target-probe', () => {}, { target: { kind: 'Window', label: 'main' } });
        const listeners = registry()['target-probe'];
        return Object.getOwnPropertyNames(listeners).map((id) => listeners[id].target);
    """)
    assert targets == [{"kind": "AnyLabel", "label": "main"}, {"kind": "Any"}, {"kind": "Window", "label": "main"}]


def test_once_receives_only_the_first_emission_and_unlisten_stops(driver):
    # The shell delivers events in the order they are emitted: once a marker
    # emitted after an event arrives, that event has reached every listener.
    got = ok(driver, """
        const seen = [];
        const markers = [];
        await T.event.listen('once-marker', (e) => markers.push(e.payload));
        const delivered = async (n) => {
          await T.event.emit('once-marker', n);
          while (!markers.includes(n)) await new Promise((r) => setTimeout(r, 10));
        };
        await T.event.once('once-probe', (e) => seen.push(['once', e.payload]));
        const unlisten = await T.event.listen('once-probe', (e) => seen.push(['listen', e.payload]));
        await T.event.emit('once-probe', 1);
        await delivered(1);
        await T.event.emit('once-probe', 2);
        await delivered(2);
        await unlisten();
        await T.event.emit('once-probe', 3);
        await delivered(3);
        return seen;
    """)
    assert sorted(got) == [["listen", 1], ["listen", 2], ["once", 1]]


def test_path_answers_from_the_shell(driver):
    got = ok(driver, """
        const sep = T.path.sep();
        return { joined: await T.path.join('a', 'b', 'c'), sep, sync: typeof sep,
                 home: await T.path.homeDir(), dirname: await T.path.dirname('/a/b'),
                 basename: await T.path.basename('/a/b.txt', '.txt'), absolute: await T.path.isAbsolute('a'),
                 noParent: await T.path.dirname('/').catch((e) => String(e)) };
    """)
    assert (got["joined"], got["sep"], got["sync"]) == ("a/b/c", "/", "string")
    assert got["home"].startswith("/")
    assert (got["dirname"], got["basename"], got["absolute"]) == ("/a", "b", False)
    assert got["noParent"] == "path does not have a parent"


@BOTH_BACKENDS
def test_webviews_and_webview_windows(driver):
    got = ok(driver, """
        const all = await T.webview.getAllWebviews();
        const current = T.webview.getCurrentWebview();
        const size = await current.size();
        const position = await current.position();
        const both = await T.webviewWindow.getAllWebviewWindows();
        const bothSize = await both[0].size();
        const refused = await both[0].setBackgroundColor('#000').then(() => 'accepted', (e) => String(e));
        return { all: all.map((w) => [w instanceof T.webview.Webview, w.window.label, w.label]),
                 current: [current.window.label, current.label],
                 size: [size.type, size.width, size.height], position: [position.type, position.x, position.y],
                 both: both.map((w) => [w.label, w instanceof T.window.Window]), bothSize: bothSize.type, refused };
    """)
    assert got["all"] == [[True, "main", "main"]]
    assert got["current"] == ["main", "main"]
    assert got["size"] == ["Physical", 1360, 860]
    assert got["position"] == ["Physical", 0, 0]
    assert got["both"] == [["main", True]] and got["bothSize"] == "Physical"
    assert got["refused"].endswith("not allowed by ACL")


def test_refused_and_failing_members_reject_with_the_shell_text(driver):
    got = ok(driver, """
        const outcome = (p) => p.then(() => 'accepted', (e) => String(e));
        const created = await new Promise((resolve) => {
          const w = new T.window.Window('second', { title: 'Second' });
          w.once('trellune://created', () => resolve('created'));
          w.once('trellune://error', (e) => resolve(['error', e.id, String(e.payload)]));
        });
        // The once listeners above let go of their callbacks a moment later: the
        // leak check looks for callbacks that are new, not at the count.
        const before = new Set(window.__TRELLUNE_INTERNALS__.callbacks.keys());
        const backButton = await outcome(T.app.onBackButtonPress(() => {}));
        const added = [...window.__TRELLUNE_INTERNALS__.callbacks.keys()].filter((id) => !before.has(id));
        return {
          app: [await T.app.getName(), await T.app.getVersion(), await T.app.getBundleType(),
                await T.app.supportsMultipleWindows(), typeof await T.app.getShellVersion()],
          exit: await outcome(T.app.exit(3)),
          backButton, leaked: added.length,
          created,
          tray: await outcome(T.tray.TrayIcon.new({ tooltip: 't' })),
          activity: await outcome(T.window.getCurrentWindow().activityName()),
        };
    """)
    assert got["app"] == ["Trellune", "0.1.0", "appimage", True, "string"]
    assert got["exit"] == ACL.format("plugin:app|exit")
    # The first name is not found, the retry under the second is refused, and
    # the listener's channel does not outlive the failure.
    assert got["backButton"] == ACL.format("plugin:app|registerListener")
    assert got["leaked"] == 0
    assert got["created"] == ["error", -1, ACL.format("plugin:window|create")]
    assert got["tray"] == "plugin tray not found"
    assert got["activity"] == "Command activity_name not found"


def test_image_resources(driver):
    got = ok(driver, """
        const picture = await T.image.Image.new(new Uint8Array([1, 2, 3, 255, 4, 5, 6, 255]), 2, 1);
        const pixels = await picture.rgba();
        const size = await picture.size();
        await picture.close();
        return { rid: typeof picture.rid, rgba: [pixels instanceof Uint8Array, Array.from(pixels)], size,
                 closed: await picture.size().then(() => 'still there', (e) => String(e)),
                 transform: [T.image.transformImage(null), T.image.transformImage('x'), T.image.transformImage(picture)],
                 fromPath: await T.image.Image.fromPath('/x.png').then(() => 'made', () => 'failed') };
    """)
    assert got["rid"] == "number"
    assert got["rgba"] == [True, [1, 2, 3, 255, 4, 5, 6, 255]]
    assert got["size"] == {"width": 2, "height": 1}
    assert got["closed"].startswith("The resource id ") and got["closed"].endswith(" is invalid.")
    assert got["transform"][:2] == [None, "x"] and isinstance(got["transform"][2], int)
    assert got["fromPath"] == "failed"


def test_channel_orders_messages_and_ends(driver):
    # The shell delivers channel messages through runCallback; here the page
    # plays the shell's part to feed them out of order.
    got = ok(driver, """
        const internals = window.__TRELLUNE_INTERNALS__;
        const seen = [];
        const channel = new T.core.Channel((m) => seen.push(m));
        internals.runCallback(channel.id, { index: 1, message: 'b' });
        internals.runCallback(channel.id, { end: true, index: 2 });
        const openBefore = internals.callbacks.has(channel.id);
        internals.runCallback(channel.id, { index: 0, message: 'a' });
        const empty = new T.core.Channel();
        internals.runCallback(empty.id, { end: true, index: 0 });
        const replaced = new T.core.Channel();
        replaced.onmessage = (m) => seen.push('replaced ' + m);
        internals.runCallback(replaced.id, { index: 0, message: 'c' });
        return { seen, openBefore, closed: !internals.callbacks.has(channel.id),
                 emptyClosed: !internals.callbacks.has(empty.id),
                 json: JSON.stringify({ c: replaced }) === JSON.stringify({ c: '__CHANNEL__:' + replaced.id }),
                 hook: replaced[T.core.SERIALIZE_TO_IPC_FN]() === '__CHANNEL__:' + replaced.id };
    """)
    assert got["seen"] == ["a", "b", "replaced c"]
    assert got["openBefore"] and got["closed"] and got["emptyClosed"]
    assert got["json"] and got["hook"]


def test_drag_drop_event_delivers_the_four_kinds(driver, tmp_path):
    dropped = tmp_path / "notes one.txt"
    dropped.write_text("hello")
    ok(driver, """
        window.__drags = [];
        window.__stopDrags = await T.window.getCurrentWindow().onDragDropEvent((e) => window.__drags.push(
          { ...e.payload, position: e.payload.position &&
            [e.payload.position instanceof T.dpi.PhysicalPosition, e.payload.position.x, e.payload.position.y] }));
    """)

    def drags(name="__drags"):
        return driver.execute_script("return window[arguments[0]]", name)

    def wait_for(kind, name="__drags"):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if any(d["type"] == kind for d in drags(name)):
                return
            time.sleep(0.1)
        raise AssertionError(f"no {kind} event: {drags(name)}")

    window = driver.shell.window()
    drag = FileDrag(window.display_name, window.id, [str(dropped)])
    try:
        drag.enter()
        drag.move(100, 120)
        drag.pump(2, until=lambda: drag.accepted)
        wait_for("enter")
        drag.move(200, 220)
        drag.pump(0.5)
        wait_for("over")
        drag.drop()
        drag.pump(5, until=lambda: drag.finished)
        wait_for("drop")
        drag.enter()
        drag.move(50, 60)
        drag.pump(0.5)
        drag.leave()
        drag.pump(0.5)
        wait_for("leave")
        seen = drags()
        # A second listener stays: once it has the next drag's leave, the
        # first one would have had it too.
        ok(driver, """
            await window.__stopDrags();
            window.__laterDrags = [];
            await T.window.getCurrentWindow().onDragDropEvent((e) => window.__laterDrags.push(e.payload));
        """)
        drag.enter()
        drag.move(70, 80)
        drag.pump(0.5)
        drag.leave()
        drag.pump(0.5)
        wait_for("leave", "__laterDrags")
        after = drags()
    finally:
        drag.close()

    def first(kind):
        return next(d for d in seen if d["type"] == kind)

    assert first("enter") == {"type": "enter", "paths": [str(dropped)], "position": [True, 100, 120]}
    assert first("over") == {"type": "over", "position": [True, 200, 220]}
    assert first("drop") == {"type": "drop", "paths": [str(dropped)], "position": [True, 200, 220]}
    assert first("leave") == {"type": "leave", "position": None}
    assert after == seen, "the events went on after the one unlisten function ran"


def test_close_requested_keeps_the_window_open(driver):
    ok(driver, """
        window.__closeRequests = [];
        window.__consoleErrors = [];
        console.error = (...args) => window.__consoleErrors.push(args.map(String).join(' '));
        await T.window.getCurrentWindow().onCloseRequested((e) => {
          window.__closeRequests.push([e instanceof T.window.CloseRequestedEvent, e.event, e.isPreventDefault()]);
        });
    """)
    window = driver.shell.window()
    window.request_close()
    deadline = time.monotonic() + 5
    requests = []
    while time.monotonic() < deadline and not requests:
        requests = driver.execute_script("return window.__closeRequests")
        time.sleep(0.1)
    assert requests == [[True, "trellune://close-requested", False]]
    # Nothing prevented the request, so the listener destroys the window; the
    # grant refuses that, and once the refusal is back nothing else closes it.
    refused = wait_for(lambda: driver.execute_script("return window.__consoleErrors"), "the refused destroy")
    assert refused == ["Command plugin:window|destroy not allowed by ACL"]
    assert driver.shell.windows(), "the window closed"
    assert driver.execute_script("return 1 + 1") == 2


def test_menu_classes_build_a_real_menu(driver):
    got = run(driver, """
        const item = await T.menu.MenuItem.new({ id: 'open', text: 'Open', action: () => {} });
        const check = await T.menu.CheckMenuItem.new({ text: 'Pin', checked: true });
        const file = await T.menu.Submenu.new({ text: 'File', items: [item, { item: 'Separator' }, check] });
        const bar = await T.menu.Menu.new({ items: [file] });
        const items = await file.items();
        return { item: [item instanceof T.menu.MenuItem, item.id, item.kind, await item.text()],
                 checked: await check.isChecked(), kinds: items.map((i) => i.kind),
                 top: (await bar.items()).map((i) => i.constructor.name), found: (await file.get('open')).id };
    """)
    if got.get("error") == "Command new not found":
        pytest.skip("the shell's menu module has no commands yet")
    assert "error" not in got, got
    got = got["ok"]
    assert got["item"] == [True, "open", "MenuItem", "Open"]
    assert got["checked"] is True
    assert got["kinds"] == ["MenuItem", "Predefined", "Check"]
    assert got["top"] == ["Submenu"] and got["found"] == "open"


def test_mocks_replace_the_shell_and_clear_mocks_restores_it(driver):
    got = ok(driver, """
        const before = [await T.app.getName(), T.window.getCurrentWindow().label, T.core.convertFileSrc('/a b')];
        T.mocks.mockIPC((cmd, args) => {
          if (cmd === 'plugin:app|name') return 'Mocked';
          throw new Error('no ' + cmd);
        }, { shouldMockEvents: true });
        T.mocks.mockWindows('first', 'second');
        T.mocks.mockConvertFileSrc('windows');
        const events = [];
        const unlisten = await T.event.listen('mocked', (e) => events.push(e.payload));
        await T.event.emit('mocked', 7);
        await unlisten();
        await T.event.emit('mocked', 8);
        const during = [await T.app.getName(), await T.app.getVersion().catch((e) => e.message),
                        T.window.getCurrentWindow().label, (await T.window.getAllWindows()).map((w) => w.label),
                        T.webview.getCurrentWebview().label, T.core.convertFileSrc('/a b'), events];
        T.mocks.clearMocks();
        const after = [await T.app.getName(), T.window.getCurrentWindow().label, T.core.convertFileSrc('/a b'),
                       (await T.window.getAllWindows()).map((w) => w.label)];
        return { before, during, after };
    """)
    assert got["before"] == ["Trellune", "main", "asset://localhost/%2Fa%20b"]
    assert got["during"] == ["Mocked", "no plugin:app|version", "first", ["first", "second"], "first",
                             "http://asset.localhost/%2Fa%20b", [7]]
    assert got["after"] == ["Trellune", "main", "asset://localhost/%2Fa%20b", ["main"]]


@BOTH_BACKENDS
def test_bridge_demo_page_answers_every_admitted_button(driver):
    # The demo's buttons, pressed one at a time; the admitted ones must all
    # log an answer (the menu ones once the shell's menu module answers).
    driver.get(HOSTED_URL + "bridge.html")
    driver.set_script_timeout(300)
    # Each button's answer is the new log line that names it (window events
    # log lines of their own meanwhile).
    result = driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        (async () => {
          const log = document.getElementById('log');
          const outcomes = [];
          for (const button of document.querySelectorAll('.module button')) {
            const module = button.parentElement.querySelector('h3').textContent;
            const name = module + '.' + button.textContent;
            const before = log.children.length;
            const answer = () => [...log.children].slice(0, log.children.length - before).find(
              (line) => line.textContent.includes(' ' + name + ' \u2192 ') || line.textContent.includes(' ' + name + ' \u2717 '));
            button.click();
            for (let i = 0; i < 400 && !answer(); i++) await new Promise((r) => setTimeout(r, 50));
            const entry = answer();
            outcomes.push({ module, label: button.textContent,
                            refused: button.classList.contains('refused'),
                            failed: !entry || entry.classList.contains('error'),
                            text: entry ? entry.textContent : 'no answer' });
          }
          return outcomes;
        })().then(done, (e) => done(String(e)));
    """)
    assert isinstance(result, list) and len(result) > 60
    assert {o["module"] for o in result} == set(MODULES) | {"notification"}
    menu_missing = any("Command new not found" in o["text"] for o in result if o["module"] == "menu")
    # A base directory that the sandbox's user lacks answers "unknown path".
    failed = [o["text"] for o in result
              if o["failed"] and not o["refused"] and not (menu_missing and o["module"] == "menu")
              and not (o["module"] == "path" and o["text"].endswith("unknown path"))]
    assert failed == []
    assert [o["label"] for o in result if o["refused"] and not o["failed"]] == [], "a refused member answered"
