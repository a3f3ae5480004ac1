#!/usr/bin/env python3
"""The backplot page in a real browser: headless Chromium, driven through its
DevTools protocol (python3-websocket), one browser start for every page.

For each page: load it from its file, click a stroke where it is drawn and
check that its block is highlighted, click a block and check that its
strokes are ringed, follow each warning link of the page, take a screenshot,
and fail on any error the page logs to the console.

usage: ncplot_browser_test.py --out DIR [--make CMD ARG...] \
           [--page PAGE.html[:OPERATION[:PROGRAM.nc]] ...] [--quiet-page PAGE.html ...] \
           [--dense PAGE.html:SMALL.html[:JOB.json]] [--diff-page DIFF.html ...]

--make runs a command first (the generator of the pages), split on ';;' for
several commands. A page given as PAGE.html:OPERATION must also name that
job operation at the block of the clicked stroke (e.g. operations[4]).

A page of ncplot diff (--diff-page): the colour of a mark of each kind of
difference where the picture draws it (red only in A, blue only in B, orange
changed, grey the same), each item of the list followed to its mark and each
mark back to its item.
"""
import argparse
import base64
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

import websocket  # Debian: python3-websocket

failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text, flush=True)


class Page:
    def __init__(self, url):
        self.ws = websocket.create_connection(url, timeout=30, suppress_origin=True)
        self.next_id = 0
        self.events = []

    def call(self, method, **params):
        self.next_id += 1
        my_id = self.next_id
        self.ws.send(json.dumps({"id": my_id, "method": method, "params": params}))
        while True:
            msg = json.loads(self.ws.recv())
            if msg.get("id") == my_id:
                if "error" in msg:
                    raise RuntimeError("%s: %s" % (method, msg["error"]))
                return msg.get("result", {})
            if "method" in msg:
                self.events.append(msg)

    def wait_event(self, method, seconds):
        end = time.time() + seconds
        while time.time() < end:
            for i, e in enumerate(self.events):
                if e["method"] == method:
                    del self.events[i]
                    return e
            self.ws.settimeout(max(0.1, end - time.time()))
            try:
                msg = json.loads(self.ws.recv())
            except websocket.WebSocketTimeoutException:
                break
            if "method" in msg:
                self.events.append(msg)
        return None

    def js(self, expression):
        r = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in r:
            raise RuntimeError("script failed: %s: %s" % (expression[:80], r["exceptionDetails"]))
        return r["result"].get("value")

    def click(self, x, y):
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            extra = {"button": "left", "clickCount": 1} if kind != "mouseMoved" else {}
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, **extra)

    def console_errors(self):
        errors = []
        for e in self.events:
            m, p = e["method"], e.get("params", {})
            if m == "Runtime.exceptionThrown":
                errors.append("exception: " + json.dumps(p.get("exceptionDetails", {}))[:300])
            elif m == "Runtime.consoleAPICalled" and p.get("type") in ("error", "assert", "warning"):
                errors.append("console.%s: %s" % (p.get("type"), json.dumps(p.get("args", []))[:300]))
            elif m == "Log.entryAdded" and p.get("entry", {}).get("level") in ("error", "warning"):
                errors.append("log: " + p["entry"].get("text", "")[:300])
        return errors



def console_blocked(page):
    """Console messages about a script or a style that the page's policy blocked."""
    out = []
    for e in page.events:
        m, p = e["method"], e.get("params", {})
        text = ""
        if m == "Log.entryAdded":
            text = p.get("entry", {}).get("text", "")
        elif m == "Runtime.consoleAPICalled":
            text = json.dumps(p.get("args", []))
        if "Content Security Policy" in text or "Refused to" in text:
            out.append(text[:300])
    return out


