# SPDX-License-Identifier: MIT
"""The Python binding, the package python/tavrolin/, against the built module (TAVROLIN_MODULE),
or against the installed module and binding (TAVROLIN_INSTALLED set; TAVROLIN_INSTALLED=wheel:
an installed wheel, with TAVROLIN_MODULE unset, which loads the module that it holds).
TAVROLIN_VERSION, when set, is the version that the binding must report."""

import array
import ctypes
import importlib.metadata
import math
import os
import pathlib
import pydoc
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import tavrolin
from read_cases import read_case_files


class BindingTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def file(self, name, data=None):
        path = os.path.join(self.dir.name, name)
        if data is not None:
            with open(path, "wb") as file:
                file.write(data)
        return path

    def test_texts_round_trip_as_str_or_bytes(self):
        path = self.file("stuff.log")
        tavrolin.store_stuff("grüße", path)                        # UTF-8 by default
        tavrolin.store_stuff(b"\xff\xfe raw", path)                 # bytes as they are
        tavrolin.store_stuff("caf\xe9", path, encoding="latin-1")
        tavrolin.store_stuff(bytearray(b"two\nlines"), path)
        with open(path, "rb") as stored:
            self.assertEqual(stored.read(), b"gr\xc3\xbc\xc3\x9fe\r\n\xff\xfe raw\r\ncaf\xe9\r\ntwo\r\nlines\r\n")

        self.assertEqual(tavrolin.gather_stuff(1, path), "grüße")
        self.assertEqual(tavrolin.gather_stuff(1, path, encoding=None), b"gr\xc3\xbc\xc3\x9fe")
        raw = tavrolin.gather_stuff(2, path)                        # undecodable bytes survive
        self.assertEqual(raw, "\udcff\udcfe raw")
        self.assertEqual(tavrolin.gather_stuff(3, path, encoding="latin-1"), "café")
        self.assertEqual([tavrolin.gather_stuff(n, path) for n in (4, 5, 6, 0, -1)], ["two", "lines", "", "", ""])

        tavrolin.store_stuff(raw, path)                             # and go back as the same bytes
        self.assertEqual(tavrolin.gather_stuff(6, path, encoding=None), b"\xff\xfe raw")

    def test_paths_may_be_str_bytes_or_path_like(self):
        for path in (self.file("a.log"), os.fsencode(self.file("b.log")), pathlib.Path(self.file("c.log"))):
            with self.subTest(path=path):
                tavrolin.store_stuff("here", path)
                self.assertEqual(tavrolin.gather_stuff(1, path), "here")
                self.assertTrue(os.path.exists(path))

    def test_numbers_round_trip(self):
        path = self.file("stats.log")
        self.assertEqual(tavrolin.gather_stats(1, path), -1.0)      # a new file has no number
        for value in (2.5, 1234567, 0.00001, math.inf, math.nan):
            tavrolin.store_stats(value, path)
        with open(path, "rb") as stored:
            self.assertEqual(stored.read(), b"2.5\r\n1.23457e+006\r\n1e-005\r\n1e+039\r\n0\r\n")
        gathered = [tavrolin.gather_stats(n, path) for n in range(7)]
        largest = 3.4028234663852886e38                             # what 1e+039 reads as
        expected = [-1.0, 2.5, 1234570.0, 0.00001, largest, 0.0, 0.0]
        for n, (value, number) in enumerate(zip(gathered, expected)):
            self.assertAlmostEqual(value, number, delta=abs(number) * 1e-6, msg=n)
        tavrolin.reset_stats(path)                                  # empties the file
        self.assertEqual(os.path.getsize(path), 0)

    def test_no_store_resets_a_file_by_accident(self):
        path = self.file("stats.log", b"1\r\n")
        # -1 in single precision is the reset value; the others are stored as the text -1, which
        # reads back as the reset value.
        for value in (-1, -1.0, -1.00000001, -1.0000001, -0.99999994, -0.9999996):
            with self.subTest(value=value):
                with self.assertRaisesRegex(ValueError, "reset_stats empties a file" if abs(value + 1) < 3e-8 else
                                            "stored as the text -1"):
                    tavrolin.store_stats(value, path)
        with self.assertRaises(ValueError):
            tavrolin.store_stats(-1, self.file("missing.log"))
        self.assertFalse(os.path.exists(self.file("missing.log")))
        tavrolin.store_stats(-1.00001, path)
        tavrolin.store_stats(-0.99999, path)
        with open(path, "rb") as stored:
            self.assertEqual(stored.read(), b"1\r\n-1.00001\r\n-0.99999\r\n")
        tavrolin.reset_stats(path)
        tavrolin.reset_stats(self.file("new.log"))
        self.assertEqual((os.path.getsize(path), os.path.getsize(self.file("new.log"))), (0, 0))

    def test_whole_file_reads_agree_with_every_gather(self):
        files = read_case_files()
        self.assertGreater(len(files), 40)
        single = struct.Struct("<f")
        for name, data in files.items():
            with self.subTest(file=name):
                path = self.file("case.log", data)
                reads = tavrolin.read_stuff(path, encoding=None)
                gathered = [tavrolin.gather_stuff(k, path, encoding=None) for k in range(1, len(reads) + 3)]
                self.assertEqual(gathered, reads + [b"", b""])
                self.assertEqual(tavrolin.read_stuff(path), [read.decode("utf-8", "surrogateescape") for read in reads])
                numbers = tavrolin.read_stats(path)
                self.assertIsInstance(numbers, array.array)
                gathered_numbers = [tavrolin.gather_stats(k, path) for k in range(1, len(numbers) + 3)]
                # Bit for bit, so that a NaN or a negative zero would show.
                self.assertEqual([single.pack(value) for value in gathered_numbers[:len(numbers)]],
                                 [single.pack(value) for value in numbers])
                # Past the list, every gather returns the same: the value of the read that failed.
                self.assertEqual(gathered_numbers[len(numbers)], gathered_numbers[-1])
                self.assertEqual(gathered_numbers[-1], tavrolin.gather_stats(2**31 - 1, path))

    def test_records_are_whole_stored_lines(self):
        split = "x" * 98 + "é"                      # é's two bytes on either side of the 99th
        lines = ["a" * 250, split, "z\0y", "b" * 99, "", "end"]
        path = self.file("stuff.log", "".join(line + "\r\n" for line in lines[:-1]).encode() + b"end")
        self.assertEqual(tavrolin.read_stuff(path, records=True), lines)
        self.assertEqual(tavrolin.read_stuff(path, True, None), [line.encode() for line in lines])
        # The reads split them, a zero byte ends a read's text, a line of 99 ends in an empty read.
        self.assertEqual(tavrolin.read_stuff(path, encoding=None),
                         [b"a" * 99, b"a" * 99, b"a" * 52, split.encode()[:99], split.encode()[99:], b"z", b"b" * 99,
                          b"", b"", b"end"])
        self.assertEqual(tavrolin.read_stuff(self.file("empty.log", b"")), [])
        self.assertEqual(tavrolin.read_stats(self.file("empty.log")), array.array("f"))

    def test_reads_of_whole_files_never_create_one(self):
        missing = self.file("missing.log")
        for read in (tavrolin.read_stuff, tavrolin.read_stats):
            with self.subTest(read=read.__name__):
                with self.assertRaises(FileNotFoundError):
                    read(missing)
                with self.assertRaises(IsADirectoryError):
                    read(self.dir.name)
        self.assertFalse(os.path.exists(missing))

    def test_a_strict_module_raises_what_opening_the_file_gives(self):
        strict = tavrolin.Module(strict=True)
        missing, folder = self.file("missing.log"), self.file("folder")
        os.mkdir(folder)
        nowhere = os.path.join(missing, "x.log")
        cases = [(FileNotFoundError, strict.gather_stuff, 1, missing), (FileNotFoundError, strict.gather_stats, 1, missing),
                 (IsADirectoryError, strict.gather_stats, 1, folder), (IsADirectoryError, strict.store_stuff, "x", folder),
                 (IsADirectoryError, strict.store_stats, 2.5, folder), (IsADirectoryError, strict.reset_stats, folder),
                 (FileNotFoundError, strict.store_stuff, "x", nowhere)]
        if os.geteuid() != 0:
            locked = self.file("locked.log", b"1\r\n")
            os.chmod(locked, 0o200)
            cases.append((PermissionError, strict.gather_stuff, 1, locked))
        for error, operation, *arguments in cases:
            with self.subTest(operation=operation.__name__, arguments=arguments):
                with self.assertRaises(error) as raised:
                    operation(*arguments)
                self.assertEqual(raised.exception.filename, arguments[-1])
        self.assertFalse(os.path.exists(missing))
        # Without it, the library's silence; and a strict call that can open its file is the call.
        self.assertEqual(tavrolin.gather_stats(1, folder), -1.0)
        self.assertIsNone(tavrolin.store_stuff("x", nowhere))
        path = self.file("stuff.log")
        strict.store_stuff("here", path)
        self.assertEqual(strict.gather_stuff(1, path), "here")

    def test_help_reads_cleanly(self):
        text = pydoc.render_doc(tavrolin, renderer=pydoc.plaintext)
        self.assertNotIn("ForwardRef", text)
        for name in tavrolin.__all__[:-1]:
            self.assertIn(name, text)

    def test_what_the_library_cannot_take_raises(self):
        path = self.file("never-written.log")
        cases = [
            (ValueError, tavrolin.store_stuff, "zero\0byte", path),
            (ValueError, tavrolin.store_stuff, b"zero\0byte", path),
            (ValueError, tavrolin.store_stuff, "text", path + "\0x"),
            (ValueError, tavrolin.gather_stuff, 1, os.fsencode(path) + b"\0"),
            (UnicodeEncodeError, tavrolin.store_stuff, "snow \u2603", path, "ascii"),
            (TypeError, tavrolin.store_stuff, 42, path),
            (TypeError, tavrolin.store_stuff, None, path),
            (TypeError, tavrolin.store_stuff, "text", None),
            (TypeError, tavrolin.gather_stuff, "1", path),
            (TypeError, tavrolin.gather_stats, 1.0, path),
            (TypeError, tavrolin.gather_stats, True, path),         # a bool is no count, as no value
            (TypeError, tavrolin.gather_stuff, False, path),
            (OverflowError, tavrolin.gather_stuff, 2**31, path),
            (OverflowError, tavrolin.gather_stats, -(2**31) - 1, path),
            (TypeError, tavrolin.store_stats, "2.5", path),
            (TypeError, tavrolin.store_stats, None, path),
            (TypeError, tavrolin.store_stats, True, path),
            (TypeError, tavrolin.store_stats, 1j, path),
            (OverflowError, tavrolin.store_stats, 1e39, path),
            (OverflowError, tavrolin.store_stats, -3.5e38, path),
            (OverflowError, tavrolin.store_stats, 10**400, path),
            (OverflowError, tavrolin.store_stats, 1e-50, path),
        ]
        for error, operation, *arguments in cases:
            with self.subTest(operation=operation.__name__, arguments=arguments):
                with self.assertRaises(error):
                    operation(*arguments)
        self.assertFalse(os.path.exists(path))
        # The edges of what is taken.
        tavrolin.store_stats(3.4028234e38, path)                    # rounds to the largest float
        tavrolin.store_stats(1e-45, path)                           # the smallest one
        self.assertEqual(tavrolin.gather_stuff(2**31 - 1, path), "")
        self.assertEqual(tavrolin.gather_stats(-(2**31), path), -1.0)

    def test_gathered_blocks_are_freed_except_the_terminators_zero_byte(self):
        module = tavrolin.Module()
        path = self.file("stuff.log")
        module.store_stuff("line", path)
        freed = []
        real_free = module._free
        module._free = lambda block: (freed.append(block), real_free(block))
        real_gather = module._gather_stuff
        returned = []
        module._gather_stuff = lambda count, p: returned.append(real_gather(count, p)) or returned[-1]
        self.assertEqual(module.gather_stuff(1, path), "line")
        self.assertEqual(module.gather_stuff(9, path), "")
        self.assertEqual(freed, returned)                           # every block, once

        # Without a heap block the module returns recordTerminator + 1, which is not freed.
        terminator = ctypes.c_char.in_dll(module._lib, "recordTerminator")
        module._gather_stuff = lambda count, p: ctypes.addressof(terminator) + 1
        freed.clear()
        self.assertEqual(module.gather_stuff(1, path), "")
        self.assertEqual(freed, [])


