# SPDX-License-Identifier: MIT
"""Python binding of the Tavrolin module, through ctypes from the standard library.

    import tavrolin
    tavrolin.store_stuff("hello", "stuff.log")
    tavrolin.gather_stuff(1, "stuff.log")      # 'hello'
    tavrolin.store_stats(2.5, "stats.log")
    tavrolin.gather_stats(1, "stats.log")      # 2.5
    tavrolin.read_stats("stats.log")           # array('f', [2.5]): every number, in one pass
    tavrolin.read_stuff("stuff.log")           # ['hello']: every line read, in one pass
    tavrolin.reset_stats("stats.log")          # empties the stats file

The four operations are the module's own, with its rules: a failure is silent (a store that
cannot reach its file does nothing; a gather of a file it cannot open returns -1 or ''), and a
gather creates a missing file, empty. Module(strict=True) first opens the file as the call
will, and raises the OSError that this open gives (FileNotFoundError for a gather of a missing
file, PermissionError, IsADirectoryError): a check before the call, not a status of it.

read_stuff and read_stats read a whole file in one pass, by the reads that the module's
gathers make: read_stuff(path)[k - 1] is gather_stuff(k, path) and read_stats(path)[k - 1]
gather_stats(k, path) for every k up to the last read that delivers a line or a number.
read_stuff(path, records=True) gives each stored line whole, its reads of at most 99
characters joined, so that a long line or a UTF-8 character at the 99th byte is never split.
They never create a file: they raise the OSError of opening it for reading. They come from the
internal library _tavrolin_reads, built from the same records code, in this package's folder.

store_stats never empties a file by accident: a value that is -1 in single precision (the
reset value, whose store empties the file) raises ValueError, and so does one whose stored
text would be -1 (-1.0000001, -0.99999994), which reads back as the reset value, as no number
at all; reset_stats(path) empties a stats file.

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
  pass as they are. A line feed in a text is stored as CR LF, so the text takes two lines
  (two reads); a 0x1A in it is left out, since that byte would end the readable text;
- counts: int (anything with __index__ but bool) in the range of a 32-bit int;
- values: real numbers but bool within single-precision range (also inf and nan); they are
  rounded to the nearest single-precision number.

gather_stuff and read_stuff return str, decoded with the same encoding and
errors="surrogateescape" (so undecodable bytes survive a round trip), or bytes when called
with encoding=None. A line read's text ends at a zero byte in it, as the module returns it.

What the library cannot take raises instead of being passed on: TypeError for an argument
of the wrong type (True and False are not numbers here), ValueError for a text or path
holding a zero byte (on Windows also UnicodeEncodeError, a ValueError, for a path that the
ANSI code page cannot spell) and for a value that store_stats refuses, OverflowError for a
count outside 32 bits or a value outside single-precision range (a finite magnitude beyond
the largest float, or a nonzero one below the smallest).

The block that gatherStuff returns is copied and released with the C runtime's free() (on
Windows msvcrt.dll's, that of the DLL), except the read-only empty text recordTerminator + 1,
so a Python host leaks nothing. On Windows a 64-bit Python loads the 64-bit DLL and a 32-bit
one the 32-bit DLL: the names looked up follow the Python's pointer size.
"""

import array
import ctypes
import errno
import importlib
import itertools
import math
import numbers
import operator
import os
import stat
import struct
import sys
import threading
from types import ModuleType
from typing import TYPE_CHECKING, Callable, Generic, List, Optional, Tuple, TypeVar, Union, overload

__all__ = ["Module", "store_stats", "gather_stats", "store_stuff", "gather_stuff", "reset_stats", "read_stuff",
           "read_stats", "__version__"]

# The project's version; the tests compare it with the build's.
__version__ = "1.0.0"

if sys.version_info >= (3, 9):
    PathArgument = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
else:
    PathArgument = Union[str, bytes, os.PathLike]
TextArgument = Union[str, bytes, bytearray, memoryview]
if TYPE_CHECKING:
    FloatArray = array.array[float]
else:
    FloatArray = array.array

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

_BESIDE: Tuple[str, ...]
if _WINDOWS:
    _MODULE_NAME = "Tavrolin.dll"
    _BESIDE = ("Tavrolin.dll",)
else:
    _MODULE_NAME = "libTavrolin.so.1"
    _BESIDE = ("libTavrolin.so.1", "libTavrolin.so")

