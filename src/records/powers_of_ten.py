#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the table of powers of ten that number_text.cpp rounds with.

Each row is 10^q for q from -34 to 50: its top 64 bits, rounded down, and the power of two of
the lowest of them, so that 10^q is mantissa * 2^exponent or a little more. The sums are done
on exact fractions.

    powers_of_ten.py                 prints the rows
    powers_of_ten.py --write FILE    puts them into FILE between its table's braces
    powers_of_ten.py --check FILE    exits 1, showing the difference, if FILE's rows differ
"""
import difflib
import sys
from fractions import Fraction
from pathlib import Path

LOWEST, HIGHEST = -34, 50
OPENING = "constexpr PowerOfTen powersOfTen[] = {\n"
CLOSING = "};\n"


def row(q: int) -> str:
    value = Fraction(10) ** q
    exponent = value.numerator.bit_length() - value.denominator.bit_length() - 63
    # The estimate is off by at most one either way: settle it on the exact value.
    while value / Fraction(2) ** exponent >= 2**64:
        exponent += 1
    while value / Fraction(2) ** exponent < 2**63:
        exponent -= 1
    digits = f"{int(value / Fraction(2) ** exponent):016X}"
    grouped = "'".join(digits[i:i + 4] for i in range(0, 16, 4))
    return f"    {{0x{grouped}u, {exponent}}},  // 10^{q}\n"


def rows() -> str:
    return "".join(row(q) for q in range(LOWEST, HIGHEST + 1))


def split(text: str) -> tuple[str, str, str]:
    start = text.index(OPENING) + len(OPENING)
    end = text.index(CLOSING, start)
    return text[:start], text[start:end], text[end:]


def main(argv: list[str]) -> int:
    if len(argv) == 1:
        sys.stdout.write(rows())
        return 0
    if len(argv) != 3 or argv[1] not in ("--write", "--check"):
        sys.stderr.write(__doc__)
        return 2
    path = Path(argv[2])
    before, table, after = split(path.read_text())
    if argv[1] == "--write":
        path.write_text(before + rows() + after)
        return 0
    if table == rows():
        return 0
    sys.stdout.writelines(difflib.unified_diff(table.splitlines(True), rows().splitlines(True),
                                               str(path), "powers_of_ten.py"))
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
