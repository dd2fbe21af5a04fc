# How every GoogleTest executable becomes ctest tests. The test list is read when ctest runs
# (PRE_TEST), not as a build step, so a loaded machine can neither fail the build on discovery's
# time limit nor leave a stale list behind; the limit itself is generous for sanitizer builds.
#
#   lumo_discover_tests(<target> [PROPERTIES ...] [any other gtest_discover_tests option])
function(lumo_discover_tests target)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 ${ARGN})
endfunction()
