# SPDX-License-Identifier: MIT
"""The command-line tool `tavrolin`, run as a process.

TAVROLIN_TOOL names the tool and TAVROLIN_MODULE the module it loads (ctest sets both);
TAVROLIN_EMULATOR, where set, is the command that runs the tool of a cross build, its words
separated by spaces."""

import os
import subprocess
import tempfile
import unittest

TOOL = os.environ["TAVROLIN_TOOL"]
EMULATOR = os.environ.get("TAVROLIN_EMULATOR", "").split()


def run(*arguments, module=None):
    """Runs the tool; returns (status, standard output, standard error) as bytes."""
    env = dict(os.environ)
    if module is not None:
        env["TAVROLIN_MODULE"] = module
    done = subprocess.run([*EMULATOR, TOOL, *arguments], capture_output=True, env=env, timeout=60)
    return done.returncode, done.stdout, done.stderr


class ToolTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def file(self, name):
        return os.path.join(self.dir.name, name)

    def ok(self, *arguments):
        status, out, err = run(*arguments)
        self.assertEqual((status, err), (0, b""), arguments)
        return out

    def test_help_and_version_anywhere(self):
        out = self.ok("--help")
        self.assertTrue(out.startswith(b"Usage: tavrolin "), out)
        for operation in (b"store-stuff  TEXT PATH", b"gather-stuff COUNT PATH", b"store-stats  VALUE PATH",
                          b"gather-stats COUNT PATH", b"TAVROLIN_MODULE", b"LD_LIBRARY_PATH", b"-h, --help",
                          b"-V, --version", b"a gather, which leaves it empty"):
            self.assertIn(operation, out)
        version = self.ok("--version")
        self.assertTrue(version.startswith(b"tavrolin 1.0.0\n"), version)
        self.assertIn(b"MIT", version)
        path = self.file("never-written.log")
        for arguments, expected in [(("-h",), out), (("gather-stats", "x", "-h"), None), (("-V",), version),
                                    (("store-stuff", "1", path, "--version"), version),
                                    (("--help", "frobnicate"), out), (("-V", "-h"), version)]:
            with self.subTest(arguments=arguments):
                shown = self.ok(*arguments)
                if expected is not None:
                    self.assertEqual(shown, expected)
        # After an operation, its own usage.
        for operation, operands in (("store-stuff", b"TEXT PATH"), ("gather-stuff", b"COUNT PATH"),
                                    ("store-stats", b"VALUE PATH"), ("gather-stats", b"COUNT PATH")):
            for arguments in ((operation, "--help"), (operation, "1", "-h", path)):
                usage = self.ok(*arguments)
                self.assertTrue(usage.startswith(b"Usage: tavrolin %s [--] %s\n" % (operation.encode(), operands)),
                                usage)
        self.assertFalse(os.path.exists(path))

    def test_double_dash_ends_the_options(self):
        path = self.file("stuff.log")
        self.ok("store-stuff", "--", "-x", path)
        self.ok("--", "store-stuff", "--help", path)
        self.ok("store-stuff", "--", "--", path)
        self.assertEqual(self.ok("gather-stuff", "-h", path, "--help"),
                         self.ok("gather-stuff", "--help"))
        self.assertEqual([self.ok("gather-stuff", str(count), path) for count in (1, 2, 3)],
                         [b"-x\n", b"--help\n", b"--\n"])
        # Negative numbers are operands, not options.
        self.assertEqual(self.ok("gather-stuff", "-1", path), b"\n")
        self.ok("store-stats", "-inf", self.file("stats.log"))
        self.assertEqual(self.ok("gather-stats", "1", self.file("stats.log")), b"-3.40282e+038\n")

    def test_a_file_that_cannot_be_used_gives_the_systems_reason_and_status_1(self):
        long_name = self.file("x" * 300)
        cases = [(os.path.join(self.dir.name, "no", "such", "x.log"), b"No such file or directory"),
                 (self.dir.name, b"Is a directory"), (long_name, b"File name too long")]
        if os.geteuid() != 0:
            locked = self.file("locked")
            os.mkdir(locked, 0o500)
            cases.append((os.path.join(locked, "x.log"), b"Permission denied"))
        for path, reason in cases:
            for arguments in (("store-stuff", "hi", path), ("gather-stuff", "1", path),
                              ("store-stats", "2.5", path), ("store-stats", "-1", path), ("gather-stats", "1", path)):
                with self.subTest(arguments=arguments):
                    self.assertEqual(run(*arguments), (1, b"", b"tavrolin: " + os.fsencode(path) + b": " + reason + b"\n"))

    def test_stuff_is_stored_and_printed_as_it_is(self):
        path = self.file("stuff.log")
        texts = [b"alpha", b"100% %s %n \\ \xff\xfe not UTF-8", b""]
        for text in texts:
            self.assertEqual(self.ok("store-stuff", os.fsdecode(text), path), b"")
        with open(path, "rb") as stored:
            self.assertEqual(stored.read(), b"".join(text + b"\r\n" for text in texts))
        for count, text in enumerate(texts, 1):
            self.assertEqual(self.ok("gather-stuff", str(count), path), text + b"\n")
        for count in ("4", "0", "-2147483648", "+1"):
            expected = b"alpha\n" if count == "+1" else b"\n"
            self.assertEqual(self.ok("gather-stuff", count, path), expected, count)

    def test_numbers_are_printed_in_the_librarys_number_text(self):
        path = self.file("stats.log")
        self.assertEqual(self.ok("gather-stats", "1", path), b"-1\n")  # a new file has no number
        # Each argument, the number text it is stored as, and the text of what it reads back
        # as: 1e+039 (stored for inf) reads as the largest float, a subnormal as the smallest
        # normal one.
        values = [("2.5", b"2.5", b"2.5"), ("1234567", b"1.23457e+006", b"1.23457e+006"),
                  ("0.00001", b"1e-005", b"1e-005"), ("+7", b"7", b"7"), ("-0.5e-3", b"-0.0005", b"-0.0005"),
                  ("inf", b"1e+039", b"3.40282e+038"), ("nan", b"0", b"0"),
                  ("1e-45", b"1.4013e-045", b"1.17549e-038")]
        for value, _, _ in values:
            self.ok("store-stats", value, path)
        with open(path, "rb") as stored:
            self.assertEqual(stored.read(), b"".join(text + b"\r\n" for _, text, _ in values))
        for count, (value, _, text) in enumerate(values, 1):
            self.assertEqual(self.ok("gather-stats", str(count), path), text + b"\n", value)
        self.assertEqual(self.ok("gather-stats", "0", path), b"-1\n")
        self.ok("store-stats", "-1", path)  # empties the file
        self.assertEqual(os.path.getsize(path), 0)

    def test_wrong_arguments_give_a_message_and_status_2(self):
        path = self.file("never-written.log")
        cases = [
            ((), b"no operation given"),
            (("frobnicate", "1", path), b"unknown operation: 'frobnicate'"),
            (("store-stuff", "-x", path), b"unknown option: '-x'"),
            (("--verbose", "gather-stuff", "1", path), b"unknown option: '--verbose'"),
            (("store-stats", "--1", path), b"unknown option: '--1'"),
            (("store-stuff", "text"), b"store-stuff takes 2 arguments, 1 given"),
            (("gather-stats", "1", path, "extra"), b"gather-stats takes 2 arguments, 3 given"),
        ]
        for count in ("", "abc", "1.5", "1e3", " 1", "1 ", "0x10", "+-1"):
            cases.append((("gather-stuff", count, path), b"COUNT is not a whole number: '%s'" % count.encode()))
        for count in ("2147483648", "-2147483649", "99999999999999999999"):
            cases.append((("gather-stats", count, path), b"COUNT is outside the 32-bit range: '%s'" % count.encode()))
        for value in ("", "abc", "2.5x", "1,5", " 2", "0x10", "+-1", "+"):
            cases.append((("store-stats", value, path), b"VALUE is not a number: '%s'" % value.encode()))
        for value in ("1e39", "-3.5e38", "1e-50"):
            cases.append((("store-stats", value, path),
                          b"VALUE is outside single-precision range: '%s'" % value.encode()))
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                status, out, err = run(*arguments)
                self.assertEqual(status, 2)
                self.assertEqual(out, b"")
                self.assertEqual(err, b"tavrolin: " + message + b"\nTry 'tavrolin --help'.\n")
        self.assertFalse(os.path.exists(path))

    def test_a_module_that_cannot_be_loaded_gives_status_1(self):
        missing = self.file("no-such-module.so")
        status, out, err = run("gather-stuff", "1", self.file("stuff.log"), module=missing)
        self.assertEqual((status, out), (1, b""))
        self.assertTrue(err.startswith(b"tavrolin: cannot load the Tavrolin module " + os.fsencode(missing)), err)
        self.assertIn(b"No such file or directory", err)


if __name__ == "__main__":
    unittest.main()
