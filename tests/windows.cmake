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
         -DPOINTER_SIZE=${CMAKE_SIZEOF_VOID_P} -P ${CMAKE_CURRENT_SOURCE_DIR}/windows_tables_test.cmake)

# The version resources of the DLL and the tool, read back as Windows reads them.
add_executable(windows_version_info windows_version_info.cpp)
target_link_libraries(windows_version_info PRIVATE version tavrolin_warnings)
target_link_options(windows_version_info PRIVATE -static-libgcc -static-libstdc++)
add_test(NAME windows_version COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
         -DREADER=$<TARGET_FILE:windows_version_info> -DMODULE=$<TARGET_FILE:Tavrolin>
         -DVERSION=${PROJECT_VERSION} "-DDESCRIPTION=${PROJECT_DESCRIPTION}"
         -P ${CMAKE_CURRENT_SOURCE_DIR}/windows_version_test.cmake)
add_test(NAME windows_tool_version COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
         -DREADER=$<TARGET_FILE:windows_version_info> -DMODULE=$<TARGET_FILE:tavrolin_cli>
         -DVERSION=${PROJECT_VERSION} "-DDESCRIPTION=${tavrolin_tool_description}" -DFILE_TYPE=application
         -DINTERNAL_NAME=tavrolin -P ${CMAKE_CURRENT_SOURCE_DIR}/windows_version_test.cmake)

