"""Printing in the real window: the page writes its report to the print
document in the local data folder and hands it to the system opener, which the
test switch replaces by a recorder (opened.jsonl). The report is read back with
poppler's pdfinfo and pdftotext."""
import json
import os
import subprocess
import unittest

from driver import Session, x_windows
from test_host import wait_for


class PrintInTheRealWindow(unittest.TestCase):
    def setUp(self):
        self.s = Session()
        self.assertTrue(
            wait_for(lambda: self.s.sync_script("return !!document.querySelector('.page-tab')"), 20)
        )

    def tearDown(self):
        self.s.close()

    def click(self, selector, text=None):
        found = self.s.sync_script(
            """
          const [selector, text] = arguments;
          const el = [...document.querySelectorAll(selector)].find(e => text === null || e.textContent.includes(text));
          if (el) el.click();
          return !!el;""",
            selector,
            text,
        )
        self.assertTrue(found, f"{selector} {text or ''}")

    def toast(self):
        return self.s.sync_script("const t = document.querySelector('.toast'); return t && t.textContent")

    def test_print_opens_the_report_with_the_system(self):
        # a line drawn with the real pointer: the line tool, then a drag over the canvas
        self.click('[title="Line (L)"]')
        window = str(x_windows("KESTROVANE")[0])
        steps = [["mousemove", "--window", window, "400", "300"], ["mousedown", "1"]]
        steps += [["mousemove", "--window", window, str(400 + 40 * i), "300"] for i in range(1, 6)]
        steps += [["mouseup", "1"]]
        for step in steps:
            subprocess.run(["xdotool", *step], check=True, timeout=10)
        self.assertTrue(
            wait_for(lambda: self.s.sync_script("return document.querySelectorAll('.layer-row').length") == 1)
        )

        self.click('[title="File menu"]')
        self.click(".menu-item", "Print…")
        self.assertTrue(
            wait_for(lambda: self.s.sync_script("return !!document.querySelector('.modal .preview-img')"))
        )
        self.click(".action-btn.primary")
        self.assertTrue(
            wait_for(lambda: self.toast() == "🖨 PDF opened — use your PDF viewer to print", 60), self.toast()
        )
        self.assertFalse(self.s.sync_script("return !!document.querySelector('.modal')"))

        printed = os.path.join(self.s.data_home, "com.kestrovane.app", "kestrovane_print.pdf")
        with open(os.path.join(self.s.fakes, "opened.jsonl")) as f:
            self.assertEqual([json.loads(line)["target"] for line in f], [printed])
        info = subprocess.run(["pdfinfo", printed], capture_output=True, text=True, check=True).stdout
        self.assertRegex(info, r"(?m)^Pages:\s+2$")
        self.assertRegex(info, r"(?m)^Page size:\s+841\.89 x 595\.2\d* pts \(A4\)")
        table = subprocess.run(
            ["pdftotext", "-layout", "-f", "2", "-l", "2", printed, "-"],
            capture_output=True,
            text=True,
            check=True,
        ).stdout
        self.assertEqual(table.split()[:5], ["Measurements", "Type", "Label", "Measurement", "Unit"])
        self.assertRegex(table, r"line\s+line 1\s+\d+\.\d+ m\s+m")
        # no save dialog was shown for printing
        self.assertFalse(os.path.exists(os.path.join(self.s.fakes, "dialog-calls.jsonl")))


if __name__ == "__main__":
    unittest.main()
