# Each subsystem folder is a room: a library of its own whose sources see only
# the rooms it names as USES (and itself). The room's include root holds links
# to just those folders, so including a higher room, or a peer, fails to
# compile instead of quietly tying the layers together. USES names the rooms
# the room includes and no more (check-includes.cmake): a room named but not
# used would open the way to a peer unnoticed. Globbing keeps folder CMakeLists
# untouched when a file is added; CONFIGURE_DEPENDS makes the build notice new
# files without a manual reconfigure.

include(${CMAKE_CURRENT_LIST_DIR}/check-includes.cmake)

# Precompiled headers: only the test programs have one (QtTest brings the
# whole of QtCore into every test). Measured on a loaded 2-core machine, a
# room source loading the rooms' header (150 MB) took longer than parsing
# what it includes; the rooms compile in batches instead (TESTERUI_UNITY),
# which parses their headers once per batch.
option(TESTERUI_PCH "Precompiled header for the test programs" ON)
option(TESTERUI_ROOM_PCH "Precompiled headers for the rooms as well" OFF)
set(TESTERUI_PCH_STD <algorithm> <atomic> <functional> <map> <memory> <string> <utility> <vector>)
set(TESTERUI_PCH_CORE ${TESTERUI_PCH_STD}
    <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QLoggingCategory> <QMap>
    <QMutex> <QObject> <QString> <QStringList> <QVector>)
set(TESTERUI_PCH_WIDGETS ${TESTERUI_PCH_CORE}
    <QColor> <QDeadlineTimer> <QElapsedTimer> <QFont> <QImage> <QPixmap> <QPointer> <QReadWriteLock>
    <QRect> <QSize> <QThread> <QTimer>
    <QApplication> <QDialog> <QFrame> <QKeyEvent> <QLabel> <QPainter> <QWidget>)
# QtTest (with the whole of QtCore) is in every test; testerui_qttest gives
# every test the same QtTest macros, so that one header serves them all.
set(TESTERUI_PCH_TESTS ${TESTERUI_PCH_STD} <QtTest/QtTest> <QtCore/QtCore>
    <QtGui/QBrush> <QtGui/QColor> <QtGui/QFont> <QtGui/QIcon> <QtGui/QImage> <QtGui/QKeyEvent>
    <QtGui/QPainter> <QtGui/QPixmap> <QtGui/QRegion> <QtGui/QTransform> <QtGui/QVector4D>
    <QtWidgets/QApplication> <QtWidgets/QDialog> <QtWidgets/QFrame> <QtWidgets/QLabel>
    <QtWidgets/QSizePolicy> <QtWidgets/QWidget>)

# Gives `target` a precompiled header: its own from HEADERS, or the one REUSE
# built; nothing when the donor has none.
function(testerui_pch target)
  cmake_parse_arguments(P "" "REUSE" "HEADERS" ${ARGN})
  if(NOT TESTERUI_PCH)
    return()
  endif()
  if(P_REUSE)
    if(NOT TARGET ${P_REUSE})
      return()
    endif()
    get_target_property(_donor_headers ${P_REUSE} PRECOMPILE_HEADERS)
    if(_donor_headers)
      target_precompile_headers(${target} REUSE_FROM ${P_REUSE})
    endif()
  else()
    target_precompile_headers(${target} PRIVATE ${P_HEADERS})
  endif()
endfunction()

# A room's sources compile in batches of TESTERUI_UNITY_BATCH, one compiler
# run per batch, in the order of their names. So names that are local to a
# file (in an anonymous namespace or static) must be distinct across the
# room's files: two files of a batch defining the same one fail to compile,
# or, for functions of the same name with other parameters, quietly become
# overloads. Name them after the file (kHelpWidth, trReport), or take a
# file out of the batches with SKIP_UNITY_BUILD_INCLUSION (set on the file
# before the room is made).
# The batches are sources of our own that include each file by its path in
# the source tree ("services/reportview.cpp", found through the room's
# include root), not by its absolute path as CMake's UNITY_BUILD writes
# them: with ccache's base folder (the Makefile's CCACHE_BASEDIR) a batch
# then compiles alike in every checkout, and a second clone of the project
# builds from the cache.
option(TESTERUI_UNITY "Compile the rooms' sources in batches" ON)
set(TESTERUI_UNITY_BATCH 8 CACHE STRING "Sources of a room compiled together")

