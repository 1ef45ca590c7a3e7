#!/usr/bin/env python3
"""segmix-view's page as a person sees it: rendered by segmix-batch
(--fresh --join --view page.html), opened from its file:// path in headless
Chromium and driven through the DevTools protocol (a small client of our own
over the standard library): no script errors, the audio found and of the
phrase's length, zooming that changes the visible span (a button and the
wheel), a click on a note that sets the audio's time to the note's start, and
a screenshot that is not blank and shows the bands. The same with the audio
inside the page. Exits 77 (skipped) where there is no Chromium.

    page_test.py --batch SEGMIX_BATCH --view SEGMIX_VIEW --source VOICE_WAV --work DIR
"""
import argparse
import base64
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request
import zlib

SKIP = 77


class Failure(Exception):
    pass


def check(ok, what):
    if not ok:
        raise Failure(what)
    print("ok: " + what)


class DevTools:
    """One page's DevTools connection: a WebSocket over a plain socket."""

    def __init__(self, ws_url):
        rest = ws_url[len("ws://"):]
        hostport, path = rest.split("/", 1)
        host, port = hostport.split(":")
        self.sock = socket.create_connection((host, int(port)), timeout=30)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET /%s HTTP/1.1\r\nHost: %s\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % (path, hostport, key)).encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(1)
            if not chunk:
                raise Failure("the browser closed the DevTools connection")
            head += chunk
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise Failure("no WebSocket: " + head.decode(errors="replace"))
        self.next_id = 0
        self.events = []

    def _recv_exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise Failure("the browser closed the DevTools connection")
            data += chunk
        return data

    def _send(self, text):
        payload = text.encode()
        mask = os.urandom(4)
        n = len(payload)
        head = bytes([0x81])
        if n < 126:
            head += bytes([0x80 | n])
        elif n < 65536:
            head += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            head += bytes([0x80 | 127]) + struct.pack(">Q", n)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(head + mask + masked)

    def _read_message(self):
        message = b""
        while True:
            b0, b1 = self._recv_exact(2)
            n = b1 & 0x7f
            if n == 126:
                n = struct.unpack(">H", self._recv_exact(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._recv_exact(8))[0]
            message += self._recv_exact(n)
            if b0 & 0x80:
                return json.loads(message)

    def call(self, method, **params):
        self.next_id += 1
        self._send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            m = self._read_message()
            if m.get("id") == self.next_id:
                if "error" in m:
                    raise Failure("%s: %s" % (method, m["error"]))
                return m.get("result", {})
            self.events.append(m)

    def wait_event(self, method, seconds=20):
        deadline = time.time() + seconds
        while time.time() < deadline:
            for i, e in enumerate(self.events):
                if e.get("method") == method:
                    return self.events.pop(i)
            self.sock.settimeout(max(deadline - time.time(), 0.1))
            try:
                self.events.append(self._read_message())
            except socket.timeout:
                break
        raise Failure("no %s within %d s" % (method, seconds))

    def js(self, expression):
        r = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in r:
            raise Failure("script error in %r: %s" % (expression, r["exceptionDetails"]))
        return r["result"].get("value")

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)

    def errors(self):
        return [e for e in self.events if e.get("method") == "Runtime.exceptionThrown" or
                (e.get("method") == "Log.entryAdded" and e["params"]["entry"]["level"] == "error" and
                 e["params"]["entry"].get("source") == "javascript")]


