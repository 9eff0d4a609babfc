# Every subsystem folder hands its sources to the one library. Globbing keeps
# folder CMakeLists untouched when a file is added; CONFIGURE_DEPENDS makes the
# build notice new files without a manual reconfigure.
function(testerui_add_folder_sources)
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER _src EXCLUDE REGEX ".*/main\\.cpp$")
  list(FILTER _src EXCLUDE REGEX ".*_main\\.cpp$")
  if(_src)
    target_sources(testerui_lib PRIVATE ${_src})
  endif()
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
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TESTERUI_SOURCE_DIR=${CMAKE_SOURCE_DIR};TESTERUI_BUILD_DIR=${CMAKE_BINARY_DIR};LRELEASE=${TESTERUI_LRELEASE}")
  endforeach()
endfunction()
