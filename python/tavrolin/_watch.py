# SPDX-License-Identifier: MIT
"""A log as it grows, and a stats log at a glance: follow_stuff and follow_stats, generators of
every record that the reads deliver and then of each new one as a store lands; summary, the
figures of a stats file, as the tool's `tavrolin summary` gives them.

The follows look at the file every `interval` seconds (os.stat, which costs next to nothing
when nothing changed) and read from where the last whole record ended, by the internal
library's whole-file reads from an offset. A record that the file's end cuts (a store under
way) is yielded once it is whole. A reset (the file emptied, or another file at the path) and a
0x1A that hides what comes after it are told to on_note, with the texts that the tool writes to
standard error; the follow goes on from the file's new start after a reset. A follow ends when
timeout seconds pass with no new record, when the stop event is set, or when the caller leaves
the generator; never by itself otherwise."""

import array
import ctypes
import math
import os
import threading
import time
from dataclasses import dataclass
from typing import TYPE_CHECKING, Callable, Iterator, List, Optional, Sequence, Tuple, TypeVar, Union

from . import _ReadsEnd, _read_check

if TYPE_CHECKING:
    from . import PathArgument

_T = TypeVar("_T")

_INTERVAL = 0.25
_PERCENTILES = (1, 5, 50, 95, 99)
_SPARK_WIDTH = 64
_BLOCKS = "\u2581\u2582\u2583\u2584\u2585\u2586\u2587\u2588"
_ASCII_LEVELS = "_.-=+*#@"
_LINE_LIMIT = 99
_TOKEN_LIMIT = 20
_END_OF_TEXT = b"\x1a"
_STOP_FAILED = 1
_LINE_READS = 0


class _Read(ctypes.Structure):
    _fields_ = [("count", ctypes.c_uint64), ("reads", ctypes.c_uint64), ("offset", ctypes.c_uint64),
                ("taken", ctypes.c_uint64), ("text", ctypes.c_void_p), ("size", ctypes.c_size_t),
                ("value", ctypes.c_float)]


_EachRead = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(_Read))


@dataclass(frozen=True)
class Summary:
    """The figures of the numbers that the reads of a stats file deliver, as `tavrolin summary`
    gives them: None for each figure of a file with no number. The percentiles lie between two
    values, linearly; stddev is that of the values themselves (divided by count). stopped says
    where the reads stop before the end of the file (as PATH:LINE:COLUMN: and what stops them),
    or is None."""

    count: int
    min: Optional[float]
    max: Optional[float]
    mean: Optional[float]
    stddev: Optional[float]
    median: Optional[float]
    p1: Optional[float]
    p5: Optional[float]
    p95: Optional[float]
    p99: Optional[float]
    first: Optional[float]
    last: Optional[float]
    sparkline: str
    stopped: Optional[str]


def _percentile(ordered: Sequence[float], percent: int) -> float:
    rank = (len(ordered) - 1) * percent / 100.0
    below = int(rank)
    value = ordered[below]
    part = rank - below
    return value + part * (ordered[below + 1] - value) if part > 0 else value


def sparkline(values: Sequence[float], ascii: bool = False) -> str:
    """The values in order as at most 64 characters of eight heights, each the mean of its share
    of the values: block characters, or ASCII."""
    width = min(len(values), _SPARK_WIDTH)
    shares = []
    for i in range(width):
        begin, end = i * len(values) // width, (i + 1) * len(values) // width
        total = 0.0
        for j in range(begin, end):
            total += values[j]
        shares.append(total / (end - begin))
    if not shares:
        return ""
    low, high = min(shares), max(shares)
    levels = _ASCII_LEVELS if ascii else _BLOCKS
    return "".join(levels[min(7, int((share - low) / (high - low) * 8)) if high > low else 3] for share in shares)


def _place(path: bytes, offset: int) -> Tuple[int, int]:
    """The line and column (from 1) of the byte at offset."""
    with open(path, "rb") as file:
        before = file.read(offset)
    return before.count(b"\n") + 1, offset - (before.rfind(b"\n") + 1) + 1