# _testerui_write_batches(<out-var> <prefix> <size> <head> <sources...>):
# writes the sources, `size` at a time, into <prefix>_<n>.cpp, each batch
# the text `head` and then an include of each source by its path in the
# source tree, written only when its text changes (a configure run rebuilds
# nothing else); the batches' paths go to <out-var>.
function(_testerui_write_batches out prefix size head)
  set(_files)
  list(LENGTH ARGN _count)
  set(_n 0)
  set(_i 0)
  set(_done 0)
  foreach(_f IN LISTS ARGN)
    if(_i EQUAL 0)
      set(_text "${head}")
    endif()
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_f})
    string(APPEND _text "#include \"${_rel}\"\n")
    math(EXPR _i "${_i} + 1")
    math(EXPR _done "${_done} + 1")
    if(_i EQUAL size OR _done EQUAL _count)
      file(CONFIGURE OUTPUT ${prefix}_${_n}.cpp CONTENT "${_text}" @ONLY)
      list(APPEND _files ${prefix}_${_n}.cpp)
      math(EXPR _n "${_n} + 1")
      set(_i 0)
    endif()
  endforeach()
  set(${out} ${_files} PARENT_SCOPE)
endfunction()

# testerui_batched(<out-var> <name> <sources...>): the sources to compile
# for `sources` of the target `name`: its headers and the files kept out of
# the batches as they are, its other C++ sources replaced by batches
# written in the current build folder (batches/). Every source must lie
# under the source tree, whose root (or a link to its folder) is on the
# target's include path.
function(testerui_batched out name)
  if(NOT TESTERUI_UNITY)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(_kept)
  set(_batched)
  foreach(_f IN LISTS ARGN)
    get_source_file_property(_skip ${_f} SKIP_UNITY_BUILD_INCLUSION)
    if(_f MATCHES "\\.cpp$" AND NOT _skip)
      list(APPEND _batched ${_f})
    else()
      list(APPEND _kept ${_f})
    endif()
  endforeach()
  _testerui_write_batches(_files ${CMAKE_CURRENT_BINARY_DIR}/batches/${name} ${TESTERUI_UNITY_BATCH}
    "// Generated by CMake: sources of ${name} compiled together.\n" ${_batched})
  list(APPEND _kept ${_files})
  set(${out} ${_kept} PARENT_SCOPE)
endfunction()

# The sanitizer build links some 150 test programs against the instrumented
# rooms: with the rooms as static libraries each link copied and resolved
# them again (3.5 CPU seconds a test); as one shared library per room a test
# links in a fraction of that, and still only the rooms it uses. The plain
# build keeps static rooms: the program ships as one file.
if(TESTERUI_SANITIZE MATCHES "address" AND NOT TESTERUI_FUZZ)
  set(_testerui_shared_default ON)
else()
  set(_testerui_shared_default OFF)
