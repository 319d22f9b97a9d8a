# SPDX-License-Identifier: MIT
"""The tool's summary, follow and plot, run as processes (the environment of cli_test.py).

CHROMIUM, where set, names the browser that the picture test opens the SVG in for a screenshot;
otherwise chromium on PATH, and the screenshot is skipped, with the reason, where there is none."""

import json
import os
import queue
import random
import shutil
import signal
import statistics
import subprocess
import threading
import time
import unittest
import xml.etree.ElementTree as ElementTree

from cli_test import EMULATOR, TOOL, WINDOWS, ToolCase as Case, read, run, setUpModule, tearDownModule  # noqa: F401

SVG = "{http://www.w3.org/2000/svg}"
# How long a follow may take to show a change: Wine's start and the Windows tool's polling
# take longer than inotify.
PATIENCE = 60 if EMULATOR else 20
# How long a follow is given to look at the file before the next step, where the step shows
# nothing by itself (a partial record).
SETTLE = 2.0 if EMULATOR else 0.5


class SummaryTest(Case):
    def test_figures_of_a_small_file(self):
        path = self.file("stats.log", b"3\r\n1\r\n4\r\n1\r\n5\r\n9\r\n2\r\n6\r\n")
        expected = (b"count     8\nmin       1\nmax       9\nmean      3.875\nstddev    2.57087\np1        1\n"
                    b"p5        1\nmedian    3.5\np95       7.95\np99       8.79\nfirst     3\nlast      6\n")
        env_utf8 = {"LC_ALL": "C.UTF-8"}
        # The Windows tool writes block characters to a console of the UTF-8 code page only.
        self.assertEqual(self.ok("summary", path, env=env_utf8),
                         expected + (b"sparkline -_=_+@.*\n" if WINDOWS else
                                     "sparkline \u2583\u2581\u2584\u2581\u2585\u2588\u2582\u2586\n".encode()))
        # ASCII when asked, and where the locale's characters are not UTF-8.
        self.assertEqual(self.ok("summary", "--ascii", path, env=env_utf8), expected + b"sparkline -_=_+@.*\n")
        if not WINDOWS:
            self.assertEqual(self.ok("summary", path, env={"LC_ALL": "", "LC_CTYPE": "", "LANG": "C"}),
                             expected + b"sparkline -_=_+@.*\n")
        figures = json.loads(self.ok("summary", "--json", path))
        self.assertEqual(figures, {"file": path, "count": 8, "min": 1, "max": 9, "mean": 3.875, "stddev": 2.57087,
                                   "p1": 1, "p5": 1, "median": 3.5, "p95": 7.95, "p99": 8.79, "first": 3, "last": 6,
                                   "sparkline": "\u2583\u2581\u2584\u2581\u2585\u2588\u2582\u2586", "stopped": None})

    def test_figures_agree_with_pythons_statistics(self):
        random.seed(31)
        values = [random.choice((random.gauss(100, 30), random.uniform(-1e6, 1e6))) for _ in range(3001)]
        path = self.file("stats.log", b"".join(b"%r\r\n" % value for value in values))
        listed = [float(line) for line in self.ok("list-stats", path).split()]
        figures = json.loads(self.ok("summary", "--json", path))
        quantiles = statistics.quantiles(listed, n=100, method="inclusive")
        expected = {"count": len(listed), "min": min(listed), "max": max(listed), "mean": statistics.fmean(listed),
                    "stddev": statistics.pstdev(listed), "median": statistics.median(listed), "p1": quantiles[0],
                    "p5": quantiles[4], "p95": quantiles[94], "p99": quantiles[98], "first": listed[0],
                    "last": listed[-1]}
        for name, value in expected.items():
            # Six significant digits, and the float the figure passes through.
            self.assertAlmostEqual(figures[name] / value, 1, delta=1e-5, msg=name)
        self.assertEqual(len(figures["sparkline"]), 64)

    def test_where_the_reads_stop(self):
        cases = [(b"1\r\n2\r\nabc\r\n3\r\n", 2, {"line": 3, "column": 1},
                  "number read 3 fails at 'abc'; every later gather-stats returns 2"),
                 (b"5\r\n\x1a7\r\n", 1, {"line": 2, "column": 1},
                  "0x1A ends the readable text: the 3 bytes after it (1 lines) are never read"),
                 (b"", 0, None, None), (b" \r\n\r\n", 0, None, None)]
        for data, count, where, note in cases:
            with self.subTest(data=data):
                path = self.file("stats.log", data)
                status, out, err = run("summary", path)
                self.assertEqual((status, out.split(b"\n")[0]), (0, b"count     %d" % count))
                self.assertEqual(err, b"" if where is None else
                                 b"tavrolin: %s:%d:%d: %s\n" % (os.fsencode(path), where["line"], where["column"],
                                                                note.encode()))
                figures = json.loads(self.ok("summary", "--json", path))
                self.assertEqual(figures["stopped"], None if where is None else dict(where, note=note))
                self.assertEqual(figures["count"], count)
                if count == 0:
                    self.assertEqual((figures["mean"], figures["sparkline"]), (None, ""))
                    self.assertEqual(out, b"count     0\n")


