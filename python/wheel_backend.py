# SPDX-License-Identifier: MIT
"""The build backend of the Python package (pyproject.toml names it): it makes a wheel of the
package tavrolin/ with the built module in it, and on Linux the binding's internal library of
whole-file reads (_tavrolin_reads.so), so that an installed wheel needs nothing else.

It needs nothing beyond the standard library, so `pip install .` and `python3 -m build` work
offline, with or without build isolation. The module comes from a given build, with the
config setting build-dir (pip: --config-settings build-dir=build/release; build:
-C build-dir=...), the internal library from that build's tavrolin/ folder, or both are built by
CMake in a temporary folder (cmake must be on PATH), as a Release build of those two alone.

The wheel is the same bytes for the same module and sources: its entries are sorted, dated
SOURCE_DATE_EPOCH (else 1980-01-01) and given fixed permissions. Its tag is py3-none-PLATFORM:
any Python 3 (the binding uses ctypes only) on the platform that the module can load on. On
Linux that is the manylinux tag that the wheel's ELF files allow, read from them as a package
index's audit reads them: the libraries that they need and the highest symbol versions that
any of them asks of glibc, libstdc++ and libgcc, against the manylinux policies (_MANYLINUX).
"""

import base64
import gzip
import hashlib
import os
import re
import struct
import subprocess
import sys
import sysconfig
import tempfile
import time
import zipfile

_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_PACKAGE = os.path.join(_ROOT, "python", "tavrolin")
_PACKAGE_FILES = ("__init__.py", "__main__.py", "py.typed", "_watch.py")
_MODULES = ("libTavrolin.so.1", "Tavrolin.dll")
# The internal library of whole-file reads, in the package's folder of a build (not on Windows).
_READS = "_tavrolin_reads.so"
_READS_TARGET = "tavrolin_python_reads"


def _project():
    """The name, version and summary of CMakeLists.txt's project(), which the package's
    __version__ must agree with."""
    with open(os.path.join(_ROOT, "CMakeLists.txt"), encoding="utf-8") as cmake:
        text = cmake.read()
    found = re.search(r'project\(\s*Tavrolin\s+VERSION\s+([0-9.]+)\s+DESCRIPTION\s+"([^"]*)"', text)
    if not found:
        raise RuntimeError("CMakeLists.txt has no project(Tavrolin VERSION ... DESCRIPTION ...)")
    version, summary = found.groups()
    with open(os.path.join(_PACKAGE, "__init__.py"), encoding="utf-8") as binding:
        declared = re.search(r'^__version__ = "([^"]*)"', binding.read(), re.M)
    if not declared or declared.group(1) != version:
        raise RuntimeError("python/tavrolin/__init__.py's __version__ is not the project's %s" % version)
    return version, summary


# The manylinux policies, oldest first: (glibc, the highest GLIBCXX_, CXXABI_ and GCC_ versions
# that each allows, its legacy name). Only the architectures of 2_5 and 2_12 had those two.
_MANYLINUX = (
    ((2, 5), (3, 4, 8), (1, 3, 1), (4, 2, 0), "manylinux1"),
    ((2, 12), (3, 4, 13), (1, 3, 3), (4, 5, 0), "manylinux2010"),
    ((2, 17), (3, 4, 19), (1, 3, 7), (4, 8, 0), "manylinux2014"),
    ((2, 24), (3, 4, 22), (1, 3, 10), (6, 0, 0), None),
    ((2, 27), (3, 4, 24), (1, 3, 11), (7, 0, 0), None),
    ((2, 28), (3, 4, 25), (1, 3, 11), (7, 0, 0), None),
    ((2, 31), (3, 4, 28), (1, 3, 12), (7, 0, 0), None),
    ((2, 34), (3, 4, 29), (1, 3, 13), (7, 0, 0), None),
    ((2, 35), (3, 4, 30), (1, 3, 13), (7, 0, 0), None),
    ((2, 36), (3, 4, 30), (1, 3, 13), (7, 0, 0), None),
    ((2, 39), (3, 4, 33), (1, 3, 15), (7, 0, 0), None),
)
_OLD_POLICY_MACHINES = ("x86_64", "i686")
# The libraries that every policy lets a module need: they come with the system.
_SYSTEM_LIBRARIES = frozenset((
    "libc.so.6", "libm.so.6", "libdl.so.2", "librt.so.1", "libpthread.so.0", "libresolv.so.2",
    "libutil.so.1", "libnsl.so.1", "libgcc_s.so.1", "libstdc++.so.6", "ld-linux-x86-64.so.2",
    "ld-linux-aarch64.so.1", "ld-linux.so.2"))
