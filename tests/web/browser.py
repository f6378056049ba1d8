"""The page in headless Chromium, served from the built site on 127.0.0.1.

Used by the browser tests: `with Page(site) as page: page.open("?trace")`.
"""

import contextlib
import functools
import http.server
import os
import shutil
import threading

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


def chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    raise RuntimeError("no Chromium found (the package chromium)")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


@contextlib.contextmanager
def serve(site):
    handler = functools.partial(QuietHandler, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield "http://127.0.0.1:%d/" % server.server_address[1]
    finally:
        server.shutdown()
        server.server_close()


class Page:
    """The site served and one headless browser on it, closed on exit."""

    def __init__(self, site, width=960, height=720):
        self.site = site
        self.size = (width, height)

    def __enter__(self):
        self._server = serve(self.site)
        self.url = self._server.__enter__()
        options = webdriver.ChromeOptions()
        options.binary_location = chromium()
        for arg in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage",
                    "--autoplay-policy=no-user-gesture-required",
                    "--window-size=%d,%d" % self.size, "--force-device-scale-factor=1",
                    "--force-color-profile=srgb", "--disable-background-timer-throttling",
                    "--disable-renderer-backgrounding"):
            options.add_argument(arg)
        driver = shutil.which("chromedriver") or "/usr/bin/chromedriver"
        self.driver = webdriver.Chrome(service=Service(driver), options=options)
        self.driver.set_script_timeout(600)
        # The page's own size, whatever the window around it takes.
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": self.size[0], "height": self.size[1], "deviceScaleFactor": 1,
            "mobile": False})
        return self

    def __exit__(self, *exc):
        try:
            self.driver.quit()
        finally:
            self._server.__exit__(*exc)

    def open(self, query=""):
        self.driver.get(self.url + "index.html" + query)

    def report(self):
        return self.driver.execute_script("return window.tavimor")

    def wait_for(self, condition, timeout):
        """Waits in the page until the JavaScript condition on `r` (the
        report) holds; returns the report."""
        return self.driver.execute_async_script(
            """
            const done = arguments[arguments.length - 1];
            const until = performance.now() + arguments[1] * 1000;
            const check = () => {
              const r = window.tavimor;
              if (r && (%s)) return done(r);
              if (performance.now() > until) return done(null);
              setTimeout(check, 50);
            };
            check();
            """ % condition, None, timeout)