# The Python binding looks up, on Windows, the names that each DLL exports (run by the build
# machine's Python, with the binding imported as a Windows Python of each word size does).
find_program(TAVROLIN_PYTHON NAMES python3)
if(TAVROLIN_PYTHON)
    add_test(NAME windows_python_names
             COMMAND ${TAVROLIN_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/windows_python_names.py
                     ${PROJECT_SOURCE_DIR}/python/tavrolin/__init__.py ${PROJECT_SOURCE_DIR}/src/module/Tavrolin.def
                     ${PROJECT_SOURCE_DIR}/src/module/Tavrolin64.def)
endif()

# A host in the Windows compiler's own conventions: clang for the msvc target of this word
# size, linked by lld-link with no C runtime against mingw-w64's import library of KERNEL32.
# The 32-bit host's default convention is stdcall (-mrtd, the Windows compiler's /Gz).
find_program(TAVROLIN_CLANG NAMES clang++-14 clang++)
find_program(TAVROLIN_LLD_LINK NAMES lld-link-14 lld-link)
find_library(TAVROLIN_KERNEL32 NAMES kernel32)
if(TAVROLIN_CLANG AND TAVROLIN_LLD_LINK AND TAVROLIN_KERNEL32)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(host_target --target=x86_64-pc-windows-msvc)
        set(host_link_options "")
    else()
        set(host_target --target=i686-pc-windows-msvc -mrtd)
        # mingw-w64's import library has no safe exception handler tables to offer.
        set(host_link_options /safeseh:no)
    endif()
    set(host_source ${CMAKE_CURRENT_SOURCE_DIR}/msvc_host/host.cpp)
    set(host_dir ${CMAKE_CURRENT_BINARY_DIR}/msvc_host)
    set(host_exe ${host_dir}/msvc_host.exe)
    file(MAKE_DIRECTORY ${host_dir}/work)
    add_custom_command(OUTPUT ${host_exe} ${host_dir}/Tavrolin.dll
        COMMAND ${TAVROLIN_CLANG} ${host_target} -O2 -ffreestanding -fno-exceptions -fno-rtti
                -Wall -Wextra $<$<BOOL:${CMAKE_COMPILE_WARNING_AS_ERROR}>:-Werror> -isystem ${CMAKE_CURRENT_SOURCE_DIR}/msvc_host/include
                -I ${PROJECT_SOURCE_DIR}/include -c ${host_source} -o ${host_dir}/host.obj
        COMMAND ${TAVROLIN_LLD_LINK} /nologo /nodefaultlib /entry:hostMain /subsystem:console ${host_link_options}
                /out:${host_exe} ${host_dir}/host.obj ${TAVROLIN_KERNEL32}
        # A copy of the DLL beside the host, which loads it by its bare name.
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Tavrolin> ${host_dir}
        DEPENDS ${host_source} ${CMAKE_CURRENT_SOURCE_DIR}/msvc_host/include/windows.h
                ${CMAKE_CURRENT_SOURCE_DIR}/msvc_host/include/string.h
                ${PROJECT_SOURCE_DIR}/include/tavrolin_loader.h Tavrolin
        COMMENT "Building the host in the Windows compiler's conventions"
        VERBATIM)
    add_custom_target(msvc_host ALL DEPENDS ${host_exe})
    add_test(NAME msvc_host COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${host_exe} WORKING_DIRECTORY ${host_dir}/work)
else()
    message(STATUS "clang, lld-link or KERNEL32's import library missing: no host in the Windows compiler's conventions")
endif()

# The tool's tests (tests/hosts/cli_test.py), run by the build machine's Python, which starts
# the tool under Wine, and the host that gathers every count of a file, beside the DLL, which
# both load from their own folder (TAVROLIN_MODULE unset). The test starts the Wine server and
# a first run with no standard streams (TAVROLIN_EMULATOR_SERVER): the services of a session
# that a run started would hold that run's output open until the session ends, seconds later.
find_program(TAVROLIN_WINESERVER NAMES wineserver)
if(TAVROLIN_PYTHON AND TAVROLIN_WINESERVER AND CMAKE_CROSSCOMPILING_EMULATOR)
    add_executable(tavrolin_gather_every ${PROJECT_SOURCE_DIR}/tests/hosts/gather_every.cpp)
    target_link_libraries(tavrolin_gather_every PRIVATE tavrolin_loader tavrolin_records tavrolin_warnings)
    target_link_options(tavrolin_gather_every PRIVATE -static-libgcc -static-libstdc++)
    set_target_properties(tavrolin_gather_every PROPERTIES RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:Tavrolin>)
    add_dependencies(tavrolin_gather_every Tavrolin)
    add_test(NAME cli COMMAND ${CMAKE_COMMAND} -E env --unset=TAVROLIN_MODULE
                 ${TAVROLIN_PYTHON} -m unittest -v cli_test cli_watch_test
             WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/hosts)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
    set_tests_properties(cli PROPERTIES ENVIRONMENT
        "TAVROLIN_TOOL=$<TARGET_FILE:tavrolin_cli>;TAVROLIN_EMULATOR=${emulator};TAVROLIN_EMULATOR_SERVER=${TAVROLIN_WINESERVER} -p5;TAVROLIN_GATHER_EVERY=$<TARGET_FILE:tavrolin_gather_every>;TAVROLIN_CORPUS=${PROJECT_SOURCE_DIR}/fuzz/corpus;PYTHONDONTWRITEBYTECODE=1")
else()
    message(STATUS "python3, wineserver or Wine missing: the tool's tests are left out")
endif()

# What the device check of reads costs (bench/windows_open_costs.cpp): built here, run by hand
# beside the DLL, e.g. wine build/windows/tavrolin_open_costs.exe.
add_executable(tavrolin_open_costs ${PROJECT_SOURCE_DIR}/bench/windows_open_costs.cpp)
target_link_libraries(tavrolin_open_costs PRIVATE tavrolin_records tavrolin_loader tavrolin_warnings)
target_link_options(tavrolin_open_costs PRIVATE -static-libgcc -static-libstdc++)
set_target_properties(tavrolin_open_costs PROPERTIES RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:Tavrolin>)
add_dependencies(tavrolin_open_costs Tavrolin)

# The long gathers of this DLL beside others (bench/windows_scan_speed.cpp): built here, run by
# hand, e.g. wine build/windows/tavrolin_scan_speed.exe Tavrolin.dll old/Tavrolin.dll.
add_executable(tavrolin_scan_speed ${PROJECT_SOURCE_DIR}/bench/windows_scan_speed.cpp)
target_link_libraries(tavrolin_scan_speed PRIVATE tavrolin_warnings)
target_link_options(tavrolin_scan_speed PRIVATE -static-libgcc -static-libstdc++)
set_target_properties(tavrolin_scan_speed PROPERTIES RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:Tavrolin>)
