#!/bin/sh
# Renders the committed icon files from assets/icons/icon.svg:
#   assets/icons/icon-site.svg   the artwork without its backdrop, framed tighter
#   assets/icons/32x32.png       window icon (opaque, compiled into the shell)
#   assets/icons/128x128.png, icon.png (512 x 512), icon.ico   package icons
#   public/favicon.png           64 x 64 site icon on a transparent background
# Needs rsvg-convert (librsvg2-bin), convert (imagemagick) and python3.
# The outputs are committed; run this only after editing the artwork.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
icons="$root/assets/icons"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

png() { python3 "$root/tools/gen_icon_png.py" "$@"; }

# The site icon: same glyph, no backdrop, enlarged to fill the small canvas.
sed -e '/id="backdrop"/d' \
    -e 's/viewBox="0 0 512 512"/viewBox="88 88 336 336"/' \
    -e 's/^<!-- Trellune application icon:/<!-- Generated from icon.svg by tools\/render_icons.sh. Trellune site icon:/' \
    "$icons/icon.svg" >"$icons/icon-site.svg"

render() {  # render SVG SIZE OUT
  rsvg-convert --width "$2" --height "$2" "$1" -o "$work/raw.png"
  png pack "$work/raw.png" "$3" ${4:+--idat-size "$4"}
}

render "$icons/icon.svg" 32 "$icons/32x32.png"
render "$icons/icon.svg" 128 "$icons/128x128.png"
render "$icons/icon.svg" 512 "$icons/icon.png"

ico_parts=""
for size in 16 24 32 48 64 128 256; do
  render "$icons/icon.svg" "$size" "$work/ico-$size.png"
  ico_parts="$ico_parts $work/ico-$size.png"
done
# shellcheck disable=SC2086 # one argument per size
convert $ico_parts "$icons/icon.ico"

# The site icon's IDAT is laid out to a fixed 5603 bytes (5660-byte file).
render "$icons/icon-site.svg" 64 "$root/public/favicon.png" 5603

png check "$icons/32x32.png" --opaque --backdrop 0b0814
png check "$icons/128x128.png" --opaque --backdrop 0b0814
png check "$icons/icon.png" --opaque --backdrop 0b0814
png check "$root/public/favicon.png" --transparent-corners