# The internal library of whole-file reads, in this package's folder.
_READS_NAME = "_tavrolin_reads.dll" if _WINDOWS else "_tavrolin_reads.so"

_INT_MIN = -(2**31)
_INT_MAX = 2**31 - 1
_RESET_VALUE = -1.0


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
    # What the build or the install wrote, when it did.
    try:
        location: Optional[ModuleType] = importlib.import_module("._location", __name__)
    except ImportError:
        location = None
    module: Optional[str] = getattr(location, "MODULE", None)
    if module:
        placed = os.path.normpath(os.path.join(here, module))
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


def _single(value: float) -> float:
    """value rounded to the nearest single-precision number, as the C conversion does."""
    try:
        return float(struct.unpack("<f", struct.pack("<f", value))[0])
    except OverflowError:
        return math.inf


def _value(value: float) -> float:
    if not isinstance(value, numbers.Real) or isinstance(value, bool):
        raise TypeError("a value is a real number, not %s" % type(value).__name__)
    try:
        value = float(value)
    except OverflowError:
        raise OverflowError("the value %r is outside single-precision range" % (value,)) from None
    if math.isfinite(value) and value != 0.0:
        single = _single(value)
        if math.isinf(single) or single == 0.0:
            raise OverflowError("the value %r is outside single-precision range" % (value,))
    return value


# The whole-file reads' results (src/records/whole_reads.h).
class _ReadsEnd(ctypes.Structure):
    _fields_ = [("stop", ctypes.c_int), ("error", ctypes.c_int), ("delivered", ctypes.c_uint64),
                ("offset", ctypes.c_uint64), ("failed_offset", ctypes.c_uint64), ("failed_size", ctypes.c_size_t),
                ("value", ctypes.c_float)]


class _AllReads(ctypes.Structure):
    _fields_ = [("text", ctypes.c_void_p), ("sizes", ctypes.c_void_p), ("values", ctypes.c_void_p),
                ("count", ctypes.c_uint64), ("end", _ReadsEnd)]


_STOP_NO_FILE = 4
_STOP_NO_MEMORY = 5
_LINE_GATHERED = 1
_LINE_RECORDS = 2


class _Reads:
    """The internal library _tavrolin_reads: the records code's whole-file reads and its reset
    rule."""

    def __init__(self) -> None:
        name = os.path.join(os.path.dirname(os.path.abspath(__file__)), _READS_NAME)
        try:
            lib = ctypes.CDLL(name)
        except OSError as error:
            raise OSError("cannot load the whole-file reads %s: %s" % (name, error)) from None
        self.line_reads = lib.tavrolin_all_line_reads
        self.line_reads.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(_AllReads)]
        self.line_reads.restype = None
        self.number_reads = lib.tavrolin_all_number_reads
        self.number_reads.argtypes = [ctypes.c_char_p, ctypes.POINTER(_AllReads)]
        self.number_reads.restype = None
        self.free = lib.tavrolin_free_all_reads
        self.free.argtypes = [ctypes.POINTER(_AllReads)]
        self.free.restype = None
        self.is_reset_value = lib.tavrolin_is_reset_value
        self.stored_as_reset_value = lib.tavrolin_stored_as_reset_value
        for check in (self.is_reset_value, self.stored_as_reset_value):
            check.argtypes = [ctypes.c_float]
            check.restype = ctypes.c_int


_Made = TypeVar("_Made")


class _Once(Generic[_Made]):
    """The one object that make gives, made on first use, from whichever thread comes first."""

    def __init__(self, make: Callable[[], _Made]) -> None:
        self._make = make
        self._made: Optional[_Made] = None
        self._lock = threading.Lock()

    def __call__(self) -> _Made:
        with self._lock:
            if self._made is None:
                self._made = self._make()
            return self._made


_whole_reads = _Once(_Reads)


def _refused(value: float) -> Optional[str]:
    """Why store_stats refuses value (already checked by _value), or None."""
    single = _single(value)
    try:
        reads: Optional[_Reads] = _whole_reads()
    except OSError:
        reads = None
    # Without the internal library (Windows): the reset value's bits, and the six significant
    # digits of the number text.
    if reads.is_reset_value(single) if reads is not None else struct.pack("<f", single) == struct.pack("<f", -1.0):
        return ("%r is -1 in single precision, the reset value, whose store would empty the file "
                "(reset_stats empties a file)" % (value,))
    if reads.stored_as_reset_value(single) if reads is not None else "%.6g" % single == "-1":
        return ("%r would be stored as the text -1, which reads back as the reset value, as no number "
                "at all" % (value,))
    return None


