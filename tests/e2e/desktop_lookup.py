"""What a desktop finds in an installed system, through GTK and GIO.

    desktop_lookup.py ROOT < requests.json

ROOT is the system's root folder. Its /usr/share is the only data folder
(XDG_DATA_DIRS) and its program folders the only PATH, so the application
menu lists the applications installed there whose programs are installed
there too (TryExec), and its /usr/share/icons is the only icon folder, with the desktop's
usual theme (Adwaita, which falls back to hicolor). Reads a JSON list of icon
requests [name, size] and prints one JSON object:

    {"apps": [{"id", "name", "shown", "commandline", "icon_file"}, ...],
     "icons": [{"file", "width", "height"} or null, one per request]}

`icon_file` is the menu icon (48 pixels) that the entry's icon resolves to;
`width`/`height` are the pixel size of the resolved file itself (null for a
scalable file). Every lookup is GTK's default one, as a desktop makes it.
Needs Debian's python3-gi and gir1.2-gtk-3.0.
"""

from __future__ import annotations

import json
import os
import sys
import tempfile

ROOT = sys.argv[1]
os.environ["XDG_DATA_DIRS"] = os.path.join(ROOT, "usr/share")
os.environ["XDG_DATA_HOME"] = tempfile.mkdtemp(prefix="no-user-apps-")
os.environ["PATH"] = ":".join(os.path.join(ROOT, folder) for folder in ("usr/local/bin", "usr/bin", "bin"))

import gi  # noqa: E402

gi.require_version("Gtk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, Gtk  # noqa: E402

MENU_ICON_SIZE = 48


def theme() -> Gtk.IconTheme:
    found = Gtk.IconTheme.new()
    found.set_search_path([os.path.join(ROOT, "usr/share/icons"), os.path.join(ROOT, "usr/share/pixmaps")])
    found.set_custom_theme("Adwaita")
    return found


def resolved(info) -> dict | None:
    if info is None:
        return None
    path = info.get_filename()
    width = height = None
    if path and not path.endswith(".svg"):
        _, width, height = GdkPixbuf.Pixbuf.get_file_info(path)
    return {"file": path, "width": width, "height": height}


def apps(icons: Gtk.IconTheme) -> list:
    listed = []
    for app in Gio.AppInfo.get_all():
        icon = app.get_icon()
        info = icons.lookup_by_gicon(icon, MENU_ICON_SIZE, 0) if icon else None
        listed.append({
            "id": app.get_id(),
            "name": app.get_name(),
            "shown": app.should_show(),
            "commandline": app.get_commandline(),
            "icon_file": info.get_filename() if info else None,
        })
    return listed


def main() -> int:
    requests = json.load(sys.stdin)
    icons = theme()
    answers = []
    for name, size in requests:
        answers.append(resolved(icons.lookup_icon(name, size, 0)))
    json.dump({"apps": apps(icons), "icons": answers}, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
