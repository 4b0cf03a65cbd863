# cmake -DPROGRAM=PATH -P not_linked_test.cmake: fails when PROGRAM names libcurl among the
# libraries the dynamic linker loads at its start.
execute_process(COMMAND readelf -d ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf could not read ${PROGRAM}")
endif()
if(NOT dynamic MATCHES "\\(NEEDED\\)")
  message(FATAL_ERROR "${PROGRAM} names no library at all: not the program expected")
endif()
if(dynamic MATCHES "libcurl")
  message(FATAL_ERROR "${PROGRAM} loads libcurl at its start")
endif()