# The ways the operations open their files, for the strict check before a call.
_APPEND = os.O_WRONLY | os.O_APPEND | os.O_CREAT | getattr(os, "O_BINARY", 0)
_RESET = os.O_WRONLY | os.O_CREAT | getattr(os, "O_BINARY", 0)
_READ = os.O_RDONLY | getattr(os, "O_BINARY", 0)


def _opened(path: PathArgument, encoded: bytes, flags: int) -> None:
    """Opens the file as an operation will (flags), never creating one for a read, and closes
    it again; raises the OSError that the open gives. A folder opened for reading is
    IsADirectoryError, as an open for writing is."""
    try:
        descriptor = os.open(encoded, flags, 0o644)
    except OSError as error:
        raise OSError(error.errno, error.strerror, os.fspath(path)) from None
    try:
        if stat.S_ISDIR(os.fstat(descriptor).st_mode):
            raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), os.fspath(path))
    finally:
        os.close(descriptor)


def _read_check(path: PathArgument, encoded: bytes, end: _ReadsEnd) -> None:
    """Raises what kept a whole-file read from its file."""
    if end.stop == _STOP_NO_FILE:
        raise OSError(end.error, os.strerror(end.error), os.fspath(path))
    if end.stop == _STOP_NO_MEMORY:
        raise MemoryError("the reads of %r do not fit in memory" % (os.fspath(path),))


class Module:
    """One loaded Tavrolin module; path names its file (None: see the module's documentation).
    With strict=True, each call first opens its file as the operation will and raises the
    OSError that this open gives, instead of the library's silence."""

    path: str
    strict: bool

    def __init__(self, path: Optional[PathArgument] = None, strict: bool = False) -> None:
        name = _module_path() if path is None else os.fsdecode(path)
        try:
            lib = ctypes.CDLL(name)
        except OSError as error:
            raise OSError("cannot load the Tavrolin module %s: %s" % (name, error)) from None
        self.path = name
        self.strict = strict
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

    def _file(self, path: PathArgument, flags: int) -> bytes:
        """The encoded path, opened first when the module is strict."""
        encoded = _path(path)
        if self.strict:
            _opened(path, encoded, flags)
        return encoded

    def store_stats(self, value: float, path: PathArgument) -> None:
        """Appends value to the stats file at path. A value that is -1 in single precision, or
        whose stored text would be -1, raises ValueError: reset_stats empties a file."""
        value = _value(value)
        refused = _refused(value)
        if refused is not None:
            raise ValueError("store_stats: " + refused)
        self._store_stats(value, self._file(path, _APPEND))

    def reset_stats(self, path: PathArgument) -> None:
        """Empties the stats file at path (creates it, empty, if it is missing)."""
        self._store_stats(_RESET_VALUE, self._file(path, _RESET))

    def gather_stats(self, count: int, path: PathArgument) -> float:
        """The number left by count number reads from the start of the stats file (-1 if none)."""
        count = _count(count)
        return float(self._gather_stats(count, self._file(path, _READ)))

    def store_stuff(self, text: TextArgument, path: PathArgument, encoding: Optional[str] = "utf-8") -> None:
        """Appends text (str in encoding, or bytes) as one record to the stuff file at path."""
        encoded = _text(text, encoding)
        self._store_stuff(encoded, self._file(path, _APPEND))

    @overload
    def gather_stuff(self, count: int, path: PathArgument, encoding: str = "utf-8") -> str: ...

    @overload
    def gather_stuff(self, count: int, path: PathArgument, encoding: None) -> bytes: ...

    def gather_stuff(self, count: int, path: PathArgument,
                     encoding: Optional[str] = "utf-8") -> Union[str, bytes]:
        """The text of the count-th line read of the stuff file ('' past the end): str, or bytes
        when encoding is None."""
        count = _count(count)
        block = self._gather_stuff(count, self._file(path, _READ))
        if not block:
            text = b""
        else:
            try:
                text = ctypes.string_at(block)
            finally:
                if block != self._no_block:
                    self._free(block)
        return text if encoding is None else text.decode(encoding, "surrogateescape")

    @overload
    def read_stuff(self, path: PathArgument, records: bool = False, encoding: str = "utf-8") -> List[str]: ...

    @overload
    def read_stuff(self, path: PathArgument, records: bool, encoding: None) -> List[bytes]: ...

    @overload
    def read_stuff(self, path: PathArgument, *, encoding: None) -> List[bytes]: ...

    def read_stuff(self, path: PathArgument, records: bool = False,
                   encoding: Optional[str] = "utf-8") -> Union[List[str], List[bytes]]:
        """Every line read of the stuff file at path, in one pass: item k - 1 is
        gather_stuff(k, path), up to the last read that delivers a line. With records=True,
        each stored line whole, as stored (zero bytes too), its reads joined. str, or bytes
        when encoding is None. A missing file raises FileNotFoundError, and is not created."""
        encoded = _path(path)
        _opened(path, encoded, _READ)
        reads = _whole_reads()
        result = _AllReads()
        reads.line_reads(encoded, _LINE_RECORDS if records else _LINE_GATHERED, ctypes.byref(result))
        try:
            _read_check(path, encoded, result.end)
            count = result.count
            sizes = array.array("Q")
            if count:
                sizes.frombytes(ctypes.string_at(result.sizes, count * 8))
            total = sum(sizes)
            data = ctypes.string_at(result.text, total) if total else b""
        finally:
            reads.free(ctypes.byref(result))
        ends = list(itertools.accumulate(sizes))
        texts = [data[end - size:end] for end, size in zip(ends, sizes)]
        if encoding is None:
            return texts
        return [text.decode(encoding, "surrogateescape") for text in texts]

    def read_stats(self, path: PathArgument) -> FloatArray:
        """Every number that the number reads of the stats file at path deliver, in one pass,
        as an array('f'): item k - 1 is gather_stats(k, path), up to the last read that
        delivers a number. A missing file raises FileNotFoundError, and is not created."""
        encoded = _path(path)
        _opened(path, encoded, _READ)
        reads = _whole_reads()
        result = _AllReads()
        reads.number_reads(encoded, ctypes.byref(result))
        values = array.array("f")
        try:
            _read_check(path, encoded, result.end)
            if result.count:
                values.frombytes(ctypes.string_at(result.values, result.count * values.itemsize))
        finally:
            reads.free(ctypes.byref(result))
        return values