endif()
option(TESTERUI_SHARED_ROOMS "Build the rooms as shared libraries" ${_testerui_shared_default})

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
    testerui_batched(_compiled testerui_${room} ${_src})
    if(TESTERUI_SHARED_ROOMS)
      add_library(testerui_${room} SHARED ${_compiled})
    else()
      add_library(testerui_${room} STATIC ${_compiled})
    endif()
    target_include_directories(testerui_${room} PRIVATE ${_root})
    target_link_libraries(testerui_${room} PUBLIC ${_deps} ${R_LIBS})
    if(TESTERUI_ROOM_PCH)
      if(room STREQUAL "core")
        testerui_pch(testerui_core HEADERS ${TESTERUI_PCH_CORE})
      elseif(room STREQUAL "widgets")
        testerui_pch(testerui_widgets HEADERS ${TESTERUI_PCH_WIDGETS})
      else()
        testerui_pch(testerui_${room} REUSE testerui_widgets)
      endif()
    endif()
  else()
    add_library(testerui_${room} INTERFACE)
    target_link_libraries(testerui_${room} INTERFACE ${_deps} ${R_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY TESTERUI_ROOMS testerui_${room})
  list(JOIN R_USES "," _uses)
  set_property(GLOBAL APPEND PROPERTY TESTERUI_ROOM_RULES "${room}=${_uses}")
  testerui_header_check(${room} ${_root} "${_src}")
endfunction()

# moc for AUTOMOC, without the compiler's own include folders. With them it
# followed every include through the standard library's and the system's
# headers as well, twice the time for the same code written. Qt's headers
# stay: they tell moc which of Qt's classes are QObjects, which changes the
# code it writes for a signal or slot that passes one by pointer.
get_target_property(_testerui_moc_real Qt6::moc LOCATION)
set(_testerui_moc ${PROJECT_BINARY_DIR}/testerui-moc)
set(_testerui_moc_skip "--none--")
foreach(_dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
  string(APPEND _testerui_moc_skip "|-I${_dir}")
endforeach()
file(CONFIGURE OUTPUT ${_testerui_moc} @ONLY CONTENT [[#!/bin/sh
# Written by the configure (cmake/testerui.cmake): moc without the
# compiler's own include folders.
n=$#
for a; do
  case $a in
    @_testerui_moc_skip@) ;;
    *) set -- "$@" "$a" ;;
  esac
done
shift $n
exec "@_testerui_moc_real@" "$@"
]])
file(CHMOD ${_testerui_moc} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Every target of the folder `dir` and those below it.
function(testerui_project_moc dir)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_t IN LISTS _targets)
    get_target_property(_type ${_t} TYPE)
    if(_type STREQUAL "INTERFACE_LIBRARY" OR _type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(_on ${_t} AUTOMOC)
    if(_on)
      set_target_properties(${_t} PROPERTIES AUTOMOC_EXECUTABLE ${_testerui_moc})
    endif()
  endforeach()
  get_property(_subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_s IN LISTS _subs)
    testerui_project_moc(${_s})
  endforeach()
endfunction()

# Every header of a room compiles on its own with the room's include root:
# one generated source per header, gathered in an object library that
# nothing links: that a header brings the headers it needs and reaches no
# room its room does not use. About 3 to 4.5 CPU seconds a header, all of it
# parsing (a check with -fsyntax-only or without optimisation measured the
# same, and a precompiled header would hide the very includes it looks for):
# a quarter of a plain build's compiles, for a check that a change of a
# header alone can fail. So it is not part of the build (`make build`,
# `make test`): the target headercheck builds it (make check-headers), and
# CI (.ci/run) runs it after the plain build, its warnings checked with the
# build's. Off in the sanitizer builds, which would check nothing new.
option(TESTERUI_HEADER_CHECK "Compile every header on its own inside its room" ON)
function(testerui_header_check room root sources)
  if(NOT TESTERUI_HEADER_CHECK OR TESTERUI_SANITIZE OR NOT TARGET testerui_${room})
    return()
  endif()
  get_target_property(_type testerui_${room} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  set(_dir ${PROJECT_BINARY_DIR}/headercheck/${room})
  set(_gen)
  foreach(_h IN LISTS sources)
    if(NOT _h MATCHES "\\.h$")
      continue()
    endif()
    get_filename_component(_name ${_h} NAME_WE)
    set(_cpp ${_dir}/${_name}.cpp)
    set(_text "#include \"${room}/${_name}.h\"\n")
    if(EXISTS ${_cpp})
      file(READ ${_cpp} _old)
    else()
      set(_old "")
    endif()
    if(NOT _old STREQUAL _text)
      file(WRITE ${_cpp} "${_text}")
    endif()
    list(APPEND _gen ${_cpp})
  endforeach()
  if(NOT _gen)
    return()
  endif()
  add_library(testerui_${room}_headers OBJECT EXCLUDE_FROM_ALL ${_gen})
  if(NOT TARGET headercheck)
    add_custom_target(headercheck)
  endif()
  add_dependencies(headercheck testerui_${room}_headers)
  set_target_properties(testerui_${room}_headers PROPERTIES AUTOMOC OFF)
  target_include_directories(testerui_${room}_headers PRIVATE ${root})
  target_link_libraries(testerui_${room}_headers PRIVATE testerui_${room})
  if(TESTERUI_ROOM_PCH)
    if(room STREQUAL "core")
      testerui_pch(testerui_${room}_headers REUSE testerui_core)
    else()
      testerui_pch(testerui_${room}_headers REUSE testerui_widgets)
    endif()
  endif()
endfunction()

# After every room is known: fail the configure on an include that leaves its
# folder by "../" or reaches a room its room does not use.
function(testerui_check_project_includes)
  get_property(_rules GLOBAL PROPERTY TESTERUI_ROOM_RULES)
  testerui_check_includes(${PROJECT_SOURCE_DIR} "${_rules}" _faults)
  if(_faults)
    list(JOIN _faults "\n  " _text)
    message(FATAL_ERROR "Includes that break the rooms:\n  ${_text}")
  endif()
endfunction()

# The project folders a test source needs: the first part of each quoted
# include ("shell/mainform.h" -> shell), following the test headers it
# includes (tests/support/..., and headers beside it), so a helper's needs
# count for every test that uses it (app/screens.h brings the application
# and with it every screen).
function(_testerui_test_needs source out_folders)
  set(_queue ${source})
  set(_seen)
  set(_folders)
  while(_queue)
    list(POP_FRONT _queue _f)
    if(_f IN_LIST _seen OR NOT EXISTS ${_f})
      continue()
    endif()
    list(APPEND _seen ${_f})
    get_filename_component(_here ${_f} DIRECTORY)
    file(STRINGS ${_f} _lines REGEX "#[ \t]*include[ \t]*\"")
    foreach(_line IN LISTS _lines)
      if(NOT _line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        continue()
      endif()
      set(_inc ${CMAKE_MATCH_1})
      if(_inc MATCHES "^tests/")
        list(APPEND _queue ${PROJECT_SOURCE_DIR}/${_inc})
      elseif(_inc MATCHES "^([^/]+)/")
        list(APPEND _folders ${CMAKE_MATCH_1})
      else()
        list(APPEND _queue ${_here}/${_inc})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES _folders)
  set(${out_folders} ${_folders} PARENT_SCOPE)
endfunction()

# The sanitizer build (make test-sanitize) follows the plain one and takes its
# test programs' objects from there (TESTERUI_TEST_OBJECTS, the plain build
# folder), linking them with the sanitized rooms: compiling a test is mostly
# parsing Qt's headers, and instrumenting the test's own code would find
# little the rooms' instrumented code does not. A test with no object there
# yet is compiled here.
set(TESTERUI_TEST_OBJECTS "" CACHE PATH "Plain build folder whose test objects a sanitizer build links")
# Test programs whose code differs in a sanitizer build (compile definitions
# given by their folder) are compiled there all the same.
set(TESTERUI_SANITIZER_OWN_COMPILE link_tst_radio)

# The tests' temporary files (QTemporaryDir, the program's private folder)
# go to memory where the machine has it: the program syncs every file it
# replaces to the disk, and the tests that write damaged files or pack the
# demo installation by the thousand spent most of their time waiting on it.
if(IS_DIRECTORY /dev/shm)
  set(_default_tmpdir /dev/shm)
else()
  set(_default_tmpdir "")
endif()
set(TESTERUI_TEST_TMPDIR "${_default_tmpdir}" CACHE PATH "TMPDIR of the test programs (empty: the system's)")

# A test program's meta-object code: the test includes it as
# "tst_<topic>.moc". AUTOMOC would have moc follow every include through Qt's
# and the standard library's headers as well (a CMake process and some 6 CPU
# seconds per test, and an empty mocs_compilation.cpp to compile). moc here
# reads the test and the project's headers only: enough to know which of the
# project's classes are QObjects, which changes the code it writes for a
# signal or slot that passes one by pointer.
function(_testerui_test_moc target source)
  get_filename_component(_name ${source} NAME_WE)
  # The folder AUTOMOC used: the compile lines stay as they were, and so do
  # the compiler cache's entries.
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/include)
  set(_out ${_dir}/${_name}.moc)
  file(MAKE_DIRECTORY ${_dir})
  add_custom_command(OUTPUT ${_out}
    COMMAND Qt6::moc -I${PROJECT_SOURCE_DIR} --output-dep-file --dep-file-path ${_out}.d -o ${_out} ${source}
    DEPENDS ${source} $<TARGET_FILE:Qt6::moc>
    DEPFILE ${_out}.d
    COMMENT "moc ${_name}.cpp"
    VERBATIM)
  target_sources(${target} PRIVATE ${_out})
  target_include_directories(${target} BEFORE PRIVATE ${_dir})
endfunction()

# The test programs of a folder: one executable, <folder>_tests, whose
# sources compile TESTERUI_TEST_BATCH at a time (one compiler run each), and
# one CTest test per tests/<folder>/tst_<topic>.cpp, "<folder>/tst_<topic>",
# running `<folder>_tests tst_<topic>` (tests/support/testprogram.h). A test
# compile is mostly the loading of the tests' precompiled header (some 220 MB
# mapped and faulted in, most of it system time on a busy machine) and a link
# copies the rooms again: one executable per test spent more on those than on
# the tests' own code. So, as in the rooms' batches, names local to a test
# file (anonymous namespace, static) must be distinct across the files of
# its folder. A test with its own main(), one that replaces a C library
# function for its program (extern "C"), or one named in
# TESTERUI_STANDALONE_TESTS is an executable of its own, <folder>_tst_<topic>.
# Each executable links the shared test support, the rooms its tests'
# includes name (with what those rooms use; the application's, app, brings
# every screen), the demo packer when they include it, and the extra
# libraries given. testerui_test_target() names the executable of a test.
set(TESTERUI_TEST_BATCH 6 CACHE STRING "Test sources of a folder compiled together")
# Tests compiled with definitions of their own in some build (the sanitizer's).
set(TESTERUI_STANDALONE_TESTS link/tst_radio)

# testerui_test_target(<out-var> <folder>/tst_<topic>)
function(testerui_test_target out test)
  get_property(_t GLOBAL PROPERTY TESTERUI_TEST_TARGET_${test})
  if(NOT _t)
    message(FATAL_ERROR "no test program ${test}")
  endif()
  set(${out} ${_t} PARENT_SCOPE)
endfunction()

# The libraries the tests of `sources` need.
function(_testerui_test_libs out)
  set(_libs testerui_testsupport)
  foreach(_t IN LISTS ARGN)
    _testerui_test_needs(${_t} _folders)
    foreach(_room IN LISTS _folders)
      if(_room STREQUAL "demo")
        list(APPEND _libs testerui_packer)
      elseif(TARGET testerui_${_room})
        list(APPEND _libs testerui_${_room})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES _libs)
  set(${out} ${_libs} PARENT_SCOPE)
