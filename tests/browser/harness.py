"""What the browser tests share: an `ofxhost serve` process and a headless
Chromium driven through chromedriver.

A test exits with SKIP (77) and the reason when the browser, its driver or
the WebDriver client is missing; everything else that goes wrong fails it.
"""

import json
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import urllib.error
import urllib.request

SKIP = 77
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

# Without the networking switches Chromium's own connections are refused on a
# closed network and slow every page load down.
CHROMIUM_FLAGS = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-dev-shm-usage", "--window-size=1280,800", "--hide-scrollbars",
]


def skip(reason):
    print(f"SKIP: {reason}", flush=True)
    sys.exit(SKIP)


def fail(text):
    raise AssertionError(text)


def check(condition, text):
    if not condition:
        fail(text)


def require_browser():
    """Skips the test when the browser, its driver or selenium is missing."""
    try:
        import selenium  # noqa: F401
    except ImportError:
        skip("python3-selenium is not installed (scripts/setup.sh installs it)")
    for path in (CHROMIUM, CHROMEDRIVER):
        if not os.access(path, os.X_OK):
            skip(f"{path} is missing (scripts/setup.sh installs it)")


class Server:
    """`ofxhost serve` on a free port; stopped (SIGTERM, exit 0 expected) by
    stop() or at the end of a with block."""

    def __init__(self, ofxhost, bundle, *args, ready_timeout=60, env=None):
        self.stderr = tempfile.TemporaryFile()
        cmd = [ofxhost, "serve", bundle, "--port", "0", *args]
        print("starting:", " ".join(cmd), flush=True)
        self.process = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=self.stderr, text=True,
                                        env={**os.environ, **(env or {})})
        lines = queue.Queue()
        threading.Thread(target=lambda: lines.put(self.process.stdout.readline()), daemon=True).start()
        try:
            line = lines.get(timeout=ready_timeout).strip()
        except queue.Empty:
            line = ""
        prefix = "ofxhost: serving "
        if not line.startswith(prefix):
            self.stop(expect_clean=False)
            fail(f"no address line from ofxhost serve (got {line!r}); stderr:\n{self.errors()}")
        self.url = line[len(prefix):]
        base, _, query = self.url.partition("/?")
        self.base = base
        self.token = query.partition("token=")[2]
        check(len(self.token) == 32 and all(c in "0123456789abcdef" for c in self.token),
              f"the token is not 32 hex digits: {self.token!r}")

    def errors(self):
        self.stderr.seek(0)
        return self.stderr.read().decode(errors="replace")[-4000:]

    def request(self, path, method="GET", body=None, headers=None, token=True):
        """(status, parsed JSON or raw bytes) of one request; token=True sends
        the header."""
        all_headers = dict(headers or {})
        if token:
            all_headers["X-Preview-Token"] = self.token
        data = None
        if body is not None:
            data = json.dumps(body).encode()
            all_headers["Content-Type"] = "application/json"
        req = urllib.request.Request(self.base + path, data=data, method=method, headers=all_headers)
        try:
            with urllib.request.urlopen(req, timeout=30) as response:
                status, payload, ctype = response.status, response.read(), response.headers.get("Content-Type", "")
        except urllib.error.HTTPError as e:
            status, payload, ctype = e.code, e.read(), e.headers.get("Content-Type", "")
        if "json" in ctype:
            return status, json.loads(payload.decode() or "{}")
        return status, payload

    def stop(self, expect_clean=True):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
                if expect_clean:
                    fail("ofxhost serve did not stop on SIGTERM")
        if expect_clean and self.process.returncode != 0:
            fail(f"ofxhost serve exited with {self.process.returncode}; stderr:\n{self.errors()}")

    def __enter__(self):
        return self

    def __exit__(self, kind, value, tb):
        if kind is not None:
            print("--- ofxhost serve stderr ---\n" + self.errors(), flush=True)
        self.stop(expect_clean=kind is None)
        return False