def _reads_library() -> ctypes.CDLL:
    """The internal library of whole-file reads, with the passes from an offset declared."""
    from . import _whole_reads
    lib: ctypes.CDLL = _whole_reads().lib
    if lib.tavrolin_each_line_read_from.restype is not None:
        lib.tavrolin_each_line_read_from.argtypes = [ctypes.c_char_p, ctypes.c_uint64, ctypes.c_int, _EachRead,
                                                     ctypes.c_void_p, ctypes.POINTER(_ReadsEnd)]
        lib.tavrolin_each_number_read_from.argtypes = [ctypes.c_char_p, ctypes.c_uint64, _EachRead, ctypes.c_void_p,
                                                       ctypes.POINTER(_ReadsEnd)]
        for function in (lib.tavrolin_each_line_read_from, lib.tavrolin_each_number_read_from):
            function.restype = None
    return lib


def _encoded(path: "PathArgument") -> bytes:
    """The path as the reads take it."""
    from . import _path
    return _path(path)


def _opened(path: "PathArgument", reads: "_Pass") -> None:
    """Raises the OSError of a pass that could not open the file (FileNotFoundError for none)."""
    _read_check(path, b"", reads.end)


def summary(path: "PathArgument") -> Summary:
    """The figures of the numbers that the reads of the stats file at path deliver, in one pass:
    the same as `tavrolin summary --json` prints. A missing file raises FileNotFoundError."""
    encoded = _encoded(path)
    state = _state(encoded)
    reads = _Pass(_reads_library().tavrolin_each_number_read_from, True, encoded, 0, state[2] if state else 0)
    _opened(path, reads)
    values = array.array("f", [record.value for record in reads.records if record.delivered])
    shown = os.fsdecode(os.fspath(path))
    stopped = None
    if reads.hidden_at is not None:
        line, column = _place(encoded, reads.hidden_at)
        stopped = "%s:%d:%d: %s" % (shown, line, column, reads.note())
    if not values:
        return Summary(0, None, None, None, None, None, None, None, None, None, None, None, "", stopped)
    total = 0.0
    for value in values:
        total += value
    mean = total / len(values)
    squares = 0.0
    for value in values:
        squares += (value - mean) * (value - mean)
    ordered = sorted(values)
    p1, p5, median, p95, p99 = (_percentile(ordered, percent) for percent in _PERCENTILES)
    return Summary(len(values), ordered[0], ordered[-1], mean, math.sqrt(squares / len(values)), median, p1, p5, p95,
                   p99, values[0], values[-1], sparkline(values), stopped)


@dataclass
class _Record:
    text: bytes
    value: float
    end: int
    delivered: bool
    whole: bool


class _Pass:
    """One pass of the reads from an offset, each record held until the next one comes."""

    def __init__(self, each_from: Callable[..., None], stats: bool, path: bytes, offset: int, size: int) -> None:
        self.records: List[_Record] = []
        self.stopped = False
        self.hidden_at: Optional[int] = None
        end = _ReadsEnd()

        def hold(_: Optional[int], read: "ctypes._Pointer[_Read]") -> int:
            r = read.contents
            text = ctypes.string_at(r.text, r.size) if r.size else b""
            if stats:
                self.records.append(_Record(text, r.value, r.offset + r.taken, True, True))
            else:
                # A read that took no line end and fewer than 99 characters met the text's end.
                cut = r.taken == r.size and r.size < _LINE_LIMIT
                self.records.append(_Record(text.split(b"\0", 1)[0], 0.0, r.offset + r.taken, True, not cut))
            return 1

        callback = _EachRead(hold)
        if stats:
            each_from(path, offset, callback, None, ctypes.byref(end))
        else:
            each_from(path, offset, _LINE_READS, callback, None, ctypes.byref(end))
        self.end = end
        if end.stop == _STOP_FAILED:
            # A token that the reads took up to the end of the bytes that the file had may be a
            # store under way.
            cut = (0 < end.failed_size < _TOKEN_LIMIT and end.failed_offset + end.failed_size == end.offset
                   and end.offset >= size)
            if not cut:
                self.stopped = True
                self.hidden_at = end.failed_offset
                if end.failed_size:
                    self.records.append(_Record(b"", end.value, end.offset, False, True))
        else:
            try:
                with open(path, "rb") as file:
                    file.seek(end.offset)
                    if file.read(1) == _END_OF_TEXT:
                        self.stopped = True
                        self.hidden_at = end.offset
            except OSError:
                pass
        if self.records:
            last = self.records[-1]
            if stats and last.delivered and last.end == end.offset:
                last.whole = False
            if self.hidden_at is not None and self.hidden_at == end.offset:
                last.whole = True

    def note(self) -> str:
        """What stops the reads, where hidden_at is."""
        if self.end.stop == _STOP_FAILED:
            return "number read %d fails, and every later one" % (self.end.delivered + 1)
        return "0x1A ends the readable text: nothing after it is ever read"


