"""Desktop notifications end to end: the hosted page's Notification and the
`notification` module, the shell's notification commands, and what reaches a
real notification service on a private session bus, including a service that
never answers and no service at all."""

from __future__ import annotations

import json
import subprocess
import sys
import time
from pathlib import Path

import pytest

from conftest import BOTH_BACKENDS, HOSTED_URL, wait_for

SERVICE = Path(__file__).resolve().parent / "notification_service.py"
ACL = "Command {} not allowed by ACL"
# Deliveries that the shell lets talk to the bus at once.
IN_FLIGHT_CAP = 32
# The summary of the notification sent after the others, as a barrier.
MARKER = "marker"


class Recorder:
    """A notification service on a bus; `calls()` are the Notify arguments it received."""

    def __init__(self, group, env: dict, log: Path, silent: bool, address: str | None,
                 capabilities: list[str] | None = None):
        self.log = log
        args = [sys.executable, str(SERVICE), str(log)] + (["--silent"] if silent else [])
        if address:
            args += ["--address", address]
        if capabilities is not None:
            args += ["--capabilities", ",".join(capabilities)]
        self.proc = group.spawn(args, env=env, stdout=subprocess.PIPE, stderr=None)
        line = self.proc.stdout.readline().decode().strip()
        assert line == "ready", f"the notification service did not start ({line!r})"

    def calls(self) -> list:
        if not self.log.exists():
            return []
        return [json.loads(line) for line in self.log.read_text().splitlines() if line]

    def calls_before_marker(self, driver) -> list:
        """Sends the page's next notification, a marker, and hands back the
        calls that came before it: the shell hands the service the page's
        notifications in the order it sent them, so once the marker has
        arrived every earlier one has too."""
        assert invoke(driver, "plugin:notification|notify", {"options": {"title": MARKER}}) == ["ok", None]

        def arrived():
            calls = self.calls()
            return calls if any(call[3] == MARKER for call in calls) else None

        calls = wait_for(arrived, lambda: f"the marker notification did not arrive: {self.calls()}")
        return calls[:[call[3] for call in calls].index(MARKER)]

    def wait(self, count: int, timeout: float = 10.0) -> list:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            calls = self.calls()
            if len(calls) >= count:
                return calls
            time.sleep(0.05)
        raise AssertionError(f"expected {count} Notify calls, the service got {self.calls()}")


@pytest.fixture
def start_service(sandbox, process_group, logdir):
    counter = [0]

    def start(silent: bool = False, address: str | None = None) -> Recorder:
        counter[0] += 1
        env = sandbox.env(home=sandbox.new_home())
        return Recorder(process_group, env, logdir / f"notify-{counter[0]}.jsonl", silent, address)

    return start


@pytest.fixture
def recorder(start_service):
    return start_service()


# Runs `body` (an async function body) in the page and hands back its value,
# or ["threw", name, message].
RUN = """
const [body, done] = arguments;
(async () => eval('(async () => {' + body + '})()'))()
  .then(done, (error) => done(['threw', error && error.name, String(error && error.message || error)]));
"""


def run(driver, body: str):
    return driver.execute_async_script(RUN, body)


def invoke(driver, cmd: str, payload=None):
    return run(driver, f"""
      try {{ return ['ok', await window.__TRELLUNE_INTERNALS__.invoke({json.dumps(cmd)},
                                                                      {json.dumps(payload or {})})]; }}
      catch (error) {{ return ['error', String(error)]; }}""")


def expected_call(name: str, summary: str, body: str = "", icon: str | None = None, hints=None) -> list:
    return [name, 0, icon if icon is not None else name, summary, body, [], hints or {}, -1]


@BOTH_BACKENDS
def test_constructed_notification_arrives_with_the_eight_arguments(driver, recorder, shell_binary):
    result = run(driver, """
      const options = { body: 'All green' };
      const made = new Notification('Build done', options);
      let second;
      try { new Notification('Again', options); second = 'no error'; }
      catch (error) { second = error.constructor.name; }
      return [options.title, Object.isFrozen(options), Object.keys(made).length, second];""")
    assert result == ["Build done", True, 0, "TypeError"]
    assert recorder.calls_before_marker(driver) == [expected_call(shell_binary.name, "Build done", "All green")], \
        "exactly one Notify with the title as summary and the body as body"


