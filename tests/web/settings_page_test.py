#!/usr/bin/python3
"""settings --web in a real browser: headless Chromium driven by Selenium.

usage: settings_page_test.py IMPORTHOST SAMPLES_DIR [SCREENSHOT_DIR]
Exit 77 (skipped) when Chromium, its driver or Selenium are not installed.
"""
import http.client
import os
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import struct
import unittest
import zlib

IMPORTHOST, SAMPLES = sys.argv[1], sys.argv[2]
SHOTS = sys.argv[3] if len(sys.argv) > 3 else None
SKIP = 77

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    print("skipped: python3-selenium is not installed")
    sys.exit(SKIP)

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
DRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"
if not (os.access(CHROMIUM, os.X_OK) and os.access(DRIVER, os.X_OK)):
    print("skipped: chromium and chromium-driver are not installed")
    sys.exit(SKIP)

# Sanitizer builds are slower to answer.
WAIT = 60
POLL = 0.02  # conditions are checked this often: no test waits longer than it must
HERE = os.path.dirname(os.path.abspath(__file__))
AXE = os.path.join(HERE, "node_modules", "axe-core", "axe.min.js")
RGBA_CLIP = os.path.join(HERE, "..", "data", "alpha", "ffmpeg-rgba.dpx")
CANCELLED = 3


class Page:
    """One importhost settings --web run."""

    def __init__(self, clip, *args, open_files=None, env=None):
        self.clip = clip
        limit = (lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (open_files, open_files))) if open_files else None
        self.proc = subprocess.Popen([IMPORTHOST, "settings", clip, "--web", *args], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, preexec_fn=limit, env=env)
        self.err = ""
        self.url = self.proc.stdout.readline().strip()
        if not self.url.startswith("http://127.0.0.1:"):
            self.proc.kill()
            raise AssertionError("no address: " + self.url + self.proc.stderr.read())
        self.base = self.url.split("/?")[0]
        self.port = int(self.base.rsplit(":", 1)[1])

    def wait(self, timeout=WAIT):
        try:
            out, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise
        self.err = err
        return self.proc.returncode

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def request(port, method, path, headers=None, body=None):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=WAIT)
    c.request(method, path, body=body, headers=headers or {})
    r = c.getresponse()
    data = r.read()
    c.close()
    return r.status, dict(r.getheaders()), data


def session(page):
    """The cookie a client that is not a browser gets for the token, as a header, and the dialog's state."""
    status, headers, _ = request(page.port, "GET", "/?token=" + page.url.split("token=")[1])
    assert status == 200, status
    jar = {"Cookie": headers["Set-Cookie"].split(";")[0]}
    deadline = time.monotonic() + WAIT
    while True:  # the dialog is shown a moment after the address is printed
        status, state = session_state(page, jar)
        assert status == 200, status
        if state["dialog"] or time.monotonic() > deadline:
            return jar, state
        time.sleep(POLL)


def press(page, jar, role):
    """Presses the button of a role (ok, cancel) as the page would; the answer's status."""
    _, state = session_state(page, jar)
    button = next(b["id"] for r in state["dialog"]["rows"] if r["kind"] == "buttons" for b in r["buttons"]
                  if b["role"] == role)
    return request(page.port, "POST", "/action", {**jar, "Content-Type": "application/json",
                                                  "Origin": "http://127.0.0.1:%d" % page.port},
                   ('{"id":"%s","do":"press"}' % button).encode())[0]


def session_state(page, jar):
    status, _, body = request(page.port, "GET", "/state", jar)
    return status, __import__("json").loads(body)


class Trickler(threading.Thread):
    """A client that sends the start of a request and then a byte now and then, never its end."""

    def __init__(self, port, head=b""):
        super().__init__(daemon=True)
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.sendall(b"GET /state HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % port + head)
        self.opened, self.cut = time.monotonic(), None
        self.start()

    def run(self):
        try:
            while True:
                self.sock.sendall(b"X")
                self.sock.settimeout(0.05)
                try:
                    if self.sock.recv(4096) == b"":
                        break
                except socket.timeout:
                    pass
        except OSError:
            pass
        self.cut = time.monotonic() - self.opened


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))


def flood(port, head, piece, total):
    """Sends head, then piece until total bytes went or the server cut the connection; the bytes sent."""
    sent = 0
    with socket.create_connection(("127.0.0.1", port)) as s:
        try:
            s.sendall(head)
            while sent < total:
                s.sendall(piece)
                sent += len(piece)
        except OSError:
            pass
    return sent


def png_colour_type(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    return data[25]


def png_rgb8(data, channels=3):
    """Width, height and the rows of an 8-bit RGB (or RGBA) PNG, unfiltered."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        n = struct.unpack(">I", data[at:at + 4])[0]
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + n]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 2 if channels == 3 else 6), (depth, colour)
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    raw, stride, rows, prev = zlib.decompress(idat), width * channels, [], bytearray(width * channels)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, rows


def luminance(colour):
    """The relative luminance of a CSS colour as getComputedStyle gives it (#rrggbb or rgb())."""
    colour = colour.strip()
    if colour.startswith("#"):
        digits = colour[1:] if len(colour) == 7 else "".join(c * 2 for c in colour[1:4])
        rgb = [int(digits[i:i + 2], 16) for i in (0, 2, 4)]
    else:
        rgb = [int(float(v)) for v in colour[colour.index("(") + 1:colour.index(")")].split(",")[:3]]
    lin = [c / 255 / 12.92 if c / 255 <= 0.03928 else ((c / 255 + 0.055) / 1.055) ** 2.4 for c in rgb]
    return 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2]


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)))
    return (lb + 0.05) / (la + 0.05)