def load(page, path, seconds=60):
    """Loads a page; the seconds from the navigation to its first picture."""
    page.events.clear()
    start = time.time()
    page.call("Page.navigate", url="file://" + os.path.abspath(path))
    if not page.wait_event("Page.loadEventFired", seconds):
        return None
    end = start + seconds
    while time.time() < end:
        if page.js("document.body && document.body.getAttribute('data-ready')") == "1":
            # The first picture: a screenshot can be taken once the page has painted.
            page.call("Page.captureScreenshot", format="png", clip={"x": 0, "y": 0, "width": 10, "height": 10,
                                                                   "scale": 1})
            return time.time() - start
        time.sleep(0.02)
    return None


def screenshot(page, out_dir, name):
    shot = page.call("Page.captureScreenshot", format="png")
    data = base64.b64decode(shot["data"])
    shot_path = os.path.join(out_dir, "%s.png" % name)
    with open(shot_path, "wb") as f:
        f.write(data)
    if not data.startswith(b"\x89PNG") or len(data) < 10000:
        fail("%s: the screenshot is no picture (%d bytes)" % (name, len(data)))
    else:
        print("%s: screenshot %s (%d bytes)" % (name, shot_path, len(data)), flush=True)


def row_state(page, line):
    return page.js(
        "(function(){var b=document.getElementById('L%d');"
        "return {hl: !!b && b.classList.contains('hl'), text: b ? b.textContent : '',"
        "others: document.querySelectorAll('.b.hl').length,"
        "shown: document.getElementById('view').getAttribute('data-shown')};})()" % line)


