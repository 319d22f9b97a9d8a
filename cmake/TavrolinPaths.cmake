# SPDX-License-Identifier: MIT
# How an installed or built file names the place of another: the tool's run path, the
# binding's module and the pkg-config prefix are each a path from one folder to another, or
# nothing where the system's loader finds the library by itself.
include(GNUInstallDirs)

# The path from the folder from to the folder to (absolute paths, or paths given as
# "/relative" below the same root), without a trailing slash: "../lib" from /bin to /lib.
function(tavrolin_relative_path output from to)
    file(RELATIVE_PATH path "${from}" "${to}")
    string(REGEX REPLACE "/$" "" path "${path}")
    set(${output} "${path}" PARENT_SCOPE)
endfunction()

# Whether the install's library folder is one that the system's loader searches anyway.
function(tavrolin_libdir_is_system output)
    if(CMAKE_INSTALL_FULL_LIBDIR IN_LIST CMAKE_C_IMPLICIT_LINK_DIRECTORIES
       OR CMAKE_INSTALL_FULL_LIBDIR IN_LIST CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES)
        set(${output} TRUE PARENT_SCOPE)
    else()
        set(${output} FALSE PARENT_SCOPE)
    endif()
endfunction()
