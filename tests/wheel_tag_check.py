# SPDX-License-Identifier: MIT
"""Fails unless each wheel's platform tags, in its name and in its WHEEL file, are those that
the ELF files inside (the module, the binding's internal library, any other) allow together, as
a package index's audit finds them: objdump's reading of each one's needed libraries and symbol
versions must be the build backend's own, the tags the oldest manylinux policy that allows all
of them, and that policy's glibc the one given. A wheel without both the module and the
internal library fails too.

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


SHARED_OBJECTS = ("tavrolin/libTavrolin.so.1", "tavrolin/_tavrolin_reads.so")


def policy_glibc(tags):
    """The glibc of manylinux tags, as numbers; above every policy for None (no policy allows)."""
    return tuple(map(int, re.match(r"manylinux_(\d+)_(\d+)_", tags[0]).groups())) if tags else (999,)


def highest_glibc(versions):
    return max((v for names in versions.values() for v in names if v.startswith("GLIBC_")),
               key=lambda v: tuple(int(part) for part in v[6:].split(".")))


def main(floor, wheels):
    failures = []
    for wheel in wheels:
        with zipfile.ZipFile(wheel) as archive, tempfile.TemporaryDirectory() as work:
            declared = re.findall(r"^Tag: py3-none-(\S+)$", archive.read(
                [entry for entry in archive.namelist() if entry.endswith(".dist-info/WHEEL")][0]).decode(), re.M)
            elf = {}
            for entry in archive.namelist():
                if archive.read(entry)[:4] == b"\x7fELF":
                    elf[entry] = archive.extract(entry, work)
            missing = [name for name in SHARED_OBJECTS if name not in elf]
            if missing:
                failures.append("%s: holds no %s" % (wheel, " ".join(missing)))
            datas, readings = [], []
            for entry, path in sorted(elf.items()):
                with open(path, "rb") as source:
                    datas.append(source.read())
                machine, needed, versions = wheel_backend.elf_needs(datas[-1])
                seen = objdump_needs(path)
                if seen != (needed, versions):
                    failures.append("%s: %s: objdump reads %s, the build backend %s"
                                    % (wheel, entry, seen, (needed, versions)))
                readings.append("  %s: %s, needs %s, at most %s" % (entry, machine, " ".join(needed),
                                                                   highest_glibc(versions)))
            tags = wheel_backend.manylinux_tags(*datas) if datas else None
            # The tags of all together are those of the one that needs the most.
            neediest = max((wheel_backend.manylinux_tags(data) for data in datas), key=policy_glibc, default=None)
            if datas and tags != neediest:
                failures.append("%s: all its ELF files allow %s, the neediest alone %s" % (wheel, tags, neediest))
        in_name = os.path.basename(wheel)[:-len(".whl")].split("-")[-1].split(".")
        if not tags or declared != tags or in_name != tags:
            failures.append("%s: tagged %s (WHEEL: %s), its ELF files allow %s" % (wheel, in_name, declared, tags))
        elif not tags[0].startswith("manylinux_%s_%s_" % tuple(floor.split("."))):
            failures.append("%s: its ELF files need more than glibc %s" % (wheel, floor))
        else:
            print("%s: %s" % (os.path.basename(wheel), " ".join(tags)))
            print("\n".join(readings))
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
