# SPDX-License-Identifier: MIT
# Fails unless the PE file MODULE, a DLL with POINTER_SIZE-byte pointers, exports exactly the
# five names of its .def file and imports from KERNEL32.dll and msvcrt.dll only, so that a
# host needs nothing but Tavrolin.dll.
execute_process(COMMAND "${OBJDUMP}" -p "${MODULE}" OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${MODULE}")
endif()

# The export names follow "[Ordinal/Name Pointer] Table", one "[   n] name" a line.
set(exports "")
string(FIND "${headers}" "[Ordinal/Name Pointer] Table" at)
if(at GREATER_EQUAL 0)
    string(SUBSTRING "${headers}" ${at} -1 table)
    string(REGEX MATCHALL "\n[ \t]*\\[ *[0-9]+\\] [^\n]+" rows "${table}")
    foreach(row IN LISTS rows)
        string(REGEX REPLACE "^\n[ \t]*\\[ *[0-9]+\\] " "" name "${row}")
        list(APPEND exports "${name}")
    endforeach()
endif()
list(SORT exports)
# The names that the Windows C++ compiler gives the operations on x64 and on 32-bit x86.
if(POINTER_SIZE EQUAL 8)
    set(expected "?gatherStats@DllLink@@CAMHPEAD@Z" "?gatherStuff@DllLink@@CAPEBDHPEAD@Z"
                 "?storeStats@DllLink@@CAXMPEAD@Z" "?storeStuff@DllLink@@CAXPEAD0@Z" recordTerminator)
else()
    set(expected "?gatherStats@DllLink@@CAMHPAD@Z" "?gatherStuff@DllLink@@CAPBDHPAD@Z"
                 "?storeStats@DllLink@@CAXMPAD@Z" "?storeStuff@DllLink@@CAXPAD0@Z" recordTerminator)
endif()
if(NOT exports STREQUAL expected)
    message(FATAL_ERROR "exports: ${exports}\nexpected: ${expected}")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" rows "${headers}")
set(imports "")
foreach(row IN LISTS rows)
    string(REGEX REPLACE "DLL Name: " "" name "${row}")
    string(TOLOWER "${name}" name)
    list(APPEND imports "${name}")
endforeach()
list(SORT imports)
if(NOT imports STREQUAL "kernel32.dll;msvcrt.dll")
    message(FATAL_ERROR "imports: ${imports}\nexpected: kernel32.dll;msvcrt.dll")
endif()
message(STATUS "exports: ${exports}")
message(STATUS "imports: ${imports}")
