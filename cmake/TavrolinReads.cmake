# SPDX-License-Identifier: MIT
# The whole-file reads (src/records/whole_reads.h) for the Python package: the internal library
# _tavrolin_reads, built from the records code as the module is, exporting only the
# tavrolin_*_reads functions, and placed in the package's folder (the build tree's copy, the
# install's, a wheel's). The module exports none of it; the tool links tavrolin_records instead.
# A top-level build defines it always, so that the wheel's build of the module alone can ask
# for it too (--target tavrolin_python_reads); a subproject gets none of it.
if(WIN32 OR NOT (PROJECT_IS_TOP_LEVEL OR TAVROLIN_TOOLS OR TAVROLIN_TESTS OR TAVROLIN_INSTALL))
    return()
endif()
if(TAVROLIN_TOOLS OR TAVROLIN_TESTS OR TAVROLIN_INSTALL)
    add_library(tavrolin_python_reads SHARED src/records/whole_reads.cpp)
else()
    add_library(tavrolin_python_reads SHARED EXCLUDE_FROM_ALL src/records/whole_reads.cpp)
endif()
tavrolin_add_records(tavrolin_python_reads PRIVATE)
target_compile_definitions(tavrolin_python_reads PRIVATE TAVROLIN_BUILDING_READS)
target_link_libraries(tavrolin_python_reads PRIVATE tavrolin_warnings)
tavrolin_export_only(tavrolin_python_reads ${CMAKE_CURRENT_SOURCE_DIR}/src/records/whole_reads.map)
set_target_properties(tavrolin_python_reads PROPERTIES
    PREFIX "" OUTPUT_NAME _tavrolin_reads
    LIBRARY_OUTPUT_DIRECTORY "$<TARGET_FILE_DIR:Tavrolin>/tavrolin")
if(TAVROLIN_INSTALL)
    install(TARGETS tavrolin_python_reads LIBRARY DESTINATION "${TAVROLIN_INSTALL_PYTHONDIR}/tavrolin")
endif()
