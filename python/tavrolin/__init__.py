# SPDX-License-Identifier: MIT
"""Python binding of the Tavrolin module, through ctypes from the standard library.

    import tavrolin
    tavrolin.store_stuff("hello", "stuff.log")
    tavrolin.gather_stuff(1, "stuff.log")      # 'hello'
    tavrolin.store_stats(2.5, "stats.log")
    tavrolin.gather_stats(1, "stats.log")      # 2.5

Which module is loaded, on first use of the functions above (or by ``Module()``):
the file named by the environment variable TAVROLIN_MODULE if it is set; otherwise the
module in this package's folder (libTavrolin.so.1, libTavrolin.so or Tavrolin.dll), as a
wheel holds it; otherwise the module where the build or the install put it, as the build
wrote it into _location.py (the build tree's module; the library folder of the install
prefix); otherwise libTavrolin.so.1 (Tavrolin.dll on Windows) found by the system's loader.
``Module(path)`` loads a given file. OSError says what could not be loaded, and why.
``python3 -m tavrolin`` shows the version and the module that loads.

Arguments:
- paths: str, bytes or os.PathLike, encoded with os.fsencode (the file system encoding), on
  Windows in the ANSI code page ("mbcs"), as the DLL hands them to CreateFileA;
- texts: str, encoded as UTF-8 unless an ``encoding`` is given, with errors="surrogateescape"
  so that a text gather_stuff returned is stored back as the same bytes; bytes-like objects
  pass as they are;
- counts: int (anything with __index__ but bool) in the range of a 32-bit int;
- values: real numbers but bool within single-precision range (also inf and nan); they are rounded to
  the nearest single-precision number, and one that rounds to -1 empties the stats file.

gather_stuff returns str, decoded with the same encoding and errors="surrogateescape" (so
undecodable bytes survive a round trip), or bytes when called with encoding=None.

What the library cannot take raises instead of being passed on: TypeError for an argument
of the wrong type (True and False are not numbers here), ValueError for a text or path holding a zero byte (on Windows also
UnicodeEncodeError, a ValueError, for a path that the ANSI code page cannot spell),
OverflowError for a count outside 32 bits or a value outside single-precision range (a
finite magnitude beyond the largest float, or a nonzero one below the smallest).

The block that gatherStuff returns is copied and released with the C runtime's free() (on
Windows msvcrt.dll's, that of the DLL), except the read-only empty text recordTerminator + 1,
so a Python host leaks nothing. On Windows a 64-bit Python loads the 64-bit DLL and a 32-bit
one the 32-bit DLL: the names looked up follow the Python's pointer size.
"""

import ctypes
import math
import numbers
import operator
import os
import struct
import sys
import threading
from typing import Callable, Optional, Union

__all__ = ["Module", "store_stats", "gather_stats", "store_stuff", "gather_stuff", "__version__"]

# The project's version; the tests compare it with the build's.
__version__ = "1.0.0"

PathArgument = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
TextArgument = Union[str, bytes, bytearray, memoryview]

_WINDOWS = sys.platform == "win32"

if _WINDOWS and ctypes.sizeof(ctypes.c_void_p) == 8:
    # A 64-bit Python loads the 64-bit DLL, whose names are those of the Windows C++ compiler
    # for x64 (its pointers are __ptr64).
    _SYMBOLS = {
        "storeStats": "?storeStats@DllLink@@CAXMPEAD@Z",
        "storeStuff": "?storeStuff@DllLink@@CAXPEAD0@Z",
        "gatherStats": "?gatherStats@DllLink@@CAMHPEAD@Z",
        "gatherStuff": "?gatherStuff@DllLink@@CAPEBDHPEAD@Z",
    }
elif _WINDOWS:
    _SYMBOLS = {
        "storeStats": "?storeStats@DllLink@@CAXMPAD@Z",
        "storeStuff": "?storeStuff@DllLink@@CAXPAD0@Z",
        "gatherStats": "?gatherStats@DllLink@@CAMHPAD@Z",
        "gatherStuff": "?gatherStuff@DllLink@@CAPBDHPAD@Z",
    }