endfunction()

# The objects of `target` in the plain build a sanitizer build links
# (TESTERUI_TEST_OBJECTS), or nothing when that build has none for it.
function(_testerui_plain_objects out target)
  set(${out} "" PARENT_SCOPE)
  if(NOT TESTERUI_TEST_OBJECTS OR target IN_LIST TESTERUI_SANITIZER_OWN_COMPILE)
    return()
  endif()
  file(RELATIVE_PATH _rel ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR})
  set(_objdir ${TESTERUI_TEST_OBJECTS}/${_rel}/CMakeFiles/${target}.dir)
  set(_objs)
  foreach(_src IN LISTS ARGN)
    get_filename_component(_name ${_src} NAME)
    if(NOT EXISTS ${_objdir}/${_name}.o)
      return()
    endif()
    list(APPEND _objs ${_objdir}/${_name}.o)
  endforeach()
  set_source_files_properties(${_objs} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  set(${out} ${_objs} PARENT_SCOPE)
endfunction()

# add_executable with the tests' moc, precompiled header and libraries; in a
# sanitizer build from the plain build's objects where it has them.
# `sources` are what is compiled, `tests` the test files whose moc they include.
function(_testerui_test_executable target sources tests libs)
  _testerui_plain_objects(_objs ${target} ${sources})
  if(_objs)
    add_executable(${target} ${_objs})
    set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
  else()
    add_executable(${target} ${sources})
    foreach(_t IN LISTS tests)
      _testerui_test_moc(${target} ${_t})
    endforeach()
    testerui_pch(${target} REUSE testerui_testpch)
  endif()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${target} PRIVATE ${libs} testerui_qttest)