@pytest.mark.parametrize("send, summary, body, icon, hints", [
    pytest.param("new Notification()", "Trellune", "", None, {}, id="no-title"),
    pytest.param("new Notification(null, { body: 'b' })", "Trellune", "b", None, {}, id="null-title"),
    pytest.param("new Notification('')", "", "", None, {}, id="empty-title"),
    pytest.param("new Notification('i', { icon: 'https://cdn.example/i.png' })", "i", "", "https://cdn.example/i.png",
                 {}, id="icon-url"),
    pytest.param("new Notification('i', { icon: 'mail-unread' })", "i", "", "mail-unread", {}, id="icon-name"),
    pytest.param("new Notification('s', { sound: 'bell', silent: true })", "s", "", None,
                 {"sound-name": ["s", "bell"]}, id="sound-and-silent"),
    pytest.param("new Notification('w', { tag: 1, data: {}, requireInteraction: true, badge: 'b', image: 'i', "
                 "actions: [], timestamp: 5, vibrate: [1], visibility: -1, number: 'x' })", "w", "", None, {},
                 id="web-options-ignored"),
    pytest.param("const n = __TRELLUNE__.notification; n.sendNotification({ title: 't', body: 'b', "
                 "schedule: n.Schedule.every(n.ScheduleEvery.TwoWeeks, 2) })", "t", "b", None, {},
                 id="scheduled-shown-at-once"),
    pytest.param("__TRELLUNE__.notification.sendNotification('plain text')", "plain text", "", None, {},
                 id="send-string"),
])
def test_record_becomes_the_notify_arguments(driver, recorder, shell_binary, send, summary, body, icon, hints):
    assert run(driver, send + "; return 'sent';") == "sent"
    calls = recorder.wait(1)
    assert calls == [expected_call(shell_binary.name, summary, body, icon, hints)]


def test_same_id_twice_gives_two_notifications(driver, recorder):
    for title in ("one", "two"):
        assert invoke(driver, "plugin:notification|notify", {"options": {"id": 9, "title": title}}) == ["ok", None]
    assert sorted(call[3] for call in recorder.wait(2)) == ["one", "two"]
    assert all(call[1] == 0 for call in recorder.calls()), "replaces_id is always 0"


def test_bad_records_reject_and_show_nothing(driver, recorder):
    prefix = "invalid args `options` for command `notify`: "
    assert invoke(driver, "plugin:notification|notify") == \
        ["error", prefix + "command notify missing required key options"]
    for options, reason in [({"title": 5}, "title"), ({"silent": None}, "silent"), ({"id": 1.5}, "id"),
                            ({"schedule": {"every": {"interval": "Often", "count": 1}}},
                             "unknown every kind 'Often'")]:
        outcome = invoke(driver, "plugin:notification|notify", {"options": options})
        assert outcome[0] == "error" and outcome[1].startswith(prefix) and reason in outcome[1], outcome
    # Through the constructor the rejection surfaces as an unhandled rejection.
    surfaced = run(driver, """
      const reasons = [];
      window.addEventListener('unhandledrejection', (event) => reasons.push(String(event.reason)));
      new Notification(42);
      for (let waited = 0; reasons.length === 0 && waited < 20000; waited += 20) {
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      await new Promise((resolve) => setTimeout(resolve, 500));
      return reasons;""")
    assert len(surfaced) == 1 and surfaced[0].startswith(prefix), surfaced
    assert recorder.calls_before_marker(driver) == []


PERMISSION_PAGE = """<!doctype html><html><head><script>
window.__early = [Notification.permission, typeof Notification.requestPermission];
</script></head><body>permission</body></html>"""


def test_permission_reads_default_at_start_then_granted(driver, fixture_server):
    fixture_server.route("/permission.html", PERMISSION_PAGE)
    driver.get(HOSTED_URL + "permission.html")
    result = run(driver, """
      while (Notification.permission === 'default') await new Promise((r) => setTimeout(r, 20));
      let write;
      try { Notification.permission = 'denied'; write = 'allowed'; }
      catch (error) { write = [error.constructor.name, error.message]; }
      const descriptor = Object.getOwnPropertyDescriptor(Notification, 'permission');
      const viaCallback = await new Promise((resolve) => Notification.requestPermission(resolve));
      const m = __TRELLUNE__.notification;
      return [window.__early, Notification.permission, write, descriptor.enumerable, descriptor.configurable,
              await Notification.requestPermission(), viaCallback, await m.requestPermission(),
              await m.isPermissionGranted()];""")
    assert result == [["default", "function"], "granted", ["Error", "Readonly property"], True, False,
                      "granted", "granted", "granted", True]


