# SPDX-License-Identifier: MIT
"""The command-line tool `tavrolin`, run as a process.

TAVROLIN_TOOL names the tool and TAVROLIN_MODULE the module it loads (ctest sets both, but
for the Windows tool, whose name ends in .exe and which loads the DLL beside it when
TAVROLIN_MODULE is unset). TAVROLIN_EMULATOR, where set, is the command that runs the tool of a
cross build, its words separated by spaces; TAVROLIN_EMULATOR_SERVER a command that starts the
emulator's server before the runs (Wine's: wineserver -p5), so that no run starts a session:
the services of a session that a run started hold that run's output open, and the run waits
until they end. TAVROLIN_GATHER_EVERY names the build tree's host that prints every
gather of a file, which the lists are held against (the comparison is skipped without it), on
the files of read_cases.py."""

import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

from read_cases import read_case_files

TOOL = os.environ["TAVROLIN_TOOL"]
EMULATOR = os.environ.get("TAVROLIN_EMULATOR", "").split()
EMULATOR_SERVER = os.environ.get("TAVROLIN_EMULATOR_SERVER", "").split()
WINDOWS = TOOL.lower().endswith(".exe")
GATHER_EVERY = os.environ.get("TAVROLIN_GATHER_EVERY")
INT_MAX = 2**31 - 1
COMPLETION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "tavrolin.bash")


SESSION = {}


def setUpModule():
    if EMULATOR_SERVER:
        # The server, and a first run, whose streams the services of the emulator's session
        # inherit: none of the test's. (A server already running, another test's, is as good.)
        # That run lasts until the tests end, a store of standard input's lines that waits for
        # them: while it runs, the session cannot end between two runs, and no run starts a new
        # one whose services would hold that run's output open.
        quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
        subprocess.run(EMULATOR_SERVER, timeout=60, stdin=subprocess.DEVNULL, **quiet)
        SESSION["folder"] = tempfile.TemporaryDirectory()
        SESSION["holder"] = subprocess.Popen(
            [*EMULATOR, TOOL, "store-stuff", "-l", "-", os.path.join(SESSION["folder"].name, "held.log")],
            stdin=subprocess.PIPE, **quiet)
        subprocess.run([*EMULATOR, TOOL, "--version"], timeout=60, stdin=subprocess.DEVNULL, **quiet)


def tearDownModule():
    if "holder" in SESSION:
        SESSION["holder"].stdin.close()
        SESSION["holder"].wait(timeout=60)
        SESSION["folder"].cleanup()


def run(*arguments, module=None, input=b"", cwd=None, file_size_limit=None, tool=TOOL, env=None):
    """Runs the tool, with env's variables over the test's; returns (status, standard output,
    standard error) as bytes. With file_size_limit, the tool may write files up to that size
    only (writes beyond it fail)."""
    env = dict(os.environ, **(env or {}))
    if module is not None:
        env["TAVROLIN_MODULE"] = module

    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))

    done = run_process([*EMULATOR, tool, *arguments], capture_output=True, env=env, timeout=60, input=input,
                       cwd=cwd, preexec_fn=limit if file_size_limit is not None else None)
    return done.returncode, done.stdout, done.stderr


def run_process(command, output=None, **options):
    """subprocess.run, but for a run under the emulator that fails having written nothing at all
    (standard output and error, or the file output where that takes standard output), which is
    run again, twice at most: Wine now and then starts a run without its standard streams (seen
    about once in ten runs of this test module, in runs of every kind), and a run then ends with
    status 1, its message lost with its output. The tool and the gathering host never fail
    without a message, as the runs without an emulator show."""
    for attempt in range(3):
        if output is not None:
            output.seek(0)
            output.truncate()
        done = subprocess.run(command, stdout=output, **options) if output is not None else \
            subprocess.run(command, **options)
        wrote = done.stdout or done.stderr or (output is not None and os.fstat(output.fileno()).st_size > 0)
        if not EMULATOR or done.returncode == 0 or wrote or attempt == 2:
            return done
        print("\n%s: status %d under the emulator, with nothing written: run again" %
              (" ".join(command[len(EMULATOR):])[:200], done.returncode), file=sys.stderr)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def write(path, data):
    with open(path, "wb") as file:
        file.write(data)