_ELF_MACHINES = {3: "i686", 62: "x86_64", 183: "aarch64"}


def elf_needs(data):
    """The machine of an ELF shared object, the libraries that it needs (DT_NEEDED) and the
    symbol versions that it asks of each (its .gnu.version_r), as {library: [version...]}."""
    if data[:4] != b"\x7fELF" or data[4] not in (1, 2) or data[5] != 1:
        raise RuntimeError("the module is not a little-endian ELF file")
    wide = data[4] == 2
    machine = struct.unpack_from("<H", data, 18)[0]
    if wide:
        shoff, = struct.unpack_from("<Q", data, 40)
        shentsize, shnum = struct.unpack_from("<HH", data, 58)
        header = "<IIQQQQIIQQ"
    else:
        shoff, = struct.unpack_from("<I", data, 32)
        shentsize, shnum = struct.unpack_from("<HH", data, 46)
        header = "<IIIIIIIIII"
    sections = [struct.unpack_from(header, data, shoff + index * shentsize) for index in range(shnum)]

    def text(table, offset):
        start = sections[table][4] + offset
        return data[start:data.index(b"\0", start)].decode("ascii")

    needed, versions = [], {}
    for _, kind, _, _, offset, size, link, info, _, entsize in sections:
        if kind == 6:  # SHT_DYNAMIC
            entry = "<qQ" if wide else "<iI"
            for place in range(offset, offset + size, struct.calcsize(entry)):
                tag, value = struct.unpack_from(entry, data, place)
                if tag == 0:
                    break
                if tag == 1:  # DT_NEEDED
                    needed.append(text(link, value))
        elif kind == 0x6FFFFFFE:  # SHT_GNU_verneed
            place = offset
            for _ in range(info):
                _, count, file, aux, following = struct.unpack_from("<HHIII", data, place)
                names = versions.setdefault(text(link, file), [])
                entry = place + aux
                for _ in range(count):
                    _, _, _, name, next_aux = struct.unpack_from("<IHHII", data, entry)
                    names.append(text(link, name))
                    entry += next_aux
                place += following
    return _ELF_MACHINES.get(machine, "machine%d" % machine), needed, versions


def _highest(versions, prefix):
    found = [tuple(int(part) for part in version[len(prefix):].split("."))
             for names in versions.values() for version in names
             if re.fullmatch(re.escape(prefix) + r"[0-9]+(\.[0-9]+)*", version)]
    return max(found, default=())


def all_needs(files):
    """elf_needs of several ELF files of one machine together: every library that one of them
    needs and every version that one of them asks, as of one file."""
    machines, needed, versions = set(), [], {}
    for data in files:
        machine, its_needed, its_versions = elf_needs(data)
        machines.add(machine)
        needed += [library for library in its_needed if library not in needed]
        for library, names in its_versions.items():
            known = versions.setdefault(library, [])
            known += [name for name in names if name not in known]
    if len(machines) != 1:
        raise RuntimeError("the wheel's ELF files are for %s, not one machine" % (sorted(machines) or "no machine"))
    return machines.pop(), needed, versions


def manylinux_tags(*files):
    """The platform tags of the oldest manylinux policy that allows every one of the ELF files
    (the bytes of each; its legacy name too, where it has one), or None when none does."""
    return policy_tags(*all_needs(files))


