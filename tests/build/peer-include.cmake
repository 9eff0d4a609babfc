# Builds each probe target of tests/build/CMakeLists.txt in the build tree
# BUILD (cmake -DBUILD=<tree> -DPROBES=<target>|<header>|<fails>,... -P ...).
# A probe that must fail passes only when the compiler stops on its header
# not being found, and on nothing else: an error of another kind would show
# the room broken rather than kept apart. A probe that must not fail builds.

cmake_minimum_required(VERSION 3.25)
if(NOT BUILD OR NOT PROBES)
  message(FATAL_ERROR "usage: cmake -DBUILD=<tree> -DPROBES=<target>|<header>|<fails>,... -P peer-include.cmake")
endif()

string(REPLACE "," ";" _probes "${PROBES}")
foreach(_p IN LISTS _probes)
  string(REPLACE "|" ";" _f "${_p}")
  list(GET _f 0 _target)
  list(GET _f 1 _header)
  list(GET _f 2 _fails)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${_target}
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  set(_text "${_out}${_err}")
  string(REGEX MATCHALL "[^\n]*error[^\n]*" _errors "${_text}")
  list(FILTER _errors INCLUDE REGEX "(^|[: ])error:")
  string(REPLACE "." "\\." _quoted "${_header}")
  if(_fails)
    # gcc: "<header>: No such file or directory"; clang: "'<header>' file not found".
    set(_missing "(${_quoted}: No such file or directory|'${_quoted}' file not found)")
    list(LENGTH _errors _count)
    if(_rc EQUAL 0)
      message(SEND_ERROR "${_target}: including ${_header} compiled; the room reaches a peer")
    elseif(NOT _count EQUAL 1 OR NOT _errors MATCHES "${_missing}")
      message(SEND_ERROR "${_target}: failed, but not (only) for want of ${_header}:\n${_text}")
    else()
      message(STATUS "${_target}: ${_header} not found, as it must")
    endif()
  elseif(NOT _rc EQUAL 0)
    message(SEND_ERROR "${_target}: including ${_header} failed:\n${_text}")
  else()
    message(STATUS "${_target}: ${_header} compiles")
  endif()
endforeach()
