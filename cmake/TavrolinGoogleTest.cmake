# SPDX-License-Identifier: MIT
# GoogleTest for the tests, as GTest::gtest_main: an installed GoogleTest when find_package
# finds one that this build's compiler can link, else GoogleTest built from its sources (by
# default Debian's, in /usr/src/googletest, from the googletest package) by this build's own
# compiler, else a stop that says what to install.
#
# A cross build takes an installed GoogleTest only when a program for its target links against
# it, so that the build machine's own libgtest is never taken for the target's. The Windows
# build always builds the sources: the win32 thread model's runtime of GCC 12 lacks std::mutex,
# and tests/gtest_win32 replaces GoogleTest's one use of it through its customisation header.
if(TARGET GTest::gtest_main)
    return()
endif()

set(TAVROLIN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest's sources, built when no installed GoogleTest is found")

if(CMAKE_CROSSCOMPILING AND NOT WIN32 AND NOT DEFINED TAVROLIN_GTEST_LINKS)
    # find_package's imported targets would shadow those of a sources build, so the installed
    # GoogleTest is tried in a directory of its own, whose targets stay there.
    set(probe ${CMAKE_BINARY_DIR}/CMakeFiles/tavrolin_gtest_probe)
    file(WRITE ${probe}/src/gtest_links.cpp "#include <gtest/gtest.h>\nTEST(Links, Here) {}\n")
    file(WRITE ${probe}/src/CMakeLists.txt [=[
find_package(GTest QUIET)
set(links FALSE)
if(GTest_FOUND)
    try_compile(links ${CMAKE_CURRENT_BINARY_DIR}/try SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gtest_links.cpp
                LINK_LIBRARIES GTest::gtest_main CXX_STANDARD 20)
    if(NOT links)
        message(STATUS "GoogleTest: the installed one does not link for ${CMAKE_SYSTEM_PROCESSOR}")
    endif()
endif()
set(TAVROLIN_GTEST_LINKS ${links} CACHE INTERNAL "An installed GoogleTest links for the target")
]=])
    add_subdirectory(${probe}/src ${probe}/build)
endif()

if(NOT WIN32 AND (NOT CMAKE_CROSSCOMPILING OR TAVROLIN_GTEST_LINKS))
    find_package(GTest QUIET)
    if(GTest_FOUND)
        message(STATUS "GoogleTest: the installed one")
        return()
    endif()
endif()

if(NOT EXISTS ${TAVROLIN_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest not found: install libgtest-dev, or googletest for its sources")
endif()

message(STATUS "GoogleTest: built from ${TAVROLIN_GOOGLETEST_SOURCE}")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TAVROLIN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# GoogleTest's own code is not ours to hold to our warnings. GCC 12 at -O3 warns falsely
# (-Wrestrict) of an overlapping copy in its "literal" + std::string (gtest.cc).
set_target_properties(gtest gtest_main PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(gtest PRIVATE -Wno-restrict)
endif()
if(WIN32)
    set(custom ${PROJECT_SOURCE_DIR}/tests/gtest_win32)
    target_include_directories(gtest BEFORE PUBLIC ${custom})
    target_sources(gtest PRIVATE ${custom}/notification.cpp)
endif()
