# Each subsystem folder is a room: a library of its own whose sources see only
# the rooms it names as USES (and itself). The room's include root holds links
# to just those folders, so including a higher room fails to compile instead
# of quietly tying the layers together. Globbing keeps folder CMakeLists
# untouched when a file is added; CONFIGURE_DEPENDS makes the build notice new
# files without a manual reconfigure.
function(testerui_room room)
  cmake_parse_arguments(R "" "" "USES;LIBS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER _src EXCLUDE REGEX ".*/main\\.cpp$")
  list(FILTER _src EXCLUDE REGEX ".*_main\\.cpp$")
  set(_root ${PROJECT_BINARY_DIR}/rooms/${room})
  file(REMOVE_RECURSE ${_root})
  file(MAKE_DIRECTORY ${_root})
  foreach(_r ${room} ${R_USES})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${_r} ${_root}/${_r} SYMBOLIC)
  endforeach()
  set(_deps)
  foreach(_r ${R_USES})
    list(APPEND _deps testerui_${_r})
  endforeach()
  set(_has_cpp FALSE)
  foreach(_f ${_src})
    if(_f MATCHES "\\.cpp$")
      set(_has_cpp TRUE)
    endif()
  endforeach()
  if(_has_cpp)
    add_library(testerui_${room} STATIC ${_src})
    target_include_directories(testerui_${room} PRIVATE ${_root})
    target_link_libraries(testerui_${room} PUBLIC ${_deps} ${R_LIBS})
  else()
    add_library(testerui_${room} INTERFACE)
    target_link_libraries(testerui_${room} INTERFACE ${_deps} ${R_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY TESTERUI_ROOMS testerui_${room})
endfunction()

# One QtTest executable per tests/<folder>/tst_<topic>.cpp, labelled with the folder.
function(testerui_add_folder_tests label)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(_t ${_tests})
    get_filename_component(_name ${_t} NAME_WE)
    set(_target ${label}_${_name})
    add_executable(${_target} ${_t})
    target_link_libraries(${_target} PRIVATE testerui_packer testerui_lib testerui_testsupport Qt6::Test ${ARGN})
    add_test(NAME ${label}/${_name} COMMAND ${_target})
    set_tests_properties(${label}/${_name} PROPERTIES
      LABELS ${label}
      TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TESTERUI_SOURCE_DIR=${PROJECT_SOURCE_DIR};TESTERUI_BUILD_DIR=${PROJECT_BINARY_DIR};LRELEASE=${TESTERUI_LRELEASE}")
  endforeach()
endfunction()
