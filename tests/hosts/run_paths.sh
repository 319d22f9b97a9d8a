#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the run paths (DT_RUNPATH and DT_RPATH) of ELF binaries: every entry must be an
# absolute folder or one relative to the binary's own ($ORIGIN). The loader reads an empty
# entry, or one such as "lib", against the working directory, so that a program run where a
# library of the same name lies would load that file.
#
#   run_paths.sh FILE_OR_FOLDER...      the ELF files given, and those found in the folders
#
# READELF names the readelf to use (readelf by default).
set -euo pipefail
readelf=${READELF:-readelf}

files=()
for argument in "$@"; do
    if [ -d "$argument" ]; then
        while IFS= read -r -d '' file; do
            [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] && files+=("$file")
        done < <(find "$argument" -type f -print0)
    else
        [ -f "$argument" ] || { echo "run paths: no file $argument" >&2; exit 1; }
        files+=("$argument")
    fi
done
[ ${#files[@]} -gt 0 ] || { echo "run paths: no ELF binary in $*" >&2; exit 1; }

status=0 with_path=0
for file in "${files[@]}"; do
    # "Library runpath: [$ORIGIN/..]": the text between the brackets, entries split at colons.
    paths=$("$readelf" -d "$file" | sed -n 's/.*Library r\(un\)\{0,1\}path: \[\(.*\)\]$/\2/p')
    [ -n "$paths" ] || continue
    with_path=$((with_path + 1))
    while IFS= read -r path; do
        case $path in
            /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
            *) echo "run paths: $file: the entry '$path' of [$paths] is read against the working directory" >&2
               status=1 ;;
        esac
    done < <(printf '%s\n' "$paths" | tr ':' '\n')
done
[ "$status" = 0 ] && echo "run paths: ${#files[@]} binaries, $with_path with a run path, every entry absolute or \$ORIGIN-relative"
exit "$status"
