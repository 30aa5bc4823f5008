# Builds the target GOOD, which includes a header of its own layer, and then BAD, which
# includes HEADER from a layer above: GOOD must build and BAD must fail for want of HEADER.
foreach(target GOOD BAD)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${${target}}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${target}_RESULT ${result})
  set(${target}_OUTPUT "${output}")
endforeach()
if(NOT GOOD_RESULT EQUAL 0)
  message(FATAL_ERROR "${GOOD} does not build, so the check proves nothing:\n${GOOD_OUTPUT}")
endif()
if(BAD_RESULT EQUAL 0)
  message(FATAL_ERROR "${BAD} builds: ${HEADER} is reachable from below")
endif()
string(FIND "${BAD_OUTPUT}" "${HEADER}: No such file or directory" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${BAD} failed, but not for want of ${HEADER}:\n${BAD_OUTPUT}")
endif()
message(STATUS "${BAD}: ${HEADER} is out of reach")
