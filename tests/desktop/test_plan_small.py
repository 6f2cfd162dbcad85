"""A large plan shown small in the real window keeps its thin lines.

Page 1 of the A1 plan is imported (4767 x 3367 px at two pixels per point) and
drawn by the canvas at about 0.19; its pixels on the surface are compared with
pdftoppm's rendering of the same page at the same size.

A reference pixel is ink when its luminance is at most 215 of 255 (a one-pixel
line at two pixels per point, reduced to a fifth, darkens its pixel to about
205 in pdftoppm's rendering; paper is 255). The canvas shows it when one of the
3 x 3 surface pixels around the place it maps to is at most 235: a tolerance of
one pixel for placement and of 20 levels for the filters' different weights.
At least 95 % of the reference's ink must show (80 % showed when the picture was drawn in one step).
"""
import base64
import json
import os
import subprocess
import tempfile
import time
import unittest

from driver import ROOT, Session

PLAN = os.path.join(ROOT, "tests", "fixtures", "plans", "hall-a1-3pages.pdf")
PICTURE = (4767, 3367)
INK = 215
SHOWN = 235

SURFACE = """
  const c = document.querySelector('.canvas-container canvas.lower-canvas');
  if (!c) return null;
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let s = '';
  for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
  return { w: c.width, h: c.height, css: c.getBoundingClientRect().width, rgba: btoa(s) };
"""


def luminance(r, g, b):
    return 0.299 * r + 0.587 * g + 0.114 * b


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos : pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos : pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    return int(fields[1]), int(fields[2]), data[pos + 1 :]


class PlanShownSmall(unittest.TestCase):
    def setUp(self):
        self.s = Session()
        self.dir = tempfile.mkdtemp(prefix="plan-small-")

    def tearDown(self):
        self.s.close()

    def show_first_page(self):
        with open(os.path.join(self.s.fakes, "dialog-answers.jsonl"), "w") as f:
            f.write(json.dumps(PLAN) + "\n" + json.dumps(True) + "\n")
        self.s.sync_script("document.querySelector('[title=\"Import File (Ctrl+I)\"]').click(); return 1;")
        deadline = time.time() + 300
        while time.time() < deadline:
            toast = self.s.sync_script(
                "const t = document.querySelector('.toast'); return t && t.textContent;"
            )
            busy = self.s.sync_script("return !!document.querySelector('.loading-overlay');")
            if toast == "PDF: 3 pages imported" and not busy:
                break
            time.sleep(0.25)
        # the picture is drawn once the surface's centre is paper
        while time.time() < deadline:
            surface = self.s.sync_script(SURFACE)
            w, h = surface["w"], surface["h"]
            rgba = base64.b64decode(surface["rgba"])
            i = 4 * ((h // 2) * w + w // 2)
            if min(rgba[i : i + 3]) > 200:
                time.sleep(0.5)
                return self.s.sync_script(SURFACE)
            time.sleep(0.25)
        self.fail("the page was not shown")

    def test_thin_lines_show_as_pdftoppm_shows_them(self):
        surface = self.show_first_page()
        w, h = surface["w"], surface["h"]
        ratio = w / surface["css"]
        rgba = base64.b64decode(surface["rgba"])
        # the canvas fits the picture into 90 % of its size and centres it (zoom 1, no pan)
        cw, ch = w / ratio, h / ratio
        s = min(0.9 * cw / PICTURE[0], 0.9 * ch / PICTURE[1])
        self.assertLess(s, 0.25)
        shown_w, shown_h = PICTURE[0] * s * ratio, PICTURE[1] * s * ratio
        x0, y0 = (w - shown_w) / 2, (h - shown_h) / 2
        out = os.path.join(self.dir, "small")
        subprocess.run(
            [
                "pdftoppm",
                "-f",
                "1",
                "-l",
                "1",
                "-singlefile",
                "-scale-to-x",
                str(round(shown_w)),
                "-scale-to-y",
                str(round(shown_h)),
                PLAN,
                out,
            ],
            check=True,
        )
        rw, rh, ref = read_ppm(out + ".ppm")

        dark = bytearray(w * h)
        for p in range(w * h):
            if luminance(rgba[4 * p], rgba[4 * p + 1], rgba[4 * p + 2]) <= SHOWN:
                dark[p] = 1
        ink = found = 0
        for j in range(rh):
            cy = int(y0 + (j + 0.5) * shown_h / rh)
            for i in range(rw):
                k = 3 * (j * rw + i)
                if luminance(ref[k], ref[k + 1], ref[k + 2]) > INK:
                    continue
                ink += 1
                cx = int(x0 + (i + 0.5) * shown_w / rw)
                if any(
                    dark[y * w + x]
                    for y in range(max(cy - 1, 0), min(cy + 2, h))
                    for x in range(max(cx - 1, 0), min(cx + 2, w))
                ):
                    found += 1
        self.assertGreater(ink, 10000)
        print(f"\nreference ink pixels {ink}, shown {found / ink:.4f} at scale {s:.4f}")
        self.assertGreater(found / ink, 0.95)


if __name__ == "__main__":
    unittest.main()
