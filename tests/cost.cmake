# The longest tests, in seconds of one run on two cores: plain build, then
# the sanitizer build. ctest -j starts the costliest tests first once it has
# timed a run of the tree (Testing/Temporary/CTestCostData.txt); a fresh
# clone has no such record, and a long test that happens to start last keeps
# one core busy alone at the end of the run. These figures stand in until
# the first run has measured its own.
set(TESTERUI_TEST_COSTS
  shell/tst_demomain              40 13
  shell/tst_demofunctionrun       31 38
  selection/tst_functionsteps     27 34
  core/tst_badinput               26 28
  link/tst_kvominit               18 22
  link/tst_radio                  17 18
  services/tst_bulletinviewer     12  8
  dialogs/tst_activationform      12 14
  diagnosis/tst_diagnosisreport   14 20
  selection/tst_writerkills       10 30
  services/tst_textbrowsermap     11 12
  services/tst_functionreport     16  4
  link/tst_kvomrequests           15 16
  link/tst_kvomupload             14 16
  selection/tst_selreport         13  5
  selection/tst_demostart         12 15
  dialogs/tst_scanecu             11 13
  diagnosis/tst_diagnosisdemoruns 10 13
  link/tst_solvarthread            9 11
  selection/tst_functionrun        9 11
  dialogs/tst_snapform             7  9
)

# Tests that feed the readers thousands of damaged files: each reader takes
# buffers as large as the sizes a file claims, and AddressSanitizer keeps
# every freed block out of use until 256 MB of them have gone by, so each new
# buffer is fresh memory to fault in and poison. A 16 MB quarantine hands the
# same blocks back, which halves the test's time; reads outside a buffer,
# what these tests look for, are caught all the same.
set(TESTERUI_SMALL_QUARANTINE_TESTS core/tst_badinput)

# Gives the test `name` its cost from the table above and its sanitizer
# options, if it has them. Called where the test is added: a test's
# properties can only be set in its own folder.
function(testerui_test_properties name)
  # Every test runs with the check that the GUI thread never waits
  # (core/guithread.h), whatever the build type.
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "TESTERUI_GUI_WAIT_CHECK=1")
  if(TESTERUI_SANITIZE MATCHES "address" AND name IN_LIST TESTERUI_SMALL_QUARANTINE_TESTS)
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::quarantine_size_mb=16")
  endif()
  list(FIND TESTERUI_TEST_COSTS ${name} _at)
  if(_at LESS 0)
    return()
  endif()
  if(TESTERUI_SANITIZE)
    math(EXPR _at "${_at} + 2")
  else()
    math(EXPR _at "${_at} + 1")
  endif()
  list(GET TESTERUI_TEST_COSTS ${_at} _cost)
  set_tests_properties(${name} PROPERTIES COST ${_cost})
endfunction()
