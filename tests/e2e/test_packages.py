"""The packages as a user gets them: the Debian package installed by apt into
a fresh Debian 12 system, and the AppDir.

tools/package_root.py installs the .deb into that system before this file
runs (CTest's fixture "package_root"; it needs the network, which the sandbox
does not have). Here the installed shell runs inside that system (chroot),
started by the command of its desktop entry, with the sandbox's display, bus,
hosts file and CA bundle bound into it; the AppDir runs through its AppRun on
this machine's WebKitGTK. The application menu and the icons are what GIO and
GTK find in the installed system (desktop_lookup.py).
"""

from __future__ import annotations

import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import HOSTED_URL
from test_notifications import Recorder

LOOKUP = Path(__file__).resolve().parent / "desktop_lookup.py"
PACKAGE = "trellune"
DESKTOP_ID = "fr.trellune.desktop.desktop"
APPDIR = "Trellune.AppDir"
ICON_DIRECTORY = "usr/share/icons/hicolor/"
# The program folders of a desktop session on Debian.
SESSION_PATH = "/usr/local/bin:/usr/bin:/bin:/usr/games"
# What the installed system shares with the sandbox while the shell runs: the
# processes and devices, the display's socket and the test folders (/tmp),
# and the names and certificates of the fixture site.
BINDS = ["/proc", "/sys", "/dev", "/tmp", "/etc/hosts", "/etc/ssl/certs/ca-certificates.crt"]


def sha256(path: Path) -> str:
    with open(path, "rb") as f:
        return hashlib.file_digest(f, "sha256").hexdigest()


def beside_shell(pytestconfig, shell_binary: Path, option: str, default: str) -> Path:
    value = pytestconfig.getoption(option)
    return Path(value).resolve() if value else shell_binary.parent / default


@pytest.fixture(scope="session")
def packages_dir(pytestconfig, shell_binary) -> Path:
    return beside_shell(pytestconfig, shell_binary, "--packages", "packages")


@pytest.fixture(scope="session")
def installed_root(pytestconfig, shell_binary, packages_dir) -> Path:
    """The installed system's root folder, once it is known to hold the current .deb."""
    folder = beside_shell(pytestconfig, shell_binary, "--package-root", "package-root")
    record_path = folder / "installed.json"
    if not record_path.exists():
        pytest.fail(f"no installed system in {folder}: run tools/package_root.py first "
                    "(tests/e2e/conftest.py shows how)", pytrace=False)
    record = json.loads(record_path.read_text())
    deb = Path(record["deb"])
    if deb.parent != packages_dir or not deb.exists() or sha256(deb) != record["sha256"]:
        pytest.fail(f"the system in {folder} holds another build of the package than {packages_dir}: "
                    "run tools/package_root.py again", pytrace=False)
    return folder / "root"


@pytest.fixture(scope="session")
def system(installed_root, sandbox):
    """The installed system with the sandbox bound into it (mounts of the
    sandbox's own mount namespace, gone when it ends)."""
    mounted = []
    try:
        for source in BINDS:
            target = installed_root / source.lstrip("/")
            if not target.exists():
                if Path(source).is_dir():
                    target.mkdir(parents=True)
                else:
                    target.touch()
            subprocess.run(["mount", "--rbind", source, str(target)], check=True)
            mounted.append(target)
        yield installed_root
    finally:
        for target in reversed(mounted):
            subprocess.run(["umount", "--recursive", "--lazy", str(target)], check=False)


@pytest.fixture(scope="session")
def package_files(installed_root) -> set[str]:
    """The files the package installed, as paths relative to the root."""
    listing = installed_root / "var/lib/dpkg/info" / f"{PACKAGE}.list"
    return {line.lstrip("/") for line in listing.read_text().splitlines()
            if (installed_root / line.lstrip("/")).is_file()}