class Follower:
    """A follow run as a process, its output lines collected as they come."""

    def __init__(self, *arguments, collect=("out", "err")):
        self.process = subprocess.Popen([*EMULATOR, TOOL, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        stdin=subprocess.DEVNULL)
        self.lines = {"out": queue.Queue(), "err": queue.Queue()}
        self.threads = [threading.Thread(target=self.collect, args=(stream, self.lines[name]), daemon=True)
                        for name, stream in (("out", self.process.stdout), ("err", self.process.stderr))
                        if name in collect]
        for thread in self.threads:
            thread.start()

    @staticmethod
    def collect(stream, lines):
        for line in iter(stream.readline, b""):
            lines.put(line)
        lines.put(None)

    def next(self, name="out"):
        try:
            return self.lines[name].get(timeout=PATIENCE)
        except queue.Empty:
            return "nothing within %d s" % PATIENCE

    def rest(self, name):
        lines = []
        while True:
            line = self.lines[name].get(timeout=PATIENCE)
            if line is None:
                return lines
            lines.append(line)

    def stop(self, how=signal.SIGINT):
        """Ends the follow; its status, and what it wrote since the last lines taken."""
        if WINDOWS:
            self.process.kill()  # Wine passes no POSIX signal on as a Windows one
        else:
            self.process.send_signal(how)
        status = self.process.wait(timeout=PATIENCE)
        done = status, self.rest("out"), self.rest("err")
        self.close()
        return done

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=PATIENCE)
        for thread in self.threads:
            thread.join(timeout=PATIENCE)
        for stream in (self.process.stdout, self.process.stderr):
            if not stream.closed:
                stream.close()


