# SPDX-License-Identifier: MIT
# Fails unless the dynamic symbol table of MODULE defines exactly the five exports.
execute_process(COMMAND "${NM}" -D --defined-only --format=posix "${MODULE}"
                OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]+" rows "${table}")
set(defined "")
foreach(row IN LISTS rows)
    string(REGEX REPLACE " .*" "" name "${row}")
    list(APPEND defined "${name}")
endforeach()
list(SORT defined)
set(expected _ZN7DllLink10storeStatsEfPc _ZN7DllLink10storeStuffEPcS0_ _ZN7DllLink11gatherStatsEiPc
             _ZN7DllLink11gatherStuffEiPc recordTerminator)
if(NOT defined STREQUAL expected)
    message(FATAL_ERROR "dynamic symbols: ${defined}\nexpected: ${expected}")
endif()
message(STATUS "exports: ${defined}")
