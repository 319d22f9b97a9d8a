# SPDX-License-Identifier: MIT
# Fails unless the version resource of the PE file MODULE, as Windows reads it (READER, the
# program windows_version_info, run by EMULATOR), holds VERSION, DESCRIPTION, the product's
# name and the licence; FILE_TYPE (DLL or application) and INTERNAL_NAME are the DLL's unless given.
#   cmake -DEMULATOR=wine -DREADER=windows_version_info.exe -DMODULE=Tavrolin.dll
#         -DVERSION=1.0.0 "-DDESCRIPTION=..." [-DFILE_TYPE=... -DINTERNAL_NAME=...] -P windows_version_test.cmake
execute_process(COMMAND ${EMULATOR} "${READER}" "${MODULE}" OUTPUT_VARIABLE shown RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the version resource of ${MODULE} cannot be read (status ${status})")
endif()
string(REPLACE "\r\n" "\n" shown "${shown}")
get_filename_component(file_name "${MODULE}" NAME)
if(NOT DEFINED FILE_TYPE)
    set(FILE_TYPE DLL)
endif()
if(NOT DEFINED INTERNAL_NAME)
    set(INTERNAL_NAME Tavrolin)
endif()
set(expected
"Fixed file version: ${VERSION}.0
Fixed product version: ${VERSION}.0
File type: ${FILE_TYPE}
CompanyName: The Tavrolin authors
FileDescription: ${DESCRIPTION}
FileVersion: ${VERSION}
InternalName: ${INTERNAL_NAME}
LegalCopyright: Copyright (c) 2026 The Tavrolin authors. Licence: MIT (SPDX-License-Identifier: MIT)
OriginalFilename: ${file_name}
ProductName: Tavrolin
ProductVersion: ${VERSION}
")
if(NOT shown STREQUAL expected)
    message(FATAL_ERROR "the version resource of ${MODULE} reads\n${shown}\nexpected\n${expected}")
endif()
message(STATUS "the version resource of ${MODULE} holds version ${VERSION}")
