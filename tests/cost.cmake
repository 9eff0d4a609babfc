# The longest tests, in seconds of one run on two idle cores (four tests at
# a time in the plain build, two in the sanitizer build): plain build, then
# the sanitizer build. ctest -j starts the costliest tests first once it has
# timed a run of the tree (Testing/Temporary/CTestCostData.txt); a fresh
# clone has no such record, and a long test that happens to start last keeps
# one core busy alone at the end of the run. These figures stand in until
# the first run has measured its own.
set(TESTERUI_TEST_COSTS
  shell/tst_keyroutingdiagnosis             85  123
  selection/tst_functionsteps              111  117
  diagnosis/tst_diagnosisshortsession      145  155
  shell/tst_tpmsoutcome                    228  330
  shell/tst_advancedactivations             61  120
  services/tst_textbrowsermap_progressive   20   84
  diagnosis/tst_diagnosissilence            56   56
  shell/tst_demofunctionrun                 42   45
  shell/tst_functionreportleave             40   45
  shell/tst_demodiagnosislists              15   20
  scripts/tst_rundemo                       66   61
  scripts/tst_explore                      120  150
  roadtest/tst_roadtestchannels             38   40
  link/tst_radio                            17   28
  link/tst_kvominit                         24   26
  shell/tst_switchoff                      140  150
  shell/tst_roadtestways                    67   75
  diagnosis/tst_diagnosissession            22   23
  selection/tst_writerkills                  3   22
  diagnosis/tst_diagnosisdemoruns           15   20
  link/tst_kvomupload                       18   19
  shell/tst_keyrouting                      13   19
  diagnosis/tst_diagnosistpms               15   17
  link/tst_kvomrequests                     15   16
  services/tst_bulletinviewer                4   15
  dialogs/tst_scanecu                       12   14
  dialogs/tst_activationform                12   14
  shell/tst_guigap                          13   14
  selection/tst_functionrun                 10   14
  selection/tst_selheldkeys                 11   13
  shell/tst_demomain                         9   13
  roadtest/tst_roadtestsession              11   12
  session/tst_catalogueload                  3   11
  link/tst_solvarthread                      8   11
  diagnosis/tst_diagnosiserase              10   10
  dialogs/tst_snapform                       6    8
  infotecn/tst_manproc                       6    7
  diagnosis/tst_diagnosisreport              7    7
  selection/tst_selreport                    6    2
)

# Tests whose own work outlasts ctest's usual 300 s on a loaded machine, with
# the time they are given. The routing of keys on the diagnosis walks the
# demo from its start for each of its 29 rows: an installation built, the
# emulator started, the main window with its 2 s ready box, the system
# loaded and the diagnosis entered, then a key held over its time. That is
# 4 to 7 s a row on idle cores and more than twice that on two busy ones.
# The random key walker's fixed seeds: an installation packed, then two
# seeds of 40 keys each, each walk with the program's start, a settled screen after
# every key and the walk's own waits, in Italian and English; about two minutes on two idle cores.
# The TPMS outcomes walk the import, the check, the four writes and the
# erase for each of their rows, the module cut at one step of them.
# The switch-off rows each start the demo installation and walk to a
# diagnosis, a service function's end or a road test's recording; the road
# test's ways out walk there too, a row at a time. The advanced activations
# walk the check-up to its fourth unit for each of their rows.
set(TESTERUI_TEST_TIMEOUTS
  shell/tst_keyroutingdiagnosis  900
  scripts/tst_explore            600
  shell/tst_tpmsoutcome         1800
  diagnosis/tst_diagnosisshortsession  600
  shell/tst_switchoff            600
  shell/tst_roadtestways         600
  shell/tst_advancedactivations  600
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
  list(FIND TESTERUI_TEST_TIMEOUTS ${name} _at)
  if(_at GREATER_EQUAL 0)
    math(EXPR _at "${_at} + 1")
    list(GET TESTERUI_TEST_TIMEOUTS ${_at} _timeout)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${_timeout})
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
