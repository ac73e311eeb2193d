#!/usr/bin/python3
"""Opens a report page in headless Chromium over the DevTools protocol (a pipe, standard library only)
and says what a reader would meet: console errors, requests that left the page, whether every chart's
canvas holds a drawing in a screenshot, and the texts of the page's tables.

usage: browser_check.py PAGE.html OUT.json [SCREENSHOT.png]
Prints nothing; writes a JSON object: errors, requests, charts (id, drawn, inkShare), tables (id -> rows),
chartsDrawnAttribute; a chart is its id, its aria-label and the share of it inked. Exit 0 when the browser could be driven, 3 when not.
"""
import base64
import fcntl
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

# Chromium's sandbox will not start as root; anyone else keeps it.
SANDBOX = ['--no-sandbox'] if hasattr(os, 'geteuid') and os.geteuid() == 0 else []
FLAGS = SANDBOX + ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--remote-debugging-pipe', '--hide-scrollbars', '--force-device-scale-factor=1']


def moved_up(fd):
    high = fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10)
    os.close(fd)
    return high


class Browser:
    def __init__(self, profile):
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()
        # The browser's ends go to 3 and 4; moved above them first, so that no end already sits there.
        to_child_r = moved_up(to_child_r)
        from_child_w = moved_up(from_child_w)

        def wire():
            os.dup2(to_child_r, 3)
            os.dup2(from_child_w, 4)

        self.proc = subprocess.Popen(['chromium'] + FLAGS + ['--user-data-dir=' + profile, 'about:blank'],
                                     preexec_fn=wire, close_fds=False, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(to_child_r)
        os.close(from_child_w)
        self.buffer = b''
        self.next_id = 0
        self.events = []

    def send(self, method, params=None, tab=None):
        self.next_id += 1
        message = {'id': self.next_id, 'method': method, 'params': params or {}}
        if tab:
            message['sessionId'] = tab
        os.write(self.to_child, json.dumps(message).encode() + b'\0')
        return self.wait_reply(self.next_id)

    def read_message(self, deadline):
        while b'\0' not in self.buffer:
            if time.time() > deadline:
                raise TimeoutError('no answer from the browser')
            chunk = os.read(self.from_child, 1 << 20)
            if not chunk:
                raise EOFError('the browser went away')
            self.buffer += chunk
        raw, self.buffer = self.buffer.split(b'\0', 1)
        return json.loads(raw)

    def wait_reply(self, wanted, seconds=60):
        deadline = time.time() + seconds
        while True:
            m = self.read_message(deadline)
            if m.get('id') == wanted:
                if 'error' in m:
                    raise RuntimeError(str(m['error']))
                return m.get('result', {})
            self.events.append(m)

    def wait_event(self, method, seconds=60):
        for i, m in enumerate(self.events):
            if m.get('method') == method:
                return self.events.pop(i)
        deadline = time.time() + seconds
        while True:
            m = self.read_message(deadline)
            if m.get('method') == method:
                self.events.append(m)
                return m
            self.events.append(m)

    def close(self):
        try:
            self.send('Browser.close')
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def png_pixels(data):
    """Width, height, channels and the raw rows of an 8-bit RGB or RGBA PNG."""
    assert data[:8] == b'\x89PNG\r\n\x1a\n'
    at, idat = 8, b''
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else (b if pb <= pc else c))) & 255
        rows.append(line)
        previous = line
    return width, height, channels, rows


def ink_share(image, rect):
    """Share of pixels in the rectangle that are not the page's white."""
    width, height, channels, rows = image
    x0, y0 = max(0, int(rect['x'])), max(0, int(rect['y']))
    x1, y1 = min(width, int(rect['x'] + rect['width'])), min(height, int(rect['y'] + rect['height']))
    total = ink = 0
    for y in range(y0, y1, 2):
        line = rows[y]
        for x in range(x0, x1, 2):
            total += 1
            r, g, b = line[x * channels], line[x * channels + 1], line[x * channels + 2]
            if r < 235 or g < 235 or b < 235:
                ink += 1
    return ink / total if total else 0.0