def look_up(root: Path, icons: list = ()) -> dict:
    """The application menu of `root`, and the files its icon theme gives for
    `icons` ([name, size] each)."""
    result = subprocess.run([sys.executable, str(LOOKUP), str(root)], input=json.dumps(list(icons)),
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


def menu_entry(root: Path) -> dict:
    entries = [app for app in look_up(root)["apps"] if app["id"] == DESKTOP_ID]
    assert entries, f"{DESKTOP_ID} is not in the application menu of the installed system"
    return entries[0]


def relative(root: Path, path: str | None) -> str | None:
    return str(Path(path).relative_to(root)) if path and Path(path).is_relative_to(root) else path


@pytest.fixture(scope="session")
def installed_shell(system, sandbox) -> Path:
    """A program that starts the installed shell as the menu does: the desktop
    entry's command inside the installed system."""
    # A launcher drops the field codes (%U and the like) when nothing is opened.
    command = re.sub(r"\s*%[a-zA-Z]", "", menu_entry(system)["commandline"])
    wrapper = sandbox.workdir / "installed-trellune"
    wrapper.write_text(f"#!/bin/sh\nexec chroot {shlex.quote(str(system))} /usr/bin/env PATH={SESSION_PATH} "
                       f"/bin/sh -c {shlex.quote('exec ' + command)}\n")
    wrapper.chmod(0o755)
    return wrapper


def program(request, kind: str) -> Path:
    if kind == "deb":
        return request.getfixturevalue("installed_shell")
    apprun = request.getfixturevalue("packages_dir") / APPDIR / "AppRun"
    assert apprun.exists(), f"{apprun} does not exist; build the target `packages` first"
    return apprun


# The hosted page: reports the bundle type, asked both ways, after `extra` ran.
REPORT_PAGE = """<!doctype html><html><body><script>
(async () => {
  const report = { href: location.href };
  try {
    report.invoked = await window.__TRELLUNE_INTERNALS__.invoke('plugin:app|bundle_type', {});
    report.member = await window.__TRELLUNE__.app.getBundleType();
    %s
  } catch (error) { report.error = String(error); }
  fetch('/api/beacon?name=report&report=' + encodeURIComponent(JSON.stringify(report)));
})();
</script></body></html>"""


def start_and_report(request, launch_shell, fixture_server, kind: str, extra: str = ""):
    fixture_server.route("/", REPORT_PAGE % extra)
    shell = launch_shell.launch(binary=program(request, kind))
    beacon = fixture_server.wait_for("/api/beacon", where=lambda r: r.query.get("name") == "report",
                                     timeout=60)
    return shell, json.loads(beacon.query["report"])


@pytest.mark.parametrize("kind", ["deb", "appimage"])
def test_package_loads_the_hosted_page_and_reports_its_format(request, launch_shell, fixture_server, kind):
    shell, report = start_and_report(request, launch_shell, fixture_server, kind)
    assert report == {"href": HOSTED_URL, "invoked": kind, "member": kind}
    if kind == "deb":
        # The shell of the package, in the installed system.
        root = request.getfixturevalue("installed_root")
        assert os.readlink(f"/proc/{shell.pid}/root") == str(root)
        assert os.readlink(f"/proc/{shell.pid}/exe") == str(root / "usr/bin" / PACKAGE)
    shell.request_close()
    assert shell.wait_exit(15) == 0, shell.stderr()


def test_menu_lists_trellune_with_its_installed_icon(installed_root, package_files):
    entry = menu_entry(installed_root)
    assert entry["name"] == "Trellune" and entry["shown"], entry
    assert relative(installed_root, entry["icon_file"]) in package_files, entry


def test_every_installed_icon_resolves_by_its_name_and_size(installed_root, package_files):
    icons = sorted(path for path in package_files if path.startswith(ICON_DIRECTORY))
    folders = {}
    for path in icons:
        folder, _, file = path[len(ICON_DIRECTORY):].split("/")
        folders.setdefault(file.rsplit(".", 1)[0], set()).add(folder)
    assert sorted(folders) == ["fr.trellune.desktop", "trellune"], icons
    assert folders["trellune"] == folders["fr.trellune.desktop"] and "scalable" in folders["trellune"], folders
    fixed = {int(folder.split("x")[0]) for folder in folders["trellune"] if folder != "scalable"}
    # The scalable form serves the sizes that have no image of their own.
    between = min(set(range(16, 257)) - fixed)
    requests = [[file.rsplit(".", 1)[0], between if folder == "scalable" else int(folder.split("x")[0])]
                for folder, _, file in (path[len(ICON_DIRECTORY):].split("/") for path in icons)]
    found = look_up(installed_root, requests)["icons"]
    for path, (name, size), answer in zip(icons, requests, found):
        assert answer is not None, f"no icon {name} at {size} in the installed system"
        assert relative(installed_root, answer["file"]) == path, (name, size)
        if not path.endswith(".svg"):
            assert (answer["width"], answer["height"]) == (size, size), path


def test_notification_names_the_installed_icon(request, launch_shell, fixture_server, sandbox, process_group,
                                               logdir, installed_root, package_files):
    recorder = Recorder(process_group, sandbox.env(home=sandbox.new_home()), logdir / "notify.jsonl",
                        silent=False, address=None)
    shell, report = start_and_report(request, launch_shell, fixture_server, "deb",
                                     "new Notification('Installed', { body: 'hello' });")
    assert report == {"href": HOSTED_URL, "invoked": "deb", "member": "deb"}
    app_name, _, app_icon, summary, body, *_ = recorder.wait(1)[0]
    assert (app_name, app_icon, summary, body) == ("trellune", "trellune", "Installed", "hello")
    # What a notification server shows for that name: the installed icon.
    for answer in look_up(installed_root, [[app_icon, 48], [app_icon, 24]])["icons"]:
        assert answer and relative(installed_root, answer["file"]) in package_files, answer
    assert shell.alive(), shell.stderr()