def read_png(png):
    """The pixels of an 8-bit RGB or RGBA PNG, not interlaced: (width, height, rows of (r, g, b))."""
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure("the screenshot is not a PNG")
    at, idat = 8, b""
    while at < len(png):
        n, kind = struct.unpack(">I4s", png[at:at + 8])
        body = png[at + 8:at + 8 + n]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise Failure("a PNG this reader does not read")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        f, row = line[0], bytearray(line[1:])
        for i in range(stride):
            a = row[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            if f == 1:
                row[i] = (row[i] + a) & 0xff
            elif f == 2:
                row[i] = (row[i] + b) & 0xff
            elif f == 3:
                row[i] = (row[i] + (a + b) // 2) & 0xff
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xff
        rows.append([tuple(row[x * channels:x * channels + 3]) for x in range(width)])
        prev = row
    return width, height, rows


def find_chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def open_browser(chromium, profile):
    proc = subprocess.Popen([chromium, "--headless", "--no-sandbox", "--disable-gpu",
                             "--disable-background-networking", "--disable-component-update", "--disable-sync",
                             "--no-first-run", "--user-data-dir=" + profile, "--remote-debugging-port=0",
                             "--remote-debugging-address=127.0.0.1", "--autoplay-policy=no-user-gesture-required",
                             "--window-size=1200,800", "about:blank"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    port_file = os.path.join(profile, "DevToolsActivePort")
    deadline = time.time() + 30
    while time.time() < deadline and not os.path.exists(port_file):
        time.sleep(0.1)
    time.sleep(0.2)
    with open(port_file) as f:
        port = int(f.readline())
    with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port, timeout=10) as r:
        targets = json.load(r)
    page = next(t for t in targets if t.get("type") == "page")
    return proc, DevTools(page["webSocketDebuggerUrl"])


def look(chromium, work, page_path, samples, rate, label):
    print("== " + label)
    profile = tempfile.mkdtemp(prefix="profile-", dir=work)
    proc, dt = open_browser(chromium, profile)
    try:
        dt.call("Runtime.enable")
        dt.call("Log.enable")
        dt.call("Page.enable")
        dt.call("Page.navigate", url="file://" + page_path)
        dt.wait_event("Page.loadEventFired")
        # The audio: found, read, and as long as the phrase.
        state = None
        for _ in range(100):
            state = dt.js("(() => { const a = document.getElementById('audio');"
                          " return {error: a.error && a.error.code, ready: a.readyState, duration: a.duration}; })()")
            if state["error"] or state["ready"] >= 1:
                break
            time.sleep(0.1)
        check(state["error"] is None and state["ready"] >= 1, "the audio element's source resolves: %s" % state)
        check(abs(state["duration"] - samples / rate) < 0.002,
              "the audio lasts the phrase: %.4f s against %.4f s" % (state["duration"], samples / rate))

        def visible():
            return dt.js("[Number(document.getElementById('view').dataset.t0),"
                         " Number(document.getElementById('view').dataset.span)]")

        t0, span = visible()
        check(t0 == 0 and abs(span - samples / rate) < 1e-9, "the whole phrase shows first: %s" % [t0, span])
        # The zoom button, pressed as a person presses it.
        box = dt.js("(() => { const r = document.getElementById('zoom-in').getBoundingClientRect();"
                    " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
        dt.click(*box)
        t1, span1 = visible()
        check(abs(span1 - span / 2) < 1e-6, "the zoom button halves the visible span: %s" % [t1, span1])
        dt.js("document.getElementById('zoom-all').click()")
        # The wheel over the waveform zooms in around the pointer.
        canvas = dt.js("(() => { const r = document.getElementById('wave').getBoundingClientRect();"
                       " return [r.left, r.top, r.width, r.height]; })()")
        dt.call("Input.dispatchMouseEvent", type="mouseWheel", x=canvas[0] + canvas[2] / 2,
                y=canvas[1] + 100, deltaX=0, deltaY=-120)
        t2, span2 = visible()
        check(span2 < span and t2 > 0, "the wheel zooms in around the pointer: %s" % [t2, span2])
        dt.js("document.getElementById('zoom-all').click()")
        # A click on each of a few notes: the audio's time is the note's start.
        data = dt.js("JSON.parse(document.getElementById('phrase').textContent)")
        notes = data["notes"]
        for k in (1, len(notes) // 2, len(notes) - 1):
            n = notes[k]
            end = notes[k + 1]["from"] if k + 1 < len(notes) else n["to"]
            middle = (n["from"] + min(end, n["to"])) / 2 / rate
            x = canvas[0] + middle / span * canvas[2]
            dt.click(x, canvas[1] + 9)
            now = dt.js("document.getElementById('audio').currentTime")
            start = n["from"] / rate
            check(start - 1e-3 <= now < start + 0.25,
                  "a click on the note of line %d plays from its start: %.4f s for %.4f s" % (n["line"], now, start))
            dt.js("document.getElementById('audio').pause()")
        # A click on a row of the findings table plays from the finding.
        rows = dt.js("document.querySelectorAll('#findings tbody tr').length")
        if rows:
            box = dt.js("(() => { const r = document.querySelector('#findings tbody tr').getBoundingClientRect();"
                        " return [r.left + 10, r.top + r.height / 2]; })()")
            dt.click(*box)
            now = dt.js("document.getElementById('audio').currentTime")
            start = data["findings"][0]["from"] / rate
            check(start - 1e-3 <= now < start + 0.25, "a finding's row plays from it: %.4f s for %.4f s" % (now, start))
            dt.js("document.getElementById('audio').pause()")
        # What the page shows: not blank, the bands in their colours.
        shot = base64.b64decode(dt.call("Page.captureScreenshot", format="png")["data"])
        width, height, rows_ = read_png(shot)
        colours = {}
        for y in range(int(canvas[1]), min(int(canvas[1] + canvas[3]), height)):
            for x in range(int(canvas[0]), min(int(canvas[0] + canvas[2]), width)):
                c = rows_[y][x]
                colours[c] = colours.get(c, 0) + 1
        check(len(colours) > 20, "the screenshot is not blank: %d colours over the waveform" % len(colours))
        for hex_colour in ("#dbe8f5", "#e0efd6"):
            rgb = tuple(int(hex_colour[i:i + 2], 16) for i in (1, 3, 5))
            check(colours.get(rgb, 0) > 500, "the bands show in %s: %d pixels" % (hex_colour, colours.get(rgb, 0)))
        check(any(c[0] > 50 and c[0] < 80 and c[2] > 80 and c[2] < 110 for c in colours),
              "the waveform shows in its slate colour")
        # The labels: each note's place in the phrase first, whole where it
        # fits and else cut with an ellipsis, never wider than its room.
        drawn = json.loads(dt.js("document.getElementById('view').dataset.drawn"))
        for d in drawn["labels"]:
            full, text = notes[d["note"]]["label"], d["text"]
            check(full.startswith(str(d["note"] + 1) + " "), "a note's label begins with its place: %r" % full)
            check(text == full or text == "" or (text.endswith("\u2026") and full.startswith(text[:-1].rstrip())),
                  "a label is whole or ends with an ellipsis: %r of %r" % (text, full))
            check(d["width"] <= d["room"] + 0.5, "a label fits its room: %r" % d)
        check(any(d["text"].endswith("\u2026") for d in drawn["labels"]), "some label is cut short: %r" % drawn)
        # The first time label, "0 s", whole on the canvas.
        check(drawn["axisLeft"] is not None and drawn["axisLeft"] >= 0, "the first time label shows whole: %r" % drawn)
        # The beats of the notes written at a tempo.
        tempo = [n for n in notes if n["tempo"] > 0]
        check(tempo and drawn["beats"] >= 3, "the notes at a tempo have their beats: %d" % drawn["beats"])
        # The legend: a key for each tint and colour, each with its swatch.
        keys = dt.js("Array.from(document.querySelectorAll('#legend .key')).map(k => [k.textContent,"
                     " getComputedStyle(k.firstChild).backgroundColor, getComputedStyle(k.firstChild).borderTopColor,"
                     " k.firstChild.getBoundingClientRect().width])")
        check(len(keys) >= 10, "the legend has a key for each tint and colour: %r" % keys)
        for text, background, border, width in keys:
            check(width > 0 and (background != "rgba(0, 0, 0, 0)" or border != "rgb(0, 0, 0)"),
                  "the key %r shows its colour: %s %s" % (text, background, border))
        for words in ("numbered by its place in the phrase", "samples at full scale", "beats and bars"):
            check(any(words in k[0] for k in keys), "the legend says %r" % words)
        # A rest carries no envelope.
        check(all(not n["env"] for n in notes if n["rest"]) and any(n["rest"] for n in notes),
              "a rest has no envelope")
        errors = dt.errors()
        check(not errors, "no script errors: %s" % errors)
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--batch", required=True)
    ap.add_argument("--view", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    chromium = find_chromium()
    if not chromium:
        print("skipped: chromium is missing (Debian package chromium)")
        return SKIP
    work = os.path.abspath(a.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    shutil.copy(a.source, os.path.join(work, "voice.wav"))
    # A phrase with a rest, a gap, a cut note, a hard edge and a note that clips.
    notes = "\n".join([
        "'out dir/phrase' voice.wav 20 375 25 50 80 100 85 80 70 0 60 60 85",
        "'out dir/phrase' voice.wav 400 1920@160 25 50 80 100 85 80 70 25 60 60 85",
        "'out dir/phrase' voice.wav 960 187 25 35 40 90 80 75 65 25 40 30 80",
        "'out dir/phrase' none.wav 0 150 0 0",
        "'out dir/phrase' voice.wav 1920 187 0 35 40 90 80 75 65 -100 40 30 80",
        "'out dir/phrase' voice.wav 3170 375 25 50 80 215 200 190 175 25 60 60 200",
        "'out dir/phrase' voice.wav 3500 400 25 50",
    ]) + "\n"
    os.makedirs(os.path.join(work, "out dir"))
    with open(os.path.join(work, "phrase.notes"), "w") as f:
        f.write(notes)
    for _ in range(2):
        r = subprocess.run([a.batch, "--fresh", "--join", "--view", "out dir/page.html", "phrase.notes"],
                           cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        print(r.stderr.decode(errors="replace"), end="")
        check(r.returncode == 0, "segmix-batch --fresh --join --view renders the phrase and its page")
    with open(os.path.join(work, "out dir", "phrase.whd"), "rb") as f:
        header = f.read()
    rate, data_bytes = struct.unpack("<I", header[24:28])[0], struct.unpack("<I", header[40:44])[0]
    samples = data_bytes // 2
    check(os.path.getsize(os.path.join(work, "out dir", "phrase")) == 44 + data_bytes,
          "the join is the phrase, rendered once though the batch ran twice")
    chromium_work = os.path.join(work, "browser")
    os.makedirs(chromium_work)
    try:
        look(chromium, chromium_work, os.path.join(work, "out dir", "page.html"), samples, rate,
             "the page beside its joined WAVE")
        r = subprocess.run([a.view, "phrase.notes", "-o", "inside.html", "--embed-audio"], cwd=work,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        check(r.returncode == 0, "segmix-view --embed-audio writes the page: " + r.stderr.decode(errors="replace"))
        look(chromium, chromium_work, os.path.join(work, "inside.html"), samples, rate, "the page with the audio inside")
    except Failure as e:
        print("FAILED: %s" % e)
        return 1
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print("FAILED: %s" % e)
        sys.exit(1)
