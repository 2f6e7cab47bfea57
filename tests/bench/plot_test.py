"""bench/plot.py: the charts kept in docs/charts are what it draws from the figures kept in
bench/results, they are SVG that an XML parser reads, the README quotes those figures, and a
ratio is the peer's time over vximgio's whatever units the programs chose."""

import json
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

ROOT = os.environ.get("VX_SOURCE_DIR") or os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PLOT = os.path.join(ROOT, "bench", "plot.py")
SVG = "{http://www.w3.org/2000/svg}"


def plot(*args):
    return subprocess.run([sys.executable, PLOT, *args], check=True, capture_output=True,
                          text=True).stdout


def texts(root):
    """(y, x, text) of every text element, in reading order."""
    found = []
    for t in root.iter(SVG + "text"):
        found.append((int(t.get("y")), int(t.get("x")), t.text))
    return sorted(found)


def median_entry(name, real_time, unit):
    return {"name": name + "_median", "run_name": name, "run_type": "aggregate",
            "repetitions": 3, "aggregate_name": "median", "real_time": real_time,
            "time_unit": unit}


class KeptCharts(unittest.TestCase):
    def test_are_what_the_script_draws_from_the_kept_figures(self):
        with tempfile.TemporaryDirectory() as out:
            plot("--out", out)
            for name in ("codecs.svg", "batch.svg"):
                with self.subTest(name):
                    with open(os.path.join(out, name), "rb") as drawn, \
                            open(os.path.join(ROOT, "docs", "charts", name), "rb") as kept:
                        self.assertEqual(drawn.read(), kept.read())

    def test_are_svg_with_the_runs_date_and_machine(self):
        with open(os.path.join(ROOT, "bench", "results", "convert.json")) as f:
            context = json.load(f)["context"]
        for name in ("codecs.svg", "batch.svg"):
            with self.subTest(name):
                root = ET.parse(os.path.join(ROOT, "docs", "charts", name)).getroot()
                self.assertEqual(root.tag, SVG + "svg")
                width, height = int(root.get("width")), int(root.get("height"))
                self.assertEqual(root.get("viewBox"), "0 0 %d %d" % (width, height))
                for rect in root.iter(SVG + "rect"):
                    self.assertGreaterEqual(float(rect.get("x", "0")), 0)
                    self.assertLessEqual(float(rect.get("x", "0")) + float(rect.get("width")),
                                         width)
                    self.assertLessEqual(float(rect.get("y", "0")), height)
                notes = " ".join(t for _, _, t in texts(root))
                self.assertIn("Run " + context["date"][:10], notes)
                self.assertIn(context["cpu_model"], notes)

    def test_the_readme_quotes_the_kept_figures(self):
        with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        tables = plot("--markdown")
        self.assertIn("| PNG to JPEG | ImageMagick |", tables)
        for line in tables.splitlines():
            if line:
                self.assertIn(line + "\n", readme)


def row_of(root, peer):
    """The texts on the peer's row and its bar."""
    placed = texts(root)
    y = next(y for y, _, t in placed if t == peer)
    bar = next(r for r in root.iter(SVG + "rect")
               if r.get("y") and int(r.get("y")) <= y <= int(r.get("y")) + int(r.get("height")))
    return [t for ty, _, t in placed if ty == y], float(bar.get("x")), float(bar.get("width"))


class Ratios(unittest.TestCase):
    def test_are_the_peers_time_over_ours_in_any_unit(self):
        rows = [  # peer, its median, its unit, the label expected beside it
            ("slower", 20.0, "ms", "2.00×"),
            ("faster", 5.0, "ms", "0.50×"),
            ("even", 10.0, "ms", "1.00×"),
            ("micro", 40000.0, "us", "4.00×"),
        ]
        ours = "png_import/photo/vx_import/real_time"
        # The mean, far from the median, must not count.
        entries = [median_entry(ours, 10.0, "ms"),
                   dict(median_entry(ours, 1.0, "ms"), aggregate_name="mean")]
        for peer, time, unit, _ in rows:
            entries.append(median_entry("png_import/photo/%s/real_time" % peer, time, unit))
        with tempfile.TemporaryDirectory() as folder:
            results, out = os.path.join(folder, "results"), os.path.join(folder, "out")
            os.makedirs(results)
            with open(os.path.join(results, "png_import.json"), "w") as f:
                json.dump({"context": {"date": "2030-05-06T07:08:09+00:00", "host_name": "box",
                                       "num_cpus": 2}, "benchmarks": entries}, f)
            plot("--results", results, "--out", out)
            self.assertFalse(os.path.exists(os.path.join(out, "batch.svg")))
            root = ET.parse(os.path.join(out, "codecs.svg")).getroot()
        for peer, _, _, label in rows:
            with self.subTest(peer):
                self.assertIn(label, row_of(root, peer)[0])
        self.assertIn("Run 2030-05-06 on box, 2 CPUs; the median of 3 repetitions.",
                      [t for _, _, t in texts(root)])
        # On the log scale 2 and 1/2 lie as far from 1, on either side of it.
        _, one, _ = row_of(root, "even")
        _, slower_left, slower_width = row_of(root, "slower")
        _, faster_left, faster_width = row_of(root, "faster")
        self.assertAlmostEqual(slower_left, one, delta=0.1)
        self.assertAlmostEqual(faster_left + faster_width, one, delta=0.1)
        self.assertAlmostEqual(slower_width, faster_width, delta=0.1)
        self.assertGreater(slower_width, 20)


if __name__ == "__main__":
    unittest.main()