def test_notification_objects_tolerate_the_standard_calls(driver, recorder):
    result = run(driver, """
      const n = new Notification('closing');
      const handler = () => {};
      n.addEventListener('click', handler);
      n.removeEventListener('click', handler);
      n.onclick = handler; n.onclose = handler; n.onerror = handler; n.onshow = handler;
      setTimeout(() => n.close(), 10);
      await new Promise((resolve) => setTimeout(resolve, 50));
      n.close();
      return [typeof n.close, n.onclick === handler, Notification('plain call') === undefined];""")
    assert result == ["function", True, True]
    assert sorted(call[3] for call in recorder.wait(2)) == ["closing", "plain call"]


UNIMPLEMENTED = [
    ("registerActionTypes([])", "register_action_types"),
    ("pending()", "get_pending"),
    ("cancel([1, 2])", "cancel"),
    ("cancelAll()", "cancel"),
    ("active()", "get_active"),
    ("removeActive([{ id: 1 }])", "remove_active"),
    ("removeAllActive()", "remove_active"),
    ("createChannel({ id: 'c', name: 'Chat' })", "create_channel"),
    ("removeChannel('c')", "delete_channel"),
    ("channels()", "list_channels"),
]


def test_unimplemented_members_and_commands_answer_not_found(driver):
    calls = ", ".join(f"__TRELLUNE__.notification.{call}" for call, _ in UNIMPLEMENTED)
    outcomes = run(driver, f"""
      return Promise.all([{calls}].map((p) => p.then((v) => ['ok', v], (e) => ['error', String(e)])));""")
    assert outcomes == [["error", f"Command {command} not found"] for _, command in UNIMPLEMENTED]
    for command in ["batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
                    "get_pending", "list_channels", "permission_state", "register_action_types",
                    "register_listener", "remove_active", "remove_listener", "show"]:
        assert invoke(driver, f"plugin:notification|{command}", {"x": 1}) == \
            ["error", f"Command {command} not found"], command
    for refused in ["plugin:notification|registerListener", "plugin:notification|request_permissions"]:
        assert invoke(driver, refused) == ["error", ACL.format(refused)]


def test_module_members_and_enumerations(driver):
    result = run(driver, """
      const bridge = __TRELLUNE__;
      const d = Object.getOwnPropertyDescriptor(bridge, 'notification');
      const n = bridge.notification;
      return [d.writable, d.enumerable, d.configurable, n.ScheduleEvery, n.Importance, n.Visibility,
              JSON.parse(JSON.stringify(n.Schedule.at('2026-12-14T10:00:00.000Z'))),
              JSON.parse(JSON.stringify(n.Schedule.interval({ hour: 9 }, true))),
              JSON.parse(JSON.stringify(n.Schedule.every('day', 3)))];""")
    assert result == [
        False, False, False,
        {"Year": "year", "Month": "month", "TwoWeeks": "twoWeeks", "Week": "week", "Day": "day", "Hour": "hour",
         "Minute": "minute", "Second": "second"},
        {"None": 0, "Min": 1, "Low": 2, "Default": 3, "High": 4,
         "0": "None", "1": "Min", "2": "Low", "3": "Default", "4": "High"},
        {"Secret": -1, "Private": 0, "Public": 1, "-1": "Secret", "0": "Private", "1": "Public"},
        {"at": {"date": "2026-12-14T10:00:00.000Z", "repeating": False, "allowWhileIdle": False}},
        {"interval": {"interval": {"hour": 9}, "allowWhileIdle": True}},
        {"every": {"interval": "day", "count": 3, "allowWhileIdle": False}},
    ]


def test_listeners_reject_with_the_refusal_of_the_fallback(driver):
    if run(driver, "return typeof __TRELLUNE__.core.addPluginListener;") != "function":
        pytest.skip("the page bridge has no plugin listeners yet")
    outcomes = run(driver, """
      const n = __TRELLUNE__.notification;
      return Promise.all([n.onAction(() => {}), n.onNotificationReceived(() => {})]
        .map((p) => p.then((v) => ['ok', v], (e) => ['error', String(e)])));""")
    refusal = ACL.format("plugin:notification|registerListener")
    assert outcomes == [["error", refusal], ["error", refusal]]


