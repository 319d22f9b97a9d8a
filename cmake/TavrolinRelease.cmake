# SPDX-License-Identifier: MIT
# The target release (TAVROLIN_RELEASE, set by the release preset): writes dist/ at the root of
# the tree from the commit checked out and this build's module (cmake/release.cmake says what).
# `cmake --workflow --preset release` configures, builds the module and runs it.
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
