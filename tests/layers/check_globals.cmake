# Lists the objects of LIBRARIES that live in writable data (.data, .bss and their thread-
# local kinds) and fails on any the door may keep: one run's state belongs in the run.
# Constants are read-only data (constexpr), whatever their name. Allowed besides: the run's
# own pointer, the hang-up signal's flag and wake pipe, and the installed platform.
set(allowed
    "^run_binding::bound$"
    "^\\(anonymous namespace\\)::(noted|wakeRead|wakeWrite|alsoWakes)$"
    "^platform\\(\\)::instance$")
set(found "")
foreach(library ${LIBRARIES})
  execute_process(COMMAND ${NM} -C --format=sysv --defined-only ${library}
                  RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} ${library} failed: ${errors}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line ${lines})
    if(NOT line MATCHES "\\|[ ]*OBJECT[ ]*\\|")
      continue()
    endif()
    string(REGEX REPLACE ".*\\|[ ]*([^ |]*)[ ]*$" "\\1" section "${line}")
    if(NOT section MATCHES "^\\.(data|bss|tdata|tbss)(\\.|$)" OR section MATCHES "^\\.data\\.rel\\.ro")
      continue()
    endif()
    string(REGEX REPLACE "^([^|]*[^ |])[ ]*\\|.*" "\\1" name "${line}")
    # The sanitizers' own markers beside a global are not state of the program's.
    if(name MATCHES "^(guard variable for |DW\\.ref\\.|__odr_asan)")
      continue()
    endif()
    set(ok FALSE)
    foreach(pattern ${allowed})
      if(name MATCHES "${pattern}")
        set(ok TRUE)
      endif()
    endforeach()
    if(NOT ok)
      get_filename_component(file ${library} NAME)
      list(APPEND found "${file}: ${name} (${section})")
    endif()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "Mutable state outside the run:\n  ${text}")
endif()
message(STATUS "No mutable state outside the run")