class Browser:
    """A headless Chromium with a fresh profile, closed at the end of a with
    block."""

    def __init__(self):
        require_browser()
        from selenium import webdriver
        from selenium.webdriver.chrome.options import Options
        from selenium.webdriver.chrome.service import Service

        self.profile = tempfile.mkdtemp(prefix="preview-chromium-")
        options = Options()
        options.binary_location = CHROMIUM
        for flag in CHROMIUM_FLAGS + [f"--user-data-dir={self.profile}"]:
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service(executable_path=CHROMEDRIVER), options=options)
        self.driver.set_script_timeout(60)
        # The page is laid out for 1280 x 800; the window's frame comes on top.
        inner = self.driver.execute_script("return [window.innerWidth, window.innerHeight]")
        size = self.driver.get_window_size()
        self.driver.set_window_size(size["width"] + 1280 - inner[0], size["height"] + 800 - inner[1])

    def open(self, server):
        self.driver.get(server.url)
        self.wait(lambda d: d.execute_script("return !!window.ofxPreview && ofxPreview.frameSerial > 0"),
                  "the first frame was never shown")

    def wait(self, condition, text, timeout=30):
        from selenium.common.exceptions import TimeoutException
        from selenium.webdriver.support.ui import WebDriverWait
        try:
            return WebDriverWait(self.driver, timeout, poll_frequency=0.05).until(condition)
        except TimeoutException:
            fail(f"{text} (after {timeout} s)")

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def js_async(self, script, *args):
        """Runs script as the body of an async function; its return value is
        the result."""
        wrapped = ("const done = arguments[arguments.length - 1];"
                   f"(async (...args) => {{ {script} }})(...Array.from(arguments).slice(0, -1))"
                   ".then(done, (e) => done({error: String(e)}));")
        result = self.driver.execute_async_script(wrapped, *args)
        if isinstance(result, dict) and "error" in result and len(result) == 1:
            fail(f"script failed: {result['error']}")
        return result

    def text(self, element_id):
        return self.driver.execute_script("return document.getElementById(arguments[0]).textContent", element_id)

    def console(self):
        try:
            return [e["message"] for e in self.driver.get_log("browser")]
        except Exception:  # the log is a diagnostic aid only
            return []

    def __enter__(self):
        return self

    def __exit__(self, kind, value, tb):
        if kind is not None:
            print("--- browser console ---\n" + "\n".join(self.console()), flush=True)
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)
        return False


# Changes one parameter through its control as a user would and waits until
# the frame shown has the expected pixel at (x, y). Resolves with the time
# in milliseconds from the change to the frame on screen.
SET_AND_WAIT_JS = """
const [name, value, x, y, expected, timeoutMs] = args;
const row = document.querySelector(`.param[data-param="${name}"]`);
const control = row.querySelector('select, input[type=range], input[type=checkbox]');
const same = (p) => p && expected.every((v, i) => Math.abs(p[i] - v) <= 1);
const start = performance.now();
let serial = ofxPreview.frameSerial;
if (control.type === 'checkbox') control.checked = value;
else control.value = String(value);
control.dispatchEvent(new Event(control.tagName === 'SELECT' || control.type === 'checkbox' ? 'change' : 'input',
                                {bubbles: true}));
while (performance.now() - start < timeoutMs) {
  const shown = await Promise.race([ofxPreview.whenFrame(serial),
                                    new Promise((r) => setTimeout(() => r(null), timeoutMs))]);
  if (!shown) break;
  serial = shown.serial;
  if (same(ofxPreview.probe(x, y))) return {ms: performance.now() - start, renderMs: shown.renderMs};
}
return {ms: -1, pixel: ofxPreview.probe(x, y), status: document.getElementById('status').textContent};
"""


def run(main):
    """Runs main() and turns its outcome into the exit status."""
    require_browser()
    try:
        main()
    except AssertionError as e:
        print(f"FAIL: {e}", flush=True)
        sys.exit(1)
    print("PASS", flush=True)
