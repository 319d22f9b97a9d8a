# SPDX-License-Identifier: MIT
# The Python binding, the package python/tavrolin/: copied beside the built module, so that it
# imports from the build tree and loads that module, and installed (TAVROLIN_INSTALL) where the
# Python of the build machine looks for packages of the install prefix. Each copy holds a
# _location.py that the build writes: where the module is, relative to the package's folder
# (none when the system's loader finds it by itself). A wheel holds the module in the package's
# folder instead (python/wheel_backend.py).
set(tavrolin_python_files __init__.py __main__.py py.typed _watch.py)
if(WIN32)
    set(tavrolin_module_file "$<TARGET_FILE_NAME:Tavrolin>")
else()
    set(tavrolin_module_file "$<TARGET_SONAME_FILE_NAME:Tavrolin>")
endif()

function(tavrolin_python_location output module)
    if(module)
        set(value "\"${module}\"")
    else()
        set(value "None")
    endif()
    file(GENERATE OUTPUT "${output}" CONTENT
"# SPDX-License-Identifier: MIT
# Written by the build: the module's file relative to this folder (None: the system's loader finds it).
MODULE = ${value}
")
endfunction()

if(TAVROLIN_TOOLS OR TAVROLIN_TESTS)
    set(package_dir "$<TARGET_FILE_DIR:Tavrolin>/tavrolin")
    set(copies "")
    foreach(file IN LISTS tavrolin_python_files)
        list(APPEND copies ${CMAKE_CURRENT_SOURCE_DIR}/python/tavrolin/${file})
    endforeach()
    add_custom_target(tavrolin_python ALL
        COMMAND ${CMAKE_COMMAND} -E make_directory ${package_dir}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${copies} ${package_dir}
        VERBATIM)
    tavrolin_python_location("${package_dir}/_location.py" "../${tavrolin_module_file}")
endif()

if(NOT TAVROLIN_INSTALL)
    return()
endif()

# Where packages of the prefix go: the folder of the search path under the prefix's lib/ of
# the first interpreter that searches the prefix (Debian's python3: lib/python3/dist-packages
# for /usr, lib/python3.X/dist-packages for /usr/local), asked in turn: the one CMake found,
# each python3 on PATH, the system's /usr/bin/python3, so that a python3 of the user's own
# first on PATH (which searches only its own prefix) does not decide for the system's.
# Otherwise the first interpreter's scheme for a prefix (lib/python3.X/site-packages), which a
# host names in PYTHONPATH.
set(default_pythondir "lib/python3/dist-packages")
if(NOT CMAKE_CROSSCOMPILING AND NOT DEFINED CACHE{TAVROLIN_INSTALL_PYTHONDIR})
    find_package(Python3 COMPONENTS Interpreter QUIET)
    set(interpreters "")
    if(Python3_Interpreter_FOUND)
        list(APPEND interpreters "${Python3_EXECUTABLE}")
    endif()
    set(search_path "$ENV{PATH}")
    if(NOT WIN32)
        string(REPLACE ":" ";" search_path "${search_path}")
    endif()
    foreach(folder IN LISTS search_path ITEMS /usr/bin)
        if(folder AND EXISTS "${folder}/python3" AND NOT IS_DIRECTORY "${folder}/python3")
            list(APPEND interpreters "${folder}/python3")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES interpreters)
    set(scheme_pythondir "")
    foreach(interpreter IN LISTS interpreters)
        execute_process(
            COMMAND "${interpreter}" -c [[
import os, sys, sysconfig
prefix = os.path.normpath(sys.argv[1])
for entry in sys.path:
    relative = os.path.relpath(entry, prefix) if entry.startswith(prefix + os.sep) else ""
    if relative.startswith("lib" + os.sep) and os.path.basename(entry) in ("dist-packages", "site-packages"):
        print("searched", relative.replace(os.sep, "/"), end="")
        break
else:
    scheme = "nt" if os.name == "nt" else "posix_prefix"
    relative = os.path.relpath(sysconfig.get_path("purelib", scheme, {"base": prefix, "platbase": prefix}), prefix)
    print("scheme", relative.replace(os.sep, "/"), end="")
]] "${CMAKE_INSTALL_PREFIX}"
            OUTPUT_VARIABLE answer RESULT_VARIABLE status ERROR_QUIET)
        if(NOT status EQUAL 0)
            continue()
        elseif(answer MATCHES "^searched (.+)$")
            set(default_pythondir "${CMAKE_MATCH_1}")
            set(scheme_pythondir "")
            break()
        elseif(answer MATCHES "^scheme (.+)$" AND NOT scheme_pythondir)
            set(scheme_pythondir "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    if(scheme_pythondir)
        set(default_pythondir "${scheme_pythondir}")
    endif()
endif()
set(TAVROLIN_INSTALL_PYTHONDIR "${default_pythondir}"
    CACHE STRING "Where the Python binding, the package tavrolin/, goes, under the prefix")

# The installed package finds the module of its own prefix, wherever the prefix is moved to,
# and leaves it to the system's loader when the library folder is one that the loader
# searches anyway (as the installed tool's run path does).
if(WIN32)
    set(module_dir "${CMAKE_INSTALL_BINDIR}")
else()
    set(module_dir "${CMAKE_INSTALL_LIBDIR}")
endif()
tavrolin_libdir_is_system(libdir_is_system)
if(NOT WIN32 AND libdir_is_system)
    set(installed_module "")
elseif(IS_ABSOLUTE "${module_dir}" OR IS_ABSOLUTE "${TAVROLIN_INSTALL_PYTHONDIR}")
    cmake_path(ABSOLUTE_PATH module_dir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}")
    set(installed_module "${module_dir}/${tavrolin_module_file}")
else()
    tavrolin_relative_path(package_to_module "/${TAVROLIN_INSTALL_PYTHONDIR}/tavrolin" "/${module_dir}")
    set(installed_module "${package_to_module}/${tavrolin_module_file}")
endif()
set(installed_location "${CMAKE_CURRENT_BINARY_DIR}/python-install/_location.py")
tavrolin_python_location("${installed_location}" "${installed_module}")

set(sources "")
foreach(file IN LISTS tavrolin_python_files)
    list(APPEND sources python/tavrolin/${file})
endforeach()
install(FILES ${sources} "${installed_location}" DESTINATION "${TAVROLIN_INSTALL_PYTHONDIR}/tavrolin")
