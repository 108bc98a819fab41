#!/usr/bin/env python3
"""tools/lib/bench_table.py on small round files: the medians, the largest
gaps and ticks, the ratio range, and one round passed through unchanged."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "lib", "bench_table.py")


def row(step, scale, time_ms, baseline_ms=None, ratio=None, tick=None):
    return {"step": step, "scale": scale, "time_ms": time_ms, "baseline_ms": baseline_ms, "ratio": ratio,
            "largest_tick_ms": tick, "ticks": 1}


class BenchTableTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def run_table(self, rounds):
        """rounds: {(scale, round): [rows]}; returns (exit code, output, rows written)."""
        files = []
        for (scale, number), rows in rounds.items():
            name = os.path.join(self.folder.name, "scale%d-round%d.json" % (scale, number))
            with open(name, "w") as f:
                json.dump(rows, f)
            files.append(name)
        out = os.path.join(self.folder.name, "out.json")
        done = subprocess.run([sys.executable, SCRIPT, out] + files, capture_output=True, text=True)
        written = json.load(open(out)) if done.returncode == 0 else None
        return done.returncode, done.stdout + done.stderr, written

    def test_rounds_give_medians_and_the_largest_gap_and_tick(self):
        step = "removal step 14 files / floor"
        gap = "removal largest gap between messages"
        code, output, rows = self.run_table({
            (100, 1): [row(step, 100, 2000, 1000, 2.00, 250), row(gap, 100, 40)],
            (100, 2): [row(step, 100, 1100, 1000, 1.10, 240), row(gap, 100, 95)],
            (100, 3): [row(step, 100, 1200, 1000, 1.20, 260), row(gap, 100, 45)],
        })
        self.assertEqual(code, 0, output)
        by_step = {r["step"]: r for r in rows}
        files = by_step[step]
        # The median, not the mean (1.43) nor the first round.
        self.assertAlmostEqual(files["ratio"], 1.20)
        self.assertAlmostEqual(files["time_ms"], 1200)
        self.assertAlmostEqual(files["baseline_ms"], 1000)
        self.assertAlmostEqual(files["largest_tick_ms"], 260)
        self.assertEqual(files["rounds"], 3)
        self.assertEqual(files["round_ratios"], [2.00, 1.10, 1.20])
        # The worst round's gap, not the median (45).
        self.assertAlmostEqual(by_step[gap]["time_ms"], 95)
        self.assertIn("1.10-2.00", output)

    def test_one_round_passes_through_and_scales_keep_their_order(self):
        rounds = {
            (100, 1): [row("removal step 3 printers / floor", 100, 800, 700, 1.14)],
            (10, 1): [row("removal step 3 printers / floor", 10, 80, 70, 1.14)],
            (1, 1): [row("removal step 3 printers / floor", 1, 8, 7, 1.14), row("BuildPlan", 1, 0.5)],
        }
        code, output, rows = self.run_table(rounds)
        self.assertEqual(code, 0, output)
        self.assertEqual([r["scale"] for r in rows], [1, 1, 10, 100])
        self.assertEqual(rows[0], rounds[(1, 1)][0])
        self.assertNotIn("ratio range", output)

    def test_a_row_missing_from_a_round_is_merged_from_the_rounds_that_have_it(self):
        step = "removal step 15 registry / floor"
        code, output, rows = self.run_table({
            (10, 1): [row(step, 10, 100, 50, 2.00)],
            (10, 2): [],
            (10, 3): [row(step, 10, 60, 50, 1.20)],
        })
        self.assertEqual(code, 0, output)
        self.assertEqual(len(rows), 1)
        self.assertEqual(rows[0]["rounds"], 2)
        self.assertAlmostEqual(rows[0]["ratio"], 1.60)

    def test_a_file_not_named_for_a_round_is_refused(self):
        stray = os.path.join(self.folder.name, "scale1.json")
        with open(stray, "w") as f:
            json.dump([], f)
        out = os.path.join(self.folder.name, "out.json")
        done = subprocess.run([sys.executable, SCRIPT, out, stray], capture_output=True, text=True)
        self.assertNotEqual(done.returncode, 0)
        self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
