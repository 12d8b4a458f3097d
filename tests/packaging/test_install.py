"""The installed layout and the packages, checked without running the shell.

    /usr/bin/python3 -m pytest -q tests/packaging --build build

expects `cmake --build build --target packages` to have run (CTest runs it
first, as the fixture "packages"). Each check reads what a user's system
would read: the files `cmake --install` puts under a prefix, the validators
of the desktop entry and the AppStream metadata, GTK's icon theme lookup,
and the contents of the Debian package and of the AppDir.
"""

from __future__ import annotations

import os
import re
import subprocess
import tempfile
from pathlib import Path

import pytest

IDENTIFIER = "fr.trellune.desktop"
EXECUTABLE = "trellune"
ICON_SIZES = (32, 48, 64, 128, 256)
TAG = b"TRELLUNE_PKGFMT="  # the marker's tag; the format follows in 16 NUL-padded bytes


@pytest.fixture(scope="session")
def build(pytestconfig) -> Path:
    return Path(pytestconfig.getoption("--build")).resolve()


@pytest.fixture(scope="session")
def prefix(build, tmp_path_factory) -> Path:
    root = tmp_path_factory.mktemp("prefix")
    subprocess.run(["cmake", "--install", str(build), "--prefix", str(root)], check=True,
                   capture_output=True)
    return root


@pytest.fixture(scope="session")
def deb(build) -> Path:
    found = sorted((build / "packages").glob(f"{EXECUTABLE}_*_*.deb"))
    assert len(found) == 1, f"expected one Debian package in {build / 'packages'}: {found}"
    return found[0]


def recorded_format(executable: Path) -> str:
    image = executable.read_bytes()
    at = image.find(TAG)
    assert at >= 0 and image.find(TAG, at + 1) < 0, f"{executable}: the marker must occur once"
    return image[at + len(TAG):at + len(TAG) + 16].split(b"\0", 1)[0].decode()


def installed_files(root: Path) -> set[str]:
    return {str(p.relative_to(root)) for p in root.rglob("*") if p.is_file() or p.is_symlink()}


def expected_files() -> set[str]:
    files = {f"bin/{EXECUTABLE}", f"share/applications/{IDENTIFIER}.desktop",
             f"share/metainfo/{IDENTIFIER}.metainfo.xml"}
    for name in (IDENTIFIER, EXECUTABLE):
        files |= {f"share/icons/hicolor/{s}x{s}/apps/{name}.png" for s in ICON_SIZES}
        files.add(f"share/icons/hicolor/scalable/apps/{name}.svg")
    return files


def test_install_puts_everything_in_the_standard_places(prefix):
    assert installed_files(prefix) == expected_files()


def test_desktop_entry_validates_and_names_the_window_class(prefix):
    entry = prefix / "share/applications" / f"{IDENTIFIER}.desktop"
    result = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True, text=True)
    assert result.returncode == 0 and not result.stdout.strip(), result.stdout + result.stderr
    keys = dict(line.split("=", 1) for line in entry.read_text().splitlines() if "=" in line)
    assert keys["Name"] == "Trellune"
    assert keys["Exec"] == EXECUTABLE and keys["Icon"] == IDENTIFIER
    # The shell's window class and Wayland application id are the identifier.
    assert keys["StartupWMClass"] == IDENTIFIER and keys["StartupNotify"] == "true"


def test_metainfo_validates(prefix):
    metainfo = prefix / "share/metainfo" / f"{IDENTIFIER}.metainfo.xml"
    result = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", str(metainfo)],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr
    text = metainfo.read_text()
    assert f"<id>{IDENTIFIER}</id>" in text
    assert f'<launchable type="desktop-id">{IDENTIFIER}.desktop</launchable>' in text
    assert re.search(r'<release version="0\.1\.0" date="\d{4}-\d\d-\d\d"', text)


def test_icons_are_renderings_of_one_artwork(prefix):
    import gi  # noqa: PLC0415 - Debian's python3-gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf  # noqa: PLC0415
    for size in ICON_SIZES:
        path = prefix / f"share/icons/hicolor/{size}x{size}/apps/{IDENTIFIER}.png"
        pixbuf = GdkPixbuf.Pixbuf.new_from_file(str(path))
        assert (pixbuf.get_width(), pixbuf.get_height()) == (size, size)
        # The artwork's flat backdrop: opaque near-black navy in the corner.
        corner = bytes(pixbuf.get_pixels()[:pixbuf.get_n_channels()])
        assert corner == (b"\x0b\x08\x14\xff" if pixbuf.get_has_alpha() else b"\x0b\x08\x14"), size
        assert path.read_bytes() == (path.parent / f"{EXECUTABLE}.png").read_bytes()