class FollowTest(Case):
    def store(self, operation, operand, path):
        """A store from another process: the tool's own."""
        self.ok(operation, operand, path)

    def append(self, path, data):
        with open(path, "ab") as file:
            file.write(data)

    def test_follow_stats_through_appends_a_partial_record_a_reset_and_0x1a(self):
        path = self.file("stats.log", b"1\r\n2\r\n3\r\n")
        follow = Follower("follow-stats", "--number", path)
        self.addCleanup(follow.close)
        self.assertEqual([follow.next() for _ in range(3)], [b"1\t1\n", b"2\t2\n", b"3\t3\n"])
        self.store("store-stats", "4.5", path)
        self.assertEqual(follow.next(), b"4\t4.5\n")
        # A record caught mid-write is printed once it is whole.
        self.append(path, b"-12")
        time.sleep(SETTLE)
        self.append(path, b"34e-2\r\n")
        self.assertEqual(follow.next(), b"5\t-12.34\n")
        self.ok("reset-stats", path)  # a reset
        self.assertEqual(follow.next("err"), b"tavrolin: %s: emptied; following from its new start\n" % os.fsencode(path))
        self.store("store-stats", "7", path)
        self.assertEqual(follow.next(), b"1\t7\n")
        # 0x1A: said once, and what is stored after it is never printed.
        self.append(path, b"8\x1a9\r\n")
        self.assertEqual(follow.next(), b"2\t8\n")
        self.assertEqual(follow.next("err"), b"tavrolin: %s:2:2: 0x1A ends the readable text: the 3 bytes after it "
                                             b"(1 lines) are never read\n" % os.fsencode(path))
        self.store("store-stats", "10", path)
        time.sleep(SETTLE)
        self.ok("reset-stats", path)
        self.assertEqual(follow.next("err"), b"tavrolin: %s: emptied; following from its new start\n" % os.fsencode(path))
        self.store("store-stats", "11", path)
        self.assertEqual(follow.next(), b"1\t11\n")
        status, out, err = follow.stop()
        self.assertEqual((out, err), ([], []))
        if not WINDOWS:
            self.assertEqual(status, 0)

    def test_follow_stuff_starts_with_the_last_lines(self):
        path = self.file("stuff.log", b"".join(b"line %d\r\n" % n for n in range(1, 8)) + b"x" * 150 + b"\r\n")
        follow = Follower("follow-stuff", "-n", "3", path)
        self.addCleanup(follow.close)
        # A line of 150 characters is two line reads.
        self.assertEqual([follow.next() for _ in range(3)], [b"line 7\n", b"x" * 99 + b"\n", b"x" * 51 + b"\n"])
        self.append(path, b"half a li")
        time.sleep(SETTLE)
        self.append(path, b"ne\r\n")
        self.store("store-stuff", "two\nlines", path)
        self.assertEqual([follow.next() for _ in range(3)], [b"half a line\n", b"two\n", b"lines\n"])
        status, out, err = follow.stop(signal.SIGTERM)
        self.assertEqual((out, err), ([], []))
        if not WINDOWS:
            self.assertEqual(status, 0)
        # --lines=1: the last line, and what comes after it.
        follow = Follower("follow-stuff", "--lines=1", path)
        self.addCleanup(follow.close)
        self.assertEqual(follow.next(), b"lines\n")
        self.store("store-stuff", "new", path)
        self.assertEqual(follow.next(), b"new\n")
        follow.stop()

    def test_follow_ends_when_its_output_closes(self):
        if WINDOWS:
            self.skipTest("the Windows tool learns that its output has gone at its next write only")
        path = self.file("stuff.log", b"one\r\n")
        follow = Follower("follow-stuff", path, collect=("err",))
        self.assertEqual(follow.process.stdout.readline(), b"one\n")
        follow.process.stdout.close()
        self.assertEqual(follow.process.wait(timeout=PATIENCE), 0)
        self.assertEqual(follow.rest("err"), [])
        follow.close()

    def test_follow_uses_no_cpu_while_idle(self):
        if WINDOWS:
            self.skipTest("the Windows tool polls")
        if EMULATOR:
            self.skipTest("an emulator's own threads take CPU time in the tool's process")
        path = self.file("stuff.log", b"one\r\n")
        follow = Follower("follow-stuff", path)
        self.assertEqual(follow.next(), b"one\n")
        with open("/proc/%d/stat" % follow.process.pid) as stat:
            before = stat.read().split()[13:15]
        time.sleep(1)
        with open("/proc/%d/stat" % follow.process.pid) as stat:
            after = stat.read().split()[13:15]
        follow.stop()
        self.assertEqual(before, after, "user and system ticks while nothing changed")

    def test_wrong_follows(self):
        missing = self.file("missing.log")
        for arguments in (("follow-stuff",), ("follow-stats",), ("summary",), ("plot", "-o", self.file("p.svg"))):
            with self.subTest(arguments=arguments):
                self.assertEqual(run(*arguments, missing),
                                 (1, b"", b"tavrolin: %s: No such file or directory\n" % os.fsencode(missing)))
        self.assertFalse(os.path.exists(missing))
        self.assertFalse(os.path.exists(self.file("p.svg")))
        for arguments in (("follow-stuff",), ("summary",)):
            with self.subTest(arguments=arguments):
                self.assertEqual(run(*arguments, self.dir.name), (1, b"", b"tavrolin: %s: Is a directory\n" %
                                                                   os.fsencode(self.dir.name)))
        path = self.file("stuff.log", b"")
        for arguments, message in [(("follow-stuff", "-n", "x", path), b"N is not a whole number of 0 or more: 'x'"),
                                   (("follow-stats", "-n", "-2", path), b"N is not a whole number of 0 or more: '-2'"),
                                   (("follow-stuff", path, "-n"), b"the option needs a value: '-n'"),
                                   (("follow-stats", "--json", path), b"follow-stats takes no option --json"),
                                   (("summary", "-o", "x.svg", path), b"summary takes no option -o"),
                                   (("plot", path), b"plot draws into the FILE of -o FILE, which is missing"),
                                   (("summary", "--ascii=yes", path), b"the option takes no value: '--ascii=yes'")]:
            with self.subTest(arguments=arguments):
                self.assertEqual(run(*arguments), (2, b"", b"tavrolin: " + message + b"\nTry 'tavrolin --help'.\n"))


