# SPDX-License-Identifier: MIT
# The tests of the Windows build (included by tests/CMakeLists.txt when WIN32).
#
# Under Wine every process start costs about a second, so one program holds every test
# source: the unit tests of the records code, linked with it, and the behaviour tests, which
# load Tavrolin.dll by name as a host does. The DLL's export and import tables are checked
# with objdump, and a host built in the Windows compiler's own conventions calls the DLL.

# GoogleTest comes built from its sources by the cross compiler (cmake/TavrolinGoogleTest.cmake).
file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
add_executable(tavrolin_tests ${test_sources})
target_link_libraries(tavrolin_tests PRIVATE tavrolin_records tavrolin_warnings GTest::gtest_main)
# The GCC runtime linked in, so Wine needs no DLL of the cross compiler's.
target_link_options(tavrolin_tests PRIVATE -static-libgcc -static-libstdc++)
# The program lands beside Tavrolin.dll and loads it by its bare name.
target_compile_definitions(tavrolin_tests PRIVATE TAVROLIN_MODULE_PATH="$<TARGET_FILE_NAME:Tavrolin>")
set_target_properties(tavrolin_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:Tavrolin>)
add_dependencies(tavrolin_tests Tavrolin)
add_test(NAME windows COMMAND tavrolin_tests)

# The DLL exports exactly its five names and imports from the system's DLLs only.
add_test(NAME windows_tables COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DMODULE=$<TARGET_FILE:Tavrolin>
         -P ${CMAKE_CURRENT_SOURCE_DIR}/windows_tables_test.cmake)

# A host in the Windows compiler's own conventions: clang for i686-pc-windows-msvc, linked by
# lld-link with no C runtime against an import library of the few KERNEL32 calls it makes.
find_program(TAVROLIN_CLANG NAMES clang++-14 clang++)
find_program(TAVROLIN_LLD_LINK NAMES lld-link-14 lld-link)
find_program(TAVROLIN_LLVM_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool)
if(TAVROLIN_CLANG AND TAVROLIN_LLD_LINK AND TAVROLIN_LLVM_DLLTOOL)
    set(host_source ${CMAKE_CURRENT_SOURCE_DIR}/msvc_host/host.cpp)
    set(host_def ${CMAKE_CURRENT_SOURCE_DIR}/msvc_host/kernel32.def)
    set(host_dir ${CMAKE_CURRENT_BINARY_DIR}/msvc_host)
    set(host_exe ${host_dir}/msvc_host.exe)
    file(MAKE_DIRECTORY ${host_dir}/work)
    add_custom_command(OUTPUT ${host_exe} ${host_dir}/Tavrolin.dll
        COMMAND ${TAVROLIN_LLVM_DLLTOOL} -m i386 -k -d ${host_def} -l ${host_dir}/kernel32.lib
        COMMAND ${TAVROLIN_CLANG} --target=i686-pc-windows-msvc -O2 -ffreestanding -fno-exceptions -fno-rtti
                -Wall -Wextra $<$<BOOL:${CMAKE_COMPILE_WARNING_AS_ERROR}>:-Werror> -c ${host_source} -o ${host_dir}/host.obj
        COMMAND ${TAVROLIN_LLD_LINK} /nologo /nodefaultlib /entry:hostMain /subsystem:console
                /out:${host_exe} ${host_dir}/host.obj ${host_dir}/kernel32.lib
        # A copy of the DLL beside the host, which loads it by its bare name.
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Tavrolin> ${host_dir}
        DEPENDS ${host_source} ${host_def} Tavrolin
        COMMENT "Building the host in the Windows compiler's conventions"
        VERBATIM)
    add_custom_target(msvc_host ALL DEPENDS ${host_exe})
    add_test(NAME msvc_host COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${host_exe} WORKING_DIRECTORY ${host_dir}/work)
else()
    message(STATUS "clang, lld-link or llvm-dlltool missing: no host in the Windows compiler's conventions")
endif()
