#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Checks built albums the way visitors meet them: valid pages, accessible in light and dark,
usable from a phone to a wide screen, by keyboard, and without JavaScript.

usage: check_album.py CHECKERS ALBUM [ALBUM ...]

CHECKERS is the folder `scripts/install-deps.sh checkers DIR` installs the pinned html-validate
and axe-core into; each ALBUM is the output folder of a build, holding index.html or index.htm.
The image pages are those the index's thumbnails link to, in their order there.

For every album:
  - html-validate, with htmlvalidate.json beside this script, over every page;
  - axe-core (WCAG 2.0 and 2.1, A and AA) on every page that is not an image page and on the
    first, a middle and the last image page, with the browser preferring light and then dark;
  - at window widths of 320, 1024 and 2560 pixels, on every page: no sideways scrolling, and on
    image pages the photo within the window's width;
  - on a middle image page, ArrowRight, ArrowLeft and Escape lead to the next page, the previous
    page and the index;
  - on every image page, the previous and next pages and the index are plain <a href> links and
    the neighbours are declared with rel="prev" and rel="next";
  - every thumbnail has width, height, loading="lazy" and a non-empty alt;
  - every address leads to a file of the album: none outside it (http:, https:, //), none
    missing; nothing fails to load, and no script throws.

Prints what it found, page by page. Exit status: 0 when every check passed, 1 when something
was found, 2 when a tool is missing or the arguments are wrong.

Runs under Debian's /usr/bin/python3, whose python3-selenium drives /usr/bin/chromedriver.
"""

import argparse
import html.parser
import importlib.util
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
from dataclasses import dataclass, field
from pathlib import Path

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
CONFIG = Path(__file__).resolve().parent / "htmlvalidate.json"
WIDTHS = (320, 1024, 2560)
HEIGHT = 800
SCHEMES = ("light", "dark")
AXE_TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"]
PAGE_SUFFIXES = (".html", ".htm")
# Attributes that make a browser fetch something or lead somewhere. A theme has no business
# with any address outside the album: a visitor's browser would ask a third party for it, and
# an album opened from a disk or a stick without a network would break.
URL_ATTRIBUTES = ("href", "src", "srcset", "imagesrcset", "poster", "data", "action",
                  "formaction", "cite", "background", "manifest")
NETWORK_SCHEMES = ("http", "https", "ftp", "ws", "wss")
CSS_URL = re.compile(r"""url\(\s*(['"]?)(.*?)\1\s*\)|@import\s+(['"])(.*?)\3""", re.I | re.S)
# Shown per finding before "and N more": enough to find the pattern, short enough to read.
SHOWN_PLACES = 8


@dataclass
class Finding:
    check: str    # which check: "html-validate", "axe", "layout", ...
    message: str  # what is wrong, the same words wherever it is wrong
    place: str    # where: a page relative to the album, perhaps with a line or a condition


@dataclass
class ParsedPage:
    tags: list = field(default_factory=list)        # (tag, attributes, line) of every start tag
    links: list = field(default_factory=list)       # href of every <a>
    rels: list = field(default_factory=list)        # (rel tokens, href) of <a> and <link>
    thumbnails: list = field(default_factory=list)  # (attributes, line, href of the <a> around it)
    css: list = field(default_factory=list)         # (line, text) of <style> and style=""


class PageParser(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.page = ParsedPage()
        self._anchors = []  # the href of each <a> open around the current position
        self._in_style = False

    def handle_starttag(self, tag, attrs):
        self._start(tag, attrs)
        if tag == "a":
            self._anchors.append(dict(attrs).get("href"))
        elif tag == "style":
            self._in_style = True

    def handle_startendtag(self, tag, attrs):
        self._start(tag, attrs)

    def _start(self, tag, attrs):
        # A bare attribute (<img alt>) has the empty value, as in the DOM.
        attributes = {name: value or "" for name, value in attrs}
        line = self.getpos()[0]
        self.page.tags.append((tag, attributes, line))
        if "style" in attributes:
            self.page.css.append((line, attributes["style"]))
        if tag in ("a", "link") and "href" in attributes:
            if tag == "a":
                self.page.links.append(attributes["href"])
            rel = attributes.get("rel", "").lower().split()
            if rel:
                self.page.rels.append((rel, attributes["href"]))
        if tag == "img":
            enclosing = next((h for h in reversed(self._anchors) if h is not None), None)
            if enclosing is not None:
                self.page.thumbnails.append((attributes, line, enclosing))

    def handle_endtag(self, tag):
        if tag == "a" and self._anchors:
            self._anchors.pop()
        elif tag == "style":
            self._in_style = False

    def handle_data(self, data):
        if self._in_style:
            self.page.css.append((self.getpos()[0], data))


def parse_page(path):
    parser = PageParser()
    parser.feed(path.read_text(encoding="utf-8", errors="replace"))
    parser.close()
    return parser.page


def is_network_address(url):
    url = url.strip()
    if url.startswith("//") or url.startswith("\\\\"):
        return True
    scheme = re.match(r"([A-Za-z][A-Za-z0-9+.-]*):", url)
    return bool(scheme) and scheme.group(1).lower() in NETWORK_SCHEMES


def resolve(page, href):
    """The file an address on `page` leads to, without query and fragment; None for a URL."""
    if re.match(r"[A-Za-z][A-Za-z0-9+.-]*:", href) or href.startswith("//"):
        return None
    path = urllib.parse.unquote(urllib.parse.urldefrag(href)[0].split("?")[0])
    if not path:
        return page
    return Path(os.path.normpath(page.parent / path))


def path_of_url(url):
    parts = urllib.parse.urlparse(url)
    if parts.scheme != "file":
        return None
    return Path(os.path.normpath(urllib.parse.unquote(parts.path)))


class Album:
    """The pages of one built album, and which of them are the index and the image pages."""

    def __init__(self, root):
        self.root = root.resolve()
        self.pages = sorted(p for p in self.root.rglob("*")
                            if p.suffix.lower() in PAGE_SUFFIXES and p.is_file())
        self.parsed = {page: parse_page(page) for page in self.pages}
        self.index = next((self.root / name for name in ("index.html", "index.htm")
                           if (self.root / name).is_file()), None)
        self.image_pages = []
        if self.index is not None:
            for _, _, href in self.parsed[self.index].thumbnails:
                target = resolve(self.index, href)
                if (target is not None and target.suffix.lower() in PAGE_SUFFIXES
                        and target not in self.image_pages):
                    self.image_pages.append(target)

    def name(self, page):
        return page.relative_to(self.root).as_posix() if page.is_relative_to(self.root) \
            else str(page)

    def sampled_image_pages(self):
        """The first, a middle and the last image page, each once."""
        pages = self.image_pages
        if not pages:
            return []
        return list(dict.fromkeys([pages[0], pages[len(pages) // 2], pages[-1]]))


# -------------------------------------------------------------------------------------------
# What the pages' text shows, without a browser.

def check_references(album):
    """Every address a page holds leads to a file of the album."""
    findings = []
    for page, parsed in album.parsed.items():
        for tag, attributes, line in parsed.tags:
            for name in URL_ATTRIBUTES:
                value = attributes.get(name)
                if value is None:
                    continue
                urls = [part.split()[0] for part in value.split(",") if part.split()] \
                    if name.endswith("srcset") else [value]
                for url in urls:
                    if is_network_address(url):
                        findings.append(Finding("outside", f"<{tag} {name}=\"{url}\">",
                                                f"{album.name(page)}:{line}"))
                        continue
                    target = resolve(page, url)
                    if target is not None and not target.exists():
                        findings.append(Finding("links", "leads to a file the album does not hold",
                                                f"{album.name(page)}:{line} {url}"))
        for line, text in parsed.css:
            for match in CSS_URL.finditer(text):
                url = match.group(2) if match.group(2) is not None else match.group(4)
                if url and is_network_address(url):
                    findings.append(Finding("outside", f"a style refers to {url}",
                                            f"{album.name(page)}:{line}"))
    return findings


def check_thumbnails(album):
    findings = []
    thumbnails = album.parsed[album.index].thumbnails
    for attributes, line, _ in thumbnails:
        place = f"{album.name(album.index)}:{line} {attributes.get('src', '')}"
        for name in ("width", "height"):
            if not re.fullmatch(r"[1-9][0-9]*", attributes.get(name, "")):
                findings.append(Finding("thumbnails", f"a thumbnail without a {name} in pixels",
                                        place))
        if attributes.get("loading", "").lower() != "lazy":
            findings.append(Finding("thumbnails", 'a thumbnail without loading="lazy"', place))
        if not attributes.get("alt", "").strip():
            findings.append(Finding("thumbnails", "a thumbnail without a text in alt", place))
    if album.image_pages and not thumbnails:
        findings.append(Finding("thumbnails", "no thumbnail", album.name(album.index)))
    return findings


def check_page_links(album):
    """Each image page reaches its neighbours and the index by plain links, declared in order."""
    findings = []
    pages = album.image_pages
    for i, page in enumerate(pages):
        place = album.name(page)
        if page not in album.parsed:
            findings.append(Finding("links", "a thumbnail links to a page the album does not "
                                    "hold", place))
            continue
        parsed = album.parsed[page]
        links = {resolve(page, href) for href in parsed.links}
        expected = {"index": album.index}
        if i > 0:
            expected["prev"] = pages[i - 1]
        if i + 1 < len(pages):
            expected["next"] = pages[i + 1]
        for role, target in expected.items():
            if target not in links:
                what = {"index": "the index", "prev": "the previous page",
                        "next": "the next page"}[role]
                findings.append(Finding("links", f"no <a href> to {what}, so without "
                                        f"JavaScript it cannot be reached", place))
        for role in ("prev", "next"):
            declared = {resolve(page, href) for rel, href in parsed.rels
                        if role in rel or (role == "prev" and "previous" in rel)}
            if role not in expected:
                if declared:
                    findings.append(Finding("links", f'rel="{role}" on the '
                                            f'{"first" if role == "prev" else "last"} page',
                                            place))
            elif not declared:
                findings.append(Finding("links", f'no rel="{role}" link', place))
            elif declared != {expected[role]}:
                findings.append(Finding(
                    "links", f'rel="{role}" leads elsewhere than the '
                    f'{"previous" if role == "prev" else "next"} thumbnail\'s page',
                    f"{place} → {', '.join(sorted(album.name(d) for d in declared if d))}"))
    return findings


# -------------------------------------------------------------------------------------------
# html-validate, run once over every album's pages while the browser does its part.

def start_html_validate(checkers, albums):
    pages = [str(page) for album in albums for page in album.pages]
    if not pages:
        return None
    return subprocess.Popen(
        [str(checkers / "node_modules/.bin/html-validate"), "--config", str(CONFIG),
         "--formatter", "json", *pages],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def html_validate_findings(process, albums):
    if process is None:
        return {}
    out, err = process.communicate()
    by_album = {album.root: [] for album in albums}
    if process.returncode not in (0, 1):
        by_album[albums[0].root].append(Finding("html-validate", f"failed: {err.strip()}", ""))
        return by_album
    try:
        results = json.loads(out or "[]")
    except json.JSONDecodeError:
        by_album[albums[0].root].append(Finding(
            "html-validate", f"gave no report: {(err or out).strip()[:2000]}", ""))
        return by_album
    for result in results:
        page = Path(result["filePath"]).resolve()
        album = next(a for a in albums if page.is_relative_to(a.root))
        for message in result["messages"]:
            by_album[album.root].append(Finding(
                "html-validate", f"{message['message']} ({message['ruleId']})",
                f"{album.name(page)}:{message['line']}:{message['column']}"))
    return by_album


# -------------------------------------------------------------------------------------------
# In the browser.

AXE_RUN = """
const done = arguments[arguments.length - 1];
axe.run(document, {runOnly: {type: 'tag', values: arguments[0]}, resultTypes: ['violations']})
  .then(r => done(r.violations.map(v => ({id: v.id, impact: v.impact, help: v.help,
                                          targets: v.nodes.map(n => n.target.join(' '))}))),
        e => done({error: String(e)}));
"""

# The page's width against the window's, and where the largest picture lies: on an image page,
# the photo.
MEASURE = """
const root = document.documentElement;
let photo = null;
let largest = -1;
for (const img of document.images) {
  const box = img.getBoundingClientRect();
  if (box.width * box.height > largest) {
    largest = box.width * box.height;
    photo = {left: box.left + scrollX, right: box.right + scrollX, width: box.width,
             src: img.getAttribute('src')};
  }
}
return {scrollWidth: root.scrollWidth, clientWidth: root.clientWidth, photo: photo,
        resources: performance.getEntriesByType('resource').map(e => e.name)};
"""


class Browser:
    """One headless Chromium for all albums: starting it costs more than checking a page."""

    def __init__(self, axe_source):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        self.axe_source = axe_source
        self.profile = tempfile.mkdtemp(prefix="check-album-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                         "--disable-dev-shm-usage", "--disable-background-networking",
                         "--disable-component-update", "--disable-sync", "--no-first-run",
                         f"--window-size={WIDTHS[1]},{HEIGHT}",
                         # No name resolves: an address outside the album fails at once
                         # instead of reaching the network or waiting for it.
                         "--host-resolver-rules=MAP * ~NOTFOUND",
                         f"--user-data-dir={self.profile}"):
            options.add_argument(argument)
        options.set_capability("goog:loggingPrefs", {"browser": "SEVERE"})
        try:
            self.driver = webdriver.Chrome(service=Service(executable_path=CHROMEDRIVER),
                                           options=options)
        except BaseException:
            shutil.rmtree(self.profile, ignore_errors=True)
            raise
        self.driver.set_script_timeout(60)

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def open(self, page):
        self.driver.get(page.as_uri())

    def console_errors(self):
        """The errors logged since the last call, as (message, source URL or "", position)."""
        errors = []
        for entry in self.driver.get_log("browser"):
            if entry.get("level") != "SEVERE":
                continue
            # "<url> <line>:<column> <text>" when a script threw: the text alone is the same on
            # every page, so that each fault is reported once with the pages it is on.
            thrown = re.match(r"(\S+) (\d+:\d+) (.*)", entry["message"], re.S)
            if thrown:
                errors.append((thrown.group(3), thrown.group(1), thrown.group(2)))
            else:
                errors.append((entry["message"], "", ""))
        return errors

    def prefer(self, scheme):
        """Emulates a preference for "light" or "dark"; None for the browser's own."""
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": scheme or ""}]})

    def set_width(self, width):
        # The viewport itself rather than the window: a headless window's inner width is what
        # a page sees, and this sets exactly that, in a third of the time.
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": HEIGHT, "deviceScaleFactor": 1, "mobile": False})

    def axe(self):
        """The open page's violations, or {"error": message}."""
        if not self.driver.execute_script("return typeof axe !== 'undefined'"):
            self.driver.execute_script(self.axe_source)
        return self.driver.execute_async_script(AXE_RUN, AXE_TAGS)

    def measure(self):
        return self.driver.execute_script(MEASURE)

    def press(self, page, key):
        """Where pressing `key` on `page` leads: a path, or None when it stays."""
        from selenium.common.exceptions import TimeoutException
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.support.ui import WebDriverWait

        self.open(page)
        start = self.driver.current_url
        ActionChains(self.driver).send_keys(key).perform()
        try:
            WebDriverWait(self.driver, 3, poll_frequency=0.05).until(
                lambda d: d.current_url != start)
        except TimeoutException:
            return None
        return path_of_url(self.driver.current_url)


def check_in_browser(browser, album):
    from selenium.webdriver.common.keys import Keys

    findings = []
    image_pages = set(album.image_pages)
    sampled = set(album.sampled_image_pages())
    outside_reported = set()
    # Each page is opened once and then measured at each width and run through axe in each
    # scheme as it stands: opening a page costs more than laying it out again.
    for page in [p for p in album.pages if p not in image_pages] + album.image_pages:
        if page not in album.parsed:
            continue
        browser.open(page)
        for width in WIDTHS:
            browser.set_width(width)
            place = f"{album.name(page)} at {width} px"
            m = browser.measure()
            if m["scrollWidth"] > m["clientWidth"]:
                findings.append(Finding("layout", "the page scrolls sideways",
                                        f"{place}: {m['scrollWidth']} px wide in "
                                        f"{m['clientWidth']}"))
            if page in image_pages:
                photo = m["photo"]
                if photo is None or photo["width"] == 0:
                    findings.append(Finding("layout", "no photo shown", place))
                elif photo["left"] < -0.5 or photo["right"] > m["clientWidth"] + 0.5:
                    findings.append(Finding(
                        "layout", "the photo reaches beyond the window's width",
                        f"{place}: {photo['src']} spans {photo['left']:.0f}–"
                        f"{photo['right']:.0f} of {m['clientWidth']}"))
        for url in m["resources"]:
            if is_network_address(url) and url not in outside_reported:
                outside_reported.add(url)
                findings.append(Finding("outside", f"loads {url}", album.name(page)))
        if page not in image_pages or page in sampled:
            browser.set_width(WIDTHS[1])
            for scheme in SCHEMES:
                browser.prefer(scheme)
                result = browser.axe()
                if isinstance(result, dict):
                    findings.append(Finding("axe", f"did not run: {result['error']}",
                                            album.name(page)))
                    continue
                for violation in result:
                    for target in violation["targets"]:
                        findings.append(Finding(
                            "axe",
                            f"{violation['id']} ({violation['impact']}): {violation['help']}",
                            f"{album.name(page)} ({scheme}) {target}"))
            browser.prefer(None)
        findings += console_findings(browser, album, page)

    if len(album.image_pages) >= 3 and all(p in album.parsed for p in album.image_pages):
        # The neighbours in the index's order are where the keys must lead; the page's own rel
        # links are checked against that order apart.
        i = len(album.image_pages) // 2
        middle = album.image_pages[i]
        for key, name, expected in ((Keys.ARROW_RIGHT, "ArrowRight", album.image_pages[i + 1]),
                                    (Keys.ARROW_LEFT, "ArrowLeft", album.image_pages[i - 1]),
                                    (Keys.ESCAPE, "Escape", album.index)):
            reached = browser.press(middle, key)
            if reached != expected:
                findings.append(Finding(
                    "keyboard", f"{name} does not lead to {album.name(expected)}",
                    f"{album.name(middle)} → "
                    f"{album.name(reached) if reached else 'stays on the page'}"))
        findings += console_findings(browser, album, middle)
    return findings


def console_findings(browser, album, page):
    findings = []
    for message, source, position in browser.console_errors():
        where = path_of_url(source) if source else None
        place = album.name(where or page) + (f":{position}" if position else "")
        findings.append(Finding("console", message, place))
    return findings


# -------------------------------------------------------------------------------------------

def missing_tools(checkers):
    missing = []
    if shutil.which("node") is None:
        missing.append("node (Debian package nodejs)")
    if not os.access(CHROMIUM, os.X_OK):
        missing.append(f"{CHROMIUM} (Debian package chromium)")
    if not os.access(CHROMEDRIVER, os.X_OK):
        missing.append(f"{CHROMEDRIVER} (Debian package chromium-driver)")
    if importlib.util.find_spec("selenium") is None:
        missing.append(f"selenium for {sys.executable} (Debian package python3-selenium)")
    for tool in ("node_modules/.bin/html-validate", "node_modules/axe-core/axe.min.js"):
        if not (checkers / tool).is_file():
            missing.append(str(checkers / tool))
    return missing


def report(album, findings):
    """Prints the album's findings, each message once with every place it was found."""
    print(f"{album.root}: {len(album.pages)} pages, {len(album.image_pages)} image pages")
    merged = {}
    for finding in findings:
        merged.setdefault((finding.check, finding.message), []).append(finding.place)
    for (check, message), places in merged.items():
        places = list(dict.fromkeys(places))
        print(f"  [{check}] {message}")
        shown = places[:SHOWN_PLACES]
        for place in shown:
            print(f"      {place}")
        if len(places) > len(shown):
            print(f"      … and {len(places) - len(shown)} more")
    if not findings:
        print("  every check passed")


def main():
    parser = argparse.ArgumentParser(
        description="Checks built albums in html-validate, axe-core and headless Chromium.")
    parser.add_argument("checkers", type=Path,
                        help="the folder holding node_modules/ with html-validate and axe-core")
    parser.add_argument("albums", type=Path, nargs="+", help="the albums' output folders")
    args = parser.parse_args()
    started = time.monotonic()

    missing = missing_tools(args.checkers)
    if missing:
        print("check_album: missing " + ", ".join(missing), file=sys.stderr)
        print("check_album: `make deps` installs the Debian packages, and `scripts/install-deps.sh"
              " checkers DIR` the checkers into DIR (`make check` puts them in build/checkers)",
              file=sys.stderr)
        return 2
    for folder in args.albums:
        if not folder.is_dir():
            print(f"check_album: {folder} is not a folder", file=sys.stderr)
            return 2

    albums = [Album(folder) for folder in args.albums]
    findings = {album.root: [] for album in albums}
    for album in albums:
        if album.index is None:
            findings[album.root].append(Finding("pages", "no index.html or index.htm", ""))
            continue
        if not album.image_pages:
            findings[album.root].append(Finding("pages", "the index links to no image page",
                                                album.name(album.index)))
        findings[album.root] += (check_references(album) + check_thumbnails(album)
                                 + check_page_links(album))

    validating = start_html_validate(args.checkers, albums)
    axe_source = (args.checkers / "node_modules/axe-core/axe.min.js").read_text()
    browser = Browser(axe_source)
    try:
        for album in albums:
            if album.index is not None:
                findings[album.root] += check_in_browser(browser, album)
    finally:
        browser.close()
    for root, found in html_validate_findings(validating, albums).items():
        findings[root] = found + findings[root]

    for album in albums:
        report(album, findings[album.root])
    total = sum(len(found) for found in findings.values())
    print(f"Albums checked: {len(albums)}, in {time.monotonic() - started:.1f} s; "
          + (f"findings: {total}" if total else "every check passed"))
    return 1 if total else 0


if __name__ == "__main__":
    sys.exit(main())