def check_page(page, path, operation, out_dir, stations=None):
    name = os.path.splitext(os.path.basename(path))[0]
    seconds = load(page, path)
    if seconds is None:
        fail("%s: the page did not load and paint" % name)
        return None
    print("%s: first picture after %.2f s (%d bytes)" % (name, seconds, os.path.getsize(path)), flush=True)
    events = page.js("window.ncplotPage.events")
    strokes = page.js("window.ncplotPage.strokes")
    if not strokes:
        fail("%s: no stroke drawn (%s events)" % (name, events))
        return seconds

    # Sizes and lengths in the program's units, the scale bar's too; opened
    # on the sheet.
    unit = "in" if page.js("window.ncplotPage.units") == "inch" else "mm"
    scale = page.js("document.getElementById('view').getAttribute('data-scale')") or ""
    legend = page.js("document.getElementById('layers').textContent")
    other = "mm" if unit == "in" else " in"
    if not scale.endswith(" " + unit) or other in legend:
        fail("%s: the scale bar %r or the legend %r is not in %s" % (name, scale, legend[:200], unit))
    else:
        print("%s: scale bar %s" % (name, scale), flush=True)

    # A stroke in the middle of the program, large enough to hit: its block
    # is highlighted and names its operation.
    e = page.js("window.ncplotPage.strokeEvent(%d)" % (strokes // 2))
    page.js("window.ncplotPage.centreOn(%d, 4)" % e)
    place = page.js("window.ncplotPage.place(%d)" % e)
    page.click(place["x"], place["y"])
    line = int(page.js("+document.getElementById('view').getAttribute('data-shown') || 0"))
    state = row_state(page, line)
    if line <= 0 or not state["hl"] or state["others"] < 1:
        fail("%s: clicking the stroke of line %d did not highlight its block (%s)" % (name, place["line"], state))
    elif place["line"] != line:
        fail("%s: the click on the stroke of line %d found line %d" % (name, place["line"], line))
    else:
        print("%s: clicked stroke %d of %d at (%.0f, %.0f): block %d highlighted: %s"
              % (name, strokes // 2 + 1, strokes, place["x"], place["y"], line, state["text"].strip()), flush=True)
    if operation and operation not in state["text"]:
        fail("%s: the block of line %d does not name %s: %r" % (name, line, operation, state["text"]))

    # With the stroke's tool switched off, the same click finds nothing of it.
    tool_box = "document.querySelector('#layers input[data-t=\"%d\"]')" % place["tool"]
    page.js("%s.click()" % tool_box)
    page.js("document.getElementById('view').setAttribute('data-shown', '0')")
    page.click(place["x"], place["y"])
    found = int(page.js("+document.getElementById('view').getAttribute('data-shown')"))
    page.js("%s.click()" % tool_box)
    if found == line and page.js("window.ncplotPage.kindAt(%d)" % e) == 0:
        # Only a mark of another layer at the very place may answer.
        fail("%s: with T%d switched off its stroke still answers a click" % (name, place["tool"]))

    # A block of the listing: its strokes are ringed.
    page.js("window.ncplotPage.reveal(%d)" % line)
    r = page.js("(function(){var r=document.getElementById('L%d').getBoundingClientRect();"
                "return {x:r.left+20, y:(r.top+r.bottom)/2};})()" % line)
    page.click(r["x"], r["y"])
    if page.js("document.getElementById('view').getAttribute('data-shown')") != str(line):
        fail("%s: clicking block %d did not show it" % (name, line))

    # Every warning link leads to its line.
    links = page.js("Array.prototype.map.call(document.querySelectorAll('#warn-list a[data-l]'),"
                    "function(a){return +a.getAttribute('data-l');})")
    for k, target in enumerate(links[:5]):
        r = page.js("(function(){var a=document.querySelectorAll('#warn-list a[data-l]')[%d];"
                    "a.scrollIntoView({block:'center'}); var r=a.getBoundingClientRect();"
                    "return {x:(r.left+r.right)/2, y:(r.top+r.bottom)/2};})()" % k)
        page.click(r["x"], r["y"])
        if not row_state(page, target)["hl"]:
            fail("%s: the warning link to line %d does not highlight it" % (name, target))
    if links:
        print("%s: %d warning links followed" % (name, min(len(links), 5)), flush=True)

    # The player: ten blocks with the arrow key, then to the next tool change.
    page.js("document.getElementById('play-end').click(); document.getElementById('zoom-fit').click()")
    seen, steps = [], []
    for _ in range(10):
        for kind in ("keyDown", "keyUp"):
            page.call("Input.dispatchKeyEvent", type=kind, key="ArrowRight", code="ArrowRight",
                      windowsVirtualKeyCode=39)
        seen.append(int(page.js("+document.getElementById('view').getAttribute('data-line')")))
        steps.append(page.js("window.ncplotPage.pos()"))
    forward = all(b > a for a, b in zip([-1] + steps, steps))
    player = page.js("document.getElementById('player').textContent")
    cur = page.js("document.querySelectorAll('.b.cur').length")
    if not forward or cur != 1 or "press time" not in player:
        fail("%s: ten steps of the player: lines %s, %d current blocks, %r" % (name, seen, cur, player))
    else:
        print("%s: the player stepped 10 blocks: lines %s; %s" % (name, seen, player), flush=True)
    before = page.js("window.ncplotPage.pos()")
    for kind in ("keyDown", "keyUp"):
        page.call("Input.dispatchKeyEvent", type=kind, key="ArrowRight", code="ArrowRight",
                  windowsVirtualKeyCode=39, modifiers=8)
    after = page.js("window.ncplotPage.pos()")
    kinds = page.js("(function(){var k=[];for(var e=%d+1;e<=%d;e++)k.push(window.ncplotPage.kindAt(e));return k;})()"
                    % (before, after))
    if after > before and 7 in kinds:
        print("%s: the player went to the tool change %d events on: %s"
              % (name, after - before, page.js("document.getElementById('player').textContent")), flush=True)
    elif page.js("(function(){for(var e=%d+1;e<window.ncplotPage.events;e++)if(window.ncplotPage.kindAt(e)===7)return 1;return 0;})()" % before):
        fail("%s: Shift+Right did not go to the next tool change (%d -> %d)" % (name, before, after))
    # Play at 20 blocks a second for a moment, then pause.
    start = page.js("window.ncplotPage.pos()")
    page.js("(function(){var s=document.getElementById('speed'); s.value='20';"
            "s.dispatchEvent(new Event('change')); document.getElementById('play').click();})()")
    time.sleep(0.5)
    played = page.js("window.ncplotPage.pos()")
    # Paused, unless it ran to the end and stopped there.
    page.js("(function(){var b=document.getElementById('play'); if (b.textContent==='pause') b.click();})()")
    if played <= start and page.js("window.ncplotPage.events") > start + 1:
        fail("%s: playing did not run the program on (%d -> %d)" % (name, start, played))
    elif page.js("document.getElementById('play').textContent") != "play":
        fail("%s: the player did not pause" % name)
    else:
        print("%s: played from event %d to %d in 0.5 s" % (name, start, played), flush=True)
    screenshot(page, out_dir, name + "-player")
    page.js("document.getElementById('play-end').click(); document.getElementById('zoom-fit').click()")
    screenshot(page, out_dir, name)

    # Pan and zoom change the view.
    before = page.js("document.getElementById('view').getAttribute('data-view')")
    page.call("Input.dispatchMouseEvent", type="mouseWheel", x=400, y=400, deltaX=0, deltaY=-300)
    time.sleep(0.2)
    if before == page.js("document.getElementById('view').getAttribute('data-view')"):
        fail("%s: the wheel did not zoom the picture" % name)

    # The set-up sheet: on one A4 page, its stations those of the program.
    listed = page.js("Array.prototype.map.call(document.querySelectorAll('#setup tr[data-station]'),"
                     "function(r){return +r.getAttribute('data-station');})")
    if stations is not None and listed != stations:
        fail("%s: the set-up sheet lists stations %s, the program uses %s" % (name, listed, stations))
    pdf = base64.b64decode(page.call("Page.printToPDF", paperWidth=8.27, paperHeight=11.69,
                                     preferCSSPageSize=True)["data"])
    pages = pdf.count(b"/Type /Page") - pdf.count(b"/Type /Pages")
    if pdf.count(b"/Type/Page") and not pages:
        pages = pdf.count(b"/Type/Page") - pdf.count(b"/Type/Pages")
    with open(os.path.join(out_dir, name + "-setup.pdf"), "wb") as f:
        f.write(pdf)
    if pages != 1:
        fail("%s: the set-up sheet prints on %d pages" % (name, pages))
    else:
        print("%s: the set-up sheet prints on one page, stations %s" % (name, listed), flush=True)

    for msg in console_blocked(page):
        fail("%s: blocked by the policy: %s" % (name, msg))
    for msg in page.console_errors():
        fail("%s: %s" % (name, msg))
    return seconds


def open_page(page, path):
    """Loads the page from its file and waits for its script to run to its
    end; the page's name, or None (a failure said why)."""
    url = "file://" + os.path.abspath(path)
    page.events.clear()
    page.call("Page.navigate", url=url)
    if not page.wait_event("Page.loadEventFired", 30):
        fail("%s: the page did not load" % path)
        return None
    name = os.path.basename(path)
    if page.js("document.body.getAttribute('data-ready')") != "1":
        fail("%s: the page's script did not run to its end" % name)
        return None
    return name


def check_quiet(page, path, out_dir):
    """A page that must run nothing but its own script: no alert, no marker, no blocked text."""
    name = os.path.splitext(os.path.basename(path))[0]
    page.call("Page.addScriptToEvaluateOnNewDocument",
              source="window.alert = function () { document.title = 'RAN'; };")
    page.events.clear()
    page.call("Page.navigate", url="file://" + os.path.abspath(path))
    if not page.wait_event("Page.loadEventFired", 30):
        fail("%s: the page did not load" % name)
    time.sleep(0.3)
    ran = page.js("document.title === 'RAN' || !!window.injected || !!document.querySelector('[data-injected]')")
    if ran:
        fail("%s: an injected script ran" % name)
    blocked = console_blocked(page)
    # An injected script that got through the escaping would be refused by
    # the policy: that is a fault of the escaping, and fails too.
    for msg in blocked:
        fail("%s: blocked by the policy: %s" % (name, msg))
    for msg in page.console_errors():
        fail("%s: %s" % (name, msg))
    if not ran and not blocked:
        print("%s: nothing but the page's own script ran" % name, flush=True)
    screenshot(page, out_dir, name)


def stations_of(path):
    """The stations of a job (its file's "stations"), or those a program's T words load; in order."""
    if path.endswith(".json"):
        with open(path) as f:
            return sorted({s["station"] for s in json.load(f).get("stations", [])})
    found = set()
    with open(path, "rb") as f:
        for raw in f:
            line = raw.decode("latin-1").strip()
            if line.startswith("T") and line[1:].isdigit():
                found.add(int(line[1:]))
    return sorted(found)


# ---- The diff page -----------------------------------------------------------

def png_pixels(data):
    """The rows of an 8-bit RGB or RGBA PNG (as Chromium writes its screenshots)
    as lists of (r, g, b)."""
    import struct
    import zlib
    pos, width, height, kind, idat = 8, 0, 0, 0, b""
    while pos < len(data):
        size, tag = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + size]
        if tag == b"IHDR":
            width, height, depth, kind = struct.unpack(">IIBB", body[:10])
            if depth != 8 or kind not in (2, 6):
                raise RuntimeError("a PNG of depth %d, colour type %d" % (depth, kind))
        elif tag == b"IDAT":
            idat += body
        pos += 12 + size
    step = 4 if kind == 6 else 3
    raw, stride, rows, prev = zlib.decompress(idat), width * step, [], bytearray(width * step)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b, c = prev[i], prev[i - step] if i >= step else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * step:x * step + 3]) for x in range(width)])
        prev = line
    return rows