def open_files(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


class TimedResult(unittest.TextTestResult):
    def startTest(self, test):
        self.started = time.monotonic()
        super().startTest(test)

    def addSuccess(self, test):
        super().addSuccess(test)
        self.stream.write("  (%.1f s)\n" % (time.monotonic() - self.started))


class SettingsPageTest(unittest.TestCase):
    """One browser for every case; each case its own importhost run and clip folder."""

    # Runs left to end on their own (a page closed: ten seconds of grace),
    # checked by the last case while the others go on.
    background = []

    @classmethod
    def setUpClass(cls):
        cls.profile = tempfile.mkdtemp(prefix="importhost-chromium-")
        o = webdriver.ChromeOptions()
        o.binary_location = CHROMIUM
        for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--user-data-dir=" + cls.profile, "--window-size=1280,800"):
            o.add_argument(flag)
        if os.geteuid() == 0:
            o.add_argument("--no-sandbox")
        # A page that asks before it unloads is answered by the case, not by the driver.
        o.set_capability("unhandledPromptBehavior", "ignore")
        # The answers another page's requests get, which that page cannot read.
        o.set_capability("goog:loggingPrefs", {"performance": "ALL"})
        o.add_experimental_option("perfLoggingPrefs", {"enableNetwork": True, "enablePage": False})
        cls.driver = webdriver.Chrome(service=Service(DRIVER), options=o)
        cls.driver.set_page_load_timeout(WAIT)
        cls.main = cls.driver.current_window_handle

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="importhost-web-")
        self.clip = os.path.join(self.dir, "chart.dpx")
        shutil.copy(os.path.join(SAMPLES, "colour_chart_10bit_be.dpx"), self.clip)
        self.pages = []
        self.driver.switch_to.window(self.main)

    def tearDown(self):
        for handle in self.driver.window_handles:
            if handle != self.main and handle not in self.kept_tabs():
                self.driver.switch_to.window(handle)
                self.driver.close()
        self.driver.switch_to.window(self.main)
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
        self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        for p in self.pages:
            if p not in [b[0] for b in self.background]:
                p.close()
        if not any(b[0] in self.pages for b in self.background):
            shutil.rmtree(self.dir, ignore_errors=True)

    def kept_tabs(self):
        return [b[3] for b in self.background if b[3]]

    def until(self, condition, message=""):
        return WebDriverWait(self.driver, WAIT, poll_frequency=POLL).until(condition, message)

    def start(self, clip=None, *args):
        p = Page(clip or self.clip, *args)
        self.pages.append(p)
        return p

    def open(self, page, url=None):
        self.driver.get(url or page.url)
        self.until(lambda d: d.find_elements(By.ID, "okButton"))
        self.wait_preview()

    def wait_preview(self, other_than=None):
        def shown(d):
            v = d.find_element(By.ID, "preview").get_attribute("data-version")
            return v and v != other_than and v
        return self.until(shown)

    def by_label(self, text):
        """The form control whose accessible name is the dialog's text."""
        # Found by its label or text in one call, then its name as the browser computes it.
        el = self.driver.execute_script(
            "const want = arguments[0];"
            "for (const l of document.querySelectorAll('label')) if (l.textContent.trim() === want) return l.control;"
            "for (const b of document.querySelectorAll('button')) if (b.textContent.trim() === want) return b;"
            "return null", text)
        if el is None or el.accessible_name != text:
            self.fail("no control named " + repr(text))
        return el

    def type_into(self, label, text, *keys):
        field = self.by_label(label)
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(text, *(keys or (Keys.TAB,)))
        return field

    def status(self):
        return self.driver.find_element(By.ID, "status").text

    def wait_status(self, text):
        self.until(lambda d: text in self.status(), "status never said " + text)

    def message(self, field_id):
        return self.driver.find_element(By.ID, field_id + "-msg").text

    def cookie(self, page):
        name = "importhost_page_%d" % page.port
        return next(c for c in self.driver.get_cookies() if c["name"] == name)

    def jar(self, page):
        return {"Cookie": "%s=%s" % (self.cookie(page)["name"], self.cookie(page)["value"])}

    def settings_bytes(self, clip=None):
        path = (clip or self.clip) + ".dpxsettings"
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def batch_bytes(self, *args):
        """The record batch use stores for the options, on a copy of the clip."""
        copy = os.path.join(self.dir, "batch.dpx")
        shutil.copy(self.clip, copy)
        r = subprocess.run([IMPORTHOST, "settings", copy, *args, "--ok"], capture_output=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        return self.settings_bytes(copy)

    def cancel(self, page):
        self.by_label("Cancel").click()
        self.assertEqual(page.wait(), CANCELLED, page.err)
        self.assertIn("cancelled", page.err)

    def ok_and_saved(self, page):
        self.by_label("OK").click()
        self.wait_status("Saved")
        self.assertEqual(page.wait(), 0, page.err)

    # --- access --------------------------------------------------------------

    def test_token_cookie_host_and_origin(self):
        page = self.start()
        status, headers, _ = request(page.port, "GET", "/")
        self.assertEqual(status, 403)
        self.assertIn("Content-Security-Policy", headers)
        token = page.url.split("token=")[1]
        for wrong in ("0123", "", token[:-1], token + "0", token[:-1] + ("0" if token[-1] != "0" else "1")):
            self.assertEqual(request(page.port, "GET", "/?token=" + wrong)[0], 403, wrong)
        for host in ("localhost:1", "localhost.evil.example:%d" % page.port, "127.0.0.1.evil:%d" % page.port,
                     "127.0.0.1:%d0" % page.port, "localhost:%d0" % page.port):
            self.assertEqual(request(page.port, "GET", "/?token=" + token, {"Host": host})[0], 403, host)
        self.assertEqual(request(page.port, "GET", "/app.js")[0], 403)
        self.open(page)
        self.assertEqual(self.driver.current_url, page.base + "/")  # the token is out of the address
        cookie = self.cookie(page)
        self.assertTrue(cookie["httpOnly"])
        self.assertEqual(cookie.get("sameSite"), "Strict")
        jar = self.jar(page)
        host = "127.0.0.1:%d" % page.port
        self.assertEqual(request(page.port, "GET", "/state", {**jar, "Host": host})[0], 200)
        self.assertEqual(request(page.port, "GET", "/state", {**jar, "Host": "evil.example:%d" % page.port})[0], 403)
        self.assertEqual(request(page.port, "GET", "/state", {**jar, "Host": "127.0.0.1:1"})[0], 403)
        # Another run's cookie name with this run's value does not get in.
        other = {"Cookie": "importhost_page_%d=%s" % (page.port + 1, cookie["value"])}
        self.assertEqual(request(page.port, "GET", "/state", other)[0], 403)
        # The token works once: another browser cannot take it over.
        self.assertEqual(request(page.port, "GET", "/?token=" + page.url.split("token=")[1])[0], 403)
        action = b'{"id":"enGamma","do":"type","text":"2"}'
        json = {"Content-Type": "application/json"}
        self.assertEqual(request(page.port, "POST", "/action", {**jar, **json}, action)[0], 403)
        self.assertEqual(request(page.port, "POST", "/action",
                                 {**jar, **json, "Origin": "http://evil.example"}, action)[0], 403)
        self.assertEqual(request(page.port, "POST", "/action", {**jar, **json, "Origin": "http://" + host,
                                                                 "Sec-Fetch-Site": "cross-site"}, action)[0], 403)
        self.assertEqual(request(page.port, "GET", "/action?id=enGamma", jar)[0], 404)
        same = {**jar, **json, "Origin": "http://" + host}
        for body in (b"{", b'{"id":"enGamma","do":"type","text":7}', b'{"id":"enGamma","do":"explode"}'):
            self.assertEqual(request(page.port, "POST", "/action", same, body)[0], 400, body)
        self.assertIn(request(page.port, "GET", "/../../etc/passwd", jar)[0], (400, 404))
        # What a browser says of who asked: another page on this machine is the same site and carries the cookie.
        for site, path, want in (("same-origin", "/state", 200), ("same-site", "/state", 403),
                                 ("cross-site", "/events", 403), ("same-site", "/events", 403),
                                 ("same-site", "/preview.png", 403), ("cross-site", "/", 200)):
            self.assertEqual(request(page.port, "GET", path, {**jar, "Sec-Fetch-Site": site})[0], want, (site, path))
        self.assertEqual(request(page.port, "POST", "/action", {**same, "Sec-Fetch-Site": "same-site"}, action)[0],
                         403)
        self.assertEqual(request(page.port, "HEAD", "/state", jar)[0], 405)
        self.assertEqual(request(page.port, "HEAD", "/events", {**jar, "Sec-Fetch-Site": "same-origin"})[0], 405)
        self.cancel(page)
        self.assertIsNone(self.settings_bytes())

    def test_two_runs_in_one_browser_work_side_by_side(self):
        other_clip = os.path.join(self.dir, "other.dpx")
        shutil.copy(self.clip, other_clip)
        first, second = self.start(), self.start(other_clip)
        self.open(first)
        self.driver.switch_to.new_window("tab")
        self.open(second)
        self.driver.switch_to.window(self.main)
        self.type_into("Current Gamma:", "2")
        self.until(lambda d: Select(self.by_label("Preset:")).first_selected_option.text == "Custom")
        self.assertNotIn("does not answer", self.status())
        self.ok_and_saved(first)
        self.assertEqual(self.settings_bytes(), self.batch_bytes("--set", "gamma=2"))
        self.driver.switch_to.window(self.driver.window_handles[-1])
        self.cancel(second)
        self.assertIsNone(self.settings_bytes(other_clip))

    def test_another_local_page_reaches_neither_the_stream_nor_the_actions(self):
        page = self.start()
        self.open(page)
        target = "http://127.0.0.1:%d" % page.port
        html = ('<!doctype html><img src="%s/events"><img src="%s/events"><img src="%s/state"><script>'
                'fetch("%s/events", {credentials: "include", mode: "no-cors"});'
                'fetch("%s/action", {method: "POST", credentials: "include", mode: "no-cors",'
                ' body: \'{"id":"enGamma","do":"type","text":"3"}\'});</script>' % ((target,) * 5))
        site = tempfile.mkdtemp(prefix="importhost-other-", dir=self.dir)
        with open(os.path.join(site, "index.html"), "w") as f:
            f.write(html)
        server = subprocess.Popen([sys.executable, "-m", "http.server", "--bind", "127.0.0.1", "0"], cwd=site,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            other = int(server.stdout.readline().split("port ")[1].split()[0])
            self.driver.get_log("performance")
            self.driver.switch_to.new_window("tab")
            self.driver.get("http://127.0.0.1:%d/" % other)
            urls, statuses, sites = {}, {}, {}
            def answered(d):
                for entry in d.get_log("performance"):
                    m = __import__("json").loads(entry["message"])["message"]
                    p = m["params"]
                    if m["method"] == "Network.requestWillBeSent" and p["request"]["url"].startswith(target):
                        urls[p["requestId"]] = p["request"]["url"]
                    elif m["method"] == "Network.requestWillBeSentExtraInfo":
                        sites[p["requestId"]] = p["headers"].get("Sec-Fetch-Site")
                    elif m["method"] == "Network.responseReceivedExtraInfo":
                        statuses[p["requestId"]] = p["statusCode"]
                return len([i for i in urls if i in statuses]) >= 4
            self.until(answered, "the other page's requests were never answered")
            answers = [(urls[i], sites.get(i), statuses[i]) for i in urls if i in statuses]
            self.assertEqual({a[1] for a in answers}, {"same-site"}, answers)
            self.assertEqual({a[2] for a in answers}, {403}, answers)
            self.driver.close()
        finally:
            server.kill()
            server.wait()
        self.driver.switch_to.window(self.main)
        self.assertNotIn("another", self.status())
        self.type_into("Current Gamma:", "2")
        self.until(lambda d: Select(self.by_label("Preset:")).first_selected_option.text == "Custom")
        self.ok_and_saved(page)
        self.assertEqual(self.settings_bytes(), self.batch_bytes("--set", "gamma=2"))

    def test_greedy_clients_are_cut_off_with_the_memory_bounded(self):
        page = self.start()
        jar, _ = session(page)
        idle = rss_kb(page.proc.pid)
        peak, done = [idle], threading.Event()
        def sample():
            while not done.is_set():
                peak[0] = max(peak[0], rss_kb(page.proc.pid))
                time.sleep(0.005)
        sampler = threading.Thread(target=sample, daemon=True)
        sampler.start()
        host = b"Host: 127.0.0.1:%d\r\n" % page.port
        line = b"X-Fill: " + b"a" * 1014 + b"\r\n"
        post = (b"POST /action HTTP/1.1\r\n" + host + b"Cookie: " + jar["Cookie"].encode() +
                b"\r\nOrigin: http://127.0.0.1:%d\r\nContent-Type: application/json\r\n" % page.port)
        mb = 1 << 20
        chunk = b"100000\r\n" + b"a" * mb + b"\r\n"
        for name, head, piece, total in (
                ("200 MB of header lines", b"GET /state HTTP/1.1\r\n" + host, line * 1024, 200 * mb),
                ("200 MB of header lines with the cookie", b"GET /state HTTP/1.1\r\n" + host + b"Cookie: " +
                 jar["Cookie"].encode() + b"\r\n", line * 1024, 200 * mb),
                ("a 400 MB chunked body", post + b"Transfer-Encoding: chunked\r\n\r\n", chunk, 400 * mb),
                ("a 400 MB body", post + b"Content-Length: %d\r\n\r\n" % (400 * mb), b"a" * mb, 400 * mb)):
            self.assertLess(flood(page.port, head, piece, total), total // 4, name + " was read")
        # Many small headers within the size bound are still too many.
        many = b"GET /state HTTP/1.1\r\n" + host + b"Cookie: " + jar["Cookie"].encode() + b"\r\n" + b"A: b\r\n" * 200
        with socket.create_connection(("127.0.0.1", page.port)) as s:
            s.sendall(many + b"\r\n")
            self.assertIn(b" 431 ", s.recv(100))
        done.set()
        sampler.join()
        self.assertLess(peak[0] - idle, 20 * 1024, "RSS went from %d to %d kB" % (idle, peak[0]))
        self.assertEqual(press(page, jar, "cancel"), 200)
        self.assertEqual(page.wait(), CANCELLED, page.err)

    def test_trickling_clients_starve_nothing_and_hold_no_worker(self):
        page = self.start()
        jar, _ = session(page)
        tricklers = [Trickler(page.port) for _ in range(16)]
        self.assertEqual(session_state(page, jar)[0], 200)
        self.assertEqual(press(page, jar, "ok"), 200)
        self.assertEqual(page.wait(), 0, page.err)
        self.assertIsNotNone(self.settings_bytes())
        # How long they were held is checked by the last case, while the others go on.
        SettingsPageTest.tricklers = tricklers

    tricklers = []

    def test_no_client_keeps_the_run_from_ending(self):
        for end in ("cancel", "ctrl-c"):
            page = self.start()
            jar, _ = session(page)
            stream = socket.create_connection(("127.0.0.1", page.port))
            stream.sendall(b"GET /events HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nCookie: %s\r\n\r\n"
                           % (page.port, jar["Cookie"].encode()))
            held = [Trickler(page.port), Trickler(page.port, b"Cookie: " + jar["Cookie"].encode() + b"\r\n")]
            time.sleep(0.2)
            ended = time.monotonic()
            if end == "cancel":
                self.assertEqual(press(page, jar, "cancel"), 200)
            else:
                page.proc.send_signal(signal.SIGINT)
            self.assertEqual(page.wait(), CANCELLED if end == "cancel" else 130, page.err)
            # Under the 2 s a request may take: stopping closed the sockets, the deadline did not.
            self.assertLess(time.monotonic() - ended, 1.5, end)
            for t in held:
                t.join(WAIT)
            stream.settimeout(WAIT)
            while stream.recv(65536):
                pass
            stream.close()

    def test_open_forwards_through_a_file_only_the_user_reads(self):
        bin_dir = tempfile.mkdtemp(prefix="bin-", dir=self.dir)
        record = os.path.join(self.dir, "opened")
        with open(os.path.join(bin_dir, "xdg-open"), "w") as f:
            f.write('#!/bin/sh\nprintf "%s\\n" "$@" > "$RECORD.tmp" && mv "$RECORD.tmp" "$RECORD"\n')
        os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)
        env = {**os.environ, "PATH": bin_dir + ":" + os.environ["PATH"], "DISPLAY": ":99", "RECORD": record}
        for connect in (True, False):
            page = Page(self.clip, "--open", env=env)
            self.pages.append(page)
            self.until(lambda d: os.path.exists(record), "xdg-open was never started")
            with open(record) as f:
                args = f.read().split("\n")[:-1]
            os.unlink(record)
            token = page.url.split("token=")[1]
            self.assertEqual(len(args), 1, args)
            self.assertNotIn(token, args[0])
            folder = os.path.dirname(args[0])
            self.assertEqual(os.stat(args[0]).st_mode & 0o777, 0o600)
            self.assertEqual(os.stat(folder).st_mode & 0o777, 0o700)
            if connect:
                self.open(page, "file://" + args[0])
                self.assertEqual(self.driver.current_url, page.base + "/")
                self.assertFalse(os.path.exists(folder), "the forwarding file is left after the page connected")
                self.cancel(page)
            else:
                page.proc.send_signal(signal.SIGINT)
                self.assertEqual(page.wait(), 130, page.err)
                self.assertFalse(os.path.exists(folder), "the forwarding file is left after the run")

    def test_the_separator_cannot_be_chosen(self):
        page = self.start()
        jar, state = session(page)
        popup = next(r for r in state["dialog"]["rows"] if r["kind"] == "popup" and "" in r["items"])
        json = {**jar, "Content-Type": "application/json", "Origin": "http://127.0.0.1:%d" % page.port}
        status, _, body = request(page.port, "POST", "/action", json,
                                  ('{"id":"%s","do":"choose","index":%d}' % (popup["id"], popup["items"].index("")))
                                  .encode())
        self.assertEqual(status, 200)
        self.assertFalse(__import__("json").loads(body)["accepted"], body)
        self.assertEqual(session_state(page, jar)[1]["dialog"]["rows"][state["dialog"]["rows"].index(popup)]["value"],
                         popup["value"])
        self.assertEqual(press(page, jar, "cancel"), 200)
        self.assertEqual(page.wait(), CANCELLED, page.err)

    # --- the controls ----------------------------------------------------------

    def test_controls_by_label_ranges_as_descriptions_and_views_by_name(self):
        page = self.start()
        self.open(page)
        for label in ("Preset:", "Converted Black Point:", "Converted White Point:", "Input Black Point:",
                      "Input White Point:", "Current Gamma:", "Highlight Rolloff:", "Logarithmic Conversion",
                      "Units:", "OK", "Cancel"):
            self.assertTrue(self.by_label(label).is_displayed(), label)
        self.assertEqual(Select(self.by_label("Preset:")).first_selected_option.text, "Full Range")
        description = self.driver.execute_script(
            "return arguments[0].getAttribute('aria-describedby').split(' ')"
            ".map((id) => document.getElementById(id).textContent).join(' ')", self.by_label("Current Gamma:"))
        self.assertIn("0.01 to 5", description)
        for name in ("Preview", "Transfer curve", "Histogram"):
            el = self.driver.find_element(By.CSS_SELECTOR, '[aria-label="%s"]' % name)
            self.assertIn(el.aria_role, ("img", "image"))
            self.assertEqual(el.accessible_name, name)
        # The hidden file-format group is not on the page.
        self.assertFalse(self.driver.find_elements(By.ID, "rbDPX"))
        self.cancel(page)

    def test_gamma_changes_the_preview_and_refusals_show_beside_the_control(self):
        page = self.start()
        self.open(page)
        preview = self.driver.find_element(By.ID, "preview")
        before = preview.screenshot_as_png
        self.type_into("Current Gamma:", "2.5")
        self.until(lambda d: preview.screenshot_as_png != before)
        self.assertEqual(Select(self.by_label("Preset:")).first_selected_option.text, "Custom")
        field = self.type_into("Current Gamma:", "9")
        self.until(lambda d: self.message("enGamma"))
        self.assertIn("0.01 to 5", self.message("enGamma"))
        self.assertEqual(field.get_attribute("aria-invalid"), "true")
        self.cancel(page)
        self.assertIsNone(self.settings_bytes())

    def test_a_refused_entry_holds_ok_naming_its_field(self):
        page = self.start()
        self.open(page)
        gamma = self.by_label("Current Gamma:")
        gamma.send_keys(Keys.CONTROL, "a")
        gamma.send_keys("7")
        self.by_label("OK").click()  # the field's change and OK, one right after the other
        self.wait_status("OK refused")
        self.assertIn("Current Gamma", self.status())
        self.assertIn("0.01 to 5", self.message("enGamma"))
        self.assertEqual(gamma.get_attribute("value"), "7")
        self.assertIsNone(page.proc.poll())
        self.assertIsNone(self.settings_bytes())
        # Enter in a field takes the value, then presses OK.
        self.type_into("Current Gamma:", "2", Keys.ENTER)
        self.wait_status("Saved")
        self.assertEqual(page.wait(), 0, page.err)
        self.assertEqual(self.settings_bytes(), self.batch_bytes("--set", "gamma=2"))

    def test_ok_writes_what_the_batch_dialog_writes(self):
        page = self.start()
        self.open(page)
        Select(self.by_label("Preset:")).select_by_visible_text("Video")
        self.until(lambda d: self.by_label("Current Gamma:").get_attribute("value") == "1.7000")
        self.type_into("Current Gamma:", "1.8")
        self.until(lambda d: Select(self.by_label("Preset:")).first_selected_option.text == "Custom")
        self.ok_and_saved(page)
        self.assertEqual(self.settings_bytes(), self.batch_bytes("--preset", "video", "--set", "gamma=1.8"))

    def test_a_store_that_fails_is_said_and_the_dialog_stays_open(self):
        with open(self.clip, "rb") as f:
            original = f.read()
        sixteen = os.path.join(SAMPLES, "colour_bars_16bit.dpx")
        for case in ("another edit saved meanwhile", "the clip replaced on disk"):
            with self.subTest(case):
                page = self.start()
                self.open(page)
                self.type_into("Current Gamma:", "2")
                self.until(lambda d: Select(self.by_label("Preset:")).first_selected_option.text == "Custom")
                if case == "another edit saved meanwhile":
                    # The other edit waits for this one's lock; its record is written here instead.
                    with open(self.clip + ".dpxsettings", "wb") as f:
                        f.write(b"x" * 8)
                    why = "settings file"
                else:
                    shutil.copyfile(sixteen, self.clip)  # into the same file: another size and depth
                    why = "clip was replaced"
                self.by_label("OK").click()
                self.wait_status("Not saved")
                self.assertIn(why, self.status())
                self.assertNotIn("Saved", self.status())
                self.assertIsNone(page.proc.poll())
                self.assertTrue(self.by_label("OK").is_enabled())
                self.assertEqual(self.by_label("Current Gamma:").get_attribute("value"), "2.0000")
                if case == "another edit saved meanwhile":
                    self.cancel(page)
                    with open(self.clip + ".dpxsettings", "rb") as f:
                        self.assertEqual(f.read(), b"x" * 8)  # the other edit's record stands
                    os.remove(self.clip + ".dpxsettings")
                else:
                    # The clip back as it was: the next OK stores.
                    with open(self.clip, "r+b") as f:
                        f.write(original)
                        f.truncate()
                    self.ok_and_saved(page)
                    self.assertEqual(self.settings_bytes(), self.batch_bytes("--set", "gamma=2"))

    def test_preview_at_1_1_is_the_frame_the_importer_delivers_in_8_bits(self):
        page = self.start()
        self.open(page)
        Select(self.by_label("Preset:")).select_by_visible_text("Video")
        self.until(lambda d: self.by_label("Current Gamma:").get_attribute("value") == "1.7000")
        status, headers, png = request(page.port, "GET", "/preview.png?frame=0&w=0&h=0", self.jar(page))
        self.assertEqual((status, headers.get("Content-Type")), (200, "image/png"))
        self.cancel(page)
        out = os.path.join(self.dir, "video.png")
        r = subprocess.run([IMPORTHOST, "convert", self.clip, out, "--depth", "8", "--preset", "video"],
                           capture_output=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(out, "rb") as f:
            self.assertEqual(png_rgb8(png), png_rgb8(f.read()))

    def test_black_at_or_above_white_is_said_at_once_and_nothing_is_drawn_for_it(self):
        page = self.start(None, "--set", "input-black=500", "--set", "input-white=400")
        self.open(page)
        # Said on opening, beside both fields, with no curve and no picture the fields do not give.
        for field in ("enInputBlackPoint", "enInputWhitePoint"):
            self.until(lambda d: "must be below" in self.message(field))
            self.assertEqual(self.driver.find_element(By.ID, field).get_attribute("aria-invalid"), "true")
        self.assertTrue(self.driver.find_element(By.ID, "curve-note").is_displayed())
        self.assertFalse(self.driver.find_element(By.ID, "preview").is_displayed())
        self.assertEqual(request(page.port, "GET", "/preview.png?frame=0", self.jar(page))[0], 500)
        self.by_label("OK").click()
        self.wait_status("must be below")
        self.assertIsNone(page.proc.poll())  # still open
        self.type_into("Input White Point:", "900")
        self.until(lambda d: not self.message("enInputBlackPoint") and not self.message("enInputWhitePoint"))
        self.until(lambda d: d.find_element(By.ID, "preview").is_displayed())
        self.assertFalse(self.driver.find_element(By.ID, "curve-note").is_displayed())
        # Typed: the same at once, beside both.
        self.type_into("Input Black Point:", "950")
        self.until(lambda d: self.message("enInputBlackPoint") and self.message("enInputWhitePoint"))
        self.until(lambda d: d.find_element(By.ID, "curve-note").is_displayed())
        self.type_into("Input Black Point:", "500")
        self.until(lambda d: not self.message("enInputWhitePoint"))
        self.ok_and_saved(page)
        self.assertEqual(self.settings_bytes(), self.batch_bytes("--set", "input-black=500", "--set", "input-white=900"))

    def test_refusals_name_the_controls_the_dialog_says_they_are_about(self):
        page = self.start(None, "--set", "input-black=500", "--set", "input-white=400")
        jar, state = session(page)
        points = ["enInputBlackPoint", "enInputWhitePoint"]
        self.assertEqual(state["blocked"]["controls"], points)
        ok = next(b["id"] for r in state["dialog"]["rows"] if r["kind"] == "buttons" for b in r["buttons"]
                  if b["role"] == "ok")

        def act(body):
            status, _, reply = request(page.port, "POST", "/action",
                                       {**jar, "Content-Type": "application/json",
                                        "Origin": "http://127.0.0.1:%d" % page.port}, body.encode())
            self.assertEqual(status, 200, reply)
            return __import__("json").loads(reply)

        # OK refused by the dialog: both points, though the one changed last is the white.
        r = act('{"id":"%s","do":"press"}' % ok)
        self.assertIn("must be below", r["message"])
        self.assertEqual(r["controls"], points)
        # A field's own refusal names that field; OK held by it names it too.
        r = act('{"id":"enGamma","do":"type","text":"9"}')
        self.assertFalse(r["accepted"])
        self.assertEqual(r["controls"], ["enGamma"])
        r = act('{"id":"%s","do":"press"}' % ok)
        self.assertIn("OK refused: Current Gamma holds 9", r["message"])
        self.assertEqual(r["controls"], ["enGamma"])
        self.assertEqual(press(page, jar, "cancel"), 200)
        self.assertEqual(page.wait(), CANCELLED, page.err)

    def test_opening_values_then_cancel_writes_nothing(self):
        page = self.start(None, "--preset", "standard", "--set", "gamma=2")
        self.open(page)
        self.assertEqual(self.by_label("Current Gamma:").get_attribute("value"), "2.0000")
        self.by_label("Logarithmic Conversion").click()
        self.cancel(page)
        # The page's words for the end, which importhost sends with the state.
        self.wait_status("Cancelled: nothing was saved.")
        self.assertEqual(sorted(os.listdir(self.dir)), ["chart.dpx"])

    def test_escape_cancels(self):
        page = self.start()
        self.open(page)
        self.type_into("Current Gamma:", "2.2")
        self.until(lambda d: Select(self.by_label("Preset:")).first_selected_option.text == "Custom")
        self.by_label("Current Gamma:").send_keys(Keys.ESCAPE)
        self.assertEqual(page.wait(), CANCELLED, page.err)
        self.assertEqual(sorted(os.listdir(self.dir)), ["chart.dpx"])

    # --- tabs, closed pages, exits ----------------------------------------------

    def test_three_tabs_share_one_dialog(self):
        page = self.start()
        self.open(page)
        for _ in range(2):
            self.driver.switch_to.new_window("tab")
            self.open(page, page.base + "/")
        first, second, third = [self.main] + self.driver.window_handles[-2:]
        # The third tab is past the streams kept: it still edits, and every tab shows it.
        self.type_into("Current Gamma:", "2.5")
        self.driver.switch_to.window(first)
        self.until(lambda d: self.by_label("Current Gamma:").get_attribute("value") == "2.5000")
        self.assertNotIn("another page", self.status())
        for handle in (second, third):
            self.driver.switch_to.window(handle)
            self.driver.close()
        self.driver.switch_to.window(first)
        self.type_into("Current Gamma:", "2.4")
        self.until(lambda d: self.by_label("Current Gamma:").get_attribute("value") == "2.4000")
        self.ok_and_saved(page)
        self.assertEqual(self.settings_bytes(), self.batch_bytes("--set", "gamma=2.4"))

    def test_a_changed_page_asks_before_it_unloads(self):
        page = self.start()
        self.open(page)
        asks = "return (() => { const e = new Event('beforeunload', {cancelable: true}); " \
               "window.dispatchEvent(e); return e.defaultPrevented; })()"
        self.assertFalse(self.driver.execute_script(asks))
        self.type_into("Current Gamma:", "2.2")
        self.until(lambda d: Select(self.by_label("Preset:")).first_selected_option.text == "Custom")
        self.assertTrue(self.driver.execute_script(asks))
        self.cancel(page)

    def test_a_closed_page_ends_the_dialog_only_when_no_page_is_left(self):
        # Two runs: one whose only page goes, one whose second tab goes while
        # its first stays. Both are checked by the last case, after the grace.
        kept_clip = os.path.join(self.dir, "kept.dpx")
        shutil.copy(self.clip, kept_clip)
        gone, kept = self.start(), self.start(kept_clip)
        self.driver.switch_to.new_window("tab")
        self.open(gone)
        self.type_into("Current Gamma:", "2.2")
        self.until(lambda d: Select(self.by_label("Preset:")).first_selected_option.text == "Custom")
        self.driver.execute_script("window.onbeforeunload = null")
        self.driver.close()
        self.driver.switch_to.window(self.main)
        self.driver.switch_to.new_window("tab")
        self.open(kept)
        stays = self.driver.current_window_handle
        self.driver.switch_to.new_window("tab")
        self.open(kept, kept.base + "/")
        self.driver.close()
        self.driver.switch_to.window(self.main)
        now = time.monotonic()
        SettingsPageTest.background += [(gone, now, "gone", None), (kept, now, "kept", stays)]

    def test_zz_clients_without_the_cookie_were_held_2_s_at_most(self):
        if not self.tricklers:
            self.skipTest("the trickling case did not run")
        for t in self.tricklers:
            t.join(WAIT)
            self.assertLess(t.cut, 3.0, "a client without the cookie was held %.1f s" % t.cut)
        SettingsPageTest.tricklers = []

    def test_zz_closed_pages_after_the_grace(self):
        if not self.background:
            self.skipTest("the closed-page case did not run")
        for page, since, kind, tab in self.background:
            if kind == "gone":
                self.assertEqual(page.wait(), CANCELLED)
                self.assertGreaterEqual(time.monotonic() - since, 9)
                self.assertIn("page was closed", page.err)
                self.assertFalse(os.path.exists(page.clip + ".dpxsettings"))
        for page, since, kind, tab in self.background:
            if kind == "kept":
                time.sleep(max(0, since + 11 - time.monotonic()))
                self.assertIsNone(page.proc.poll(), "ended with a page still open")
                self.driver.switch_to.window(tab)
                self.by_label("Cancel").click()
                self.assertEqual(page.wait(), CANCELLED)
                self.driver.close()
                self.driver.switch_to.window(self.main)
        for page, *_ in self.background:
            shutil.rmtree(os.path.dirname(page.clip), ignore_errors=True)
        SettingsPageTest.background = []

    def test_ctrl_c_saves_nothing(self):
        page = self.start()
        self.open(page)
        self.type_into("Current Gamma:", "2.2")
        page.proc.send_signal(signal.SIGINT)
        self.assertEqual(page.wait(), 130)
        self.assertEqual(sorted(os.listdir(self.dir)), ["chart.dpx"])

    def test_a_closed_standard_output_at_ok_still_stores(self):
        page = self.start()
        page.proc.stdout.close()  # as `url=$(importhost ... --web | head -1)` leaves it
        self.open(page)
        self.type_into("Current Gamma:", "2")
        self.until(lambda d: Select(self.by_label("Preset:")).first_selected_option.text == "Custom")
        self.by_label("OK").click()
        self.wait_status("Saved")
        page.proc.wait(timeout=WAIT)
        self.assertEqual(page.proc.returncode, 0, page.proc.stderr.read())
        self.assertEqual(self.settings_bytes(), self.batch_bytes("--set", "gamma=2"))

    def test_port_in_use_fails(self):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            s.listen()
            port = s.getsockname()[1]
            r = subprocess.run([IMPORTHOST, "settings", self.clip, "--web", "--port", str(port)], capture_output=True,
                               text=True, timeout=WAIT)
        self.assertEqual(r.returncode, 1)
        self.assertIn("in use", r.stderr)

    def test_port_takes_decimal_digits_only(self):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        page = self.start(None, "--port", "0%d" % port)
        self.assertEqual(page.port, port)
        page.close()
        for wrong in ("0x50", "1e3", "+80", "-1", "8O"):
            r = subprocess.run([IMPORTHOST, "settings", self.clip, "--web", "--port", wrong], capture_output=True,
                               text=True, timeout=WAIT)
            self.assertEqual(r.returncode, 2, wrong)
            self.assertIn("decimal", r.stderr, wrong)
        r = subprocess.run([IMPORTHOST, "settings", self.clip, "--web", "--port", "65536"], capture_output=True,
                           text=True, timeout=WAIT)
        self.assertEqual(r.returncode, 2)
        self.assertIn("0 to 65535", r.stderr)

    def test_opening_values_the_dialog_refuses_serve_nothing(self):
        r = subprocess.run([IMPORTHOST, "settings", self.clip, "--web", "--set", "gamma=9"], capture_output=True,
                           text=True, timeout=WAIT)
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stdout, "")
        self.assertIn("gamma", r.stderr)

    # --- shots and pictures ---------------------------------------------------------

    def test_shot_slider_picks_the_frame(self):
        for n, sample in ((1, "colour_chart_10bit_be.dpx"), (2, "gradients_10bit_packed_le.dpx")):
            shutil.copy(os.path.join(SAMPLES, sample), os.path.join(self.dir, "shot.%04d.dpx" % n))
        page = self.start(os.path.join(self.dir, "shot.####.dpx"))
        self.open(page)
        slider = self.driver.find_element(By.ID, "frame")
        self.assertEqual(slider.accessible_name, "Frame")
        version = self.driver.find_element(By.ID, "preview").get_attribute("src")
        slider.send_keys(Keys.ARROW_RIGHT)
        self.until(lambda d: d.find_element(By.ID, "preview").get_attribute("src") != version)
        self.assertEqual(self.driver.find_element(By.ID, "frame-name").text, "2")
        self.cancel(page)

    def test_a_damaged_frame_shows_a_placeholder_and_the_error_in_full_width(self):
        shutil.copy(self.clip, os.path.join(self.dir, "shot.0001.dpx"))
        with open(self.clip, "rb") as f, open(os.path.join(self.dir, "shot.0002.dpx"), "wb") as out:
            out.write(f.read()[:3000])  # the header, and only a few rows of the picture
        page = self.start(os.path.join(self.dir, "shot.####.dpx"))
        self.open(page)
        self.driver.find_element(By.ID, "frame").send_keys(Keys.ARROW_RIGHT)
        error = self.driver.find_element(By.ID, "preview-error")
        self.until(lambda d: error.is_displayed())
        self.assertIn("2", error.text)
        self.assertFalse(self.driver.find_element(By.ID, "preview").is_displayed())
        box = self.driver.find_element(By.ID, "preview-box")
        self.assertGreater(error.size["width"], 0.9 * box.size["width"] - 30)
        self.assertTrue(self.driver.find_element(By.ID, "histogram-note").is_displayed())
        # Back on the good frame, its picture and histogram return.
        self.driver.find_element(By.ID, "frame").send_keys(Keys.ARROW_LEFT)
        self.until(lambda d: d.find_element(By.ID, "preview").is_displayed())
        self.assertFalse(error.is_displayed())
        self.assertFalse(self.driver.find_element(By.ID, "histogram-note").is_displayed())
        self.cancel(page)

    def test_scrubbing_a_shot_keeps_the_open_files_constant(self):
        for n in range(1, 13):
            os.link(self.clip, os.path.join(self.dir, "shot.%04d.dpx" % n))
        # A file kept open per frame would run out of handles long before the shot's end.
        page = Page(os.path.join(self.dir, "shot.####.dpx"), open_files=48)
        self.pages.append(page)
        self.open(page)
        slider = self.driver.find_element(By.ID, "frame")
        counts = []
        for n in range(2, 13):
            slider.send_keys(Keys.ARROW_RIGHT)
            self.until(lambda d: d.find_element(By.ID, "frame-name").text == str(n))
            self.until(lambda d: d.execute_script(
                "return document.getElementById('busy').className === ''"))
            counts.append(open_files(page.proc.pid))
        self.assertLessEqual(max(counts[3:]), min(counts[:3]) + 2, counts)
        self.assertFalse(self.driver.find_element(By.ID, "preview-error").is_displayed())
        self.type_into("Current Gamma:", "2")
        self.until(lambda d: Select(self.by_label("Preset:")).first_selected_option.text == "Custom")
        self.ok_and_saved(page)
        self.assertEqual(self.settings_bytes(os.path.join(self.dir, "shot.0001.dpx")), self.batch_bytes("--set", "gamma=2"))

    def test_alpha_shows_on_a_checkerboard_and_alone(self):
        clip = os.path.join(self.dir, "matte.dpx")
        shutil.copy(RGBA_CLIP, clip)
        page = self.start(clip)
        self.open(page)
        box = self.driver.find_element(By.ID, "preview-box")
        self.until(lambda d: "matte" in box.get_attribute("class"))
        status, _, rgba = request(page.port, "GET", "/preview.png?frame=0&w=0&h=0", self.jar(page))
        self.assertEqual((status, png_colour_type(rgba)), (200, 6))
        self.by_label("Alpha alone").click()
        version = self.wait_preview()
        self.until(lambda d: "matte" not in box.get_attribute("class"))
        status, _, grey = request(page.port, "GET", "/preview.png?frame=0&w=0&h=0&alpha=1", self.jar(page))
        self.assertEqual(status, 200)
        w, h, rows = png_rgb8(grey)
        _, _, colour = png_rgb8(rgba, 4)
        for y in range(h):
            for x in range(w):
                self.assertEqual(rows[y][3 * x:3 * x + 3], bytes([colour[y][4 * x + 3]] * 3))
        self.assertTrue(version)
        self.cancel(page)
        # A clip without alpha offers no alpha view.
        page = self.start()
        self.open(page)
        self.assertFalse(self.driver.find_element(By.ID, "alpha-box").is_displayed())
        self.assertNotIn("matte", self.driver.find_element(By.ID, "preview-box").get_attribute("class"))
        self.assertEqual(request(page.port, "GET", "/preview.png?frame=0&alpha=1", self.jar(page))[0], 500)
        self.cancel(page)

    # --- the look ---------------------------------------------------------------

    def scheme(self, name):
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                    {"features": [{"name": "prefers-color-scheme", "value": name}]})

    def test_no_accessibility_violations_and_aa_contrast_in_both_schemes(self):
        if not os.path.exists(AXE):
            self.skipTest("axe-core is not installed: scripts/install-deps.sh installs it")
        with open(AXE) as f:
            axe = f.read()
        page = self.start(None, "--preset", "video")
        self.open(page)
        self.type_into("Current Gamma:", "9")  # a refused entry and its message on the page too
        self.until(lambda d: self.message("enGamma"))
        for scheme in ("light", "dark"):
            self.scheme(scheme)
            for actual in (False, True):
                with self.subTest(scheme=scheme, actual=actual):
                    if self.by_label("Actual size (1:1)").is_selected() != actual:
                        self.by_label("Actual size (1:1)").click()
                    self.wait_preview()
                    # Injected here only: importhost never serves it.
                    self.driver.execute_script(axe)
                    result = self.driver.execute_async_script(
                        "const done = arguments[arguments.length - 1];"
                        "axe.run(document, {runOnly: ['wcag2a', 'wcag2aa', 'wcag21aa', 'best-practice']})"
                        ".then((r) => done(r.violations.map((v) => v.id + ': ' + "
                        "v.nodes.map((n) => n.target.join(' ')).join(', '))), (e) => done(['axe: ' + e]))")
                    self.assertEqual(result, [])
            # The plots' texts and marks, which axe cannot see inside a canvas.
            colours = self.driver.execute_script(
                "const s = getComputedStyle(document.documentElement);"
                "return Object.fromEntries(['--panel', '--dim', '--curve', '--mark-black', '--mark-white', '--axis',"
                "'--hist-r', '--hist-g', '--hist-b', '--text', '--bad', '--field-line', '--accent', '--field']"
                ".map((n) => [n, s.getPropertyValue(n)]))")
            for name, least in (("--dim", 4.5), ("--text", 4.5), ("--bad", 4.5), ("--mark-black", 4.5),
                                ("--mark-white", 4.5), ("--curve", 3), ("--axis", 3), ("--hist-r", 3),
                                ("--hist-g", 3), ("--hist-b", 3), ("--field-line", 3), ("--accent", 3)):
                self.assertGreaterEqual(contrast(colours[name], colours["--panel"]), least, (scheme, name))
            # Field borders and the focus ring against the field too.
            for name in ("--field-line", "--accent"):
                self.assertGreaterEqual(contrast(colours[name], colours["--field"]), 3, (scheme, name))
            # The curve is drawn anew in the scheme's colour.
            self.until(lambda d: d.find_element(By.ID, "curve").get_attribute("data-ink") == colours["--curve"].strip())
        self.cancel(page)

    def test_screenshots_and_the_preview_in_view_beside_the_fields(self):
        if not SHOTS:
            self.skipTest("no folder for screenshots given")
        os.makedirs(SHOTS, exist_ok=True)
        page = self.start(None, "--preset", "standard")
        self.open(page)
        for name, (w, h, scale, mobile) in (("desktop", (1280, 800, 1, False)), ("small", (800, 600, 1, False)),
                                            ("zoom-200", (640, 400, 2, False)), ("phone", (390, 844, 1, True))):
            shown = self.driver.find_element(By.ID, "preview").get_attribute("src")
            self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                        {"width": w, "height": h, "deviceScaleFactor": scale, "mobile": mobile})
            self.driver.execute_script("window.dispatchEvent(new Event('resize'))")
            # Each size asks for a picture of its own.
            self.until(lambda d: d.find_element(By.ID, "preview").get_attribute("src") != shown)
            field = self.by_label("Highlight Rolloff:")
            self.driver.execute_script("arguments[0].blur(); arguments[0].focus()", field)
            # While a field is edited, the picture and OK are in the window.
            for el in (self.driver.find_element(By.ID, "preview-box"), self.by_label("OK"), field):
                top, bottom = self.driver.execute_script(
                    "const r = arguments[0].getBoundingClientRect(); return [r.top, r.bottom]", el)
                self.assertLess(top, h - 20, (name, el.get_attribute("id")))
                self.assertGreater(bottom, 20, (name, el.get_attribute("id")))
            # and the field is not under the picture or the buttons.
            self.assertTrue(self.driver.execute_script(
                "const r = arguments[0].getBoundingClientRect();"
                "return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) === arguments[0]", field),
                (name, self.driver.execute_script(
                    "const r = arguments[0].getBoundingClientRect(); const e = document.elementFromPoint("
                    "r.left + r.width / 2, r.top + r.height / 2); return [r.top, r.bottom, e && e.outerHTML]", field)))
            self.driver.save_screenshot(os.path.join(SHOTS, "settings-page-%s.png" % name))
        # Dark, with a refused entry beside its field.
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": 1280, "height": 800, "deviceScaleFactor": 1, "mobile": False})
        self.scheme("dark")
        self.type_into("Current Gamma:", "9")
        self.until(lambda d: self.message("enGamma"))
        self.driver.save_screenshot(os.path.join(SHOTS, "settings-page-dark-refused.png"))
        self.cancel(page)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:],
                  testRunner=unittest.TextTestRunner(resultclass=TimedResult, verbosity=2))
