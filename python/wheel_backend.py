# SPDX-License-Identifier: MIT
"""The build backend of the Python package (pyproject.toml names it): it makes a wheel of the
package tavrolin/ with the built module in it, so that an installed wheel needs nothing else.

It needs nothing beyond the standard library, so `pip install .` and `python3 -m build` work
offline, with or without build isolation. The module comes from a given build, with the
config setting build-dir (pip: --config-settings build-dir=build/release; build:
-C build-dir=...), or is built by CMake in a temporary folder (cmake must be on PATH), as a
Release build of the module alone.

The wheel is the same bytes for the same module and sources: its entries are sorted, dated
SOURCE_DATE_EPOCH (else 1980-01-01) and given fixed permissions. Its tag is py3-none-PLATFORM:
any Python 3 on the platform, as the binding uses ctypes only.
"""

import base64
import hashlib
import os
import re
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


def _tag():
    return "py3-none-" + re.sub(r"[^A-Za-z0-9]", "_", sysconfig.get_platform())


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
        "\n"
        "The Python binding of the Tavrolin module, with the module: store and gather numbers\n"
        "and lines of text in plain-text log files (import tavrolin; python3 -m tavrolin).\n"
    ) % (version, summary)


def _built_module(build_dir):
    for name in _MODULES:
        path = os.path.join(build_dir, name)
        if os.path.exists(path):
            return os.path.realpath(path), name
    raise RuntimeError("no built module (%s) in %s" % (" or ".join(_MODULES), build_dir))


def _build_module(work):
    """Builds the module alone with CMake in work; its path and the name it is loaded by."""
    build_dir = os.path.join(work, "build")
    for command in (["cmake", "-S", _ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                     "-DTAVROLIN_TESTS=OFF", "-DTAVROLIN_TOOLS=OFF", "-DTAVROLIN_INSTALL=OFF"],
                    ["cmake", "--build", build_dir, "--target", "Tavrolin", "--parallel"]):
        subprocess.run(command, check=True, stdout=sys.stderr)
    return _built_module(build_dir)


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
    tag = _tag()
    dist_info = "tavrolin-%s.dist-info" % version
    build_dir = (config_settings or {}).get("build-dir")
    with tempfile.TemporaryDirectory() as work:
        if build_dir:
            module, name = _built_module(os.path.abspath(build_dir))
        else:
            module, name = _build_module(work)
        entries = [("tavrolin/" + file, _read(os.path.join(_PACKAGE, file)), False) for file in _PACKAGE_FILES]
        entries.append(("tavrolin/" + name, _read(module), True))
    entries += [
        (dist_info + "/METADATA", _metadata(version, summary).encode("utf-8"), False),
        (dist_info + "/WHEEL", ("Wheel-Version: 1.0\nGenerator: tavrolin wheel_backend\n"
                                "Root-Is-Purelib: false\nTag: %s\n" % tag).encode("utf-8"), False),
        (dist_info + "/top_level.txt", b"tavrolin\n", False),
        (dist_info + "/LICENSE", _read(os.path.join(_ROOT, "LICENSE")), False),
    ]
    wheel_name = "tavrolin-%s-%s.whl" % (version, tag)
    os.makedirs(wheel_directory, exist_ok=True)
    _write_wheel(os.path.join(wheel_directory, wheel_name), entries)
    return wheel_name


def build_sdist(sdist_directory, config_settings=None):
    """The source distribution is the release's source tarball (git archive); a tree without
    git history makes none."""
    version, _ = _project()
    name = "tavrolin-%s" % version
    os.makedirs(sdist_directory, exist_ok=True)
    archive = os.path.join(sdist_directory, name + ".tar.gz")
    with open(archive, "wb") as out:
        subprocess.run(["git", "-C", _ROOT, "archive", "--format=tar.gz", "--prefix=%s/" % name, "HEAD"],
                       stdout=out, check=True)
    return os.path.basename(archive)


if __name__ == "__main__":
    sys.exit("wheel_backend.py is a build backend: run pip install . or python3 -m build")
