"""Importing plans in the real window: the rasteriser's worker under the page's
security policy in WebKitGTK, and the pictures the page then holds.

The open dialog and the question are answered by the host's scripted fakes; the
pictures are read back from the image elements the canvas decodes them with.
"""
import json
import os
import subprocess
import time
import unittest

from driver import ROOT, Session, x_windows

PLANS = os.path.join(ROOT, "tests", "fixtures", "plans")

WATCH = """
  window.__violations = [];
  document.addEventListener('securitypolicyviolation',
    (e) => window.__violations.push(e.violatedDirective + ' ' + e.blockedURI));
  window.__workers = [];
  const Base = window.Worker;
  window.Worker = class extends Base {
    constructor(url, options) {
      super(url, options);
      window.__workers.push(String(url));
    }
  };
  window.__pictures = [];
  const make = document.createElement.bind(document);
  document.createElement = (name, ...rest) => {
    const el = make(name, ...rest);
    if (String(name).toLowerCase() === 'img') window.__pictures.push(el);
    return el;
  };
  return true;
"""

STATE = """
  const pictures = window.__pictures
    .filter((img) => img.src.startsWith('data:') && img.complete && img.naturalWidth)
    .map((img) => [img.src.slice(0, img.src.indexOf(';')), img.naturalWidth, img.naturalHeight]);
  const toast = document.querySelector('.toast');
  return {
    tabs: [...document.querySelectorAll('.page-tab .page-tab-name')].map((e) => e.textContent),
    busy: !!document.querySelector('.loading-overlay'),
    toast: toast ? toast.textContent : null,
    pictures, violations: window.__violations,
  };
"""


# The colour at (x, y) of the first decoded picture of a size, as [r, g, b].
PIXEL = """
  const [w, h, x, y] = arguments;
  const img = window.__pictures.find((i) => i.complete && i.naturalWidth === w && i.naturalHeight === h);
  if (!img) return null;
  const c = document.createElement('canvas');
  c.width = 1;
  c.height = 1;
  const g = c.getContext('2d');
  g.drawImage(img, -x, -y);
  return [...g.getImageData(0, 0, 1, 1).data.slice(0, 3)];
"""


