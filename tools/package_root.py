#!/usr/bin/env python3
"""A fresh Debian 12 system with the built package installed, for tests/e2e/test_packages.py.

    package_root.py --deb build/packages/trellune_0.1.0_amd64.deb --dir build/package-root

Needs root and the network (the Debian archive). In DIR it keeps:

  bookworm-minbase.tar  a minimal Debian 12 system made by debootstrap the
                        first time and reused afterwards (delete it to start
                        over); its apt sources are those of a fresh install
                        (bookworm, bookworm-updates, bookworm-security)
  apt-archives/         the archives apt downloaded, reused by the next run
  root/                 a fresh copy of that system, remade on every run, into
                        which the package was installed as a user installs it:
                        `apt-get install -y ./<the .deb>` from the folder that
                        holds it, after `apt-get update`
  install.log           what apt printed
  installed.json        written last, once the package is installed: the
                        .deb's path and SHA-256, and the installed version

Everything runs in a private mount namespace, so the /proc and /dev mounts
made for apt (and by debootstrap) vanish with the process, whatever happens.
"""

from __future__ import annotations

import argparse
import ctypes
import hashlib
import json
import os
import shlex
import shutil
import subprocess
import sys
import time
from pathlib import Path

SUITE = "bookworm"
MIRROR = "http://deb.debian.org/debian"
SOURCES = (f"deb {MIRROR} {SUITE} main\n"
           f"deb {MIRROR} {SUITE}-updates main\n"
           f"deb http://deb.debian.org/debian-security {SUITE}-security main\n")
BASE_TAR = "bookworm-minbase.tar"
PACKAGE = "trellune"
# Downloads that fail now and then are tried again rather than failing the run.
RETRIES = ("-o", "Acquire::Retries=3")
CLONE_NEWNS = 0x00020000
MS_REC, MS_PRIVATE = 0x4000, 1 << 18
# The environment of every command run inside the root.
CHROOT_ENV = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LANG": "C.UTF-8", "HOME": "/root",
              "DEBIAN_FRONTEND": "noninteractive"}


class SetupError(RuntimeError):
    pass


def private_mount_namespace():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNS) != 0:
        raise SetupError(f"unshare(mount) failed: {os.strerror(ctypes.get_errno())}")
    if libc.mount(None, b"/", None, MS_REC | MS_PRIVATE, None) != 0:
        raise SetupError(f"making / private failed: {os.strerror(ctypes.get_errno())}")


def run(args: list[str], log=None, **kw):
    result = subprocess.run(args, stdout=log or subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            stdin=subprocess.DEVNULL, **kw)
    if result.returncode != 0:
        detail = result.stdout[-4000:] if result.stdout else "(see the log)"
        raise SetupError(f"{' '.join(args)} failed ({result.returncode}):\n{detail}")
    return result.stdout


def mounts_under(path: Path) -> list[str]:
    """Mount points at or below `path` in this mount namespace."""
    prefix = str(path.resolve())
    found = []
    for line in Path("/proc/self/mountinfo").read_text().splitlines():
        point = line.split()[4].replace("\\040", " ")
        if point == prefix or point.startswith(prefix + "/"):
            found.append(point)
    return found


def remove_tree(path: Path):
    # A bind mount of a host folder below it would have its contents deleted.
    if mounts_under(path):
        raise SetupError(f"{path} has mounts below it ({', '.join(mounts_under(path))}); not removing it")
    if path.exists():
        shutil.rmtree(path)


def chroot(root: Path, *command: str, log=None, cwd: str = "/"):
    script = f"cd {shlex.quote(cwd)} && exec \"$@\""
    return run(["chroot", str(root), "/bin/sh", "-c", script, "sh", *command], log=log, env=CHROOT_ENV)


def bind_for_apt(root: Path, archives: Path):
    run(["mount", "-t", "proc", "proc", str(root / "proc")])
    run(["mount", "--rbind", "/dev", str(root / "dev")])
    archives.mkdir(parents=True, exist_ok=True)
    (root / "var/cache/apt/archives").mkdir(parents=True, exist_ok=True)
    run(["mount", "--bind", str(archives), str(root / "var/cache/apt/archives")])


def make_base(directory: Path) -> tuple[Path, bool]:
    """The base system's tarball, and whether it was made just now."""
    tarball = directory / BASE_TAR
    if tarball.exists():
        return tarball, False
    work = directory / "base.tmp"
    remove_tree(work)
    with open(directory / "debootstrap.log", "w") as log:
        run(["debootstrap", "--variant=minbase", SUITE, str(work), MIRROR], log=log)
    (work / "etc/apt/sources.list").write_text(SOURCES)
    chroot(work, "apt-get", "clean")
    partial = directory / (BASE_TAR + ".partial")
    run(["tar", "--numeric-owner", "-C", str(work), "-cf", str(partial), "."])
    partial.rename(tarball)
    remove_tree(work)
    return tarball, True


def sha256(path: Path) -> str:
    with open(path, "rb") as f:
        return hashlib.file_digest(f, "sha256").hexdigest()


def install(deb: Path, directory: Path) -> dict:
    started = time.monotonic()
    tarball, made = make_base(directory)
    based = time.monotonic()
    root = directory / "root"
    (directory / "installed.json").unlink(missing_ok=True)
    remove_tree(root)
    root.mkdir()
    run(["tar", "--numeric-owner", "-C", str(root), "-xf", str(tarball)])
    # The host's resolver, as the installer would have written it.
    (root / "etc/resolv.conf").unlink(missing_ok=True)
    (root / "etc/resolv.conf").write_text(Path("/etc/resolv.conf").read_text())
    shutil.copyfile(deb, root / "tmp" / deb.name)
    os.chmod(root / "tmp" / deb.name, 0o644)
    bind_for_apt(root, directory / "apt-archives")
    with open(directory / "install.log", "w") as log:
        chroot(root, "apt-get", *RETRIES, "update", log=log)
        chroot(root, "apt-get", *RETRIES, "install", "-y", f"./{deb.name}", log=log, cwd="/tmp")
        # Archives that no release offers any more leave the cache.
        chroot(root, "apt-get", "autoclean", log=log)
    status = chroot(root, "dpkg-query", "-W", "-f=${Status} ${Version}", PACKAGE)
    if not status.startswith("install ok installed "):
        raise SetupError(f"{PACKAGE} is not installed in {root}: {status}")
    record = {"deb": str(deb), "sha256": sha256(deb), "version": status.rsplit(" ", 1)[1]}
    (directory / "installed.json").write_text(json.dumps(record) + "\n")
    done = time.monotonic()
    print(f"base system: {'made' if made else 'cached'} ({based - started:.0f} s); "
          f"fresh copy, apt-get update and install: {done - based:.0f} s; "
          f"{PACKAGE} {record['version']} installed in {root}")
    return record


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--deb", required=True, type=Path, help="the package to install")
    parser.add_argument("--dir", required=True, type=Path, help="where the system and its cache live")
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("error: installing into a Debian root needs root (chroot, mounts)", file=sys.stderr)
        return 1
    deb, directory = args.deb.resolve(), args.dir.resolve()
    if not deb.is_file():
        print(f"error: {deb} does not exist; build the target `packages` first", file=sys.stderr)
        return 1
    directory.mkdir(parents=True, exist_ok=True)
    try:
        private_mount_namespace()
        install(deb, directory)
    except SetupError as error:
        print(f"error: {error}", file=sys.stderr)
        log = directory / "install.log"
        if log.exists():
            print(f"--- end of {log} ---\n{log.read_text()[-6000:]}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
