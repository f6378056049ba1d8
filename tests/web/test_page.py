#!/usr/bin/env python3
"""The show's web page in headless Chromium, against the native build.

  test_page.py SITE NATIVE_BUILD [unittest arguments]

SITE is the built page (build/web), NATIVE_BUILD the release build whose
program and data set the page is compared with (build/release). The golden
trace and its key press are read from tests/e2e at the time of the run.
"""

import gzip
import os
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(SOURCE, "tools", "regress"))

from browser import Page  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
import show_trace  # noqa: E402

SITE = None
NATIVE = None
FRAME_RATE = 25175000 / 359200


def setUpModule():
    global page
    page = Page(SITE).__enter__()


def tearDownModule():
    page.__exit__(None, None, None)


def golden_key_at():
    with open(show_trace.KEY_AT) as f:
        return f.read().strip()


def read_ppm(png_bytes):
    """A PNG's pixels as (width, height, RGB bytes), through netpbm."""
    ppm = subprocess.run(["pngtopnm"], input=png_bytes, capture_output=True, check=True).stdout
    fields = []
    at = 0
    while len(fields) < 4:
        while ppm[at:at + 1].isspace():
            at += 1
        start = at
        while not ppm[at:at + 1].isspace():
            at += 1
        fields.append(ppm[start:at])
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    return int(fields[1]), int(fields[2]), ppm[at + 1:]