class ImportInTheWindow(unittest.TestCase):
    def setUp(self):
        self.s = Session()
        self.assertTrue(self.s.sync_script(WATCH))

    def tearDown(self):
        self.s.close()

    def answer(self, *answers):
        with open(os.path.join(self.s.fakes, "dialog-answers.jsonl"), "w") as f:
            f.write("".join(json.dumps(a) + "\n" for a in answers))

    def import_and_wait(self, done, timeout=300):
        self.s.sync_script("document.querySelector('[title=\"Import File (Ctrl+I)\"]').click(); return 1;")
        deadline = time.time() + timeout
        while time.time() < deadline:
            state = self.s.sync_script(STATE)
            if done(state):
                return state
            time.sleep(0.25)
        self.fail(f"import did not finish: {state}")

    def test_three_a1_pages_and_a_picture(self):
        self.answer(os.path.join(PLANS, "hall-a1-3pages.pdf"), True, os.path.join(PLANS, "hall-plan.png"))
        state = self.import_and_wait(lambda st: st["toast"] == "PDF: 3 pages imported" and not st["busy"])
        self.assertEqual(state["tabs"], ["PDF Page 1", "PDF Page 2", "PDF Page 3"])
        self.assertEqual(state["violations"], [])
        # the canvas decodes the first page's picture: 4767 x 3367 at two pixels per point
        deadline = time.time() + 60
        while time.time() < deadline and ["data:image/png", 4767, 3367] not in state["pictures"]:
            time.sleep(0.25)
            state = self.s.sync_script(STATE)
        self.assertIn(["data:image/png", 4767, 3367], state["pictures"])
        # drawn in workers on off-screen canvases: the annotation's light-yellow box from its
        # appearance, the white sheet, the east wall's dark band just inside its outer face
        workers = self.s.sync_script("return window.__workers")
        self.assertTrue(any("/assets/pdfRender.worker-" in w for w in workers), workers)
        note = self.s.sync_script(PIXEL, 4767, 3367, 430, 900)
        self.assertGreater(note[0], 230)
        self.assertLess(note[2], 230)
        self.assertTrue(all(v > 245 for v in self.s.sync_script(PIXEL, 4767, 3367, 20, 20)))
        self.assertFalse(all(v > 245 for v in self.s.sync_script(PIXEL, 4767, 3367, 4385, 1200)))
        # switching to page 3 shows it upright, portrait
        self.s.sync_script("document.querySelectorAll('.page-tab')[2].click(); return 1;")
        deadline = time.time() + 60
        while time.time() < deadline and ["data:image/png", 3367, 4767] not in state["pictures"]:
            time.sleep(0.25)
            state = self.s.sync_script(STATE)
        self.assertIn(["data:image/png", 3367, 4767], state["pictures"])
        # upright: the east wall runs along the top (y 374 to 391)
        self.assertFalse(all(v > 245 for v in self.s.sync_script(PIXEL, 3367, 4767, 1200, 382)))
        self.assertTrue(all(v > 245 for v in self.s.sync_script(PIXEL, 3367, 4767, 1200, 360)))

        # a picture keeps its own bytes, stored without a picture type
        state = self.import_and_wait(
            lambda st: ["data:application/octet-stream", 4000, 2828] in st["pictures"], timeout=120
        )
        self.assertEqual(state["violations"], [])

        with open(os.path.join(self.s.fakes, "dialog-calls.jsonl")) as f:
            calls = [json.loads(line) for line in f]
        self.assertEqual([c["op"] for c in calls], ["open", "message", "open"])
        self.assertEqual(
            calls[0]["filters"],
            [
                {"name": "Images & PDFs", "extensions": ["png", "jpg", "jpeg", "pdf", "dxf"]},
                {"name": "All Files", "extensions": ["*"]},
            ],
        )
        self.assertEqual(calls[1]["title"], "Multi-page PDF")

    def test_a_file_that_is_no_picture_is_refused_with_a_message(self):
        self.answer(os.path.join(PLANS, "not-a-picture.png"))
        message = "Import error: The file is not a picture that can be shown"
        state = self.import_and_wait(lambda st: st["toast"] == message, timeout=60)
        self.assertEqual(state["pictures"], [])
        self.assertEqual(state["violations"], [])
        self.assertEqual(
            self.s.sync_script("return document.querySelectorAll('[title=\"Unsaved changes\"]').length"), 0
        )

    def test_file_keys_while_an_import_runs_are_refused(self):
        # a second open dialog would take the small plan and end the import with it
        self.answer(
            os.path.join(PLANS, "hall-a1-3pages.pdf"), True, os.path.join(PLANS, "a4-portrait.pdf"), True
        )
        self.s.sync_script(
            "window.__infos = []; const info = console.info.bind(console);"
            "console.info = (...a) => { window.__infos.push(a.join(' ')); info(...a); }; return 1;"
        )
        window = str(x_windows("KESTROVANE")[0])
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=10)
        subprocess.run(["xdotool", "key", "ctrl+i"], check=True, timeout=30)
        deadline = time.time() + 90
        while time.time() < deadline and not self.s.sync_script(STATE)["busy"]:
            time.sleep(0.1)
        self.assertTrue(self.s.sync_script(STATE)["busy"], "the import did not start")
        subprocess.run(["xdotool", "key", "ctrl+i", "ctrl+o", "ctrl+n"], check=True, timeout=30)
        refusals = [
            f"[Files] {op} refused: importFile is still running"
            for op in ("importFile", "openProject", "newProject")
        ]
        deadline = time.time() + 90
        while time.time() < deadline and self.s.sync_script("return window.__infos.length") < 3:
            time.sleep(0.25)
        self.assertEqual([t for t in self.s.sync_script("return window.__infos") if "[Files]" in t], refusals)
        deadline = time.time() + 300
        state = self.s.sync_script(STATE)
        while time.time() < deadline and (state["busy"] or state["toast"] != "PDF: 3 pages imported"):
            time.sleep(0.25)
            state = self.s.sync_script(STATE)
        self.assertEqual(state["toast"], "PDF: 3 pages imported")
        self.assertEqual(state["tabs"], ["PDF Page 1", "PDF Page 2", "PDF Page 3"])
        with open(os.path.join(self.s.fakes, "dialog-calls.jsonl")) as f:
            self.assertEqual([json.loads(line)["op"] for line in f], ["open", "message"])


if __name__ == "__main__":
    unittest.main()
