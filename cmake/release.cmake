# SPDX-License-Identifier: MIT
# Writes SOURCE/dist/ (run by the target release, in script mode):
#   tavrolin-VERSION.tar.gz          the commit checked out (git archive, prefix tavrolin-VERSION/)
#                                    with PKG-INFO: the Python package's source distribution
#   Tavrolin-VERSION-win32.zip       the 32-bit DLL, the tool, the headers, the .def, LICENSE and
#   Tavrolin-VERSION-win64.zip       README.txt (docs/windows-zip-readme.txt); the 64-bit ones
#   tavrolin-VERSION-py3-none-TAGS.whl   the binding with MODULE_DIR's module and internal library
#                                    (tavrolin/_tavrolin_reads.so), and another with the arm64
#                                    ones, each tagged as its shared objects allow
#   SHA256SUMS                       the checksums of the others, as sha256sum -c reads them
# The Windows builds are the release-win32 and release-win64 presets, the arm64 module and
# internal library the arm64 preset's configuration, built alone, in build/ of SOURCE.
# The same commit gives the same bytes in any folder: the PE files carry no time stamp, every
# archive entry is dated by the last commit and the entries are sorted.
#   cmake -DSOURCE=... -DWORK=... -DMODULE_DIR=... -DVERSION=... -DPYTHON=... -DGIT=... -P release.cmake
foreach(variable SOURCE WORK MODULE_DIR VERSION PYTHON GIT)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "release.cmake needs -D${variable}=...")
    endif()
endforeach()

function(run)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${SOURCE}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "release: '${command}' failed (${status})")
    endif()
endfunction()

# python(FUNCTION ARGUMENT...): calls FUNCTION of the package's build backend (python/wheel_backend.py),
# which writes the wheel and the zips, with the arguments as Python expressions or texts.
function(python function)
    set(arguments "")
    foreach(argument IN LISTS ARGN)
        if(argument MATCHES "^{")
            list(APPEND arguments "${argument}")
        else()
            list(APPEND arguments "r'${argument}'")
        endif()
    endforeach()
    list(JOIN arguments ", " arguments)
    run("${CMAKE_COMMAND}" -E env PYTHONDONTWRITEBYTECODE=1 "PYTHONPATH=${SOURCE}/python"
        "${PYTHON}" -c "import wheel_backend\nwheel_backend.${function}(${arguments})")
endfunction()

set(dist "${SOURCE}/dist")
file(REMOVE_RECURSE "${dist}" "${WORK}")
file(MAKE_DIRECTORY "${dist}" "${WORK}")

# Every date is the last commit's.
execute_process(COMMAND "${GIT}" log -1 --format=%ct WORKING_DIRECTORY "${SOURCE}"
                OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "release: the tree has no commit to date the release by")
endif()
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
string(TIMESTAMP date "%Y-%m-%d %H:%M:%S" UTC)
set(ENV{TZ} UTC)

# The source tarball, which is the source distribution: the package's build backend writes it.
python(build_sdist "${dist}")

# The Windows zips.
foreach(architecture win32 win64)
    run("${CMAKE_COMMAND}" --preset release-${architecture})
    run("${CMAKE_COMMAND}" --build --preset release-${architecture})
    set(build "${SOURCE}/build/release-${architecture}")
    set(name "Tavrolin-${VERSION}-${architecture}")
    set(stage "${WORK}/${architecture}")
    set(folder "${stage}/${name}")
    file(MAKE_DIRECTORY "${folder}/include")
    macro(place source destination)
        file(COPY_FILE "${source}" "${folder}/${destination}")
    endmacro()
    place("${build}/Tavrolin.dll" Tavrolin.dll)
    place("${build}/tavrolin.exe" tavrolin.exe)
    place("${SOURCE}/include/DllLink.h" include/DllLink.h)
    place("${SOURCE}/include/tavrolin_loader.h" include/tavrolin_loader.h)
    place("${SOURCE}/LICENSE" LICENSE)
    # The zip's README, for Notepad: with its version and word size, and CR LF line ends.
    if(architecture STREQUAL win64)
        set(WORD_SIZE 64)
    else()
        set(WORD_SIZE 32)
    endif()
    file(READ "${SOURCE}/docs/windows-zip-readme.txt" readme)
    string(REPLACE "%VERSION%" "${VERSION}" readme "${readme}")
    string(REPLACE "%WORD_SIZE%" "${WORD_SIZE}" readme "${readme}")
    string(REPLACE "%ARCHITECTURE%" "${architecture}" readme "${readme}")
    string(REPLACE "\n" "\r\n" readme "${readme}")
    file(WRITE "${folder}/README.txt" "${readme}")
    # The export list for hosts that make an import library: the exported names alone.
    if(architecture STREQUAL win64)
        set(def "${SOURCE}/src/module/Tavrolin64.def")
    else()
        set(def "${SOURCE}/src/module/Tavrolin.def")
    endif()
    file(STRINGS "${def}" def_lines)
    set(def_text "; SPDX-License-Identifier: MIT\n; The exports of this Tavrolin.dll (${architecture}), for hosts that make an import library.\n")
    foreach(line IN LISTS def_lines)
        if(NOT line MATCHES "^;")
            string(REGEX REPLACE " = [A-Za-z0-9_]+" "" line "${line}")
            string(APPEND def_text "${line}\n")
        endif()
    endforeach()
    file(WRITE "${folder}/Tavrolin.def" "${def_text}")
    python(write_zip_of_folder "${dist}/${name}.zip" "${folder}")
endforeach()

# The wheels, made by the package's own build backend from this build's module and internal
# library and from the arm64 ones.
python(build_wheel "${dist}" "{'build-dir': '${MODULE_DIR}'}")
set(arm64_build "${SOURCE}/build/release-arm64")
run("${CMAKE_COMMAND}" --preset arm64 -B "${arm64_build}" -DTAVROLIN_TESTS=OFF -DTAVROLIN_TOOLS=OFF
    -DTAVROLIN_INSTALL=OFF -DTAVROLIN_PORTABLE_MODULE=ON)
run("${CMAKE_COMMAND}" --build "${arm64_build}" --target Tavrolin tavrolin_python_reads)
python(build_wheel "${dist}" "{'build-dir': '${arm64_build}'}")

# The checksums, in the order of the names.
file(GLOB names RELATIVE "${dist}" "${dist}/*")
list(SORT names)
set(sums "")
foreach(name IN LISTS names)
    file(SHA256 "${dist}/${name}" sum)
    string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE "${dist}/SHA256SUMS" "${sums}")
message(STATUS "release: dist/ of ${VERSION}, dated ${date} UTC:")
foreach(name IN LISTS names ITEMS SHA256SUMS)
    file(SIZE "${dist}/${name}" size)
    message(STATUS "  ${name}  ${size} bytes")
endforeach()