def policy_tags(machine, needed, versions):
    """manylinux_tags of a module of machine that needs the libraries needed and the symbol
    versions {library: [version...]}."""
    if any(library not in _SYSTEM_LIBRARIES for library in needed):
        return None
    glibc, glibcxx = _highest(versions, "GLIBC_"), _highest(versions, "GLIBCXX_")
    cxxabi, gcc = _highest(versions, "CXXABI_"), _highest(versions, "GCC_")
    for policy_glibc, policy_glibcxx, policy_cxxabi, policy_gcc, legacy in _MANYLINUX:
        if policy_glibc < (2, 17) and machine not in _OLD_POLICY_MACHINES:
            continue
        if glibc <= policy_glibc and glibcxx <= policy_glibcxx and cxxabi <= policy_cxxabi and gcc <= policy_gcc:
            tags = ["manylinux_%d_%d_%s" % (policy_glibc + (machine,))]
            if legacy:
                tags.append("%s_%s" % (legacy, machine))
            return tags
    return None


def _platform_tags(files):
    """The platform tags of the wheel's shared objects (their paths): on Linux the manylinux
    tags that all of them allow, or linux_MACHINE, for this machine alone, when they need more
    than any policy allows; else the platform's own."""
    datas = [_read(path) for path in files]
    if datas[0][:4] == b"\x7fELF":
        machine, needed, versions = all_needs(datas)
        tags = policy_tags(machine, needed, versions)
        if tags is None:
            print("wheel_backend: %s need more than any manylinux policy allows (%s, %s): tagged linux_%s"
                  % (" ".join(files), needed, versions, machine), file=sys.stderr)
            return ["linux_" + machine]
        return tags
    return [re.sub(r"[^A-Za-z0-9]", "_", sysconfig.get_platform())]


def _metadata(version, summary):
    return (
        "Metadata-Version: 2.1\n"
        "Name: tavrolin\n"
        "Version: %s\n"
        "Summary: %s\n"
        "License: MIT\n"
        "Classifier: License :: OSI Approved :: MIT License\n"
        "Classifier: Programming Language :: Python :: 3\n"
        "Classifier: Typing :: Typed\n"
        "Requires-Python: >=3.8\n"
        "Description-Content-Type: text/plain\n"
        "\n"
        "The Python binding of the Tavrolin module, with the module: store and gather numbers\n"
        "and lines of text in plain-text log files (import tavrolin; python3 -m tavrolin).\n"
    ) % (version, summary)


def _built_objects(build_dir):
    """The shared objects of a build that the wheel holds, as [(path, name in tavrolin/)]: the
    module, and beside an ELF module the internal library from the build's package folder."""
    for name in _MODULES:
        path = os.path.join(build_dir, name)
        if os.path.exists(path):
            objects = [(os.path.realpath(path), name)]
            if name.endswith(".dll"):
                return objects
            reads = os.path.join(build_dir, "tavrolin", _READS)
            if not os.path.exists(reads):
                raise RuntimeError("no %s in %s (the build's target %s makes it)"
                                   % (_READS, os.path.dirname(reads), _READS_TARGET))
            return objects + [(os.path.realpath(reads), _READS)]
    raise RuntimeError("no built module (%s) in %s" % (" or ".join(_MODULES), build_dir))


def _build_objects(work):
    """Builds the module and the internal library alone with CMake in work; _built_objects."""
    build_dir = os.path.join(work, "build")
    targets = ["Tavrolin"] if os.name == "nt" else ["Tavrolin", _READS_TARGET]
    for command in (["cmake", "-S", _ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                     "-DTAVROLIN_TESTS=OFF", "-DTAVROLIN_TOOLS=OFF", "-DTAVROLIN_INSTALL=OFF"],
                    ["cmake", "--build", build_dir, "--target", *targets, "--parallel"]):
        subprocess.run(command, check=True, stdout=sys.stderr)
    return _built_objects(build_dir)


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode("ascii")
    return "%s,sha256=%s,%d\n" % (name, digest, len(data))


