# The longest tests, in seconds of one run on two cores: plain build, then
# the sanitizer build. ctest -j starts the costliest tests first once it has
# timed a run of the tree (Testing/Temporary/CTestCostData.txt); a fresh
# clone has no such record, and a long test that happens to start last keeps
# one core busy alone at the end of the run. These figures stand in until
# the first run has measured its own.
set(TESTERUI_TEST_COSTS
  shell/tst_demomain              40 13
  shell/tst_demofunctionrun       31 38
  selection/tst_functionsteps     27 40
  core/tst_badinput               31 38
  link/tst_kvominit               18 22
  link/tst_radio                  17 18
  infotecn/tst_bulletinviewer     18 24
  dialogs/tst_activationform      14 19
  diagnosis/tst_diagnosisreport   14 26
  selection/tst_writerkills        4 34
  infotecn/tst_textbrowsermap     11 20
  selection/tst_functionreport    16 14
  link/tst_kvomrequests           15 16
  link/tst_kvomupload             14 16
  selection/tst_selreport         13 15
  selection/tst_demostart         12 15
  dialogs/tst_scanecu             11 13
  diagnosis/tst_diagnosisdemoruns 10 13
  link/tst_solvarthread            9 11
  selection/tst_functionrun        9 11
  dialogs/tst_snapform             7  9
)

# Gives the test `name` its cost from the table above, if it has one. Called
# where the test is added: a test's properties can only be set in its own
# folder.
function(testerui_test_cost name)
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