else:
    _SYMBOLS = {
        "storeStats": "_ZN7DllLink10storeStatsEfPc",
        "storeStuff": "_ZN7DllLink10storeStuffEPcS0_",
        "gatherStats": "_ZN7DllLink11gatherStatsEiPc",
        "gatherStuff": "_ZN7DllLink11gatherStuffEiPc",
    }

if _WINDOWS:
    _MODULE_NAME = "Tavrolin.dll"
    _BESIDE = ("Tavrolin.dll",)
else:
    _MODULE_NAME = "libTavrolin.so.1"
    _BESIDE = ("libTavrolin.so.1", "libTavrolin.so")

_INT_MIN = -(2**31)
_INT_MAX = 2**31 - 1


def _c_free() -> Callable[[int], None]:
    """The C runtime's free(), the one the module's malloc() pairs with: on Windows that of
    msvcrt.dll, which the DLL imports (Python's own runtime, ucrtbase.dll, must not see the
    DLL's blocks)."""
    if _WINDOWS:
        free = ctypes.CDLL("msvcrt").free
    else:
        free = ctypes.CDLL(None).free
    free.argtypes = [ctypes.c_void_p]
    free.restype = None
    return free


def _module_path() -> str:
    """The module to load when none is named: see the module's documentation."""
    named = os.environ.get("TAVROLIN_MODULE")
    if named:
        return named
    here = os.path.dirname(os.path.abspath(__file__))
    for name in _BESIDE:
        beside = os.path.join(here, name)
        if os.path.exists(beside):
            return beside
    try:
        from ._location import MODULE  # type: ignore[import]
    except ImportError:
        MODULE = None
    if MODULE:
        placed = os.path.normpath(os.path.join(here, MODULE))
        if os.path.exists(placed):
            return placed
    return _MODULE_NAME


def _path(path: PathArgument) -> bytes:
    path = os.fspath(path)
    if isinstance(path, str) and _WINDOWS:
        # The DLL opens files with CreateFileA, which reads the ANSI code page; a name that
        # the code page cannot spell raises UnicodeEncodeError (a ValueError).
        encoded = path.encode("mbcs")
    else:
        encoded = os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError("a path cannot hold a zero byte: %r" % (path,))
    return encoded


def _text(text: TextArgument, encoding: Optional[str]) -> bytes:
    if isinstance(text, str):
        encoded = text.encode(encoding or "utf-8", "surrogateescape")
    elif isinstance(text, (bytes, bytearray, memoryview)):
        encoded = bytes(text)
    else:
        raise TypeError("a text is str or bytes, not %s" % type(text).__name__)
    if b"\0" in encoded:
        raise ValueError("a text cannot hold a zero byte: %r" % (text,))
    return encoded


def _count(count: int) -> int:
    if isinstance(count, bool):
        raise TypeError("a count is a whole number (int), not bool")
    try:
        count = operator.index(count)
    except TypeError:
        raise TypeError("a count is a whole number (int), not %s" % type(count).__name__) from None
    if not _INT_MIN <= count <= _INT_MAX:
        raise OverflowError("a count is in the range of a 32-bit int, not %d" % count)
    return count


def _value(value: float) -> float:
    if not isinstance(value, numbers.Real) or isinstance(value, bool):
        raise TypeError("a value is a real number, not %s" % type(value).__name__)
    try:
        value = float(value)
    except OverflowError:
        raise OverflowError("the value %r is outside single-precision range" % (value,)) from None
    if math.isfinite(value) and value != 0.0:
        # struct rounds to the nearest float as the C conversion does, and refuses overflow.
        try:
            single = struct.unpack("<f", struct.pack("<f", value))[0]
        except OverflowError:
            single = math.inf
        if math.isinf(single) or single == 0.0:
            raise OverflowError("the value %r is outside single-precision range" % (value,))
    return value


