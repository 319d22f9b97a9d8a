# SPDX-License-Identifier: MIT
"""A typed caller of every function of the binding, for mypy --strict (the mypy test): each
result is held in a variable of the type that the call should give. Run, it stores and reads
back in the folder it is given."""

import array
import pathlib
import sys
from typing import List

import tavrolin


def main(folder: str) -> None:
    stuff = pathlib.Path(folder) / "stuff.log"
    stats = folder + "/stats.log"
    tavrolin.store_stuff("hello", stuff)
    tavrolin.store_stuff(b"raw", stuff, encoding=None)
    text: str = tavrolin.gather_stuff(1, stuff)
    latin: str = tavrolin.gather_stuff(1, stuff, "latin-1")
    raw: bytes = tavrolin.gather_stuff(2, stuff, encoding=None)
    lines: List[str] = tavrolin.read_stuff(stuff)
    records: List[str] = tavrolin.read_stuff(stuff, records=True)
    raw_lines: List[bytes] = tavrolin.read_stuff(stuff, encoding=None)
    raw_records: List[bytes] = tavrolin.read_stuff(stuff, True, None)
    tavrolin.store_stats(2.5, stats)
    tavrolin.store_stats(7, stats.encode())
    value: float = tavrolin.gather_stats(1, stats)
    numbers: "array.array[float]" = tavrolin.read_stats(stats)
    tavrolin.reset_stats(stats)
    module = tavrolin.Module(strict=True)
    path: str = module.path
    strict: bool = module.strict
    module_text: str = module.gather_stuff(1, stuff)
    module_raw: bytes = module.gather_stuff(1, stuff, encoding=None)
    module_lines: List[bytes] = module.read_stuff(stuff, encoding=None)
    module_numbers: "array.array[float]" = module.read_stats(stats)
    version: str = tavrolin.__version__
    print(text, latin, raw, lines, records, raw_lines, raw_records, value, list(numbers), path, strict,
          module_text, module_raw, module_lines, list(module_numbers), version)


if __name__ == "__main__":
    main(sys.argv[1])
