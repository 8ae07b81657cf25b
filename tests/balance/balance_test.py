#!/usr/bin/env python3
"""The balance run against a stand-in game whose results are known (fakegame/popjoust):
bands judged on the interval, stalls and failed processes reported, never dropped."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "balance")
FAKE = os.path.join(HERE, "fakegame")


def balance(*args, build=FAKE):
    with tempfile.TemporaryDirectory(prefix="balance_test_") as out:
        p = subprocess.run([sys.executable, SCRIPT, "--build", build, "--out", out, "--jobs", "2"]
                           + list(args), capture_output=True, text=True, timeout=120)
        rep = None
        if os.path.exists(os.path.join(out, "balance.json")):
            with open(os.path.join(out, "balance.json")) as f:
                rep = json.load(f)
        page = None
        if os.path.exists(os.path.join(out, "balance.html")):
            with open(os.path.join(out, "balance.html")) as f:
                page = f.read()
        return p, rep, page


def row(rep, fight, profile):
    return next(r for r in rep["table"] if r["fight"] == fight and r["profile"] == profile)


class BalanceRun(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.p, cls.rep, cls.page = balance("--seeds", "2", "--vehicles", "0-2")

    def test_fails_naming_the_fight_out_of_band_the_stall_and_the_failed_runs(self):
        self.assertEqual(self.p.returncode, 1, self.p.stderr)
        problems = self.rep["problems"]
        self.assertIn("L2 casual: win rate 0% outside its band 80-100 %", problems)
        self.assertIn("L2: 6 runs stalled", problems)
        self.assertIn("4 game processes failed", problems)
        self.assertFalse(any(p.startswith("L1") or p.startswith("B1 casual") for p in problems), problems)
        self.assertIn("balance: L2 casual: win rate 0% outside its band", self.p.stdout)

    def test_a_rate_a_few_runs_cannot_tell_from_its_band_passes_as_near_the_edge(self):
        l1 = row(self.rep, "L1", "casual")
        self.assertEqual((l1["wins"], l1["played"]), (5, 6))
        self.assertEqual(l1["verdict"], "near edge")
        self.assertEqual(row(self.rep, "B1", "casual")["verdict"], "near edge")
        self.assertEqual(row(self.rep, "L2", "casual")["verdict"], "below")

    def test_crash_and_missing_line_are_listed_with_the_command_to_replay_them(self):
        fails = {(f["vehicle"], f["seed"]): f for f in self.rep["failures"]}
        self.assertEqual(sorted(fails), [(1, 1), (1, 2), (2, 1), (2, 2)])
        self.assertIn("killed by signal 6, no result line", fails[(1, 1)]["error"])
        self.assertIn("exit code 0, no result line", fails[(2, 2)]["error"])
        self.assertIn("--bot good --boss 1 --vehicle 1 --seed 1", fails[(1, 1)]["command"])
        b1 = row(self.rep, "B1", "good")
        self.assertEqual((b1["runs"], b1["played"], b1["failed"]), (6, 2, 4))

    def test_figures_of_a_fight(self):
        l2 = row(self.rep, "L2", "casual")
        self.assertEqual(l2["losses"], {"water": 6, "duel": 0, "giveup": 0})
        # Frames 601, 602, 1201, 1202, 1801, 1802 at 60 a second.
        self.assertAlmostEqual(l2["median_seconds"], 1201.5 / 60)
        self.assertAlmostEqual(l2["p90_seconds"], 1801.5 / 60)
        self.assertEqual(l2["balloons_left"], 0)
        self.assertEqual(row(self.rep, "L1", "good")["balloons_left"], 2)
        self.assertEqual(row(self.rep, "L1", "casual")["vehicles"]["Runner"], 0.5)

    def test_page_is_self_contained_with_the_curve_before_the_table(self):
        self.assertLess(self.page.index("Difficulty curve"), self.page.index("<table"))
        self.assertNotIn("<script", self.page)
        self.assertNotIn("http", self.page.replace("http-equiv", ""))
        self.assertEqual(self.page.count("<polyline"), 3 + 3 * 2)  # the curve, median and p90 lines


class Arguments(unittest.TestCase):
    def test_a_clean_subset_passes(self):
        p, rep, _ = balance("--seeds", "1", "--levels", "1", "--profiles", "good,never")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertTrue(rep["passed"])
        self.assertEqual(rep["runs"], 10)

    def test_a_profile_the_target_lets_stall_is_listed_but_does_not_fail(self):
        build = tempfile.mkdtemp(prefix="balance_build_")
        self.addCleanup(shutil.rmtree, build, True)
        shutil.copy(os.path.join(FAKE, "popjoust"), build)
        os.makedirs(os.path.join(build, "assets", "Balance"))
        with open(os.path.join(FAKE, "assets", "Balance", "DifficultyTarget.json")) as f:
            target = json.load(f)
        target["stalls_allowed"] = ["never"]
        with open(os.path.join(build, "assets", "Balance", "DifficultyTarget.json"), "w") as f:
            json.dump(target, f)
        p, rep, _ = balance("--seeds", "1", "--levels", "2", "--profiles", "never,good", build=build)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertEqual(len(rep["stalls"]), 5)
        self.assertEqual(row(rep, "L2", "never")["stalled"], 5)

    def test_bad_input_is_refused(self):
        for args in (["--levels", "11"], ["--levels", "b2"], ["--profiles", "expert"],
                     ["--vehicles", "5"], ["--seeds", "0"], ["--build", "/nonexistent"]):
            with self.subTest(args=args):
                p, rep, _ = balance(*args)
                self.assertEqual(p.returncode, 2, p.stderr)
                self.assertIsNone(rep)


if __name__ == "__main__":
    unittest.main()