PAGE_SCRIPT = r"""
(function () {
    const canvases = Array.from(document.querySelectorAll('canvas')).map(function (c) {
        const r = c.getBoundingClientRect();
        return { id: c.id, label: c.getAttribute('aria-label'), x: r.left + window.scrollX, y: r.top + window.scrollY,
                 width: r.width, height: r.height };
    });
    const tables = {};
    document.querySelectorAll('table').forEach(function (t) {
        tables[t.id] = Array.from(t.rows).map(function (row) {
            return Array.from(row.cells).map(function (cell) { return cell.textContent; });
        });
    });
    return JSON.stringify({ canvases: canvases, tables: tables,
                            drawn: document.body.getAttribute('data-charts-drawn'),
                            height: Math.ceil(document.documentElement.scrollHeight) });
})()
"""


def main():
    page, out = os.path.abspath(sys.argv[1]), sys.argv[2]
    shot = sys.argv[3] if len(sys.argv) > 3 else None
    if shutil.which('chromium') is None:
        print('chromium is not installed (scripts/bootstrap)', file=sys.stderr)
        return 3
    profile = tempfile.mkdtemp(prefix='tervix-chromium-')
    browser = Browser(profile)
    try:
        targets = browser.send('Target.getTargets')['targetInfos']
        target = next(t for t in targets if t['type'] == 'page')
        tab = browser.send('Target.attachToTarget', {'targetId': target['targetId'], 'flatten': True})['sessionId']
        for domain in ('Page', 'Runtime', 'Log', 'Network'):
            browser.send(domain + '.enable', tab=tab)
        browser.send('Emulation.setDeviceMetricsOverride',
                     {'width': 1400, 'height': 900, 'deviceScaleFactor': 1, 'mobile': False}, tab=tab)
        url = 'file://' + page
        browser.send('Page.navigate', {'url': url}, tab=tab)
        browser.wait_event('Page.loadEventFired')
        state = json.loads(browser.send('Runtime.evaluate', {'expression': PAGE_SCRIPT, 'returnByValue': True},
                                        tab=tab)['result']['value'])
        browser.send('Emulation.setDeviceMetricsOverride',
                     {'width': 1400, 'height': min(state['height'], 16000), 'deviceScaleFactor': 1,
                      'mobile': False}, tab=tab)
        # Charts follow their container's size: let them redraw at the new height.
        browser.send('Runtime.evaluate', {'expression': 'new Promise(r => setTimeout(r, 500))', 'awaitPromise': True},
                     tab=tab)
        state = json.loads(browser.send('Runtime.evaluate', {'expression': PAGE_SCRIPT, 'returnByValue': True},
                                        tab=tab)['result']['value'])
        png = base64.b64decode(browser.send('Page.captureScreenshot', {'format': 'png'}, tab=tab)['data'])
        if shot:
            with open(shot, 'wb') as f:
                f.write(png)
        image = png_pixels(png)
        # Give late messages a moment, then collect what the page said and fetched.
        time.sleep(0.3)
        browser.send('Runtime.evaluate', {'expression': '1'}, tab=tab)
        errors, requests = [], []
        for m in browser.events:
            method, params = m.get('method'), m.get('params', {})
            if method == 'Runtime.consoleAPICalled' and params.get('type') in ('error', 'assert', 'warning'):
                errors.append(' '.join(str(a.get('value', a.get('description', ''))) for a in params['args']))
            elif method == 'Runtime.exceptionThrown':
                errors.append(params['exceptionDetails'].get('text', '') + ' ' +
                              str(params['exceptionDetails'].get('exception', {}).get('description', '')))
            elif method == 'Log.entryAdded' and params['entry'].get('level') in ('error', 'warning'):
                errors.append(params['entry'].get('text', ''))
            elif method == 'Network.requestWillBeSent' and params['request']['url'] != url:
                requests.append(params['request']['url'])
        charts = [{'id': c['id'], 'label': c['label'], 'inkShare': ink_share(image, c)} for c in state['canvases']]
        with open(out, 'w', encoding='utf-8') as f:
            json.dump({'errors': errors, 'requests': requests, 'charts': charts, 'tables': state['tables'],
                       'chartsDrawnAttribute': state['drawn']}, f, ensure_ascii=False)
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
