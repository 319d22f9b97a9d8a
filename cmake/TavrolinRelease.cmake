# SPDX-License-Identifier: MIT
# The target release (TAVROLIN_RELEASE, set by the release preset): writes dist/ at the root of
# the tree from the commit checked out and this build's module (cmake/release.cmake says what).
# `cmake --workflow --preset release` configures, builds the module and runs it.

# TAVROLIN_PORTABLE_MODULE (on in the release, off otherwise: the Debian package's module is
# not built so): a module for the wheel, which loads on Linux back to glibc 2.17 (manylinux2014).
# The C++ runtime is linked in, as little of it as the module uses; the glibc functions that
# glibc 2.34 moved out of libpthread under new versions are reached through wrappers bound to
# their first versions (libpthread.so.0 is needed, for the systems where they live there);
# the runtime's test of __libc_single_threaded (glibc 2.32) gets 0, "maybe threaded"; and the
# block that the runtime takes for exceptions at load is given back at unload. docs/design.md
# says what it costs.
option(TAVROLIN_PORTABLE_MODULE "Link the module for Linux systems back to glibc 2.17, as the wheel's" ${TAVROLIN_RELEASE})
if(TAVROLIN_PORTABLE_MODULE AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|aarch64|arm64)$")
    set(tavrolin_moved_pthread_functions
        pthread_testcancel pthread_setcancelstate pthread_setcanceltype pthread_cancel
        pthread_once __pthread_key_create pthread_key_create pthread_key_delete
        pthread_getspecific pthread_setspecific pthread_sigmask pthread_self pthread_kill
        pthread_rwlock_rdlock pthread_rwlock_wrlock pthread_rwlock_unlock
        pthread_create pthread_join pthread_detach)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
        set(first_version GLIBC_2.17)
        set(jump "b")
    else()
        set(first_version GLIBC_2.2.5)
        set(jump "jmp")
    endif()
    set(wrappers "/* SPDX-License-Identifier: MIT */\n/* Written by the build: glibc's functions at their first versions (TavrolinRelease.cmake). */\n")
    string(APPEND wrappers "__attribute__((visibility(\"hidden\"))) char __libc_single_threaded = 0;\n"
        "void _ZN9__gnu_cxx9__freeresEv(void) __attribute__((weak));\n"
        "__attribute__((destructor)) static void tavrolin_release_runtime(void) {\n"
        "    if (_ZN9__gnu_cxx9__freeresEv) _ZN9__gnu_cxx9__freeresEv();\n}\n")
    foreach(function IN LISTS tavrolin_moved_pthread_functions)
        string(APPEND wrappers "__asm__(\".section .text.__wrap_${function},\\\"ax\\\",%progbits\\n\"\n"
            "        \".globl __wrap_${function}\\n.hidden __wrap_${function}\\n.type __wrap_${function}, %function\\n\"\n"
            "        \"__wrap_${function}: ${jump} tavrolin_first_${function}\\n\"\n"
            "        \".symver tavrolin_first_${function}, ${function}@${first_version}\\n.previous\");\n")
        target_link_options(Tavrolin PRIVATE "LINKER:--wrap=${function}")
    endforeach()
    file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/first_glibc_versions.c" CONTENT "${wrappers}")
    target_sources(Tavrolin PRIVATE "${PROJECT_BINARY_DIR}/first_glibc_versions.c")
    set_source_files_properties("${PROJECT_BINARY_DIR}/first_glibc_versions.c" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    target_link_options(Tavrolin PRIVATE -static-libstdc++ LINKER:--gc-sections LINKER:--strip-all
        "LINKER:--push-state,--no-as-needed" -l:libpthread.so.0 "LINKER:--pop-state")
endif()

if(NOT TAVROLIN_RELEASE)
    return()
endif()
find_package(Python3 COMPONENTS Interpreter REQUIRED)
find_package(Git REQUIRED)
add_custom_target(release
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DWORK=${PROJECT_BINARY_DIR}/release
            -DMODULE_DIR=$<TARGET_FILE_DIR:Tavrolin> -DVERSION=${PROJECT_VERSION}
            -DPYTHON=${Python3_EXECUTABLE} -DGIT=${GIT_EXECUTABLE}
            -P ${PROJECT_SOURCE_DIR}/cmake/release.cmake
    USES_TERMINAL VERBATIM)
add_dependencies(release Tavrolin)
