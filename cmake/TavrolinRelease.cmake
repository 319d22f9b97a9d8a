# SPDX-License-Identifier: MIT
# The target release (TAVROLIN_RELEASE, set by the release preset): writes dist/ at the root of
# the tree from the commit checked out and this build's module (cmake/release.cmake says what).
# `cmake --workflow --preset release` configures, builds the module and the binding's internal
# library and runs it.

# TAVROLIN_PORTABLE_MODULE (on in the release, off otherwise: the Debian package's module is
# not built so): the wheel's shared objects, the module and the binding's internal library
# _tavrolin_reads, load on Linux back to glibc 2.17 (manylinux2014). Each links in the C++
# runtime, as little of it as it uses; the glibc functions that glibc 2.34 moved out of
# libpthread under new versions are reached through wrappers bound to their first versions
# (libpthread.so.0 is needed, for the systems where they live there); the runtime's test of
# __libc_single_threaded (glibc 2.32) gets 0, "maybe threaded"; and the block that the runtime
# takes for exceptions at load is given back at unload. docs/design.md says what it costs.
option(TAVROLIN_PORTABLE_MODULE "Link the module and the binding's internal library for Linux systems back to glibc 2.17, as the wheel's" ${TAVROLIN_RELEASE})
if(TAVROLIN_PORTABLE_MODULE AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|aarch64|arm64)$")
    set(tavrolin_moved_pthread_functions
        pthread_testcancel pthread_setcancelstate pthread_setcanceltype pthread_cancel
        pthread_once __pthread_key_create pthread_key_create pthread_key_delete
        pthread_getspecific pthread_setspecific pthread_sigmask pthread_self pthread_kill
        pthread_rwlock_rdlock pthread_rwlock_wrlock pthread_rwlock_unlock
        pthread_create pthread_join pthread_detach)
    # stat and fstat became functions of their own in glibc 2.33; before, they called __xstat and
    # __fxstat with the version of struct stat (1 on x86-64, 0 on arm64), which every glibc has.
    set(tavrolin_stat_functions stat fstat)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
        set(first_version GLIBC_2.17)
        set(jump "b")
        set(stat_version 0)
    else()
        set(first_version GLIBC_2.2.5)
        set(jump "jmp")
        set(stat_version 1)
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
    endforeach()
    string(APPEND wrappers "struct stat;\n"
        "int tavrolin_first___xstat(int, const char*, struct stat*);\n"
        "int tavrolin_first___fxstat(int, int, struct stat*);\n"
        "__asm__(\".symver tavrolin_first___xstat, __xstat@${first_version}\");\n"
        "__asm__(\".symver tavrolin_first___fxstat, __fxstat@${first_version}\");\n"
        "__attribute__((visibility(\"hidden\"))) int __wrap_stat(const char* path, struct stat* into) {\n"
        "    return tavrolin_first___xstat(${stat_version}, path, into);\n}\n"
        "__attribute__((visibility(\"hidden\"))) int __wrap_fstat(int file, struct stat* into) {\n"
        "    return tavrolin_first___fxstat(${stat_version}, file, into);\n}\n")
    set(tavrolin_first_glibc_versions "${PROJECT_BINARY_DIR}/first_glibc_versions.c")
    file(CONFIGURE OUTPUT "${tavrolin_first_glibc_versions}" CONTENT "${wrappers}")
    set_source_files_properties("${tavrolin_first_glibc_versions}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

    # tavrolin_link_portable(TARGET): links the shared library TARGET so, with its own copy of
    # the wrappers and of the runtime's part that it uses.
    function(tavrolin_link_portable target)
        foreach(function IN LISTS tavrolin_moved_pthread_functions tavrolin_stat_functions)
            target_link_options(${target} PRIVATE "LINKER:--wrap=${function}")
        endforeach()
        target_sources(${target} PRIVATE "${tavrolin_first_glibc_versions}")
        target_link_options(${target} PRIVATE -static-libstdc++ LINKER:--gc-sections LINKER:--strip-all
            "LINKER:--push-state,--no-as-needed" -l:libpthread.so.0 "LINKER:--pop-state")
    endfunction()
    tavrolin_link_portable(Tavrolin)
    if(TARGET tavrolin_python_reads)
        tavrolin_link_portable(tavrolin_python_reads)
    endif()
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
if(TARGET tavrolin_python_reads)
    add_dependencies(release tavrolin_python_reads)
endif()
