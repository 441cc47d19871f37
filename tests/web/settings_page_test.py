#!/usr/bin/python3
"""settings --web in a real browser: headless Chromium driven by Selenium.

usage: settings_page_test.py IMPORTHOST SAMPLES_DIR [SCREENSHOT_DIR]
Exit 77 (skipped) when Chromium, its driver or Selenium are not installed.
"""
import http.client
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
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


class Page:
    """One importhost settings --web run."""

    def __init__(self, clip, *args):
        self.clip = clip
        self.proc = subprocess.Popen([IMPORTHOST, "settings", clip, "--web", *args], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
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


def png_rgb8(data):
    """Width, height and the rows of an 8-bit RGB PNG, unfiltered."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        n = struct.unpack(">I", data[at:at + 4])[0]
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + n]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 2), (depth, colour)
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    raw, stride, rows, prev = zlib.decompress(idat), width * 3, [], bytearray(width * 3)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b, c = prev[i], prev[i - 3] if i >= 3 else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, rows


class SettingsPageTest(unittest.TestCase):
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
        cls.driver = webdriver.Chrome(service=Service(DRIVER), options=o)
        cls.driver.set_page_load_timeout(WAIT)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="importhost-web-")
        self.clip = os.path.join(self.dir, "chart.dpx")
        shutil.copy(os.path.join(SAMPLES, "colour_chart_10bit_be.dpx"), self.clip)
        self.pages = []
        self.driver.delete_all_cookies()

    def tearDown(self):
        for p in self.pages:
            p.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, clip=None, *args):
        p = Page(clip or self.clip, *args)
        self.pages.append(p)
        return p

    def open(self, page):
        self.driver.get(page.url)
        WebDriverWait(self.driver, WAIT).until(lambda d: d.find_elements(By.ID, "okButton"))
        self.wait_preview()

    def wait_preview(self, other_than=None):
        def shown(d):
            v = d.find_element(By.ID, "preview").get_attribute("data-version")
            return v and v != other_than and v
        return WebDriverWait(self.driver, WAIT).until(shown)

    def by_label(self, text):
        """The form control whose label is the dialog's text."""
        for el in self.driver.find_elements(By.CSS_SELECTOR, "input, select, button"):
            if el.accessible_name == text:
                return el
        self.fail("no control named " + repr(text))

    def type_into(self, label, text):
        field = self.by_label(label)
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(text, Keys.ENTER)
        return field

    def settings_bytes(self):
        path = self.clip + ".dpxsettings"
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def test_token_cookie_host_and_origin(self):
        page = self.start()
        status, headers, _ = request(page.port, "GET", "/")
        self.assertEqual(status, 403)
        self.assertIn("Content-Security-Policy", headers)
        self.assertEqual(request(page.port, "GET", "/?token=0123")[0], 403)
        self.assertEqual(request(page.port, "GET", "/app.js")[0], 403)
        self.open(page)
        self.assertEqual(self.driver.current_url, page.base + "/")  # the token is out of the address
        cookie = next(c for c in self.driver.get_cookies() if c["name"] == "importhost_page")
        self.assertTrue(cookie["httpOnly"])
        self.assertEqual(cookie.get("sameSite"), "Strict")
        jar = {"Cookie": "importhost_page=" + cookie["value"]}
        host = "127.0.0.1:%d" % page.port
        self.assertEqual(request(page.port, "GET", "/state", {**jar, "Host": host})[0], 200)
        self.assertEqual(request(page.port, "GET", "/state", {**jar, "Host": "evil.example:%d" % page.port})[0], 403)
        self.assertEqual(request(page.port, "GET", "/state", {**jar, "Host": "127.0.0.1:1"})[0], 403)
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
        self.by_label("Cancel").click()
        self.assertEqual(page.wait(), 0)
        self.assertIsNone(self.settings_bytes())

    def test_controls_by_label_and_views_by_name(self):
        page = self.start()
        self.open(page)
        for label in ("Preset:", "Converted Black Point:", "Converted White Point:", "Input Black Point:",
                      "Input White Point:", "Current Gamma:", "Highlight Rolloff:", "Logarithmic Conversion",
                      "Units:", "OK", "Cancel"):
            self.assertTrue(self.by_label(label).is_displayed(), label)
        self.assertEqual(Select(self.by_label("Preset:")).first_selected_option.text, "Full Range")
        for name in ("Preview", "Transfer curve", "Histogram"):
            el = self.driver.find_element(By.CSS_SELECTOR, '[aria-label="%s"]' % name)
            self.assertIn(el.aria_role, ("img", "image"))
            self.assertEqual(el.accessible_name, name)
        # The hidden file-format group is not on the page.
        self.assertFalse(self.driver.find_elements(By.ID, "rbDPX"))
        self.by_label("Cancel").click()
        self.assertEqual(page.wait(), 0)

    def test_gamma_changes_the_preview_and_refusals_show_beside_the_control(self):
        page = self.start()
        self.open(page)
        preview = self.driver.find_element(By.ID, "preview")
        before = preview.screenshot_as_png
        self.type_into("Current Gamma:", "2.5")
        WebDriverWait(self.driver, WAIT).until(lambda d: preview.screenshot_as_png != before)
        self.assertEqual(Select(self.by_label("Preset:")).first_selected_option.text, "Custom")
        field = self.type_into("Current Gamma:", "9")
        message = self.driver.find_element(By.ID, "enGamma-msg")
        WebDriverWait(self.driver, WAIT).until(lambda d: message.text)
        self.assertIn("0.01 to 5", message.text)
        self.assertEqual(field.get_attribute("aria-invalid"), "true")
        self.by_label("Cancel").click()
        self.assertEqual(page.wait(), 0)
        self.assertIsNone(self.settings_bytes())

    def test_ok_writes_what_the_batch_dialog_writes(self):
        page = self.start()
        self.open(page)
        Select(self.by_label("Preset:")).select_by_visible_text("Video")
        WebDriverWait(self.driver, WAIT).until(lambda d: self.by_label("Current Gamma:").get_attribute("value") == "1.7000")
        self.type_into("Current Gamma:", "1.8")
        WebDriverWait(self.driver, WAIT).until(
            lambda d: Select(self.by_label("Preset:")).first_selected_option.text == "Custom")
        self.by_label("OK").click()
        self.assertEqual(page.wait(), 0, page.err)
        from_page = self.settings_bytes()
        self.assertIsNotNone(from_page)
        os.remove(self.clip + ".dpxsettings")
        batch = subprocess.run([IMPORTHOST, "settings", self.clip, "--preset", "video", "--set", "gamma=1.8", "--ok"],
                               capture_output=True)
        self.assertEqual(batch.returncode, 0, batch.stderr)
        self.assertEqual(self.settings_bytes(), from_page)

    def test_preview_at_1_1_is_the_frame_the_importer_delivers_in_8_bits(self):
        page = self.start()
        self.open(page)
        Select(self.by_label("Preset:")).select_by_visible_text("Video")
        WebDriverWait(self.driver, WAIT).until(lambda d: self.by_label("Current Gamma:").get_attribute("value") == "1.7000")
        cookie = next(c for c in self.driver.get_cookies() if c["name"] == "importhost_page")
        status, headers, png = request(page.port, "GET", "/preview.png?frame=0&w=0&h=0",
                                       {"Cookie": "importhost_page=" + cookie["value"]})
        self.assertEqual((status, headers.get("Content-Type")), (200, "image/png"))
        self.by_label("Cancel").click()
        self.assertEqual(page.wait(), 0)
        out = os.path.join(self.dir, "video.png")
        r = subprocess.run([IMPORTHOST, "convert", self.clip, out, "--depth", "8", "--preset", "video"],
                           capture_output=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(out, "rb") as f:
            self.assertEqual(png_rgb8(png), png_rgb8(f.read()))

    def test_ok_refused_by_the_dialog_shows_beside_the_controls_it_names(self):
        page = self.start(None, "--set", "input-black=500", "--set", "input-white=400")
        self.open(page)
        self.by_label("OK").click()
        for field in ("enInputBlackPoint", "enInputWhitePoint"):
            message = self.driver.find_element(By.ID, field + "-msg")
            WebDriverWait(self.driver, WAIT).until(lambda d: message.text)
            self.assertIn("must be below", message.text)
            self.assertEqual(self.driver.find_element(By.ID, field).get_attribute("aria-invalid"), "true")
        self.assertIsNone(page.proc.poll())  # still open
        self.type_into("Input White Point:", "900")
        WebDriverWait(self.driver, WAIT).until(
            lambda d: not d.find_element(By.ID, "enInputBlackPoint-msg").text)
        self.by_label("OK").click()
        self.assertEqual(page.wait(), 0, page.err)
        self.assertIsNotNone(self.settings_bytes())

    def test_opening_values_then_cancel_writes_nothing(self):
        page = self.start(None, "--preset", "standard", "--set", "gamma=2")
        self.open(page)
        self.assertEqual(self.by_label("Current Gamma:").get_attribute("value"), "2.0000")
        self.by_label("Logarithmic Conversion").click()
        self.by_label("Cancel").click()
        self.assertEqual(page.wait(), 0)
        self.assertEqual(os.listdir(self.dir), ["chart.dpx"])

    def test_closed_page_and_ctrl_c_save_nothing(self):
        page = self.start()
        self.open(page)
        self.type_into("Current Gamma:", "2.2")
        self.driver.get("about:blank")
        started = time.monotonic()
        self.assertEqual(page.wait(), 0)
        self.assertGreaterEqual(time.monotonic() - started, 9)
        self.assertIn("page was closed", page.err)
        page = self.start()
        self.open(page)
        page.proc.send_signal(signal.SIGINT)
        self.assertEqual(page.wait(), 130)
        self.assertEqual(os.listdir(self.dir), ["chart.dpx"])

    def test_port_in_use_fails(self):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            s.listen()
            port = s.getsockname()[1]
            r = subprocess.run([IMPORTHOST, "settings", self.clip, "--web", "--port", str(port)], capture_output=True,
                               text=True, timeout=WAIT)
        self.assertEqual(r.returncode, 1)
        self.assertIn("in use", r.stderr)

    def test_opening_values_the_dialog_refuses_serve_nothing(self):
        r = subprocess.run([IMPORTHOST, "settings", self.clip, "--web", "--set", "gamma=9"], capture_output=True,
                           text=True, timeout=WAIT)
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stdout, "")
        self.assertIn("gamma", r.stderr)

    def test_shot_slider_picks_the_frame(self):
        for n, sample in ((1, "colour_chart_10bit_be.dpx"), (2, "gradients_10bit_packed_le.dpx")):
            shutil.copy(os.path.join(SAMPLES, sample), os.path.join(self.dir, "shot.%04d.dpx" % n))
        page = self.start(os.path.join(self.dir, "shot.####.dpx"))
        self.open(page)
        slider = self.driver.find_element(By.ID, "frame")
        self.assertEqual(slider.accessible_name, "Frame")
        before = self.driver.find_element(By.ID, "preview").get_attribute("naturalWidth")
        version = self.driver.find_element(By.ID, "preview").get_attribute("src")
        slider.send_keys(Keys.ARROW_RIGHT)
        WebDriverWait(self.driver, WAIT).until(
            lambda d: d.find_element(By.ID, "preview").get_attribute("src") != version)
        self.assertEqual(self.driver.find_element(By.ID, "frame-name").text, "2")
        self.assertIsNotNone(before)
        self.by_label("Cancel").click()
        self.assertEqual(page.wait(), 0)

    def test_screenshots(self):
        if not SHOTS:
            self.skipTest("no folder for screenshots given")
        os.makedirs(SHOTS, exist_ok=True)
        page = self.start(None, "--preset", "standard")
        self.open(page)
        for name, (w, h, mobile) in (("desktop", (1280, 800, False)), ("phone", (390, 844, True))):
            self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                        {"width": w, "height": h, "deviceScaleFactor": 1, "mobile": mobile})
            self.driver.execute_script("window.dispatchEvent(new Event('resize'))")
            time.sleep(1)
            self.wait_preview()
            self.driver.save_screenshot(os.path.join(SHOTS, "settings-page-%s.png" % name))
        # Dark, with a refused entry beside its field.
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": 1280, "height": 800, "deviceScaleFactor": 1, "mobile": False})
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                    {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
        self.type_into("Current Gamma:", "9")
        WebDriverWait(self.driver, WAIT).until(lambda d: d.find_element(By.ID, "enGamma-msg").text)
        self.driver.execute_script("window.dispatchEvent(new Event('resize'))")
        time.sleep(1)
        self.driver.save_screenshot(os.path.join(SHOTS, "settings-page-dark-refused.png"))
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
        self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        self.by_label("Cancel").click()
        self.assertEqual(page.wait(), 0)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
