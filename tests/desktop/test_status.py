"""The status bar's readout in the real window, in the window's own fonts: the
selected shape's number and unit are shown whole at the default 1200 x 800 and
at the 800 x 600 minimum. The window is resized as a user does, through X
(xdotool windowsize), and the project is opened through the File menu."""
import json
import os
import subprocess
import tempfile
import unittest
import zipfile

from driver import Session, x_windows
from test_files import answers, click, menu, toast
from test_host import wait_for

# A site plan at 0.5 px per metre: a 617 px line of 1234 m and a rectangle of
# 53.9 m by 53.375 m (2876.91 m²).
CALIBRATION = {
    "pixelDistance": 100,
    "realDistance": 200,
    "unit": "m",
    "scaleFactor": 0.5,
    "pointA": {"x": 100, "y": 500},
    "pointB": {"x": 200, "y": 500},
}
LOOK = {
    "label": "",
    "fillColor": "rgba(255, 176, 32, 0.15)",
    "strokeColor": "#FFB020",
    "strokeWidth": 2,
    "opacity": 1,
    "visible": True,
    "locked": False,
    "unit": "m",
    "createdAt": 1,
    "updatedAt": 1,
}
SHAPES = [
    {
        **LOOK,
        "id": "shape_1_line",
        "type": "line",
        "start": {"x": 150, "y": 150},
        "end": {"x": 767, "y": 150},
        "length": 1234,
        "measurement": 1234,
    },
    {
        **LOOK,
        "id": "shape_2_rect",
        "type": "rectangle",
        "x": 300,
        "y": 300,
        "width": 53.9,
        "height": 53.375,
        "rotation": 0,
        "area": 53.9 * 53.375,
        "perimeter": 2 * (53.9 + 53.375),
        "measurement": 53.9 * 53.375,
    },
]

# The readout's text, whether it is cut, and whether a neighbour covers it.
READOUT = """
  const el = document.querySelector('.status-bar .readout');
  if (!el) return null;
  const box = el.getBoundingClientRect();
  const style = getComputedStyle(el);
  const inner = box.width - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  const range = document.createRange();
  range.selectNodeContents(el);
  const text = range.getBoundingClientRect().width;
  const neighbours = [...document.querySelectorAll('.status-bar .unsaved, .status-bar .bar-btn, .status-bar .zoom')]
    .map((n) => n.getBoundingClientRect())
    .filter((r) => r.left < box.right && r.right > box.left);
  return { text: el.textContent, shown: el.innerText, title: el.getAttribute('title'), cut: el.scrollWidth > el.clientWidth || text > inner + 0.01,
           textWidth: text, boxWidth: inner, covered: neighbours.length,
           inWindow: box.left >= 0 && box.right <= window.innerWidth };
"""


class ReadoutInTheRealWindow(unittest.TestCase):
    def setUp(self):
        self.s = Session()
        self.assertTrue(wait_for(lambda: x_windows("KESTROVANE"), 20), "no window titled KESTROVANE")
        self.window = str(x_windows("KESTROVANE")[0])
        self.assertTrue(
            wait_for(lambda: self.s.sync_script("return !!document.querySelector('.page-tab')"), 20)
        )
        folder = tempfile.mkdtemp(prefix="kestrovane-status-")
        self.project = os.path.join(folder, "site.kestrovane")
        page = {
            "id": "page-1",
            "name": "Site",
            "imageData": None,
            "calibration": CALIBRATION,
            "shapes": SHAPES,
            "width": 1920,
            "height": 1080,
        }
        with zipfile.ZipFile(self.project, "w", zipfile.ZIP_STORED) as z:
            z.writestr("project.json", json.dumps({"version": "1.0.0", "name": "Site", "pages": [page]}))

    def tearDown(self):
        self.s.close()

    def resize(self, width, height):
        # The window has once kept its old size after the request (seen in CI); the request
        # is sent again then, as a user would drag the border again.
        for _ in range(3):
            subprocess.run(
                ["xdotool", "windowsize", "--sync", self.window, str(width), str(height)],
                check=True,
                timeout=10,
            )
            if wait_for(lambda: self.s.sync_script("return [innerWidth, innerHeight]") == [width, height]):
                return
        self.fail(self.s.sync_script("return [innerWidth, innerHeight]"))

    def select(self, index):
        # the layer panel lists front-most first; its row selects the shape on the canvas
        self.assertTrue(
            self.s.sync_script(
                """
          const row = document.querySelectorAll('.layer-row')[arguments[0]];
          if (row) row.click();
          return !!row;""",
                index,
            )
        )

    def readout(self, expected):
        """The readout once it shows `expected` and the bar has fitted itself (on a later frame)."""

        def fitted():
            seen = self.s.sync_script(READOUT) or {}
            return seen.get("text") == expected and not seen["cut"] and seen["inWindow"]

        wait_for(fitted, 5)
        return self.s.script(
            "requestAnimationFrame(() => requestAnimationFrame(() => done(null)));"
        ) or self.s.sync_script(READOUT)

    def test_number_and_unit_whole_at_1200_by_800_and_800_by_600(self):
        answers(self.s, self.project)
        menu(self.s, "Open")
        self.assertTrue(wait_for(lambda: toast(self.s) == "✅ Project loaded successfully"), toast(self.s))
        self.assertTrue(
            wait_for(lambda: self.s.sync_script("return document.querySelectorAll('.layer-row').length") == 2)
        )
        for width, height in ((1200, 800), (800, 600)):
            self.resize(width, height)
            for index, text, value in ((0, "Area: 2876.91 m²", "2876.91 m²"), (1, "Len: 1.23 km", "1.23 km")):
                self.select(index)
                seen = self.readout(text)
                # whole at the default size; at the minimum at least the number and unit, and
                # then the full text as tooltip
                if width == 1200:
                    self.assertEqual(seen["shown"], text)
                else:
                    self.assertIn(seen["shown"], (text, value))
                    self.assertEqual(seen["title"], None if seen["shown"] == text else text)
                self.assertFalse(seen["cut"], f"{width} x {height}: {seen}")
                self.assertEqual(seen["covered"], 0, f"{width} x {height}: {seen}")
                self.assertTrue(seen["inWindow"], f"{width} x {height}: {seen}")
            # with the unsaved mark shown too (adding a page marks the project)
            self.assertTrue(click(self.s, ".page-tab-add"))
            self.assertTrue(
                wait_for(lambda: self.s.sync_script("return !!document.querySelector('.unsaved')"))
            )
            self.assertTrue(click(self.s, ".page-tab", "Site"))
            self.assertTrue(
                wait_for(
                    lambda: self.s.sync_script("return document.querySelectorAll('.layer-row').length") == 2
                )
            )
            self.select(0)
            seen = self.readout("Area: 2876.91 m²")
            self.assertTrue(seen["shown"].endswith("2876.91 m²"), seen)
            self.assertFalse(seen["cut"], f"{width} x {height} with the unsaved mark: {seen}")
            self.assertEqual(seen["covered"], 0, f"{width} x {height} with the unsaved mark: {seen}")


if __name__ == "__main__":
    unittest.main()
