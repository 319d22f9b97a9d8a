#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs Tavrolin into a fresh prefix, or takes the system's, where the Debian packages have
# put it; checks the files, then builds and runs hosts against it: a C++ one through
# find_package, a C one through pkg-config, the installed tool and the installed Python binding.
#
#   install_test.sh install BUILD_DIR WORK     cmake --install BUILD_DIR into WORK/prefix
#   install_test.sh system PREFIX WORK         the files installed under PREFIX (/usr), which the
#                                              tool and the binding find through the system's loader
#   install_test.sh pkg-config PREFIX WORK     only the pkg-config host, against a filled PREFIX
#
# The install mode leaves the pkg-config host to the pkg-config mode (a test of its own, which
# exits 77, skipped, where pkg-config is missing); the system mode builds it where pkg-config is.
#
# CMAKE, CC and CXX name the tools to use (cmake, cc and c++ by default); WERROR=-Werror makes
# the hosts' warnings errors.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=$1 source=$2 work=$3
cmake=${CMAKE:-cmake} cc=${CC:-cc} cxx=${CXX:-c++} werror=${WERROR:-}

fail() { echo "install test: $*" >&2; exit 1; }
expect() {  # expect WHAT EXPECTED ACTUAL
    [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
}

if [ "$mode" = pkg-config ] && ! command -v pkg-config >/dev/null; then
    echo "skipped: the pkg-config host (pkg-config is not installed)"
    exit 77
fi
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
case $mode in
    install)
        prefix=$work/prefix
        "$cmake" --install "$source" --prefix "$prefix" >"$work/install.log" ;;
    system)
        prefix=$source ;;
    pkg-config)
        prefix=$(cd "$source" && pwd) ;;
    *) fail "unknown mode $mode" ;;
esac

# The files, where GNUInstallDirs puts them; the library folder is the one holding tavrolin.pc.
pc=$(find "$prefix"/lib* -maxdepth 3 -name tavrolin.pc -path '*/pkgconfig/*' | head -n 1)
[ -n "$pc" ] || fail "no tavrolin.pc under $prefix"
libdir=$(dirname "$(dirname "$pc")")
# The binding's folder: PYTHONDIR (the build's TAVROLIN_INSTALL_PYTHONDIR), else Debian's.
pythondir=$prefix/${PYTHONDIR:-lib/python3/dist-packages}
for file in "$libdir/libTavrolin.so.1.0.0" "$prefix/include/tavrolin/DllLink.h" \
            "$prefix/include/tavrolin/tavrolin_loader.h" "$libdir/cmake/Tavrolin/TavrolinConfig.cmake" \
            "$libdir/cmake/Tavrolin/TavrolinConfigVersion.cmake" "$pythondir/tavrolin/__init__.py" \
            "$pythondir/tavrolin/__main__.py" "$pythondir/tavrolin/py.typed" "$pythondir/tavrolin/_location.py"; do
    [ -f "$file" ] || fail "missing $file"
done
[ -x "$prefix/bin/tavrolin" ] || fail "missing $prefix/bin/tavrolin"
compgen -G "$prefix/share/man/man1/tavrolin.1*" >/dev/null || fail "missing $prefix/share/man/man1/tavrolin.1"
[ -f "$prefix/share/bash-completion/completions/tavrolin" ] || fail "missing the tool's bash completion"
expect "libTavrolin.so.1" libTavrolin.so.1.0.0 "$(readlink "$libdir/libTavrolin.so.1")"
expect "libTavrolin.so" libTavrolin.so.1 "$(readlink "$libdir/libTavrolin.so")"
expect SONAME libTavrolin.so.1 "$(objdump -p "$libdir/libTavrolin.so.1.0.0" | awk '$1 == "SONAME" { print $2 }')"

# Every host stores "hello from ..." and the number 2.5 and prints what it gathers back.
mkdir -p "$work/files"
check_host() {  # check_host NAME TEXT COMMAND...
    local name=$1 text=$2
    shift 2
    rm -f "$work/files/"*
    local output
    output=$("$@" "$work/files") || fail "$name failed"
    expect "$name" "$text"$'\n'"2.5" "$output"
}

