# Turns a host-name list (one name a line) into lines of C++ string literals for an array
# initialiser. Usage: cmake -DINPUT=<list> -DOUTPUT=<file.inc> -P EmbedHostList.cmake
# Names are checked to hold only DNS characters, so they need no escaping and cannot carry a
# scheme, path or port into a probe URL.
file(STRINGS "${INPUT}" names)
set(body "// Generated from ${INPUT}; do not edit.\n")
set(count 0)
foreach(name IN LISTS names)
  if(NOT name MATCHES "^[A-Za-z0-9][A-Za-z0-9.-]*$")
    message(FATAL_ERROR "${INPUT}: line ${count} is not a host name: '${name}'")
  endif()
  string(APPEND body "\"${name}\",\n")
  math(EXPR count "${count} + 1")
endforeach()
# Rewrite only on change, so an unchanged list does not rebuild its users.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL body)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${body}")
