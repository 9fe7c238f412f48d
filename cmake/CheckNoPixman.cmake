# CTest check: neither the program nor any of its libraries links pixman
# (only the benchmarks may). LINKS is the file of link libraries written at
# configure time; PROGRAM the built program.
file(READ "${LINKS}" links)
string(TOLOWER "${links}" links)
if(links MATCHES "pixman")
  message(FATAL_ERROR "a library target links pixman:\n${links}")
endif()
execute_process(COMMAND readelf -d "${PROGRAM}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${PROGRAM}")
endif()
if(dynamic MATCHES "pixman")
  message(FATAL_ERROR "${PROGRAM} needs pixman:\n${dynamic}")
endif()
message(STATUS "no pixman in the program or its libraries")
