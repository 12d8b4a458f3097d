"""The web data folder is private to its user, as a normal account sees it.

The shell runs as an unprivileged account with umask 022 and a home that
others may enter. After a first start, and after a start on a folder that an
earlier version left at 0755 with 0644 files, another account can open
nothing under the data folder, and the login made on the first start still
holds after a restart.

The checkout may sit where ACCOUNT cannot enter (a home that is 0700, as
new homes are on Debian 12), so ACCOUNT starts a copy of the shell, and of
the libraries beside it if the build has any, from a folder of the test's
own that it can read; the checkout's modes stay as they are.
"""

from __future__ import annotations

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import pytest

from logins import SESSION, cookies_of, restart_keeps_the_login, route_login
from sandbox import ProcessGroup, ShellProcess

IDENTIFIER = "fr.trellune.desktop"
ACCOUNT = 4242  # the shell's user
STRANGER = 4243  # another account on the same machine

# Run as the stranger: every given path that it can open (a file) or list
# (a folder) is printed back.
_PROBE = r"""
import json, os, sys
opened = []
for path in json.loads(sys.argv[1]):
    try:
        if os.path.isdir(path):
            os.listdir(path)
        else:
            os.close(os.open(path, os.O_RDONLY))
        opened.append(path)
    except OSError:
        pass
print(json.dumps(opened))
"""


class AccountGroup(ProcessGroup):
    """A process group whose processes run as ACCOUNT with umask 022."""

    def __init__(self, home: Path):
        super().__init__()
        self.home = home

    def spawn(self, args, **popen):
        # Started in its home: the test's working folder may be closed to it.
        return super().spawn(args, user=ACCOUNT, group=ACCOUNT, extra_groups=[], umask=0o022, cwd=self.home,
                             **popen)


def readable_copy(binary: Path, folder: Path) -> Path:
    """A copy of the shell that every account can run: `folder`/bin/<name>,
    with the build's `lib` folder (the executable's run path) beside it if
    there is one. The executable keeps its name, which the shell reports."""
    os.chmod(folder, 0o755)
    (folder / "bin").mkdir(mode=0o755)
    copy = folder / "bin" / binary.name
    shutil.copy2(binary, copy)
    os.chmod(copy, 0o755)
    libs = binary.parent.parent / "lib"
    if libs.is_dir():
        shutil.copytree(libs, folder / "lib", symlinks=True)
        for path in [folder / "lib", *(folder / "lib").rglob("*")]:
            if not path.is_symlink():
                os.chmod(path, 0o755 if path.is_dir() or os.access(path, os.X_OK) else 0o644)
    return copy


def listing(folder: Path) -> str:
    return subprocess.run(["ls", "-laR", str(folder)], capture_output=True, text=True).stdout


class Account:
    """A home of ACCOUNT's, 0755 as homes often are, and starts of the shell in it."""

    def __init__(self, sandbox, binary: Path, logdir: Path):
        self.sandbox, self.binary, self.logdir = sandbox, binary, logdir
        self.home = Path(tempfile.mkdtemp(prefix="trellune-account-"))
        os.chmod(self.home, 0o755)
        os.chown(self.home, ACCOUNT, ACCOUNT)
        self.data = self.home / ".local" / "share" / IDENTIFIER
        self.groups: list[ProcessGroup] = []

    def env(self) -> dict:
        env = self.sandbox.env(home=self.home)
        os.chown(self.home / ".runtime", ACCOUNT, ACCOUNT)
        cache = self.home / ".cache"
        cache.mkdir(exist_ok=True)
        os.chown(cache, ACCOUNT, ACCOUNT)
        env["XDG_CACHE_HOME"] = str(cache)
        return env

    def start(self) -> tuple[ShellProcess, ProcessGroup]:
        group = AccountGroup(self.home)
        self.groups.append(group)
        return ShellProcess(self.sandbox, group, self.binary, self.env(), self.logdir), group

    def close(self):
        for group in self.groups:
            group.close()
        shutil.rmtree(self.home, ignore_errors=True)


@pytest.fixture(scope="module")
def account_binary(shell_binary):
    folder = Path(tempfile.mkdtemp(prefix="trellune-account-shell-"))
    yield readable_copy(shell_binary, folder)
    shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture
def account(sandbox, account_binary, logdir, fixture_server):
    a = Account(sandbox, account_binary, logdir)
    yield a
    a.close()


def kill(group: ProcessGroup, shell: ShellProcess):
    os.killpg(group.pgid, signal.SIGKILL)
    shell.proc.wait(10)


def log_in(account: Account, fixture_server):
    """A first start that logs in; ends once the login is in the cookie file."""
    shell, group = account.start()
    fixture_server.wait_for("/", where=lambda r: SESSION in cookies_of(r), timeout=60)
    mirror = account.data / "cookies"
    deadline = time.monotonic() + 30
    while not (mirror.exists() and SESSION in mirror.read_text(errors="replace")):
        assert shell.alive(), f"the shell ended; stderr:\n{shell.stderr()}"
        assert time.monotonic() < deadline, "the login never reached the cookie file"
        time.sleep(0.1)
    return shell, group


def assert_private(account: Account):
    data = account.data
    mode = data.lstat().st_mode & 0o7777
    assert mode == 0o700, f"the data folder is {oct(mode)}:\n{listing(data)}"
    assert data.lstat().st_uid == ACCOUNT
    paths = [str(data)] + [str(p) for p in data.rglob("*")]
    assert len(paths) > 3, f"the engine stored nothing yet:\n{listing(data)}"
    probe = subprocess.run([sys.executable, "-c", _PROBE, json.dumps(paths)], capture_output=True, text=True,
                           user=STRANGER, group=STRANGER, extra_groups=[], timeout=60, check=True)
    opened = json.loads(probe.stdout)
    assert opened == [], f"another account could open {opened}:\n{listing(data)}"


def test_a_first_start_makes_the_data_folder_private(account, fixture_server):
    route_login(fixture_server)
    shell, group = log_in(account, fixture_server)
    for made in (account.home / ".local", account.home / ".local" / "share"):
        assert made.lstat().st_mode & 0o7777 == 0o700, f"{made} was created {oct(made.lstat().st_mode)}"
    assert_private(account)
    assert "not private" not in shell.stderr(), shell.stderr()
    kill(group, shell)

    restart_keeps_the_login(fixture_server, account.start, timeout=60)
    assert_private(account)


def test_an_old_loose_data_folder_is_made_private_and_keeps_its_logins(account, fixture_server):
    route_login(fixture_server)
    shell, group = log_in(account, fixture_server)
    kill(group, shell)
    # What an earlier version left: folders 0755, the engine's files 0644.
    for path in [account.data, *account.data.rglob("*")]:
        if not path.is_symlink():
            os.chmod(path, 0o755 if path.is_dir() else 0o644)

    shell, _ = restart_keeps_the_login(fixture_server, account.start, timeout=60)
    assert_private(account)
    assert "not private" not in shell.stderr(), shell.stderr()
