# SPDX-License-Identifier: MIT
"""The files that the tests of the tool and the binding hold the whole-file reads to every
gather on: hand-made files on the edges of the read rules, and the fuzz corpus (TAVROLIN_CORPUS,
fuzz/corpus of the source tree unless set)."""

import os

CORPUS = os.environ.get("TAVROLIN_CORPUS",
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fuzz", "corpus"))


# The bytes that the gather fuzz target maps its input onto with flag bit 0 (fuzz/gather_fuzz.cpp).
SOUP = b"\r\r\r\n\n\n\x1a0123456789+-+-..eE    \t\v\fx"


def fuzz_file(data):
    """The file that the gather fuzz target makes of an input: a flags byte, two bytes of
    count, the file's bytes (mapped onto SOUP with flag bit 0, after the spaces that bring
    them near the end of the 64 KiB read block with flag bit 1)."""
    flags = data[0]
    body = bytes(SOUP[byte % len(SOUP)] for byte in data[3:]) if flags & 1 else data[3:]
    padding = 65536 - (flags >> 2) * 2 if flags & 2 else 0
    return b" " * padding + body


def edge_files():
    """Hand-made files on every edge of the read rules, by name."""
    filler = (b"x" * 98 + b"\r\n") * 41  # 4100 bytes, lines of 98 characters

    def at(offset, data, fill=filler):
        """fill cut to offset bytes, then data."""
        return (fill * (offset // len(fill) + 1))[:offset] + data

    files = {
        "line ends at the read sizes": at(4095, b"\r\n" + at(8191 - 4097, b"\r\nend\r\n")),
        "CR before and after the read block": at(65535, b"\rx\r") + b"\r\n" * 3,
        "a CR LF split by the 64 KiB block": at(65535, b"\r\nlast"),
        "lines of 98, 99, 100, 198 and 0 characters": b"".join(
            b"a" * n + b"\r\n" for n in (98, 99, 100, 198, 0, 99)) + b"b" * 99,
        "line of 98 and a CR at the end": b"c" * 98 + b"\r",
        "0x1A hides the rest": b"one\r\ntwo\x1athree\r\nfour\r\n",
        "0x1A first": b"\x1aall hidden\r\n",
        "bare CRs and LFs": b"a\rb\r\r\nc\nd\n\r\ne",
        "zero bytes": b"ab\x00cd\r\n\x00\r\n12\x00",
        "numbers of every form": b"1 -2 +3 .5 5. 1e3 1E-3 -1.5e+2 1e 2e+ 0 -0 1e39 -1e39 1e-40 1e-400\r\n"
                                 b"\t7\v8\f9\r10\n",
        "token of 19 characters": b"1\r\n" + b"9" * 19 + b"\r\n2\r\n",
        "token of 20 characters": b"1\r\n" + b"9" * 20 + b"\r\n2\r\n",
        "token of 25 characters": b"1\r\n" + b"1234567890" * 2 + b"12345 3\r\n",
        "lone signs": b"5\r\n-\r\n7\r\n",
        "lone plus at the end": b"5 +",
        "point and sign": b"5 -. 6",
        "exponent without a mantissa": b"5 e5 6",
        "a word stops the numbers": b"1\r\nabc\r\n3\r\n",
        "a number cut by 0x1A": b"12\x1a34\r\n",
        "a number at the block boundary": at(65534, b"123 4", fill=b" "),
        "empty": b"",
    }
    return files


def read_case_files():
    """The edge files and the corpus's files, by name."""
    files = {"edge: " + name: data for name, data in edge_files().items()}
    for folder in ("gather", "store"):
        for name in sorted(os.listdir(os.path.join(CORPUS, folder))):
            with open(os.path.join(CORPUS, folder, name), "rb") as file:
                data = file.read()
            files["corpus %s/%s" % (folder, name)] = fuzz_file(data) if folder == "gather" and data else data
    return files
