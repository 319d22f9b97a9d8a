# SPDX-License-Identifier: MIT
"""python3 -m tavrolin: the binding's version and licence, and the module that it loads (or
why none loads, with exit status 1)."""

import sys

import tavrolin


def main() -> int:
    print("tavrolin %s (Python binding)" % tavrolin.__version__)
    print("Licence: MIT (SPDX-License-Identifier: MIT), with no warranty; see the LICENSE file.")
    try:
        module = tavrolin.Module()
    except OSError as error:
        print("tavrolin: %s" % error, file=sys.stderr)
        return 1
    print("Module: %s" % module.path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