endfunction()

function(testerui_add_folder_tests label)
  set(_tmpdir)
  if(TESTERUI_TEST_TMPDIR)
    set(_tmpdir ";TMPDIR=${TESTERUI_TEST_TMPDIR}")
  endif()
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  list(SORT _tests)
  set(_batched)
  set(_targets)
  foreach(_t ${_tests})
    get_filename_component(_name ${_t} NAME_WE)
    file(STRINGS ${_t} _own_main REGEX "^(int main\\(|extern \"C\")")
    if(_own_main OR "${label}/${_name}" IN_LIST TESTERUI_STANDALONE_TESTS)
      set(_target ${label}_${_name})
      _testerui_test_libs(_libs ${_t})
      _testerui_test_executable(${_target} ${_t} ${_t} "${_libs};${ARGN}")
      set(_command ${_target})
      list(APPEND _targets ${_target})
    else()
      list(APPEND _batched ${_t})
      set(_target ${label}_tests)
      set(_command ${_target} ${_name})
    endif()
    set_property(GLOBAL PROPERTY TESTERUI_TEST_TARGET_${label}/${_name} ${_target})
    add_test(NAME ${label}/${_name} COMMAND ${_command})
    set_tests_properties(${label}/${_name} PROPERTIES
      LABELS ${label}
      TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TESTERUI_SOURCE_DIR=${PROJECT_SOURCE_DIR};TESTERUI_BUILD_DIR=${PROJECT_BINARY_DIR};LRELEASE=${TESTERUI_LRELEASE}${_tmpdir}")
    if(COMMAND testerui_test_properties)
      testerui_test_properties(${label}/${_name})
    endif()
  endforeach()
  if(_batched)
    # The batches: generated sources that include the tests' own by their
    # paths in the source tree, as the rooms' batches do.
    _testerui_write_batches(_sources ${CMAKE_CURRENT_BINARY_DIR}/${label}_tests ${TESTERUI_TEST_BATCH}
      "// Generated by CMake: tests of ${label} compiled together.\n#include \"tests/support/testprogram.h\"\n"
      ${_batched})
    _testerui_test_libs(_libs ${_batched})
    _testerui_test_executable(${label}_tests "${_sources}" "${_batched}" "${_libs};${ARGN}")
    # A test's class holding a member of a type local to its file is no
    # fault when the file is the batch's part, not a header.
    target_compile_options(${label}_tests PRIVATE -Wno-subobject-linkage)
    list(APPEND _targets ${label}_tests)
  endif()
  # Every test program of the folder (the ThreadSanitizer run builds some folders only).
  add_custom_target(tests_${label} DEPENDS ${_targets})
endfunction()
