"""The local asset origin as the hosted page sees it: the embedded files,
the not-found answer, and the page's origin named as allowed reader."""

from __future__ import annotations

import pytest

# Fetches a local asset address in CORS mode (readable only when the answer
# names the page's origin as allowed reader); hands back status, content type,
# the byte length and the first bytes (or the text).
FETCH_ASSET = """
const [url, done] = arguments;
fetch(url, { mode: 'cors' }).then(async (response) => {
  const bytes = new Uint8Array(await response.arrayBuffer());
  done([response.status, response.headers.get('Content-Type'), bytes.length,
        Array.from(bytes.slice(0, 8)), new TextDecoder().decode(bytes)]);
}, (error) => done(['failed', String(error)]));
"""

ROBOTS = "".join(f"User-agent: {agent}\nAllow: /\n\n" for agent in
                 ["Googlebot", "Bingbot", "Twitterbot", "facebookexternalhit"]) + "User-agent: *\nAllow: /\n"


def test_robots_txt_is_served_to_the_hosted_page(driver):
    status, ctype, length, _, text = driver.execute_async_script(FETCH_ASSET, "trellune://localhost/robots.txt")
    assert (status, ctype, length, text) == (200, "text/plain", 160, ROBOTS)


def test_favicon_is_served_as_png(driver):
    status, ctype, length, head, _ = driver.execute_async_script(FETCH_ASSET, "trellune://localhost/favicon.png")
    assert (status, ctype, length) == (200, "image/png", 5660)
    assert head == [0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]


def test_only_the_web_views_first_origin_may_read_the_assets(driver):
    # The answer names the origin of the web view's first address, not "*":
    # a page of another origin in the same web view cannot read it.
    driver.get("https://deep.sub.webapps.example/fixtures/plain.html")
    outcome = driver.execute_async_script(FETCH_ASSET, "trellune://localhost/robots.txt")
    assert outcome[0] == "failed"


@pytest.mark.parametrize("url, name", [
    ("trellune://localhost/", "index.html"),
    ("trellune://localhost/robots", "robots"),
])
def test_unknown_paths_answer_the_not_found_error(driver, url, name):
    status, ctype, _, _, text = driver.execute_async_script(FETCH_ASSET, url)
    assert (status, ctype, text) == (500, "text/plain", f"asset not found: {name}")


def test_favicon_loads_as_an_image(driver):
    size = driver.execute_async_script("""
const done = arguments[0];
const img = new Image();
img.onload = () => done([img.naturalWidth, img.naturalHeight]);
img.onerror = () => done('error');
img.src = 'trellune://localhost/favicon.png';
""")
    assert size == [64, 64]