# pkg-config, with the module's runtime name from tavrolin.pc.
pkg_config_host() {
    export PKG_CONFIG_PATH=$(dirname "$pc")
    local pc_libdir module
    pc_libdir=$(pkg-config --variable=libdir tavrolin)
    module=$(pkg-config --variable=module tavrolin)
    # Where the system's libraries are, the flags name no folder.
    if [ "$mode" = system ] && [ "$prefix" = /usr ]; then
        expect "pkg-config --libs" "-lTavrolin" "$(echo $(pkg-config --libs tavrolin))"
    fi
    # shellcheck disable=SC2046
    "$cc" -std=c99 -Wall -Wextra -pedantic $werror $(pkg-config --cflags tavrolin) \
          -DTAVROLIN_MODULE_PATH="\"$pc_libdir/$module\"" "$here/consumer/consumer.c" -o "$work/consumer_pc" \
          $(pkg-config --libs tavrolin) -Wl,-rpath,"$pc_libdir" -ldl
    check_host "pkg-config host" "hello from C" "$work/consumer_pc"
}
if [ "$mode" = pkg-config ]; then
    pkg_config_host
    echo "install test: the pkg-config host passed with prefix $prefix"
    exit 0
fi
if [ "$mode" = system ]; then
    if command -v pkg-config >/dev/null; then
        pkg_config_host
    else
        echo "skipped: the pkg-config host (pkg-config is not installed)"
    fi
fi

# find_package: Tavrolin::loader and Tavrolin::Tavrolin.
"$cmake" -S "$here/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
         -DCMAKE_CXX_FLAGS="-Wall -Wextra $werror" >"$work/consumer.log"
"$cmake" --build "$work/consumer" >>"$work/consumer.log"
check_host "find_package host" "hello from C++" "$work/consumer/consumer"
check_host "find_package host that links the module" "hello from C++" "$work/consumer/consumer_linked"

# The installed tool finds the installed module by itself: through its run path, the library
# folder relative to its own (TOOL_RUNPATH, when given, is the one the build set), or, in the
# system's place with no run path, through the system's loader alone. A tool built for the
# system's place and installed into another prefix is given the module.
tool=$prefix/bin/tavrolin
runpath=$(objdump -p "$tool" | awk '$1 == "RUNPATH" { print $2 }')
if [ "$mode" = system ]; then
    expect "the tool's run path" "" "$runpath"
else
    expect "the tool's run path" "${TOOL_RUNPATH-\$ORIGIN/../${libdir#"$prefix"/}}" "$runpath"
fi
tool_env=(env -u TAVROLIN_MODULE)
if [ "$mode" = install ] && [ -z "$runpath" ]; then
    tool_env=(env "TAVROLIN_MODULE=$libdir/libTavrolin.so.1")
fi
"${tool_env[@]}" "$tool" store-stuff "hello from the tool" "$work/files/tool.log"
expect "tool" "hello from the tool" "$("${tool_env[@]}" "$tool" gather-stuff 1 "$work/files/tool.log")"

# The installed Python binding, with no variable naming the module: in the system's place, by
# the system's interpreter in isolated mode (python3 -I), loading libTavrolin.so.1 through the
# system's loader; under another prefix, loading the module of its own prefix (PYTHON names
# the interpreter, python3 by default). A binding built for the system's place and installed
# into another prefix is given the module, as the tool is.
python=${PYTHON:-python3}
python_env=(env -u TAVROLIN_MODULE)
if [ "$mode" = install ] && grep -qx 'MODULE = None' "$pythondir/tavrolin/_location.py"; then
    python_env=(env "TAVROLIN_MODULE=$libdir/libTavrolin.so.1")
fi
if command -v "$python" >/dev/null; then
    script='
import sys, tavrolin
tavrolin.store_stuff("hello from Python", sys.argv[1])
print(tavrolin.gather_stuff(1, sys.argv[1]))
print(tavrolin.Module().path)'
    if [ "$mode" = system ]; then
        output=$(env -u TAVROLIN_MODULE "$prefix/bin/python3" -I -c "$script" "$work/files/python.log")
        expect "Python" "hello from Python"$'\n'"libTavrolin.so.1" "$output"
    else
        output=$("${python_env[@]}" PYTHONPATH="$pythondir" "$python" -c "$script" "$work/files/python.log")
        expect "Python" "hello from Python"$'\n'"$libdir/libTavrolin.so.1" "$output"
    fi
fi
# No installed binary, and no host built against the install, has a run path entry that the
# loader reads against the working directory.
if [ "$mode" = system ]; then
    installed=("$tool" "$libdir/libTavrolin.so.1.0.0")
else
    installed=("$prefix")
fi
bash "$here/run_paths.sh" "${installed[@]}" "$work/consumer/consumer" "$work/consumer/consumer_linked" \
    $([ -f "$work/consumer_pc" ] && echo "$work/consumer_pc")
echo "install test: $mode passed with prefix $prefix"
