# SPDX-License-Identifier: MIT
# A project with its own target named demo builds Tavrolin as its part through add_subdirectory
# (subproject/): it builds the module and its own demo only, its demo links Tavrolin::loader
# and runs, and its cmake --install and cpack hold its own demo and nothing of Tavrolin's. Run
# by CTest with SOURCE, WORK, C_COMPILER, GENERATOR and CPACK set.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/files")

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        string(REPLACE ";" " " shown "${ARGN}")
        message(FATAL_ERROR "${shown} failed (${status}):\n${output}")
    endif()
    set(output "${output}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} -S ${SOURCE}/tests/hosts/subproject -B ${WORK}/build -G ${GENERATOR}
    -DTAVROLIN_SOURCE_DIR=${SOURCE} -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK}/build)
# The build compiles the module's sources and the host's, and links the module and the host:
# nothing else of Tavrolin's (no records library, no tool, no test).
string(REGEX MATCHALL "Building [A-Za-z]+ object [^\n]+" objects "${output}")
list(FILTER objects EXCLUDE REGEX "object (tavrolin/CMakeFiles/Tavrolin\\.dir|CMakeFiles/demo\\.dir)/")
string(REGEX MATCHALL "Linking [A-Za-z ]+ (library|executable) [^\n]+" links "${output}")
list(FILTER links EXCLUDE REGEX " (libTavrolin\\.so|demo)$")
if(objects OR links OR NOT output MATCHES "Tavrolin\\.dir")
    message(FATAL_ERROR "the subproject's build made more than the module and the host:\n${output}")
endif()
run(${WORK}/build/demo ${WORK}/files)
if(NOT output STREQUAL "hello from C\n2.5\n")
    message(FATAL_ERROR "the host printed '${output}'")
endif()

run(${CMAKE_COMMAND} --install ${WORK}/build --prefix ${WORK}/prefix)
file(GLOB_RECURSE installed RELATIVE ${WORK}/prefix LIST_DIRECTORIES false ${WORK}/prefix/*)
if(NOT installed STREQUAL "bin/demo")
    message(FATAL_ERROR "cmake --install installed: ${installed}")
endif()

run(${CMAKE_COMMAND} -E chdir ${WORK}/build ${CPACK} -G TGZ)
run(${CMAKE_COMMAND} -E tar tf ${WORK}/build/host.tar.gz)
string(STRIP "${output}" packed)
string(REPLACE "\n" ";" packed "${packed}")
list(FILTER packed EXCLUDE REGEX "/$")
if(NOT packed STREQUAL "host/bin/demo")
    message(FATAL_ERROR "cpack packed: ${packed}")
endif()
message("the subproject host ran, and installs and packs only its own demo")
