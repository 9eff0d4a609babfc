# The include check on small trees made here (cmake -DWORK=<folder> -P ...):
# a "../" include, a room reaching a room it does not use and a room using
# one it never reaches each fail and are named; a tree that keeps its rooms,
# a program file of a room (*_main.cpp), a helper outside every room that
# includes any room and a room reached only through another room's header
# pass.

cmake_minimum_required(VERSION 3.25)

set(_check ${CMAKE_CURRENT_LIST_DIR}/check-includes.cmake)
if(NOT WORK)
  message(FATAL_ERROR "WORK names the folder for the trees")
endif()
file(REMOVE_RECURSE ${WORK})

function(tree name)
  cmake_parse_arguments(T "" "" "FILES" ${ARGN})
  foreach(_spec IN LISTS T_FILES)
    string(REPLACE "|" ";" _pair "${_spec}")
    list(GET _pair 0 _path)
    list(GET _pair 1 _include)
    file(WRITE ${WORK}/${name}/${_path} "#pragma once\n#include \"${_include}\"\n")
  endforeach()
endfunction()

set(_failures 0)
# expect(<tree> <should pass> [text the report must hold]); the rooms are
# lo and hi (using lo) unless ROOMS_<tree> names others.
function(expect name pass)
  set(_rooms "lo=|hi=lo")
  if(DEFINED ROOMS_${name})
    set(_rooms "${ROOMS_${name}}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK}/${name} "-DROOMS=${_rooms}" -P ${_check}
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  set(_ok TRUE)
  if(pass AND NOT _rc EQUAL 0)
    set(_ok FALSE)
  elseif(NOT pass AND _rc EQUAL 0)
    set(_ok FALSE)
  endif()
  foreach(_text IN LISTS ARGN)
    string(FIND "${_out}${_err}" "${_text}" _at)
    if(_at EQUAL -1)
      set(_ok FALSE)
    endif()
  endforeach()
  if(NOT _ok)
    message(SEND_ERROR "tree ${name}: exit ${_rc}, expected ${pass}:\n${_out}${_err}")
  endif()
endfunction()

tree(clean FILES "lo/a.h|lo/b.h" "lo/b.h|c.h" "hi/x.cpp|lo/a.h" "hi/tool_main.cpp|hi/x.h"
     "tests/lo/t.cpp|hi/x.h")
tree(updir FILES "lo/a.h|lo/b.h" "hi/x.cpp|../lo/a.h")
tree(updeep FILES "tests/sub/t.cpp|../../lo/a.h")
tree(upward FILES "lo/a.cpp|hi/x.h" "hi/x.h|lo/a.h")
tree(program FILES "lo/run_main.cpp|hi/x.h" "hi/x.h|lo/a.h")
tree(unused FILES "lo/a.h|lo/b.h" "hi/x.cpp|hi/x.h" "hi/x.h|c.h")
tree(through FILES "lo/a.h|lo/b.h" "mid/m.h|lo/a.h" "hi/x.cpp|mid/m.h")
set(ROOMS_through "lo=|mid=lo|hi=lo,mid")
tree(peers FILES "lo/a.h|lo/b.h" "left/l.cpp|lo/a.h" "right/r.cpp|left/l.h")
set(ROOMS_peers "lo=|left=lo|right=lo")

expect(clean TRUE)
expect(updir FALSE "hi/x.cpp" "../lo/a.h")
expect(updeep FALSE "tests/sub/t.cpp")
expect(upward FALSE "lo/a.cpp" "room lo includes \"hi/x.h\"")
expect(program TRUE)
expect(unused FALSE "room hi uses room lo but includes none")
expect(through TRUE)
expect(peers FALSE "right/r.cpp: room right includes \"left/l.h\"" "room right uses room lo")
