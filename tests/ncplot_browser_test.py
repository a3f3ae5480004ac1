#!/usr/bin/env python3
"""The backplot page in a real browser: headless Chromium, driven through its
DevTools protocol (python3-websocket), one browser start for every page.

For each page: load it from its file, click a stroke where it is drawn and
check that its block is highlighted, click a block and check that its
strokes are ringed, follow each warning link of the page, take a screenshot,
and fail on any error the page logs to the console.

usage: ncplot_browser_test.py --out DIR [--make CMD ARG...] \
           --page PAGE.html[:OPERATION] [--page ...] [--diff-page DIFF.html ...]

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


# A stroke of the page whose middle, where it is drawn, is the stroke itself
# (no mark or label over it), scrolled into the plot's view.
FIND_STROKE = r"""
(function () {
  var uses = document.querySelectorAll('#strokes use');
  for (var i = 0; i < uses.length; i++) {
    var r = uses[i].getBoundingClientRect();
    if (r.width < 2 || r.height < 2) continue;
    var x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    var hit = document.elementFromPoint(x, y);
    if (hit === uses[i] || (hit && hit.correspondingUseElement === uses[i])) {
      return {x: x, y: y, line: +uses[i].getAttribute('data-l'), count: uses.length};
    }
  }
  return {x: -1, y: -1, line: 0, count: uses.length};
})()
"""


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


def check_page(page, path, operation, out_dir, index):
    name = open_page(page, path)
    if not name:
        return
    # Zoom in twice about the middle, as a user would, so that strokes are
    # large enough to hit; the strokes stay where the picture puts them.
    page.js("document.getElementById('zoom-fit').click()")
    s = page.js(FIND_STROKE)
    if s["line"] <= 0:
        page.js("document.getElementById('zoom-in').click(); document.getElementById('zoom-in').click()")
        s = page.js(FIND_STROKE)
    if s["count"] == 0 or s["line"] <= 0:
        fail("%s: no stroke to click (%d strokes drawn)" % (name, s["count"]))
        return
    page.click(s["x"], s["y"])
    line = s["line"]
    state = page.js(
        "(function(){var b=document.getElementById('L%d');"
        "return {hl: !!b && b.classList.contains('hl'), text: b ? b.textContent : '',"
        "others: document.querySelectorAll('.b.hl').length,"
        "rings: document.querySelectorAll('#selection circle').length,"
        "shown: document.getElementById('view').getAttribute('data-shown')};})()" % line)
    if not state["hl"] or state["others"] != 1:
        fail("%s: clicking the stroke of line %d did not highlight its block (%s)" % (name, line, state))
    else:
        print("%s: clicked a stroke at (%.0f, %.0f): block %d highlighted: %s"
              % (name, s["x"], s["y"], line, state["text"].strip()), flush=True)
    if state["rings"] < 1:
        fail("%s: the clicked stroke is not ringed" % name)
    if operation and operation not in state["text"]:
        fail("%s: the block of line %d does not name %s: %r" % (name, line, operation, state["text"]))

    # A block of the program: its strokes are ringed and brought into view.
    other = page.js(
        "(function(){var u=document.querySelectorAll('#strokes use');"
        "for (var i=u.length-1;i>=0;i--){var l=+u[i].getAttribute('data-l'); if (l!==%d) return l;}"
        "return 0;})()" % line)
    if other:
        page.js("document.getElementById('L%d').scrollIntoView({block:'center'})" % other)
        r = page.js("(function(){var r=document.getElementById('L%d').getBoundingClientRect();"
                    "return {x:r.left+20, y:(r.top+r.bottom)/2};})()" % other)
        page.click(r["x"], r["y"])
        state = page.js(
            "(function(){return {hl: document.getElementById('L%d').classList.contains('hl'),"
            "rings: document.querySelectorAll('#selection circle').length,"
            "drawn: document.querySelectorAll('#strokes [data-l=\"%d\"]').length};})()" % (other, other))
        if not state["hl"] or state["rings"] < min(state["drawn"], 1):
            fail("%s: clicking block %d did not show its strokes (%s)" % (name, other, state))
        else:
            print("%s: clicked block %d: %d strokes ringed" % (name, other, state["rings"]), flush=True)

    # Every warning link leads to its line.
    links = page.js("Array.prototype.map.call(document.querySelectorAll('#warn-list a[data-l]'),"
                    "function(a){return +a.getAttribute('data-l');})")
    for k, target in enumerate(links[:5]):
        r = page.js("(function(){var a=document.querySelectorAll('#warn-list a[data-l]')[%d];"
                    "a.scrollIntoView({block:'center'}); var r=a.getBoundingClientRect();"
                    "return {x:(r.left+r.right)/2, y:(r.top+r.bottom)/2};})()" % k)
        page.click(r["x"], r["y"])
        if not page.js("document.getElementById('L%d').classList.contains('hl')" % target):
            fail("%s: the warning link to line %d does not highlight it" % (name, target))
    if links:
        print("%s: %d warning links followed" % (name, min(len(links), 5)), flush=True)

    shot = page.call("Page.captureScreenshot", format="png")
    data = base64.b64decode(shot["data"])
    shot_path = os.path.join(out_dir, "%s.png" % os.path.splitext(name)[0])
    with open(shot_path, "wb") as f:
        f.write(data)
    if not data.startswith(b"\x89PNG") or len(data) < 10000:
        fail("%s: the screenshot is no picture (%d bytes)" % (name, len(data)))
    else:
        print("%s: screenshot %s (%d bytes)" % (name, shot_path, len(data)), flush=True)
    # Pan and zoom change the view and keep the picture.
    before = page.js("document.querySelector('#view svg').getAttribute('viewBox')")
    page.call("Input.dispatchMouseEvent", type="mouseWheel", x=400, y=400, deltaX=0, deltaY=-300)
    time.sleep(0.2)
    after = page.js("document.querySelector('#view svg').getAttribute('viewBox')")
    if before == after:
        fail("%s: the wheel did not zoom the picture" % name)

    for e in page.console_errors():
        fail("%s: %s" % (name, e))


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
    for e in page.console_errors():
        fail("%s: %s" % (name, e))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--page", action="append", required=True)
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
        for index, spec in enumerate(a.page):
            path, _, operation = spec.partition(":")
            check_page(page, path, operation, a.out, index)
        for path in a.diff_page:
            check_diff_page(page, path, a.out)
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
    signal.alarm(150)
    sys.exit(main())