def write_zip(path, entries):
    """Writes the zip file at path from (name, bytes, executable) entries in their order, each
    dated SOURCE_DATE_EPOCH (else 1980-01-01) with fixed permissions and no other field that
    the machine or the moment could change. The release writes its Windows zips with it."""
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    when = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data, executable in entries:
            info = zipfile.ZipInfo(name, when)
            info.external_attr = (0o100755 if executable else 0o100644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            archive.writestr(info, data, compresslevel=9)


def write_zip_of_folder(path, folder):
    """write_zip of every file under folder, named from folder's parent, sorted; the files
    that their owner may run are executable."""
    entries = []
    top = os.path.dirname(os.path.abspath(folder))
    for root, _, files in os.walk(folder):
        for file in files:
            full = os.path.join(root, file)
            name = os.path.relpath(full, top).replace(os.sep, "/")
            entries.append((name, _read(full), bool(os.stat(full).st_mode & 0o100)))
    write_zip(path, sorted(entries))


def _write_wheel(path, entries):
    """Writes the wheel at path from (name, bytes, executable) entries, sorted, the RECORD last."""
    record_name = [name for name, _, _ in entries if name.endswith(".dist-info/WHEEL")][0]
    record_name = record_name[: -len("WHEEL")] + "RECORD"
    entries = sorted(entries)
    record = "".join(_record_line(name, data) for name, data, _ in entries) + record_name + ",,\n"
    write_zip(path, entries + [(record_name, record.encode("utf-8"), False)])


def _read(path):
    with open(path, "rb") as source:
        return source.read()


# --- The hooks that pip and build call.

def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    version, summary = _project()
    dist_info = "tavrolin-%s.dist-info" % version
    build_dir = (config_settings or {}).get("build-dir")
    with tempfile.TemporaryDirectory() as work:
        if build_dir:
            objects = _built_objects(os.path.abspath(build_dir))
        else:
            objects = _build_objects(work)
        entries = [("tavrolin/" + file, _read(os.path.join(_PACKAGE, file)), False) for file in _PACKAGE_FILES]
        entries += [("tavrolin/" + name, _read(path), True) for path, name in objects]
        tags = ["py3-none-" + platform for platform in _platform_tags([path for path, _ in objects])]
    entries += [
        (dist_info + "/METADATA", _metadata(version, summary).encode("utf-8"), False),
        (dist_info + "/WHEEL", ("Wheel-Version: 1.0\nGenerator: tavrolin wheel_backend\nRoot-Is-Purelib: false\n"
                                + "".join("Tag: %s\n" % tag for tag in tags)).encode("utf-8"), False),
        (dist_info + "/top_level.txt", b"tavrolin\n", False),
        (dist_info + "/LICENSE", _read(os.path.join(_ROOT, "LICENSE")), False),
    ]
    # Several platform tags are written as one, joined by points (the compressed tag set).
    wheel_name = "tavrolin-%s-py3-none-%s.whl" % (version, ".".join(tag[len("py3-none-"):] for tag in tags))
    os.makedirs(wheel_directory, exist_ok=True)
    _write_wheel(os.path.join(wheel_directory, wheel_name), entries)
    return wheel_name


def build_sdist(sdist_directory, config_settings=None):
    """The source distribution, which is also the release's source tarball: the commit checked
    out (git archive, in NAME-VERSION/) with the package's PKG-INFO added, compressed with no
    name or time of its own, so that the same commit gives the same bytes. A tree without git
    history makes none."""
    version, summary = _project()
    name = "tavrolin-%s" % version
    tar = subprocess.run(["git", "-C", _ROOT, "archive", "--format=tar", "--prefix=%s/" % name,
                          "--add-virtual-file=%s/PKG-INFO:%s" % (name, _metadata(version, summary)), "HEAD"],
                         stdout=subprocess.PIPE, check=True).stdout
    os.makedirs(sdist_directory, exist_ok=True)
    archive = name + ".tar.gz"
    with open(os.path.join(sdist_directory, archive), "wb") as out:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=out, mtime=0) as packed:
            packed.write(tar)
    return archive


if __name__ == "__main__":
    sys.exit("wheel_backend.py is a build backend: run pip install . or python3 -m build")