class Module:
    """One loaded Tavrolin module; path names its file (None: see the module's documentation)."""

    path: str

    def __init__(self, path: Optional[PathArgument] = None) -> None:
        name = _module_path() if path is None else os.fsdecode(path)
        try:
            lib = ctypes.CDLL(name)
        except OSError as error:
            raise OSError("cannot load the Tavrolin module %s: %s" % (name, error)) from None
        self.path = name
        functions = {}
        for member, symbol in _SYMBOLS.items():
            try:
                functions[member] = lib[symbol]
            except AttributeError:
                raise OSError("the module %s has no symbol %s" % (name, symbol)) from None
        try:
            terminator = ctypes.c_char.in_dll(lib, "recordTerminator")
        except ValueError:
            raise OSError("the module %s has no symbol recordTerminator" % name) from None

        functions["storeStats"].argtypes = [ctypes.c_float, ctypes.c_char_p]
        functions["storeStats"].restype = None
        functions["storeStuff"].argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        functions["storeStuff"].restype = None
        functions["gatherStats"].argtypes = [ctypes.c_int, ctypes.c_char_p]
        functions["gatherStats"].restype = ctypes.c_float
        functions["gatherStuff"].argtypes = [ctypes.c_int, ctypes.c_char_p]
        functions["gatherStuff"].restype = ctypes.c_void_p  # the address, to free it

        self._lib = lib
        self._store_stats = functions["storeStats"]
        self._store_stuff = functions["storeStuff"]
        self._gather_stats = functions["gatherStats"]
        self._gather_stuff = functions["gatherStuff"]
        # The text gatherStuff returns when the heap had no block: not the caller's to free.
        self._no_block = ctypes.addressof(terminator) + 1
        self._free = _c_free()

    def store_stats(self, value: float, path: PathArgument) -> None:
        """Appends value to the stats file at path; a value that rounds to -1 empties it."""
        self._store_stats(_value(value), _path(path))

    def gather_stats(self, count: int, path: PathArgument) -> float:
        """The number left by count number reads from the start of the stats file (-1 if none)."""
        return float(self._gather_stats(_count(count), _path(path)))

    def store_stuff(self, text: TextArgument, path: PathArgument, encoding: Optional[str] = "utf-8") -> None:
        """Appends text as one record to the stuff file at path."""
        self._store_stuff(_text(text, encoding), _path(path))

    def gather_stuff(self, count: int, path: PathArgument,
                     encoding: Optional[str] = "utf-8") -> Union[str, bytes]:
        """The text of the count-th line read of the stuff file ('' past the end); bytes when
        encoding is None."""
        count, path = _count(count), _path(path)
        block = self._gather_stuff(count, path)
        if not block:
            text = b""
        else:
            try:
                text = ctypes.string_at(block)
            finally:
                if block != self._no_block:
                    self._free(block)
        return text if encoding is None else text.decode(encoding, "surrogateescape")


_default: Optional[Module] = None
_default_lock = threading.Lock()


def _module() -> Module:
    global _default
    with _default_lock:
        if _default is None:
            _default = Module()
        return _default


def store_stats(value: float, path: PathArgument) -> None:
    """Appends value to the stats file at path; a value that rounds to -1 empties it."""
    _module().store_stats(value, path)


def gather_stats(count: int, path: PathArgument) -> float:
    """The number left by count number reads from the start of the stats file (-1 if none)."""
    return _module().gather_stats(count, path)


def store_stuff(text: TextArgument, path: PathArgument, encoding: Optional[str] = "utf-8") -> None:
    """Appends text (str in encoding, or bytes) as one record to the stuff file at path."""
    _module().store_stuff(text, path, encoding)


def gather_stuff(count: int, path: PathArgument, encoding: Optional[str] = "utf-8") -> Union[str, bytes]:
    """The text of the count-th line read of the stuff file: str, or bytes when encoding is None."""
    return _module().gather_stuff(count, path, encoding)
