# Runs the art tool's manifest check on a faulty manifest and expects it to refuse it: a non-zero
# exit and the message given on the manifest's "# expect: <regex>" line. With OUT (and FONT) set,
# the tool writes the art into OUT instead, for faults that only drawing finds.
file(STRINGS "${MANIFEST}" _expect REGEX "^# expect: ")
if(NOT _expect)
  message(FATAL_ERROR "${MANIFEST} has no '# expect:' line")
endif()
string(REGEX REPLACE "^# expect: " "" _expect "${_expect}")
if(DEFINED OUT)
  file(REMOVE_RECURSE "${OUT}")
  set(_mode --out "${OUT}" --font "${FONT}")
else()
  set(_mode --check)
endif()
execute_process(COMMAND "${TOOL}" --manifest "${MANIFEST}" ${_mode}
                RESULT_VARIABLE _status OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(_status EQUAL 0)
  message(FATAL_ERROR "the tool accepted ${MANIFEST}:\n${_out}")
endif()
if(NOT _err MATCHES "${_expect}")
  message(FATAL_ERROR "expected a message matching '${_expect}', got:\n${_err}")
endif()