@pytest.mark.parametrize("name", [EXECUTABLE, IDENTIFIER])
def test_gtk_finds_the_icon_by_name(prefix, name):
    import gi  # noqa: PLC0415
    gi.require_version("Gtk", "3.0")
    from gi.repository import Gtk  # noqa: PLC0415
    theme = Gtk.IconTheme.new()
    # The system's hicolor index describes the theme's folders; the prefix holds the icons.
    theme.set_search_path([str(prefix / "share/icons"), "/usr/share/icons"])
    theme.set_custom_theme("hicolor")
    for size in (32, 48, 128, 256):
        info = theme.lookup_icon(name, size, 0)
        assert info is not None, f"{name} at {size}"
        assert info.get_filename() == str(prefix / f"share/icons/hicolor/{size}x{size}/apps/{name}.png")


def test_deb_records_deb_and_depends_on_what_it_links(deb, tmp_path):
    fields = subprocess.run(["dpkg-deb", "-f", str(deb), "Package", "Version", "Depends"],
                            capture_output=True, text=True, check=True).stdout
    assert "Package: trellune" in fields and "Version: 0.1.0" in fields
    for library in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libsoup-3.0-0", "libsqlite3-0",
                    "hicolor-icon-theme"):
        assert library in fields
    subprocess.run(["dpkg-deb", "-x", str(deb), str(tmp_path)], check=True)
    assert recorded_format(tmp_path / "usr/bin" / EXECUTABLE) == "deb"
    assert installed_files(tmp_path / "usr") == expected_files()


KIT_PACKAGE = "trellune-dev-kit"
KIT_FILES = {"bin/trellune-dev"} | {f"share/{KIT_PACKAGE}/sandbox/{name}" for name in (
    "__init__.py", "devkit.py", "launch.py", "relay.py", "sandbox.py", "site.py", "user_input.py", "xdnd.py",
    "xwindow.py",
    "live-reload.js")}


def test_dev_kit_package_holds_the_kit_and_depends_on_the_shell_and_its_tools(build, tmp_path):
    found = sorted((build / "packages").glob(f"{KIT_PACKAGE}_*_all.deb"))
    assert len(found) == 1, found
    fields = dict(line.split(": ", 1) for line in subprocess.run(
        ["dpkg-deb", "-f", str(found[0]), "Package", "Version", "Architecture", "Depends"],
        capture_output=True, text=True, check=True).stdout.splitlines())
    assert (fields["Package"], fields["Version"], fields["Architecture"]) == (KIT_PACKAGE, "0.1.0", "all")
    depends = {item.strip() for item in fields["Depends"].split(",")}
    assert {f"{EXECUTABLE} (= 0.1.0)", "python3", "python3-xlib", "util-linux", "iproute2", "openssl",
            "dbus", "xvfb", "webkit2gtk-driver"} <= depends, depends
    subprocess.run(["dpkg-deb", "-x", str(found[0]), str(tmp_path)], check=True)
    assert installed_files(tmp_path / "usr") == KIT_FILES

    # The command runs from where it is installed, and looks for the shell beside itself.
    command = tmp_path / "usr/bin/trellune-dev"
    helped = subprocess.run([str(command), "--help"], capture_output=True, text=True, timeout=30)
    assert helped.returncode == 0 and helped.stdout.startswith("usage: trellune-dev "), helped.stderr
    assert "serve" in helped.stdout and "proxy" in helped.stdout
    site = tmp_path / "site"
    site.mkdir()
    unbuilt = subprocess.run([str(command), "serve", str(site)], capture_output=True, text=True, timeout=30)
    assert (unbuilt.returncode, unbuilt.stderr) == (
        1, f"trellune-dev: error: the shell {tmp_path}/usr/bin/trellune is not there: "
           "reinstall the package trellune\n")


def test_appdir_runs_through_apprun_and_records_appimage(build):
    appdir = build / "packages" / "Trellune.AppDir"
    assert os.access(appdir / "AppRun", os.X_OK)
    assert recorded_format(appdir / "usr/bin" / EXECUTABLE) == "appimage"
    assert (appdir / f"{IDENTIFIER}.desktop").is_file()
    assert (appdir / f"{IDENTIFIER}.png").is_file() and os.readlink(appdir / ".DirIcon") == f"{IDENTIFIER}.png"
    # Shared libraries in usr/lib come first, through the executable's run path.
    dynamic = subprocess.run(["readelf", "-d", str(appdir / "usr/bin" / EXECUTABLE)],
                             capture_output=True, text=True, check=True).stdout
    assert "Library runpath: [$ORIGIN/../lib]" in dynamic
    assert (appdir / "usr/lib").is_dir()


def test_the_build_tree_keeps_its_own_format(build):
    # Packaging records formats in copies; the built shell stays as shipped.
    assert recorded_format(build / EXECUTABLE) == "appimage"