def scaled(width, height, rgb, to_w, to_h):
    """Nearest-neighbour by the centre of each output pixel."""
    out = bytearray()
    xs = [(2 * x + 1) * width // (2 * to_w) for x in range(to_w)]
    for y in range(to_h):
        row = rgb[((2 * y + 1) * height // (2 * to_h)) * width * 3:][:width * 3]
        for x in xs:
            out += row[3 * x:3 * x + 3]
    return bytes(out)


class TraceTest(unittest.TestCase):
    def test_whole_show_in_the_browser_matches_the_golden_trace(self):
        page.open("?trace&key_at=" + golden_key_at())
        report = page.wait_for('r.state === "ended"', 600)
        self.assertIsNotNone(report, "the trace did not end")
        self.assertEqual(report["status"], 0, report["console"])
        with tempfile.TemporaryDirectory() as tmp:
            actual = os.path.join(tmp, "browser.trace")
            with open(actual, "w", encoding="utf-8") as f:
                f.write(report["trace"])
            with open(show_trace.GOLDEN, encoding="utf-8") as f:
                golden = f.read()
            if report["trace"] != golden:
                show_trace.compare(show_trace.GOLDEN, actual)
                lines = list(zip(golden.splitlines(), report["trace"].splitlines()))
                first = next((i for i, (a, b) in enumerate(lines) if a != b), len(lines))
                self.fail("the browser's trace departs from the golden one at line %d" % (first + 1))


class KeyboardTest(unittest.TestCase):
    def test_a_key_typed_on_the_page_ends_the_scroller(self):
        # Without a key the scroller would go on to the time limit. The
        # driver takes about half a second of the wall clock to type a key,
        # a hundred and more virtual seconds at the speed of a trace: the
        # limit leaves room for many times that.
        limit = 3600
        page.open("?trace&time_limit=%d" % limit)
        typed = page.wait_for("r.virtualSeconds >= 110", 120)
        self.assertIsNotNone(typed, "the show did not reach the scroller")
        ActionChains(page.driver).send_keys(" ").perform()
        report = page.wait_for('r.state === "ended"', 120)
        self.assertEqual(report["status"], 0)
        self.assertGreater(report["virtualSeconds"], typed["virtualSeconds"])
        self.assertLess(report["virtualSeconds"], limit / 2)
        with tempfile.NamedTemporaryFile("w", suffix=".trace") as trace:
            trace.write(report["trace"])
            trace.flush()
            frames, _, _ = show_trace.read(trace.name)
        # The show ends from the scroller, as the golden run does.
        self.assertEqual(frames[-1].section, "scroller")


class ScreenshotTest(unittest.TestCase):
    # A frame of the dance: its ripples shade through the whole palette.
    FRAME = 2100

    def test_canvas_shows_the_native_capture_scaled_to_4_3(self):
        limit = "%.3f" % ((self.FRAME + 2) / FRAME_RATE)
        with tempfile.TemporaryDirectory() as tmp:
            env = dict(os.environ, TAVIMOR_PRESENTER="headless", TAVIMOR_CAPTURE_DIR=tmp,
                       TAVIMOR_CAPTURE_EVERY=str(self.FRAME), TAVIMOR_TIME_LIMIT=limit)
            subprocess.run([os.path.join(NATIVE, "tavimor")], cwd=os.path.join(NATIVE, "data"),
                           env=env, stdout=subprocess.DEVNULL, check=True)
            with open(os.path.join(tmp, "frame_%06d.png" % self.FRAME), "rb") as f:
                native = read_ppm(f.read())
        page.open("?trace&frame=%d&time_limit=%s" % (self.FRAME, limit))
        report = page.wait_for('r.state === "ended"', 120)
        self.assertEqual(report["shownFrame"], self.FRAME)
        # The run's closing line lies over the picture's foot.
        page.driver.execute_script("document.getElementById('message').hidden = true")
        canvas = page.driver.find_element("id", "screen")
        w, h, shot = read_ppm(canvas.screenshot_as_png)
        self.assertEqual(w * 3, h * 4, "the canvas is not 4:3")
        self.assertEqual((w, h), (960, 720))
        expected = scaled(*native, w, h)
        wrong = sum(1 for i in range(0, len(shot), 3) if shot[i:i + 3] != expected[i:i + 3])
        self.assertEqual(wrong, 0, "%d of %d pixels differ" % (wrong, w * h))


class PageTest(unittest.TestCase):
    def test_page_files_weigh_at_most_one_and_a_half_megabytes_gzipped(self):
        total = 0
        for name in os.listdir(SITE):
            with open(os.path.join(SITE, name), "rb") as f:
                total += len(gzip.compress(f.read(), 9))
        self.assertLessEqual(total, 1.5e6)

    def start(self, query=""):
        page.open(query)
        page.wait_for('r.state === "ready"', 30)
        page.driver.find_element("id", "start").click()
        return page.wait_for('r.state !== "ready"', 30)

    def test_pause_key_freezes_the_show_and_goes_on_where_it_stopped(self):
        self.start("?time_limit=30")
        self.assertIsNotNone(page.wait_for("r.virtualSeconds >= 1", 10))
        ActionChains(page.driver).send_keys(Keys.F9).perform()
        frozen = page.report()
        time.sleep(1)
        self.assertEqual(page.report()["frames"], frozen["frames"])
        self.assertEqual(page.driver.find_element("id", "pause").get_attribute("aria-pressed"),
                         "true")
        ActionChains(page.driver).send_keys(Keys.F9).perform()
        self.assertIsNotNone(page.wait_for("r.frames > %d" % frozen["frames"], 5))

    def test_a_file_the_show_does_not_read_is_refused_on_the_page(self):
        self.start("?time_limit=5")
        page.driver.execute_script(
            "window.tavimorReplace([new File(['x'], 'notes.txt')])")
        message = page.driver.find_element("id", "message")
        self.assertTrue(message.is_displayed())
        self.assertIn("notes.txt: not a file of the show", message.text)
        self.assertEqual(page.report()["state"], "running")

    def test_a_setting_the_page_cannot_use_is_refused_on_the_page(self):
        page.open("?trace&key_at=soon")
        report = page.wait_for('r.state === "ended"', 30)
        self.assertEqual(report["status"], 2)
        self.assertIn('TAVIMOR_KEY_AT="soon"', page.driver.find_element("id", "message").text)

    def test_a_song_the_loader_refuses_ends_the_show_with_its_line_on_the_page(self):
        self.start("?time_limit=30")
        page.driver.execute_script(
            "window.tavimorReplace([new File(['not a song'], 'tavimor.mod')])")
        report = page.wait_for('r.state === "ended"', 30)
        self.assertIsNotNone(report, "the refused song hangs the page")
        self.assertEqual(report["status"], 1)
        message = page.driver.find_element("id", "message")
        self.assertTrue(message.is_displayed())
        self.assertIn(report["console"][-1].strip(), message.text)
        self.assertTrue(page.driver.find_element("id", "start").is_displayed())


class RealTimeTest(unittest.TestCase):
    SECONDS = 30

    def test_half_a_minute_plays_without_underrun_and_the_pictures_keep_up(self):
        page.open("?time_limit=%d" % (self.SECONDS + 5))
        page.wait_for('r.state === "ready"', 30)
        page.driver.find_element("id", "start").click()
        report = page.wait_for("r.virtualSeconds >= %d" % self.SECONDS, self.SECONDS + 30)
        self.assertIsNotNone(report, "the show fell behind the wall clock")
        self.assertEqual(report["underruns"], 0)
        self.assertLessEqual(report["maxSkewFrames"], 1)
        # The pictures shown follow the display's own rate (at most the
        # screen's refresh).
        self.assertGreater(report["pictures"], self.SECONDS * 50)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    SITE, NATIVE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
