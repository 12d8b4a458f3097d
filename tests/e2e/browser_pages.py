"""Pages of test_browser_view.py. Each counts its loads in session storage
(n) and signals the test through /api/beacon."""

_COUNT = """
const n = Number(sessionStorage.n || 0) + 1;
sessionStorage.n = n;
const beacon = (name, extra = {}) =>
  fetch('/api/beacon?' + new URLSearchParams({name, n, ...extra}), {keepalive: true});
addEventListener('keydown', (e) => beacon('key', {key: (e.ctrlKey ? 'ctrl+' : '') + e.key}));
"""

# The hosted page: on each showing (a load or a return from the page cache)
# it asks the bridge for the version, then follows a link to another site
# the first two times.
HOME = f"""<!doctype html><html lang="en"><body><p>The hosted page</p><script>{_COUNT}
addEventListener('pageshow', async () => {{
  let bridge;
  try {{ bridge = await window.__TRELLUNE_INTERNALS__.invoke('plugin:app|version', {{}}); }}
  catch (e) {{ bridge = 'error: ' + e; }}
  await beacon('shown', {{bridge}});
  const left = Number(sessionStorage.left || 0);
  if (left < 2) {{
    sessionStorage.left = left + 1;
    location.href = 'https://other.webapps.example/away';
  }}
}});
beacon('load');
</script></body></html>"""

AWAY = """<!doctype html><html lang="en"><body><p>Another site</p><script>
addEventListener('pageshow', () => fetch('/api/beacon?name=away'));
</script></body></html>"""

# Busy most of the time, in a loop of its own timers.
LOOPING = f"""<!doctype html><html lang="en"><body><p>Looping</p><script>{_COUNT}
beacon('load');
function spin() {{
  const end = performance.now() + 100;
  while (performance.now() < end) {{}}
  setTimeout(spin, 0);
}}
setTimeout(spin, 0);
</script></body></html>"""

# Signals each change of the window's full screen as the page API reads it,
# the first reading included.
_FULLSCREEN = """
let fullscreen;
setInterval(async () => {
  const now = await window.__TRELLUNE__.window.getCurrentWindow().isFullscreen();
  if (now !== fullscreen) {
    fullscreen = now;
    beacon('fullscreen', {value: now});
  }
}, 50);
"""

# Keeps F5, Ctrl+F, Ctrl+P and F11 for itself.
KEEPS_KEYS = f"""<!doctype html><html lang="en"><body><p>Keeps its keys</p><script>{_COUNT}{_FULLSCREEN}
addEventListener('keydown', (e) => {{
  if (e.key === 'F5' || e.key === 'F11' || (e.ctrlKey && (e.key === 'f' || e.key === 'p'))) e.preventDefault();
}}, true);
beacon('load');
</script></body></html>"""

PLAIN = f"""<!doctype html><html lang="en"><body><p>A page to print</p><script>{_COUNT}{_FULLSCREEN}
beacon('load');
</script></body></html>"""

WORDS = f"""<!doctype html><html lang="en"><body>
<p>An apple a day.</p><p>Apple pie.</p><p>The last APPLE.</p><p>A pear.</p>
<script>{_COUNT}
beacon('load');
</script></body></html>"""

# A text field that checks its spelling, focused by the page as it loads
# (`autofocus`) or left for the user to click into ("later").
def spelling_page(focus: str) -> str:
    attribute = "autofocus" if focus == "autofocus" else ""
    call = "field.focus();" if focus == "autofocus" else ""
    return f"""<!doctype html><html lang="en"><body>
<textarea id="field" spellcheck="true" {attribute} style="font: 20px monospace; width: 400px; height: 80px"></textarea>
<script>{_COUNT}
const field = document.getElementById('field');
field.addEventListener('input', () => beacon('typed', {{value: field.value}}));
field.addEventListener('focus', () => beacon('focused'));
const box = field.getBoundingClientRect();
beacon('load');
beacon('field', {{x: Math.round(box.left), y: Math.round(box.top), w: Math.round(box.width), h: Math.round(box.height)}});
{call}
</script></body></html>"""


# Offers a small file as soon as it loads.
OFFERS_FILE = f"""<!doctype html><html lang="en"><body><script>{_COUNT}
beacon('load');
const link = document.createElement('a');
link.href = URL.createObjectURL(new Blob(['a note']));
link.download = 'note.txt';
document.body.append(link);
link.click();
</script></body></html>"""

# Asks to print every 250 ms and again after each print, as a page that
# will not take no for an answer.
PRINTS_AGAIN = f"""<!doctype html><html lang="en"><body><p>Prints again</p><script>{_COUNT}
beacon('load');
const again = () => {{ beacon('print'); print(); }};
addEventListener('afterprint', again);
setInterval(again, 250);
</script></body></html>"""
