# SPDX-License-Identifier: MIT
# A short demonstration: the command-line tool stores and gathers records through the module,
# then the example host does. Run by the build target `demo` with TOOL, HOST, MODULE and WORK
# set, and EMULATOR where the programs of a cross build run under one.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
# The tool and the example host find the built module through their run paths; under an
# emulator they are given its path.
if(EMULATOR)
    set(ENV{TAVROLIN_MODULE} "${MODULE}")
else()
    unset(ENV{TAVROLIN_MODULE})
endif()

# Each command is shown as a shell would take it: an argument with a space or another character
# that the shell reads is shown in double quotes (the demonstration's texts hold no ", \, $ or `).
function(run program)
    cmake_path(GET program FILENAME shown)
    foreach(argument IN LISTS ARGN)
        if(argument MATCHES "[^-A-Za-z0-9_./=+,:@%]")
            set(argument "\"${argument}\"")
        endif()
        string(APPEND shown " ${argument}")
    endforeach()
    message("$ ${shown}")
    execute_process(COMMAND ${EMULATOR} "${program}" ${ARGN} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${shown} failed: ${status}")
    endif()
endfunction()

run("${TOOL}" store-stuff alpha stuff.log)
run("${TOOL}" store-stuff "beta, with 100% of its text" stuff.log)
run("${TOOL}" gather-stuff 1 stuff.log)
run("${TOOL}" gather-stuff 2 stuff.log)
run("${TOOL}" gather-stuff 3 stuff.log)
run("${TOOL}" store-stats 2.5 stats.log)
run("${TOOL}" store-stats 1234567 stats.log)
run("${TOOL}" gather-stats 1 stats.log)
run("${TOOL}" gather-stats 2 stats.log)
run("${TOOL}" gather-stats 3 stats.log)

file(READ "${WORK}/stuff.log" stuff HEX)
file(READ "${WORK}/stats.log" stats HEX)
message("stuff.log holds the bytes ${stuff}")
message("stats.log holds the bytes ${stats}")

run("${HOST}" example.log one two)
