# SPDX-License-Identifier: MIT
"""The Python binding, the package python/tavrolin/, against the built module (TAVROLIN_MODULE),
or against the installed module and binding (TAVROLIN_INSTALLED set; TAVROLIN_INSTALLED=wheel:
an installed wheel, with TAVROLIN_MODULE unset, which loads the module that it holds).
TAVROLIN_VERSION, when set, is the version that the binding must report."""

import ctypes
import importlib.metadata
import math
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

import tavrolin


class BindingTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def file(self, name):
        return os.path.join(self.dir.name, name)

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
        tavrolin.store_stats(-1, path)                              # exactly -1 empties the file
        self.assertEqual(os.path.getsize(path), 0)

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