# The module that the functions below call.
_module = _Once(Module)


def store_stats(value: float, path: PathArgument) -> None:
    """Appends value to the stats file at path. A value that is -1 in single precision, or whose
    stored text would be -1, raises ValueError: reset_stats empties a file."""
    _module().store_stats(value, path)


def reset_stats(path: PathArgument) -> None:
    """Empties the stats file at path (creates it, empty, if it is missing)."""
    _module().reset_stats(path)


def gather_stats(count: int, path: PathArgument) -> float:
    """The number left by count number reads from the start of the stats file (-1 if none)."""
    return _module().gather_stats(count, path)


def store_stuff(text: TextArgument, path: PathArgument, encoding: Optional[str] = "utf-8") -> None:
    """Appends text (str in encoding, or bytes) as one record to the stuff file at path."""
    _module().store_stuff(text, path, encoding)


@overload
def gather_stuff(count: int, path: PathArgument, encoding: str = "utf-8") -> str: ...


@overload
def gather_stuff(count: int, path: PathArgument, encoding: None) -> bytes: ...


def gather_stuff(count: int, path: PathArgument, encoding: Optional[str] = "utf-8") -> Union[str, bytes]:
    """The text of the count-th line read of the stuff file: str, or bytes when encoding is None."""
    if encoding is None:
        return _module().gather_stuff(count, path, None)
    return _module().gather_stuff(count, path, encoding)


@overload
def read_stuff(path: PathArgument, records: bool = False, encoding: str = "utf-8") -> List[str]: ...


@overload
def read_stuff(path: PathArgument, records: bool, encoding: None) -> List[bytes]: ...


@overload
def read_stuff(path: PathArgument, *, encoding: None) -> List[bytes]: ...


def read_stuff(path: PathArgument, records: bool = False,
               encoding: Optional[str] = "utf-8") -> Union[List[str], List[bytes]]:
    """Every line read of the stuff file at path, in one pass (item k - 1 is gather_stuff(k));
    with records=True each stored line whole. str, or bytes when encoding is None."""
    if encoding is None:
        return _module().read_stuff(path, records, None)
    return _module().read_stuff(path, records, encoding)


def read_stats(path: PathArgument) -> FloatArray:
    """Every number that the number reads of the stats file at path deliver, in one pass, as an
    array('f') (item k - 1 is gather_stats(k))."""
    return _module().read_stats(path)
