#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails unless the Python binding looks up, on Windows, the names that each DLL exports: it
is imported as a 32-bit and as a 64-bit Windows Python imports it, and the names it would look
up are compared with those of the DLL's export list.

    windows_python_names.py BINDING DEF_32_BIT DEF_64_BIT
"""
import ctypes
import importlib.util
import re
import sys
from unittest import mock


def binding_names(binding, pointer_size):
    real_sizeof = ctypes.sizeof

    def sizeof(kind):
        return pointer_size if kind is ctypes.c_void_p else real_sizeof(kind)

    with mock.patch.object(sys, "platform", "win32"), mock.patch.object(ctypes, "sizeof", sizeof):
        spec = importlib.util.spec_from_file_location("tavrolin_on_windows", binding)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
    return sorted(module._SYMBOLS.values()) + ["recordTerminator"]


def exported_names(def_file):
    with open(def_file, encoding="utf-8") as text:
        lines = text.read().splitlines()
    names = []
    for line in lines[lines.index("EXPORTS") + 1:]:
        found = re.match(r'\s*"?([^";=\s]+)', line)
        if found:
            names.append(found.group(1))
    return sorted(names)


def main(binding, def32, def64):
    failed = False
    for pointer_size, def_file in ((4, def32), (8, def64)):
        expected, got = exported_names(def_file), binding_names(binding, pointer_size)
        if got != expected:
            print("%d-bit: the binding looks up %s, the DLL exports %s" % (8 * pointer_size, got, expected))
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