def _follow(stats: bool, path: "PathArgument", last: Optional[int], timeout: Optional[float],
            stop: Optional[threading.Event], interval: float,
            on_note: Optional[Callable[[str], None]]) -> Iterator[_Record]:
    """The whole records of the file as they come; see the module's documentation."""
    if last is not None and (isinstance(last, bool) or not isinstance(last, int) or last < 0):
        raise ValueError("last is a whole number of 0 or more, not %r" % (last,))
    encoded = _encoded(path)
    lib = _reads_library()
    each_from = lib.tavrolin_each_number_read_from if stats else lib.tavrolin_each_line_read_from
    shown = os.fsdecode(os.fspath(path))
    tell = on_note if on_note is not None else (lambda note: None)
    place, kept, stopped = 0, b"", False
    state = _state(encoded)
    first = True
    waited_since = time.monotonic()
    while True:
        now = _state(encoded)
        if now is not None and state is not None and now[:2] != state[:2]:
            tell("%s: another file now; following it from its start" % shown)
            place, kept, stopped = 0, b"", False
        elif now is not None and place and (now[2] < place or _bytes_at(encoded, place - len(kept), len(kept)) != kept):
            tell("%s: emptied; following from its new start" % shown)
            place, kept, stopped = 0, b"", False
        changed = first or now != state
        if now is not None:
            state = now
        if (first or now is not None) and changed and not stopped:
            reads = _Pass(each_from, stats, encoded, place, now[2] if now is not None else 0)
            if first:
                _opened(path, reads)
            whole = [record for record in reads.records if record.whole]
            if whole:
                place = whole[-1].end
                kept = _bytes_at(encoded, max(0, place - 32), min(32, place))
            if first and last is not None:
                whole = whole[-last:] if last else []
            for record in whole:
                yield record
            if whole:
                waited_since = time.monotonic()
            if reads.stopped:
                stopped = True
                line, column = _place(encoded, reads.hidden_at or 0)
                tell("%s:%d:%d: %s" % (shown, line, column, reads.note()))
        first = False
        left = None if timeout is None else waited_since + timeout - time.monotonic()
        if left is not None and left <= 0:
            return
        wait = interval if left is None else min(interval, left)
        if stop is not None:
            if stop.wait(wait):
                return
        else:
            time.sleep(wait)


def follow_stats(path: "PathArgument", *, last: Optional[int] = None, timeout: Optional[float] = None,
                 stop: Optional[threading.Event] = None, interval: float = _INTERVAL,
                 on_note: Optional[Callable[[str], None]] = None) -> Iterator[float]:
    """Every number that the reads of the stats file at path deliver (the last `last` of them,
    when given), then each new one as a store lands, as list-stats gives them; a number read that
    fails on a token ("-") gives its value too, as the gathers return it. See the module
    documentation for the end of a follow and for on_note. A missing file raises
    FileNotFoundError, and is not created."""
    for record in _follow(True, path, last, timeout, stop, interval, on_note):
        yield float(record.value)


def follow_stuff(path: "PathArgument", *, last: Optional[int] = None, timeout: Optional[float] = None,
                 stop: Optional[threading.Event] = None, interval: float = _INTERVAL,
                 on_note: Optional[Callable[[str], None]] = None,
                 encoding: Optional[str] = "utf-8") -> Iterator[Union[str, bytes]]:
    """Every line read of the stuff file at path (the last `last` of them, when given), then each
    new one as a store lands, as gather_stuff returns them: str, or bytes when encoding is None.
    See the module documentation for the end of a follow and for on_note. A missing file raises
    FileNotFoundError, and is not created."""
    for record in _follow(False, path, last, timeout, stop, interval, on_note):
        yield record.text if encoding is None else record.text.decode(encoding, "surrogateescape")


def _state(path: bytes) -> Optional[Tuple[int, int, int, int]]:
    """The file's identity, size and time of change; None where the path names none."""
    try:
        status = os.stat(path)
    except OSError:
        return None
    return status.st_dev, status.st_ino, status.st_size, status.st_mtime_ns


def _bytes_at(path: bytes, offset: int, size: int) -> bytes:
    try:
        with open(path, "rb") as file:
            file.seek(offset)
            return file.read(size)
    except OSError:
        return b""