# The hosted page for direct starts: sends `count` notifications, times the
# page-visible answer of each, then times other commands while those
# deliveries are outstanding, and reports on a beacon.
BURST_PAGE = """<!doctype html><html><body><script>
'use strict';
const internals = window.__TRELLUNE_INTERNALS__;
const count = %d;
(async () => {
  const timed = async (cmd, payload) => {
    const start = performance.now();
    const value = await internals.invoke(cmd, payload);
    return [value, performance.now() - start];
  };
  const notes = await Promise.all(Array.from({ length: count }, (_, i) =>
    timed('plugin:notification|notify', { options: { title: 'burst ' + i } })));
  const others = [];
  for (let i = 0; i < 20; i++) others.push(await timed('plugin:app|version', {}));
  const report = {
    nulls: notes.filter(([value]) => value === null).length,
    slowestNotify: Math.max(...notes.map(([, ms]) => ms)),
    versions: others.filter(([value]) => value === '0.1.0').length,
    slowestOther: Math.max(...others.map(([, ms]) => ms)),
  };
  fetch('/api/beacon?name=burst&report=' + encodeURIComponent(JSON.stringify(report)));
})();
</script></body></html>"""


def burst(launch_shell, fixture_server, count: int, **launch):
    fixture_server.route("/", BURST_PAGE % count)
    shell = launch_shell.launch(**launch)
    beacon = fixture_server.wait_for("/api/beacon", where=lambda r: r.query.get("name") == "burst", timeout=30)
    return shell, json.loads(beacon.query["report"])


def quiet(stderr: str) -> bool:
    return not any(word in stderr.lower() for word in ("notif", "dbus", "d-bus", "gdbus", "bus"))


def test_a_service_that_never_answers_starves_nothing(launch_shell, fixture_server, start_service):
    silent = start_service(silent=True)
    shell, report = burst(launch_shell, fixture_server, 100)
    assert report["nulls"] == 100, report
    assert report["versions"] == 20, report
    assert report["slowestNotify"] < 2000 and report["slowestOther"] < 1000, report
    # The deliveries wait on the silent service, but no more than the cap at once.
    silent.wait(IN_FLIGHT_CAP)
    time.sleep(1.0)
    assert len(silent.calls()) == IN_FLIGHT_CAP
    assert shell.alive()
    assert quiet(shell.stderr()), shell.stderr()


def test_without_a_service_the_page_still_gets_null_and_nothing_is_printed(launch_shell, fixture_server):
    shell, report = burst(launch_shell, fixture_server, 20)
    assert report["nulls"] == 20 and report["versions"] == 20, report
    assert report["slowestNotify"] < 2000, report
    time.sleep(1.0)
    assert shell.alive()
    assert quiet(shell.stderr()), shell.stderr()


def private_bus(process_group, runtime_dir: Path) -> str:
    address = f"unix:path={runtime_dir}/bus"
    bus = process_group.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address={address}",
                               "--print-address=1"], stdout=subprocess.PIPE)
    assert bus.stdout.readline().strip(), "the second bus did not start"
    return address


@pytest.mark.parametrize("session_address, delivered", [
    pytest.param(None, True, id="unset-uses-runtime-folder"),
    pytest.param("", False, id="empty-gets-no-fallback"),
    pytest.param("garbage", False, id="malformed-gets-no-fallback"),
])
def test_bus_address_rules(launch_shell, fixture_server, start_service, process_group, sandbox,
                           session_address, delivered):
    runtime_dir = sandbox.new_home("runtime")
    recorder = start_service(address=private_bus(process_group, runtime_dir))
    env = launch_shell.env()
    env["XDG_RUNTIME_DIR"] = str(runtime_dir)
    if session_address is None:
        env.pop("DBUS_SESSION_BUS_ADDRESS")
    else:
        env["DBUS_SESSION_BUS_ADDRESS"] = session_address
    shell, report = burst(launch_shell, fixture_server, 1, env=env)
    assert report["nulls"] == 1, report
    if delivered:
        assert recorder.wait(1)[0][3] == "burst 0"
    else:
        time.sleep(1.5)
        assert recorder.calls() == []
    assert quiet(shell.stderr()), shell.stderr()
