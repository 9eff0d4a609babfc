# Keeps the rooms apart at the level of the text, before anything compiles:
#  - no quoted include climbs out of its folder with "../" (it would reach a
#    higher room through the real tree, past the room's include root);
#  - a room's own files include only their room and the rooms it uses;
#  - a room uses only rooms it reaches: rooms its files include, or rooms
#    the headers they include include in turn (a header of shell that
#    includes one of link's makes link a room of every room including it).
#    A room named but never reached would let its files start including a
#    peer without anything noticing.
#
# Used by the top-level CMakeLists.txt at configure time and by a test, and
# runnable by hand on any tree:
#   cmake -DROOT=<tree> -DROOMS="core=|widgets=core|link=core" \
#         -P cmake/check-includes.cmake
# ROOMS lists each room with the rooms it uses; without it only the "../"
# rule is checked. Files named main.cpp or *_main.cpp are programs, not part
# of their folder's room, and may include any room.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# Collects the faults under `root` into `out` (one line each).
function(testerui_check_includes root rooms out)
  set(_faults)
  set(_known)
  foreach(_spec IN LISTS rooms)
    string(REPLACE "=" ";" _pair "${_spec}")
    list(GET _pair 0 _room)
    list(APPEND _known ${_room})
  endforeach()

  # Every folder of the tree but build trees and hidden ones.
  file(GLOB _tops LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
  set(_files)
  foreach(_top IN LISTS _tops)
    if(IS_DIRECTORY ${root}/${_top} AND NOT _top MATCHES "^(build|\\.)")
      file(GLOB_RECURSE _found ${root}/${_top}/*.h ${root}/${_top}/*.hpp ${root}/${_top}/*.cpp ${root}/${_top}/*.c)
      list(APPEND _files ${_found})
    endif()
  endforeach()

  foreach(_file IN LISTS _files)
    file(RELATIVE_PATH _rel ${root} ${_file})
    file(STRINGS ${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    # Each file's quoted includes, for the reach of the rooms below.
    set(_incs)
    foreach(_line IN LISTS _lines)
      if(_line MATCHES "#[ \t]*include[ \t]*\"([^\"]*)\"")
        list(APPEND _incs "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    set(_inc_of_${_rel} "${_incs}")
    string(REGEX MATCH "^[^/]+" _top "${_rel}")
    set(_allowed)
    set(_in_room FALSE)
    get_filename_component(_name ${_file} NAME)
    string(REGEX MATCH "^[^/]+/[^/]+$" _direct "${_rel}")
    if(_top IN_LIST _known AND _direct AND NOT _name MATCHES "(^|_)main\\.cpp$")
      set(_in_room TRUE)
      list(APPEND _room_files_${_top} ${_rel})
      foreach(_spec IN LISTS rooms)
        if(_spec MATCHES "^${_top}=(.*)$")
          string(REPLACE "," ";" _allowed "${CMAKE_MATCH_1}")
        endif()
      endforeach()
      list(APPEND _allowed ${_top})
    endif()
    foreach(_line IN LISTS _lines)
      if(NOT _line MATCHES "#[ \t]*include[ \t]*\"([^\"]*)\"")
        continue()
      endif()
      set(_target "${CMAKE_MATCH_1}")
      if(_target MATCHES "^\\.\\./")
        list(APPEND _faults "${_rel}: upward include \"${_target}\"")
      elseif(_in_room AND _target MATCHES "^([^/]+)/")
        set(_other ${CMAKE_MATCH_1})
        if(_other IN_LIST _known AND NOT _other IN_LIST _allowed)
          list(APPEND _faults "${_rel}: room ${_top} includes \"${_target}\" of room ${_other}, which it does not use")
        endif()
      endif()
    endforeach()
  endforeach()

  # The rooms each room reaches: its files' includes, followed through the
  # headers of the tree they name.
  foreach(_spec IN LISTS rooms)
    string(REPLACE "=" ";" _pair "${_spec}")
    list(GET _pair 0 _room)
    list(LENGTH _pair _n)
    set(_uses)
    if(_n GREATER 1)
      list(GET _pair 1 _uses)
      string(REPLACE "," ";" _uses "${_uses}")
    endif()
    if(NOT _uses OR NOT IS_DIRECTORY ${root}/${_room})
      continue()
    endif()
    set(_queue)
    foreach(_rel IN LISTS _room_files_${_room})
      list(APPEND _queue ${_inc_of_${_rel}})
    endforeach()
    set(_seen)
    set(_reached)
    while(_queue)
      list(POP_FRONT _queue _inc)
      if(_inc IN_LIST _seen)
        continue()
      endif()
      list(APPEND _seen ${_inc})
      if(NOT _inc MATCHES "^([^/.][^/]*)/")
        continue()
      endif()
      list(APPEND _reached ${CMAKE_MATCH_1})
      if(DEFINED _inc_of_${_inc})
        list(APPEND _queue ${_inc_of_${_inc}})
      endif()
    endwhile()
    foreach(_used IN LISTS _uses)
      if(NOT _used IN_LIST _reached)
        list(APPEND _faults "room ${_room} uses room ${_used} but includes none of its headers, not even through another room's")
      endif()
    endforeach()
  endforeach()
  set(${out} "${_faults}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT ROOT)
    message(FATAL_ERROR "usage: cmake -DROOT=<tree> [-DROOMS=room=uses,...|...] -P check-includes.cmake")
  endif()
  string(REPLACE "|" ";" _rooms "${ROOMS}")
  testerui_check_includes("${ROOT}" "${_rooms}" _faults)
  if(_faults)
    list(JOIN _faults "\n  " _text)
    message(FATAL_ERROR "Includes that break the rooms:\n  ${_text}")
  endif()
  message(STATUS "includes keep the rooms")
endif()