class ToolCase(unittest.TestCase):
    """A test of the tool, with a folder of its own for its files."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def file(self, name, data=None):
        path = os.path.join(self.dir.name, name)
        if data is not None:
            write(path, data)
        return path

    def ok(self, *arguments, **options):
        status, out, err = run(*arguments, **options)
        self.assertEqual((status, err), (0, b""), arguments)
        return out


class ToolTest(ToolCase):
    def test_help_and_version_anywhere(self):
        out = self.ok("--help")
        self.assertTrue(out.startswith(b"Usage: tavrolin "), out)
        lines = out.split(b"\n")[:-1]
        self.assertLessEqual(len(lines), 24, "the help fits on one screen")
        self.assertLessEqual(max(len(line) for line in lines), 80, "the help fits on one screen")
        for operation in (b"store-stuff  TEXT PATH", b"gather-stuff COUNT PATH", b"list-stuff   PATH",
                          b"count-stuff  PATH", b"check-stuff  PATH", b"store-stats  VALUE PATH",
                          b"gather-stats COUNT PATH", b"list-stats   PATH", b"count-stats  PATH", b"check-stats  PATH",
                          b"reset-stats  PATH", b"TAVROLIN_MODULE", b"-h, --help", b"-V, --version", b"-n, --number",
                          b"-l, --lines", b"-r, --records", b"-q, --quiet",
                          b"follow-stuff, follow-stats PATH", b"summary PATH, plot -o FILE PATH"):
            self.assertIn(operation, out)
        version = self.ok("--version")
        self.assertTrue(version.startswith(b"tavrolin 1.0.0\n"), version)
        self.assertIn(b"MIT", version)
        path = self.file("never-written.log")
        for arguments, expected in [(("-h",), out), (("gather-stats", "x", "-h"), None), (("-V",), version),
                                    (("store-stuff", "1", path, "--version"), version),
                                    (("--help", "frobnicate"), out), (("-V", "-h"), version), (("-hV",), out),
                                    (("-Vh",), version), (("-nh",), out)]:
            with self.subTest(arguments=arguments):
                shown = self.ok(*arguments)
                if expected is not None:
                    self.assertEqual(shown, expected)
        # After an operation, its own usage, and an example of it.
        for operation, operands in (("store-stuff", b"[-l] [--] TEXT PATH"), ("gather-stuff", b"[--] COUNT PATH"),
                                    ("list-stuff", b"[-n] [-r] [-q] [--] PATH"), ("count-stuff", b"[-q] [--] PATH"),
                                    ("check-stuff", b"[-q] [--] PATH"), ("store-stats", b"[-l] [--] VALUE PATH"),
                                    ("gather-stats", b"[--] COUNT PATH"), ("list-stats", b"[-n] [-q] [--] PATH"),
                                    ("count-stats", b"[-q] [--] PATH"), ("check-stats", b"[-q] [--] PATH"),
                                    ("reset-stats", b"[--] PATH"), ("check", b"--stuff | --stats [-q] [--] PATH"),
                                    ("follow-stuff", b"[-n N] [--number] [--] PATH"),
                                    ("follow-stats", b"[-n N] [--number] [--] PATH"),
                                    ("summary", b"[--json] [--ascii] [--] PATH"), ("plot", b"-o FILE [--] PATH")):
            for arguments in ((operation, "--help"), (operation, "1", "-h", path)):
                usage = self.ok(*arguments)
                self.assertTrue(usage.startswith(b"Usage: tavrolin %s %s\n" % (operation.encode(), operands)), usage)
                self.assertIn(b"\nExample: ", usage)
                self.assertLessEqual(max(len(line) for line in usage.split(b"\n")), 80, usage)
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
        a_file = self.file("a-file", b"")
        cases = [(os.path.join(self.dir.name, "no", "such", "x.log"), b"No such file or directory"),
                 (self.dir.name, b"Is a directory"), (long_name, b"File name too long"),
                 (os.path.join(a_file, "x.log"), b"Not a directory")]
        if os.geteuid() != 0:
            locked = self.file("locked")
            os.mkdir(locked, 0o500)
            cases.append((os.path.join(locked, "x.log"), b"Permission denied"))
        for path, reason in cases:
            for arguments in (("store-stuff", "hi", path), ("gather-stuff", "1", path), ("store-stats", "2.5", path),
                              ("reset-stats", path), ("gather-stats", "1", path), ("list-stuff", path),
                              ("count-stats", path), ("check-stuff", path)):
                with self.subTest(arguments=arguments):
                    self.assertEqual(run(*arguments), (1, b"", b"tavrolin: " + os.fsencode(path) + b": " + reason + b"\n"))
        # A read creates nothing, as cat does not: the gathers as the lists (the library's
        # gather creates a missing file, empty).
        missing = self.file("missing.log")
        for arguments in (("gather-stuff", "1"), ("gather-stats", "1"), ("list-stuff",), ("list-stats",),
                          ("count-stuff",), ("count-stats",), ("check-stuff",), ("check-stats",)):
            self.assertEqual(run(*arguments, missing), (1, b"", b"tavrolin: %s: No such file or directory\n" %
                                                        os.fsencode(missing)))
        self.assertFalse(os.path.exists(missing))
        if not WINDOWS:  # Wine's C library finds nothing at a device's path (/dev/null, NUL)
            status, out, err = run("check-stuff", "/dev/null")
            self.assertEqual((status, out), (1, b""))
            self.assertIn(b"not a regular file", err)

    def test_stuff_is_stored_and_printed_as_it_is(self):
        path = self.file("stuff.log")
        # Under Wine a command line reaches the program through UTF-16, from UTF-8: bytes that
        # are not UTF-8 cannot be passed (standard input takes them, as below).
        texts = [b"alpha", b"100% %s %n \\ not UTF-8" if WINDOWS else b"100% %s %n \\ \xff\xfe not UTF-8", b""]
        for text in texts:
            self.assertEqual(self.ok("store-stuff", os.fsdecode(text), path), b"")
        with open(path, "rb") as stored:
            self.assertEqual(stored.read(), b"".join(text + b"\r\n" for text in texts))
        for count, text in enumerate(texts, 1):
            self.assertEqual(self.ok("gather-stuff", str(count), path), text + b"\n")
        for count in ("4", "0", "-2147483648", "+1"):
            expected = b"alpha\n" if count == "+1" else b"\n"
            self.assertEqual(self.ok("gather-stuff", count, path), expected, count)
        self.assertEqual(self.ok("list-stuff", path), b"".join(text + b"\n" for text in texts))
        self.assertEqual(self.ok("count-stuff", path), b"3\n")

    def test_numbers_are_printed_in_the_librarys_number_text(self):
        path = self.file("stats.log", b"")
        self.assertEqual(self.ok("gather-stats", "1", path), b"-1\n")  # an empty file has no number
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
        self.assertEqual(self.ok("list-stats", "-n", path),
                         b"".join(b"%d\t%s\n" % (count, text) for count, (_, _, text) in enumerate(values, 1)))
        self.assertEqual(self.ok("count-stats", path), b"%d\n" % len(values))
        self.ok("reset-stats", path)  # empties the file
        self.assertEqual(os.path.getsize(path), 0)

    def test_wrong_arguments_give_a_message_and_status_2(self):
        path = self.file("never-written.log")
        cases = [
            ((), b"no operation given"),
            (("frobnicate", "1", path), b"unknown operation: 'frobnicate'"),
            (("store-stuff", "-x", path), b"unknown option: '-x'"),
            (("list-stuff", "-nx", path), b"unknown option: '-x'"),
            (("--verbose", "gather-stuff", "1", path), b"unknown option: '--verbose'"),
            (("store-stats", "--1", path), b"unknown option: '--1'"),
            (("store-stuff", "text"), b"store-stuff takes 2 arguments, 1 given"),
            (("gather-stats", "1", path, "extra"), b"gather-stats takes 2 arguments, 3 given"),
            (("list-stuff", "1", path), b"list-stuff takes 1 argument, 2 given"),
            (("check",), b"check takes 1 argument, 0 given"),
            (("gather-stuff", "-n", "1", path), b"gather-stuff takes no option -n"),
            (("list-stats", "-l", path), b"list-stats takes no option -l"),
            (("count-stuff", "--stats", path), b"count-stuff takes no option --stuff or --stats"),
            (("store-stuff", "-l", "text", path), b"with -l, the operand before PATH is '-' (standard input), not: "
                                                  b"'text'"),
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
        # The system's reason: Wine's and Windows' texts for a DLL that is not there.
        self.assertRegex(err, rb"Module not found|module could not be found" if WINDOWS else
                         rb"No such file or directory")
        if WINDOWS:
            # The DLL beside the tool (an empty TAVROLIN_MODULE names none), never one in the
            # working directory.
            alone = self.file("alone")
            os.mkdir(alone)
            shutil.copy(TOOL, alone)
            shutil.copy(os.path.join(os.path.dirname(TOOL), "Tavrolin.dll"), self.dir.name)
            status, out, err = run("gather-stuff", "1", "stuff.log", module="", cwd=self.dir.name,
                                   tool=os.path.join(alone, os.path.basename(TOOL)))
            self.assertEqual((status, out), (1, b""))
            self.assertRegex(err, rb"^tavrolin: cannot load the Tavrolin module .*alone\\Tavrolin\.dll: ")
        # The reads of a whole file are the records code's own: they need no module.
        path = self.file("stuff.log", b"one\r\n")
        self.assertEqual(self.ok("list-stuff", path, module=missing), b"one\n")

    def test_standard_input_as_one_text_or_a_record_a_line(self):
        path = self.file("stuff.log")
        # One text: the line feed that ends the input is the record's own; any other stays.
        for given, stored in [(b"hello\n", b"hello\r\n"), (b"two\nlines", b"two\r\nlines\r\n"),
                              (b"blank after\n\n", b"blank after\r\n\r\n"), (b"", b"\r\n"),
                              # A line ends at LF or CR LF; a CR elsewhere is data.
                              (b"\xff\xfe not UTF-8\r\n", b"\xff\xfe not UTF-8\r\n"),
                              (b"a\r\nb\rc\r\r\n", b"a\r\nb\rc\r\r\n"),
                              (b"x" * 200000, b"x" * 200000 + b"\r\n")]:
            with self.subTest(given=given[:20]):
                os.remove(path) if os.path.exists(path) else None
                self.ok("store-stuff", "-", path, input=given)
                self.assertEqual(read(path), stored)
        # A record a line, the last one without its line feed too; no input, no record.
        os.remove(path)
        self.ok("store-stuff", "-l", "-", path, input=b"")
        self.assertEqual(read(path), b"")
        self.ok("store-stuff", "--lines", "-", path, input=b"one\n\ntwo\r\nthree\r\r\nfour\rfive")
        self.assertEqual(read(path), b"one\r\n\r\ntwo\r\nthree\r\r\nfour\rfive\r\n")
        # '-' as PATH is a file of that name.
        self.ok("store-stuff", "dash", "-", cwd=self.dir.name)
        self.assertEqual(read(self.file("-")), b"dash\r\n")

        stats = self.file("stats.log")
        self.ok("store-stats", "-", stats, input=b"2.5\n")
        self.ok("store-stats", "-l", "-", stats, input=b"1\r\n2\n")
        self.ok("store-stats", "-", stats, input=b"3\r\n")
        self.assertEqual(read(stats), b"2.5\r\n1\r\n2\r\n3\r\n")

    def test_standard_input_that_cannot_be_stored_gives_status_1(self):
        path = self.file("input.log")
        for arguments, given, message, stored in [
                (("store-stuff", "-"), b"a\x00b\n", b"standard input: a zero byte, which no text can hold", b""),
                (("store-stuff", "-l", "-"), b"a\nb\x00\nc\n",
                 b"line 2 of standard input: a zero byte, which no text can hold; this line and those after it are "
                 b"not stored, the 1 before it are", b"a\r\n"),
                (("store-stats", "-"), b"1\n2\n", b"standard input: VALUE is not a number: '1\\n2'", b""),
                (("store-stats", "-"), b"51.89\r\r\n", b"standard input: VALUE is not a number: '51.89\\r'", b""),
                (("store-stats", "-"), b"1e39", b"standard input: VALUE is outside single-precision range: '1e39'",
                 b""),
                (("store-stats", "-l", "-"), b"1\n\n3\n", b"line 2 of standard input: VALUE is not a number: ''; "
                 b"this line and those after it are not stored, the 1 before it are", b"1\r\n"),
                (("store-stats", "-l", "-"), b"1\n" + b"\x01" + b"x" * 60 + b"\n",
                 b"line 2 of standard input: VALUE is not a number: '\\x01" + b"x" * 39 + b"...'; this line and those "
                 b"after it are not stored, the 1 before it are", b"1\r\n")]:
            with self.subTest(arguments=arguments, given=given):
                write(path, b"")
                self.assertEqual(run(*arguments, path, input=given), (1, b"", b"tavrolin: " + message + b"\n"))
                self.assertEqual(read(path), stored)

    @unittest.skipIf(WINDOWS or EMULATOR, "descriptors 0 to 2 of a process that the system runs")
    def test_a_closed_standard_descriptor_never_takes_the_log(self):
        # Started with descriptor 0, 1 or 2 closed, the tool reads, prints or reports through
        # /dev/null: no file that it opens takes the descriptor, and the log holds only records.
        log = self.file("closed.log")
        for closed, runs, stored in [
                (0, [(("store-stuff", "-l", "-"), b""), (("store-stats", "-l", "-"), b""),
                     (("store-stuff", "c"), b"")], b"old\r\nc\r\n"),
                (1, [(("list-stuff",), b""), (("gather-stuff", "1"), b""), (("check",), b""),
                     (("store-stuff", "b"), b"")], b"old\r\nb\r\n"),
                (2, [(("store-stats", "-l", "-"), b"x\n"), (("store-stuff", "-"), b"a\x00b"),
                     (("store-stats", "2"), b"")], b"old\r\n2\r\n")]:
            with self.subTest(closed=closed):
                write(log, b"old\r\n")
                for arguments, given in runs:
                    subprocess.run([TOOL, *arguments, log], input=given, timeout=60,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   preexec_fn=lambda: os.close(closed))
                self.assertEqual(read(log), stored)

    def test_a_store_that_does_not_reach_the_file_gives_status_1(self):
        # A device that takes no byte: the tool writes the record itself, to learn so.
        for arguments, given in [(("store-stuff", "x"), b""), (("store-stats", "2.5"), b""),
                                 (("store-stuff", "-"), b"text\n"), (("store-stats", "-l", "-"), b"1\n2\n")]:
            with self.subTest(arguments=arguments):
                status, out, err = run(*arguments, "/dev/full", input=given)
                line = b" (line 1 of standard input)" if "-l" in arguments else b""
                self.assertEqual((status, out, err), (1, b"", b"tavrolin: /dev/full: cannot store the record" + line +
                                                      b": No space left on device\n"))
        # A regular file that takes only part of the record: the module's store, measured.
        path = self.file("limited.log", b"0123456789")
        self.assertEqual(run("store-stuff", "hello", path, file_size_limit=12),
                         (1, b"", b"tavrolin: %s: cannot store the record: the file grew by 2 of its 7 bytes\n" %
                          os.fsencode(path)))
        self.assertEqual(read(path), b"0123456789he")
        self.assertEqual(run("store-stats", "-l", "-", path, input=b"1\n2\n", file_size_limit=12),
                         (1, b"", b"tavrolin: %s: cannot store the record (line 1 of standard input): the file grew by "
                          b"0 of its 3 bytes\n" % os.fsencode(path)))
        # A reset writes nothing, and a device takes it.
        self.ok("reset-stats", "/dev/full")

    def test_output_that_cannot_be_written_gives_its_reason_and_status_1(self):
        path = self.file("stuff.log", b"one\r\n2\r\n")
        for arguments, what in [(("--help",), b"help"), (("-V",), b"version"), (("list-stuff", "--help"), b"help"),
                                (("gather-stuff", "1", path), b"result"), (("gather-stats", "2", path), b"result"),
                                (("list-stuff", path), b"result"), (("count-stats", "-q", path), b"result"),
                                (("check-stuff", path), b"result")]:
            with self.subTest(arguments=arguments):
                with open("/dev/full", "wb") as full:
                    done = run_process([*EMULATOR, TOOL, *arguments], stdout=full, stderr=subprocess.PIPE,
                                       timeout=60)
                self.assertEqual((done.returncode, done.stderr),
                                 (1, b"tavrolin: cannot write the %s: No space left on device\n" % what))

    def test_lists_agree_with_every_gather(self):
        if GATHER_EVERY is None:
            self.skipTest("no TAVROLIN_GATHER_EVERY: the host that gathers every count is built in the build tree")
        files = read_case_files()
        self.assertGreater(len(files), 40)
        paths = {name: self.file("case-%d" % number, data) for number, (name, data) in enumerate(files.items())}
        # The runs, each of them one process, are spread over the machine's cores (an
        # emulator's start costs more than most of the reads).
        workers = max(2, len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count() or 2)

        def gather_every(kind, lasts):
            arguments = [word for name in lasts for word in (str(lasts[name]), paths[name])]
            # The gathers' lines, megabytes of them, go to a file: what a pipe does when it is
            # full is the emulator's business, not the library's.
            with tempfile.TemporaryFile(dir=self.dir.name) as output:
                done = run_process([*EMULATOR, GATHER_EVERY, kind, *arguments], output=output,
                                   stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=300)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                output.seek(0)
                return output.read().split(b"\n")[:-1]

        with ThreadPoolExecutor(workers) as pool:
            for kind in ("stuff", "stats"):
                listed = dict(zip(paths, pool.map(lambda path: self.list_with_notes(kind, path), paths.values())))
                lists = {name: lines for name, (lines, _) in listed.items()}
                notes = {name: value for name, (_, value) in listed.items()}
                # The count is the list's own loop: the edges are enough for it.
                edges = [name for name in paths if name.startswith("edge: ")]
                counts = dict(zip(edges, pool.map(lambda name: int(self.ok("count-" + kind, "-q", paths[name])),
                                                  edges)))
                # Every gather up to the one after the list, in shares of about the same work.
                names = sorted(paths, key=lambda name: -len(lists[name]) * len(files[name]))
                shares = [names[first::workers] for first in range(workers)]
                gathers = {}
                for share, lines in zip(shares, pool.map(
                        lambda share: gather_every(kind, {name: len(lists[name]) + 1 for name in share}), shares)):
                    for name in share:
                        gathers[name], lines = lines[:len(lists[name]) + 2], lines[len(lists[name]) + 2:]
                    self.assertEqual(lines, [])
                for name, listed in lists.items():
                    with self.subTest(kind=kind, file=name):
                        every = gathers[name]
                        self.assertEqual(listed, every[:len(listed)])
                        # After the list, every gather returns what the last read left.
                        # After the list, every gather returns what the last read left: the
                        # failing read's value, which its note gives, or the last number listed.
                        left = (b"" if kind == "stuff" else notes[name] if notes[name] is not None else
                                listed[-1].split(b"\t", 1)[1] if listed else b"-1")
                        self.assertEqual(every[len(listed):], [b"%d\t%s" % (len(listed) + 1, left),
                                                               b"%d\t%s" % (INT_MAX, left)])
                        # The list delivers as many lines as the count says.
                        if name in counts:
                            self.assertEqual(len(listed), counts[name])

    def list_with_notes(self, kind, path):
        """list-KIND -n of path: its lines, and the value that its note of a failing number read
        says every later gather returns (None without one)."""
        status, out, err = run("list-" + kind, "-n", path)
        self.assertEqual(status, 0, err)
        notes = err.split(b"\n")[:-1]
        self.assertTrue(all(note.startswith(b"tavrolin: " + os.fsencode(path) + b":") for note in notes), err)
        value = re.search(rb"every later gather-stats returns (\S+)$", err)
        return out.split(b"\n")[:-1], value.group(1) if value else None

    def test_lists_print_what_the_reads_deliver_and_note_where_they_stop(self):
        long_line, split = b"a" * 150, b"x" * 98 + "é".encode()
        stuff = long_line + b"\r\n" + split + b"\r\nz\x00y\r\n" + b"b" * 99 + b"\r\nend"
        for data, arguments, out, note in [
                (b"10 20 - 30\r\n", ("list-stats",), b"10\n20\n",
                 b"1:7: number read 3 fails at '-'; every later gather-stats returns 0"),
                (b"10 20 - 30\r\n", ("count-stats",), b"2\n",
                 b"1:7: number read 3 fails at '-'; every later gather-stats returns 0"),
                (b"1\r\nabc\r\n3\r\n", ("list-stats", "-n"), b"1\t1\n",
                 b"2:1: number read 2 fails at 'abc'; every later gather-stats returns 1"),
                (b"5 6\r\n\x1a", ("list-stats",), b"5\n6\n",
                 b"2:1: 0x1A ends the readable text: no record stored later is ever read"),
                (b"one\r\ntwo\x1athree\r\nfour\r\n", ("list-stuff",), b"one\ntwo\n",
                 b"2:4: 0x1A ends the readable text: the 13 bytes after it (2 lines) are never read"),
                (b"one\r\ntwo\x1athree\r\nfour\r\n", ("count-stuff",), b"2\n",
                 b"2:4: 0x1A ends the readable text: the 13 bytes after it (2 lines) are never read"),
                (b"one\r\ntwo\x1athree\r\nfour\r\n", ("count-stuff", "-q"), b"2\n", None),
                (b"10 20 - 30\r\n", ("list-stats", "--quiet"), b"10\n20\n", None),
                (b"1\r\n2", ("list-stats",), b"1\n2\n", None),
                # Each read as the gather returns it (up to a zero byte), or each line whole, as
                # bytes: a UTF-8 character is never split.
                (stuff, ("list-stuff",), b"a" * 99 + b"\n" + b"a" * 51 + b"\n" + split[:99] + b"\n" + split[99:] +
                 b"\nz\n" + b"b" * 99 + b"\n\nend\n", None),
                (stuff, ("list-stuff", "-r"), long_line + b"\n" + split + b"\nz\x00y\n" + b"b" * 99 + b"\nend\n", None),
                (stuff, ("list-stuff", "-rn"), b"1\t" + long_line + b"\n3\t" + split + b"\n5\tz\x00y\n6\t" + b"b" * 99 +
                 b"\n8\tend\n", None)]:
            with self.subTest(data=data[:30], arguments=arguments):
                path = self.file("list.log", data)
                self.assertEqual(run(*arguments, path), (0, out, b"" if note is None else
                                                         b"tavrolin: %s:%s\n" % (os.fsencode(path), note)))

    def test_no_store_resets_a_file_by_accident(self):
        path = self.file("stats.log", b"1\r\n2\r\n")
        reset = b"is the reset value -1, whose store would empty the file (tavrolin reset-stats PATH does that)"
        text = b"would be stored as the text -1, which reads back as the reset value, as no number at all"
        for value, why in [("-1", reset), ("-1.0", reset), ("-1e0", reset), ("-1.00000001", reset),
                           ("-1.0000001", text), ("-0.99999994", text), ("-0.9999996", text)]:
            with self.subTest(value=value):
                self.assertEqual(run("store-stats", value, path),
                                 (2, b"", b"tavrolin: VALUE '%s' %s; nothing is stored\n" % (value.encode(), why)))
                self.assertEqual(run("store-stats", "-", path, input=value.encode() + b"\r\n"),
                                 (2, b"", b"tavrolin: standard input: VALUE '%s' %s\n" % (value.encode(), why)))
        self.assertEqual(read(path), b"1\r\n2\r\n")
        missing = self.file("missing.log")
        self.assertEqual(run("store-stats", "-1", missing)[0], 2)
        self.assertEqual(run("store-stats", "-", missing, input=b"-1")[0], 2)
        self.assertFalse(os.path.exists(missing))
        # With -l, the refused line stops the run: the lines before it are stored.
        self.assertEqual(run("store-stats", "-l", "-", path, input=b"3\n4\r\n-1\n5\n"),
                         (2, b"", b"tavrolin: line 3 of standard input: VALUE '-1' %s; this line and those after it "
                          b"are not stored, the 2 before it are\n" % reset))
        # The values beside them are stored; reset-stats empties the file.
        self.ok("store-stats", "-1.00001", path)
        self.ok("store-stats", "-0.99999", path)
        self.assertEqual(read(path), b"1\r\n2\r\n3\r\n4\r\n-1.00001\r\n-0.99999\r\n")
        self.ok("reset-stats", path)
        self.assertEqual(read(path), b"")
        self.ok("reset-stats", missing)
        self.assertEqual(read(missing), b"")

    def test_check_reports_what_hides_records(self):
        long_line = b"a" * 150
        mixed = b"1\r\n" + long_line + b"\r\nx\x1a\r\n"
        cases = [
            ("check-stuff", b"", 0, [], b"0 warnings, 0 notes; 0 line reads deliver a line"),
            ("check-stats", b"1\r\n2\r\n", 0, [], b"0 warnings, 0 notes; 2 number reads deliver a number"),
            ("check-stuff", b"1\r\n2\x1a3\r\n4\r\n", 1,
             [b"2:2: warning: 0x1A ends the readable text: the 6 bytes after it (2 lines) and every record stored "
              b"later are never read"], b"1 warning, 0 notes; 2 line reads deliver a line"),
            ("check-stuff", b"ok\r\n\x1a", 1,
             [b"2:1: warning: 0x1A ends the readable text: no record stored later is ever read"],
             b"1 warning, 0 notes; 1 line read delivers a line"),
            ("check-stats", b"1\r\nabc\r\n3 4\r\n", 1,
             [b"2:1: warning: 'abc' stops the number reads: number read 2 fails; the 2 tokens after it and every "
              b"record stored later are never read"], b"1 warning, 0 notes; 1 number read delivers a number"),
            # Each kind of check only reports what hides records of its kind.
            ("check-stuff", b"1\r\nabc\r\n3 4\r\n", 0, [], b"0 warnings, 0 notes; 3 line reads deliver a line"),
            # A word is quoted with its control characters shown, its other bytes as they are.
            ("check-stats", b"1\r\n\xc3\xa9t\xc3\xa9\x01\\\r\n", 1,
             [b"2:1: warning: '\xc3\xa9t\xc3\xa9\\x01\\\\' stops the number reads: number read 2 fails; no record stored "
              b"later is ever read"], b"1 warning, 0 notes; 1 number read delivers a number"),
            ("check-stats", b"5\r\n  -\r\n", 1,
             [b"2:3: warning: '-' holds no digit: number read 2 fails and leaves 0; no record stored later is ever "
              b"read"], b"1 warning, 0 notes; 1 number read delivers a number"),
            ("check-stats", b"5 e5x 6\r\n", 1,
             [b"1:3: warning: 'e5x' holds no digit before its exponent: number read 2 fails and leaves 0; the 1 "
              b"token after it and every record stored later are never read"],
             b"1 warning, 0 notes; 1 number read delivers a number"),
            ("check-stats", b"9" * 25 + b" 1", 1,
             [b"1:1: warning: '99999999999999999999...' reaches 20 characters: number read 1 fails and leaves "
              b"1e+020; the 1 token after it and every record stored later are never read",
              b"1:28: warning: the last record has no line end: the next record stored joins it"],
             b"2 warnings, 0 notes; 0 number reads deliver a number"),
            ("check-stuff", long_line + b"\r\n" + b"b" * 99 + b"\r\n" + b"c" * 198, 1,
             [b"1:100: note: a line of 150 characters takes 2 line reads, 1 to 2; read 2 starts here",
              b"2:100: note: a line of 99 characters takes 2 line reads, 3 to 4, the last of them empty; read 4 "
              b"starts here",
              b"3:100: note: a line of 198 characters takes 2 line reads, 5 to 6; read 6 starts here",
              b"3:199: warning: the last record has no line end: the next record stored joins it"],
             b"1 warning, 3 notes; 6 line reads deliver a line"),
            ("check-stuff", b"a\rb\r\n1\r", 1,
             [b"1:2: note: a CR with no line feed after it stays in the text",
              b"2:2: note: a CR with no line feed after it stays in the text",
              b"2:3: warning: the last record has no line end: the next record stored joins it"],
             b"1 warning, 2 notes; 2 line reads deliver a line"),
            ("check-stuff", b"1\r\n2\r\nab\x00cd\r\n", 1,
             [b"3:3: warning: a zero byte ends line read 3: gather-stuff 3 gives only the 2 characters before it"],
             b"1 warning, 0 notes; 3 line reads deliver a line"),
            ("check-stuff", mixed, 1,
             [b"2:100: note: a line of 150 characters takes 2 line reads, 2 to 3; read 3 starts here",
              b"3:2: warning: 0x1A ends the readable text: the 2 bytes after it (1 line) and every record stored "
              b"later are never read"], b"1 warning, 1 note; 4 line reads deliver a line"),
            ("check-stats", mixed, 1,
             [b"2:1: warning: 'aaaaaaaaaaaaaaaaaaaa...' stops the number reads: number read 2 fails; the 1 token after "
              b"it and every record stored later are never read",
              b"3:2: warning: 0x1A ends the readable text: the 2 bytes after it (1 line) and every record stored "
              b"later are never read"], b"2 warnings, 0 notes; 1 number read delivers a number"),
        ]
        for operation, data, status, findings, summary in cases:
            with self.subTest(operation=operation, data=data):
                path = os.fsencode(self.file("check.log", data))
                shown = b"".join(b"%s:%s\n" % (path, finding) for finding in findings) + b"%s: %s\n" % (path, summary)
                self.assertEqual(run(operation, path), (status, shown, b""))
                # The older spelling, and -q: the summary alone.
                self.assertEqual(run("check", "--" + operation[6:], path), (status, shown, b""))
                self.assertEqual(run(operation, "-q", path), (status, b"%s: %s\n" % (path, summary), b""))
        self.assertEqual(run("check", path)[0], 2)

    def test_bash_completion(self):
        if WINDOWS:
            self.skipTest("the completion is bash's and runs no tool: tested with the Linux build")
        names = ["stuff.log", "stats.log", "my file.log", "it's here.log", "a$b*.log", "tab\there.log"]
        for name in names:
            self.file(name, b"")
        os.mkdir(self.file("folder"))
        operations = ["store-stuff", "gather-stuff", "list-stuff", "count-stuff", "check-stuff", "store-stats",
                      "gather-stats", "list-stats", "count-stats", "check-stats", "reset-stats", "follow-stuff", "follow-stats", "summary", "plot"]
        for words, expected in [(["tavrolin", ""], operations), (["tavrolin", "-n", "li"], ["list-stuff", "list-stats"]),
                                (["tavrolin", "list-stuff", "--"], ["--help", "--version", "--", "--number",
                                                                    "--records", "--quiet"]),
                                (["tavrolin", "store-stuff", "-"], ["--help", "--version", "--", "--lines", "-"]),
                                (["tavrolin", "check", "--st"], ["--stuff", "--stats"]),
                                (["tavrolin", "check-stats", "--q"], ["--quiet"]),
                                (["tavrolin", "store-stats", ""], ["-"]), (["tavrolin", "gather-stats", ""], []),
                                (["tavrolin", "gather-stuff", "-2", "s"], ["stats.log", "stuff.log"]),
                                (["tavrolin", "list-stuff", "f"], ["folder"]), (["tavrolin", "check-stuff", "x", ""], []),
                                (["tavrolin", "reset-stats", "st"], ["stats.log", "stuff.log"]),
                                (["tavrolin", "store-stuff", "--", "--help", "st"], ["stats.log", "stuff.log"]),
                                # Names with special characters, whole, as typed with or without quotes.
                                (["tavrolin", "list-stuff", "my"], ["my file.log"]),
                                (["tavrolin", "list-stuff", "my\\ f"], ["my file.log"]),
                                (["tavrolin", "list-stuff", "'my f"], ["my file.log"]),
                                (["tavrolin", "list-stuff", "\"it's"], ["it's here.log"]),
                                (["tavrolin", "list-stuff", "a\\$"], ["a$b*.log"]),
                                (["tavrolin", "list-stuff", "ta"], ["tab\there.log"]),
                                (["tavrolin", "follow-stats", "--"], ["--help", "--version", "--", "--lines", "--number"]),
                                (["tavrolin", "follow-stats", "-n", ""], []),
                                (["tavrolin", "follow-stats", "-n", "5", "st"], ["stats.log", "stuff.log"]),
                                (["tavrolin", "summary", "--"], ["--help", "--version", "--", "--json", "--ascii"]),
                                (["tavrolin", "plot", "-o", "f"], ["folder"]),
                                (["tavrolin", "plot", "-o", "x.svg", "st"], ["stats.log", "stuff.log"])]:
            with self.subTest(words=words):
                script = ('source "$0"; COMP_WORDS=("${@}"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _tavrolin; '
                          'printf "%s\\n" "${COMPREPLY[@]}"')
                done = subprocess.run(["bash", "-c", script, COMPLETION, *words], capture_output=True,
                                      cwd=self.dir.name, timeout=60)
                self.assertEqual(done.stderr, b"")
                self.assertEqual(sorted(line for line in done.stdout.decode().split("\n") if line), sorted(expected))


if __name__ == "__main__":
    unittest.main()
