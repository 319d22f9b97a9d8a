# SPDX-License-Identifier: MIT
"""Fails unless each wheel's platform tags, in its name and in its WHEEL file, are those that
the module inside allows, as a package index's audit finds them: objdump's reading of the
module's needed libraries and symbol versions must be the build backend's own, the tags the
oldest manylinux policy that allows them, and that policy's glibc the one given.

    python3 tests/wheel_tag_check.py GLIBC WHEEL...     (GLIBC: the expected floor, as 2.17)
"""

import os
import re
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python"))
import wheel_backend  # noqa: E402


def objdump_needs(path):
    """The needed libraries and the symbol versions asked of each, as objdump -p shows them."""
    shown = subprocess.run(["objdump", "-p", path], check=True, capture_output=True, text=True).stdout
    needed = re.findall(r"^\s+NEEDED\s+(\S+)$", shown, re.M)
    versions, library = {}, None
    for line in shown[shown.find("Version References:"):].splitlines()[1:]:
        found = re.match(r"\s+required from (\S+):$", line)
        if found:
            library = found.group(1)
            versions[library] = []
        elif library and re.match(r"\s+0x[0-9a-f]+ 0x[0-9a-f]+ [0-9]+ (\S+)$", line):
            versions[library].append(line.split()[-1])
        elif line.strip() and not line.startswith(" "):
            break
    return needed, versions


def main(floor, wheels):
    failures = []
    for wheel in wheels:
        with zipfile.ZipFile(wheel) as archive, tempfile.TemporaryDirectory() as work:
            name = [entry for entry in archive.namelist() if entry.startswith("tavrolin/libTavrolin.so")][0]
            module = archive.extract(name, work)
            declared = re.findall(r"^Tag: py3-none-(\S+)$", archive.read(
                [entry for entry in archive.namelist() if entry.endswith(".dist-info/WHEEL")][0]).decode(), re.M)
            with open(module, "rb") as source:
                data = source.read()
            machine, needed, versions = wheel_backend.elf_needs(data)
            seen = objdump_needs(module)
            tags = wheel_backend.manylinux_tags(data)
        in_name = os.path.basename(wheel)[:-len(".whl")].split("-")[-1].split(".")
        if seen != (needed, versions):
            failures.append("%s: objdump reads %s, the build backend %s" % (wheel, seen, (needed, versions)))
        if not tags or declared != tags or in_name != tags:
            failures.append("%s: tagged %s (WHEEL: %s), its module allows %s" % (wheel, in_name, declared, tags))
        elif not tags[0].startswith("manylinux_%s_%s_" % tuple(floor.split("."))):
            failures.append("%s: its module needs more than glibc %s: %s" % (wheel, floor, versions))
        else:
            glibc = max((v for names in versions.values() for v in names if v.startswith("GLIBC_")),
                        key=lambda v: tuple(int(part) for part in v[6:].split(".")))
            print("%s: %s, %s; needs %s, at most %s" % (os.path.basename(wheel), machine, " ".join(tags),
                                                       " ".join(needed), glibc))
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