def built_module():
    """The module that the tests load: the one named, or the one that the binding finds."""
    return os.environ.get("TAVROLIN_MODULE") or tavrolin.Module().path


class LoadingTest(unittest.TestCase):
    """Which module the binding loads, each time in a fresh interpreter."""

    def load(self, binding_dir, module=None, script="import tavrolin; print(tavrolin.Module().path)", *args):
        """Runs script (a list: the interpreter's arguments) with binding_dir as PYTHONPATH and
        TAVROLIN_MODULE set only to module."""
        env = {k: v for k, v in os.environ.items() if k not in ("TAVROLIN_MODULE", "PYTHONPATH")}
        env["PYTHONPATH"] = binding_dir
        if module is not None:
            env["TAVROLIN_MODULE"] = module
        with tempfile.TemporaryDirectory() as elsewhere:
            return subprocess.run([sys.executable, *script] if isinstance(script, list) else
                                  [sys.executable, "-c", script, *args], cwd=elsewhere, env=env,
                                  capture_output=True, text=True, timeout=60)

    @unittest.skipIf(os.environ.get("TAVROLIN_INSTALLED"), "the module is an installed one, not a build's")
    def test_from_the_build_tree_with_no_variable(self):
        # The build puts the package tavrolin/ beside the built module.
        build_dir = os.path.dirname(os.environ["TAVROLIN_MODULE"])
        script = ("import sys, tavrolin; tavrolin.store_stuff('built', sys.argv[1]); "
                  "print(tavrolin.__file__, tavrolin.Module().path, tavrolin.gather_stuff(1, sys.argv[1]))")
        with tempfile.TemporaryDirectory() as files:
            done = self.load(build_dir, None, script, os.path.join(files, "stuff.log"))
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(done.stdout.split(), [os.path.join(build_dir, "tavrolin", "__init__.py"),
                                               os.path.join(build_dir, "libTavrolin.so.1"), "built"])

    def test_the_variable_then_the_packages_module_then_the_placed_one_then_the_loaders(self):
        built = built_module()
        with tempfile.TemporaryDirectory() as binding_dir:
            package = os.path.join(binding_dir, "tavrolin")
            shutil.copytree(os.path.dirname(tavrolin.__file__), package,
                            ignore=shutil.ignore_patterns("_location.py", "lib*", "*.dll", "__pycache__"))
            # Where the build or the install placed the module, relative to the package.
            placed = os.path.join(binding_dir, "lib", "libTavrolin.so.1")
            with open(os.path.join(package, "_location.py"), "w", encoding="utf-8") as location:
                location.write('MODULE = "../lib/libTavrolin.so.1"\n')
            unplaced = self.load(binding_dir, None, "import tavrolin; print(tavrolin._module_path())")
            self.assertEqual(unplaced.stdout.strip(), "libTavrolin.so.1")                   # not there
            os.mkdir(os.path.dirname(placed))
            os.symlink(built, placed)
            self.assertEqual(self.load(binding_dir).stdout.strip(), placed)
            inside = os.path.join(package, "libTavrolin.so.1")                            # as a wheel has it
            os.symlink(built, inside)
            self.assertEqual(self.load(binding_dir).stdout.strip(), inside)
            self.assertEqual(self.load(binding_dir, module=built).stdout.strip(), built)

            missing = os.path.join(binding_dir, "missing.so")
            failed = self.load(binding_dir, module=missing)
            self.assertNotEqual(failed.returncode, 0)
            self.assertIn("OSError: cannot load the Tavrolin module " + missing, failed.stderr)

            # python3 -m tavrolin names the version and the module, or says why none loads.
            shown = self.load(binding_dir, None, ["-m", "tavrolin"])
            self.assertEqual(shown.returncode, 0, shown.stderr)
            self.assertEqual(shown.stdout.splitlines()[0], "tavrolin %s (Python binding)" % tavrolin.__version__)
            self.assertIn("Licence: MIT", shown.stdout)
            self.assertEqual(shown.stdout.splitlines()[-1], "Module: " + inside)
            failed = self.load(binding_dir, missing, ["-m", "tavrolin"])
            self.assertEqual(failed.returncode, 1)
            self.assertIn("cannot load the Tavrolin module " + missing, failed.stderr)


class VersionTest(unittest.TestCase):
    @unittest.skipUnless(os.environ.get("TAVROLIN_VERSION"), "no version given")
    def test_the_version_is_the_projects(self):
        self.assertEqual(tavrolin.__version__, os.environ["TAVROLIN_VERSION"])

    @unittest.skipUnless(os.environ.get("TAVROLIN_INSTALLED") == "wheel", "not an installed wheel")
    def test_an_installed_wheel_holds_its_module_and_metadata(self):
        self.assertNotIn("TAVROLIN_MODULE", os.environ)
        package = os.path.dirname(tavrolin.__file__)
        self.assertEqual(tavrolin.Module().path, os.path.join(package, "libTavrolin.so.1"))
        self.assertTrue(os.path.exists(os.path.join(package, "py.typed")))
        self.assertEqual(importlib.metadata.version("tavrolin"), tavrolin.__version__)
        metadata = importlib.metadata.metadata("tavrolin")
        self.assertEqual(metadata["License"], "MIT")
        self.assertTrue(metadata["Summary"])


if __name__ == "__main__":
    unittest.main()