class PlotTest(Case):
    def points(self, svg):
        root = ElementTree.fromstring(svg)
        self.assertEqual(root.tag, SVG + "svg")
        line = root.find(".//%spolyline[@class='values']" % SVG)
        note = root.find(".//%stext[@class='note']" % SVG).text
        return [tuple(map(float, point.split(","))) for point in line.get("points").split()], note, root

    def test_one_point_per_value_and_buckets_for_a_long_file(self):
        values = [0.5, 3, -2, 1e3, 7]
        # A name with characters that XML escapes (of those that Windows takes in a name).
        path = self.file("small & 'quoted' stats.log", b"".join(b"%r\r\n" % value for value in values))
        self.ok("plot", path, "-o", self.file("small.svg"))
        points, note, root = self.points(read(self.file("small.svg")))
        self.assertEqual(note, "5 numbers, one point each")
        self.assertEqual(root.find(SVG + "title").text, "small & 'quoted' stats.log")
        self.assertEqual(len(points), 5)
        xs, ys = zip(*points)
        self.assertEqual(list(xs), sorted(xs))
        # Higher values stand higher: SVG's y grows downwards.
        self.assertEqual(sorted(range(5), key=lambda i: ys[i]), sorted(range(5), key=lambda i: -values[i]))
        self.assertGreaterEqual(len(root.findall(".//%sg[@class='axes']/%stext" % (SVG, SVG))), 6)
        # A picture on standard output is the same.
        self.assertEqual(self.ok("plot", path, "-o", "-"), read(self.file("small.svg")))

        long = self.file("long.log", b"".join(b"%d\r\n" % (n % 97) for n in range(4500)))
        points, note, _ = self.points(self.ok("plot", long, "-o", "-"))
        self.assertEqual(note, "4500 numbers in 900 buckets of 5: each its mean (line), lowest and highest (band)")
        self.assertEqual(len(points), 900)

    def test_the_picture_opens_in_a_browser(self):
        browser = os.environ.get("CHROMIUM") or shutil.which("chromium")
        if not browser:
            self.skipTest("no chromium on PATH (Debian's package chromium) to take a screenshot")
        path = self.file("stats.log", b"".join(b"%d\r\n" % (n * n % 17) for n in range(40)))
        picture = self.file("stats.svg")
        self.ok("plot", path, "-o", picture)
        screenshot = self.file("stats.png")
        flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-quic",
                 "--user-data-dir=" + self.file("profile"), "--window-size=800,450", "--screenshot=" + screenshot]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium does not start as root with its sandbox
        done = subprocess.run([browser, *flags, "file://" + picture], capture_output=True, timeout=120,
                              stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 0, done.stderr[-2000:])
        png = read(screenshot)
        self.assertTrue(png.startswith(b"\x89PNG\r\n\x1a\n"))
        self.assertGreater(len(png), 5000, "a screenshot with a picture in it, not a blank page")

    def test_a_picture_is_never_written_over_the_log(self):
        path = self.file("stats.log", b"1\r\n2\r\n")
        status, out, err = run("plot", path, "-o", path)
        self.assertEqual((status, out), (1, b""))
        self.assertIn(b"the picture would be written over the file it draws", err)
        self.assertEqual(read(path), b"1\r\n2\r\n")
        # Into a folder that does not exist: nothing is written, and the reason is told.
        status, out, err = run("plot", path, "-o", self.file("no/such/x.svg"))
        self.assertEqual((status, out), (1, b""))
        self.assertIn(b"cannot write the picture", err)


if __name__ == "__main__":
    unittest.main()
