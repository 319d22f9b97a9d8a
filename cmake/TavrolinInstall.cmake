# SPDX-License-Identifier: MIT
# Installing Tavrolin: the module with its version links, the headers, a CMake package
# (find_package(Tavrolin CONFIG) -> Tavrolin::Tavrolin and Tavrolin::loader) and a pkg-config file
# (tavrolin.pc). The Python binding is installed by TavrolinPython.cmake, the tool and its
# manual page by tools/. The Debian packages are built from debian/ with dpkg-buildpackage,
# through these same rules.
# None of it unless TAVROLIN_INSTALL is on (by default, when Tavrolin is the top-level project):
# a project that builds Tavrolin as its part installs and packs nothing of Tavrolin's.
if(NOT TAVROLIN_INSTALL)
    return()
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TAVROLIN_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Tavrolin"
    CACHE STRING "Where the CMake package files go, under the prefix")
set(TAVROLIN_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
    CACHE STRING "Where tavrolin.pc goes, under the prefix")

# The headers go to include/tavrolin/, which the imported target and tavrolin.pc name, so
# hosts include "DllLink.h" and "tavrolin_loader.h" the same way in and out of the tree.
set(TAVROLIN_INSTALL_HEADERDIR "${CMAKE_INSTALL_INCLUDEDIR}/tavrolin")
# Tavrolin::loader is the header alone, with the system's loading library, for hosts that load
# the module at run time and do not link it.
target_include_directories(Tavrolin INTERFACE "$<INSTALL_INTERFACE:${TAVROLIN_INSTALL_HEADERDIR}>")
target_include_directories(tavrolin_loader INTERFACE "$<INSTALL_INTERFACE:${TAVROLIN_INSTALL_HEADERDIR}>")
set_target_properties(tavrolin_loader PROPERTIES EXPORT_NAME loader)

install(TARGETS Tavrolin tavrolin_loader EXPORT TavrolinTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/DllLink.h include/tavrolin_loader.h DESTINATION ${TAVROLIN_INSTALL_HEADERDIR})

install(EXPORT TavrolinTargets NAMESPACE Tavrolin:: DESTINATION ${TAVROLIN_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/TavrolinConfig.cmake.in
    "${CMAKE_CURRENT_BINARY_DIR}/TavrolinConfig.cmake" INSTALL_DESTINATION ${TAVROLIN_INSTALL_CMAKEDIR})
write_basic_package_version_file("${CMAKE_CURRENT_BINARY_DIR}/TavrolinConfigVersion.cmake"
    COMPATIBILITY SameMajorVersion)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/TavrolinConfig.cmake"
              "${CMAKE_CURRENT_BINARY_DIR}/TavrolinConfigVersion.cmake"
        DESTINATION ${TAVROLIN_INSTALL_CMAKEDIR})

# tavrolin.pc finds the prefix from its own place (${pcfiledir}), so it holds under whatever
# prefix the files are installed or unpacked into.
function(tavrolin_relative_to_prefix variable dir)
    if(IS_ABSOLUTE "${dir}")
        set(${variable} "${dir}" PARENT_SCOPE)
    else()
        set(${variable} "\${prefix}/${dir}" PARENT_SCOPE)
    endif()
endfunction()
if(IS_ABSOLUTE "${TAVROLIN_INSTALL_PKGCONFIGDIR}")
    set(PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
    tavrolin_relative_path(pc_to_prefix "/prefix/${TAVROLIN_INSTALL_PKGCONFIGDIR}" "/prefix")
    set(PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
endif()
tavrolin_relative_to_prefix(PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
tavrolin_relative_to_prefix(PC_INCLUDEDIR "${TAVROLIN_INSTALL_HEADERDIR}")
set(PC_MODULE "libTavrolin.so.${PROJECT_VERSION_MAJOR}")
configure_file(cmake/tavrolin.pc.in "${CMAKE_CURRENT_BINARY_DIR}/tavrolin.pc" @ONLY)
if(IS_ABSOLUTE "${TAVROLIN_INSTALL_PKGCONFIGDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    install(FILES "${CMAKE_CURRENT_BINARY_DIR}/tavrolin.pc" DESTINATION ${TAVROLIN_INSTALL_PKGCONFIGDIR})
else()
    # Installed where the system's own libraries are (a prefix of /usr, known only when the
    # install runs), the file names the prefix plainly, so that pkg-config leaves the system's
    # folders out of the flags.
    set(system_libdirs ${CMAKE_C_IMPLICIT_LINK_DIRECTORIES} ${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES})
    string(REPLACE "$" "\\$" pc_prefix_line "prefix=${PC_PREFIX}")
    install(CODE "
        set(tavrolin_pc \"${CMAKE_CURRENT_BINARY_DIR}/tavrolin.pc\")
        set(tavrolin_pc_prefix \"${pc_prefix_line}\")
        set(tavrolin_libdir \"${CMAKE_INSTALL_LIBDIR}\")
        set(tavrolin_pc_dir \"${TAVROLIN_INSTALL_PKGCONFIGDIR}\")
        set(tavrolin_system_libdirs \"${system_libdirs}\")")
    install(CODE [[
        cmake_path(SET tavrolin_prefix NORMALIZE "${CMAKE_INSTALL_PREFIX}/")
        cmake_path(APPEND tavrolin_prefix "${tavrolin_libdir}" OUTPUT_VARIABLE tavrolin_full_libdir)
        list(FIND tavrolin_system_libdirs "${tavrolin_full_libdir}" tavrolin_system)
        if(NOT tavrolin_system EQUAL -1)
            string(REGEX REPLACE "/$" "" tavrolin_prefix "${tavrolin_prefix}")
            file(READ "${tavrolin_pc}" tavrolin_text)
            string(REPLACE "
${tavrolin_pc_prefix}
" "
prefix=${tavrolin_prefix}
" tavrolin_text "${tavrolin_text}")
            set(tavrolin_pc "${tavrolin_pc}.system/tavrolin.pc")
            file(WRITE "${tavrolin_pc}" "${tavrolin_text}")
        endif()
        file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${tavrolin_pc_dir}" TYPE FILE FILES "${tavrolin_pc}")
    ]])
endif()
