# SPDX-License-Identifier: MIT
"""The binding's follows and summary (the environment of python_binding_test.py)."""

import os
import random
import statistics
import tempfile
import threading
import time
import unittest

import tavrolin


class WatchTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def file(self, name, data=b""):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as file:
            file.write(data)
        return path

    def test_summary_gives_the_tools_figures(self):
        path = self.file("stats.log", b"3\r\n1\r\n4\r\n1\r\n5\r\n9\r\n2\r\n6\r\n")
        figures = tavrolin.summary(path)
        self.assertIsInstance(figures, tavrolin.Summary)
        self.assertEqual((figures.count, figures.min, figures.max, figures.mean, figures.median, figures.first,
                          figures.last, figures.stopped), (8, 1, 9, 3.875, 3.5, 3, 6, None))
        self.assertAlmostEqual(figures.stddev, statistics.pstdev([3, 1, 4, 1, 5, 9, 2, 6]))
        self.assertAlmostEqual(figures.p95, 7.95)
        self.assertEqual(figures.sparkline, "\u2583\u2581\u2584\u2581\u2585\u2588\u2582\u2586")
        random.seed(31)
        values = [random.uniform(-1e3, 1e3) for _ in range(1001)]
        read = list(tavrolin.read_stats(self.file("many.log", b"".join(b"%r\r\n" % value for value in values))))
        figures = tavrolin.summary(os.path.join(self.dir.name, "many.log"))
        quantiles = statistics.quantiles(read, n=100, method="inclusive")
        for mine, theirs in zip((figures.p1, figures.p5, figures.p95, figures.p99),
                                (quantiles[0], quantiles[4], quantiles[94], quantiles[98])):
            self.assertAlmostEqual(mine, theirs, delta=1e-9)
        self.assertEqual(figures.median, statistics.median(read))
        self.assertAlmostEqual(figures.mean, statistics.fmean(read))

        for data, count, stopped in [(b"1\r\nabc\r\n", 1, "stats.log:2:1: number read 2 fails, and every later one"),
                                     (b"5\r\n\x1a7\r\n", 1,
                                      "stats.log:2:1: 0x1A ends the readable text: nothing after it is ever read"),
                                     (b"", 0, None)]:
            with self.subTest(data=data):
                figures = tavrolin.summary(self.file("stats.log", data))
                self.assertEqual(figures.count, count)
                self.assertEqual(figures.stopped, None if stopped is None else os.path.join(self.dir.name, stopped))
        self.assertEqual(figures.mean, None)
        missing = os.path.join(self.dir.name, "missing.log")
        with self.assertRaises(FileNotFoundError):
            tavrolin.summary(missing)
        for follow in (tavrolin.follow_stats, tavrolin.follow_stuff):
            with self.assertRaises(FileNotFoundError):
                next(follow(missing))
        with self.assertRaises(IsADirectoryError):
            tavrolin.summary(self.dir.name)
        self.assertFalse(os.path.exists(missing))

    def test_follow_stats_through_appends_a_partial_record_and_a_reset(self):
        path = self.file("stats.log", b"1\r\n2\r\n3\r\n")
        stop = threading.Event()
        notes = []

        def host():
            time.sleep(0.2)
            tavrolin.store_stats(4.5, path)
            time.sleep(0.2)
            with open(path, "ab") as file:
                file.write(b"-12")
            time.sleep(0.2)
            with open(path, "ab") as file:
                file.write(b".5\r\n")
            time.sleep(0.2)
            tavrolin.reset_stats(path)
            time.sleep(0.2)
            tavrolin.store_stats(7, path)
            time.sleep(0.3)
            stop.set()

        writer = threading.Thread(target=host)
        writer.start()
        seen = list(tavrolin.follow_stats(path, last=2, stop=stop, interval=0.05, on_note=notes.append))
        writer.join()
        self.assertEqual(seen, [2, 3, 4.5, -12.5, 7])
        self.assertEqual(notes, ["%s: emptied; following from its new start" % path])

    def test_follow_stuff_ends_after_its_timeout(self):
        path = self.file("stuff.log", b"one\r\ntwo\r\n" + b"x" * 120 + b"\r\n")
        started = time.monotonic()
        self.assertEqual(list(tavrolin.follow_stuff(path, timeout=0.3, interval=0.05)),
                         ["one", "two", "x" * 99, "x" * 21])
        self.assertGreaterEqual(time.monotonic() - started, 0.3)
        self.assertEqual(list(tavrolin.follow_stuff(path, last=0, timeout=0.1, encoding=None)), [])
        with self.assertRaises(ValueError):
            next(tavrolin.follow_stuff(path, last=-1))


if __name__ == "__main__":
    unittest.main()