def colour_at(page, x, y):
    """The colour the page shows at (x, y), CSS pixels: the middle of a
    screenshot of the 2 x 2 pixels there, drawn at 8 times the size."""
    shot = page.call("Page.captureScreenshot", format="png",
                     clip={"x": x - 1, "y": y - 1, "width": 2, "height": 2, "scale": 8})
    rows = png_pixels(base64.b64decode(shot["data"]))
    return rows[len(rows) // 2][len(rows[0]) // 2]


# What each kind of difference is drawn in, as a test of the pixel.
DIFF_COLOURS = {
    "red": lambda r, g, b: r > g + 60 and r > b + 60 and abs(g - b) < 30,
    "blue": lambda r, g, b: b > r + 60 and b > g + 15,
    "orange": lambda r, g, b: r > 200 and 90 < g < 200 and b < g - 40,
    "grey": lambda r, g, b: max(r, g, b) - min(r, g, b) < 14 and max(r, g, b) < 220,
}

# The middle of a mark of the picture: the first footprint (not its ring) of
# the n-th item of a kind of change (in A's colour or B's for a moved item),
# or of what both do; scrolled into view.
FIND_MARK = r"""
(function (selector, n) {
  var found = document.querySelectorAll(selector);
  var el = found[n];
  if (!el) return null;
  el.scrollIntoView({block: 'center', inline: 'center'});
  var r = el.getBoundingClientRect();
  return {x: (r.left + r.right) / 2, y: (r.top + r.bottom) / 2, w: r.width, h: r.height,
          i: el.closest('.d') ? +el.closest('.d').getAttribute('data-i') : -1};
})
"""


def check_diff_page(page, path, out_dir):
    name = open_page(page, path)
    if not name:
        return
    # The colour of a mark of each kind where the picture draws it.
    # Each mark's item in the list says the same kind as its colour.
    marks = [
        ("only in A", ".d[data-c=only_a] > g > :not(.ring):not(title)", "red", " only in A: "),
        ("only in B", ".d[data-c=only_b] > g > :not(.ring):not(title)", "blue", " only in B: "),
        ("changed", ".d[data-c=changed] > g > :not(.ring):not(title)", "orange", " changed: "),
        ("moved, in A", ".d[data-c=moved] > g:nth-of-type(1) > :not(.ring):not(title)", "red", " moved: "),
        ("moved, in B", ".d[data-c=moved] > g:nth-of-type(2) > :not(.ring):not(title)", "blue", " moved: "),
        ("the same", "#same > circle", "grey", None),
    ]
    for what, selector, colour, kind in marks:
        m = page.js("%s(%s, 0)" % (FIND_MARK, json.dumps(selector)))
        if not m:
            fail("%s: no mark %s in the picture" % (name, what))
            continue
        rgb = colour_at(page, m["x"], m["y"])
        item = page.js("(function(){var e=document.getElementById('d%d'); return e ? e.textContent : '';})()"
                       % m["i"]) if kind else ""
        if not DIFF_COLOURS[colour](*rgb):
            fail("%s: the mark %s at (%.0f, %.0f) is %s, not %s" % (name, what, m["x"], m["y"], rgb, colour))
        elif kind and kind not in item:
            fail("%s: the mark %s is item %d, which reads %r" % (name, what, m["i"], item))
        else:
            print("%s: the mark %s at (%.0f, %.0f) is %s %s: %s" % (name, what, m["x"], m["y"], colour, rgb,
                                                                  item.strip()), flush=True)
    # Each item of the list rings its mark; a click on a mark shows its item.
    items = page.js("document.querySelectorAll('#list [data-i]').length")
    for k in range(min(items, 6)):
        r = page.js("(function(){var e=document.getElementById('d%d'); e.scrollIntoView({block:'center'});"
                    "var r=e.getBoundingClientRect(); return {x:r.left+30, y:(r.top+r.bottom)/2};})()" % k)
        page.click(r["x"], r["y"])
        state = page.js("(function(){return {item: document.getElementById('d%d').classList.contains('hl'),"
                        "mark: !!document.querySelector('.d.hl[data-i=\"%d\"]'),"
                        "marks: document.querySelectorAll('.d.hl').length};})()" % (k, k))
        if not state["item"] or not state["mark"] or state["marks"] != 1:
            fail("%s: the item %d of the list does not show its mark (%s)" % (name, k, state))
    if items:
        print("%s: %d items of the list followed to their marks" % (name, min(items, 6)), flush=True)
    for n in range(min(items, 6)):
        m = page.js("%s('.d > g > :not(.ring):not(title)', %d)" % (FIND_MARK, n))
        if not m or m["i"] < 0:
            continue
        page.click(m["x"], m["y"])
        shown = page.js("(function(){var e=document.getElementById('d%d');"
                        "return !!e && e.classList.contains('hl');})()" % m["i"])
        if not shown:
            fail("%s: a click on the mark of item %d does not show it in the list" % (name, m["i"]))
        else:
            print("%s: clicked the mark of item %d: its item shown" % (name, m["i"]), flush=True)
    page.js("window.scrollTo(0, 0)")
    shot = page.call("Page.captureScreenshot", format="png")
    data = base64.b64decode(shot["data"])
    shot_path = os.path.join(out_dir, "%s.png" % os.path.splitext(name)[0])
    with open(shot_path, "wb") as f:
        f.write(data)
    print("%s: screenshot %s (%d bytes)" % (name, shot_path, len(data)), flush=True)
    for msg in console_blocked(page):
        fail("%s: blocked by the policy: %s" % (name, msg))
    for e in page.console_errors():
        fail("%s: %s" % (name, e))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--page", action="append", default=[],
                    help="PAGE.html[:OPERATION[:JOB.json|PROGRAM.nc]]: the set-up sheet's stations are the "
                         "job's, or those the program loads")
    ap.add_argument("--quiet-page", action="append", default=[],
                    help="a page holding injected markup: nothing of it may run")
    ap.add_argument("--dense", help="PAGE.html:SMALL.html[:PROGRAM.nc]: the dense page shows at most --dense-slack s "
                                    "after the small one")
    ap.add_argument("--dense-slack", type=float, default=3.0)
    ap.add_argument("--diff-page", action="append", default=[])
    ap.add_argument("--make", nargs=argparse.REMAINDER)
    ap.add_argument("--chromium", default=shutil.which("chromium") or "/usr/bin/chromium")
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)

    if a.make:
        cmd = []
        for word in a.make + [";;"]:
            if word != ";;":
                cmd.append(word)
                continue
            if cmd:
                r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
                print("$ %s -> %d\n%s" % (" ".join(cmd), r.returncode, r.stdout.decode(errors="replace")),
                      flush=True)
                if r.returncode not in (0, 1):
                    fail("the page generator failed")
                    return 1
            cmd = []

    profile = tempfile.mkdtemp(prefix="ncplot-chromium-")
    args = [a.chromium, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
            "--remote-debugging-port=0", "--remote-allow-origins=*", "--window-size=1400,900",
            "--hide-scrollbars", "about:blank"]
    if os.geteuid() == 0:
        args.insert(1, "--no-sandbox")  # Chromium refuses to run as root inside its sandbox
    browser = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
    try:
        port_file = os.path.join(profile, "DevToolsActivePort")
        end = time.time() + 60
        while not os.path.exists(port_file) and time.time() < end and browser.poll() is None:
            time.sleep(0.1)
        if not os.path.exists(port_file):
            err = browser.stderr.read().decode(errors="replace") if browser.poll() is not None else ""
            fail("chromium did not start: " + err[-2000:])
            return 1
        time.sleep(0.2)
        with open(port_file) as f:
            port = int(f.readline().strip())
        with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port, timeout=10) as r:
            targets = json.loads(r.read().decode())
        target = next(t for t in targets if t.get("type") == "page")
        page = Page(target["webSocketDebuggerUrl"])
        page.call("Page.enable")
        page.call("Runtime.enable")
        page.call("Log.enable")
        page.call("Emulation.setDeviceMetricsOverride", width=1400, height=900, deviceScaleFactor=1, mobile=False)
        for spec in a.page:
            parts = spec.split(":")
            path, operation = parts[0], parts[1] if len(parts) > 1 else ""
            stations = stations_of(parts[2]) if len(parts) > 2 else None
            check_page(page, path, operation, a.out, stations)
        for path in a.quiet_page:
            check_quiet(page, path, a.out)
        for path in a.diff_page:
            check_diff_page(page, path, a.out)
        if a.dense:
            dense, small, program = (a.dense.split(":") + [""])[:3]
            # The small page once to warm the browser, then each in turn.
            load(page, small)
            t_small = load(page, small)
            t_dense = check_page(page, dense, "", a.out, stations_of(program) if program else None)
            if t_small is None or t_dense is None:
                fail("the dense page or the small one did not paint")
            elif t_dense > t_small + a.dense_slack:
                fail("the dense page painted after %.2f s, the small one after %.2f s" % (t_dense, t_small))
            else:
                print("dense page %s (%d bytes): first picture %.2f s; small page %.2f s; %d cores"
                      % (dense, os.path.getsize(dense), t_dense, t_small, os.cpu_count()), flush=True)
        page.ws.close()
    finally:
        try:
            os.killpg(browser.pid, signal.SIGTERM)
            browser.wait(timeout=10)
        except Exception:
            os.killpg(browser.pid, signal.SIGKILL)
            browser.wait()
        shutil.rmtree(profile, ignore_errors=True)
    print("browser test: %s" % ("every check held" if not failures else "%d checks failed" % len(failures)),
          flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    signal.signal(signal.SIGALRM, lambda *_: (print("FAIL: the browser test ran out of time", flush=True),
                                               os._exit(1)))
    signal.alarm(int(os.environ.get("NCPLOT_BROWSER_SECONDS", "170")))
    sys.exit(main())
