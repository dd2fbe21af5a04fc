# How every GoogleTest executable becomes ctest tests.
#
#   lumo_discover_tests(<target> [PROPERTIES <name> <value> ...])
#
# By default an executable is one ctest test that runs all its cases in one process: a sanitizer
# build pays its start (shadow memory, the GTK and WebKit libraries, the leak check at exit) once
# per executable instead of once per case, which on two cores is most of the unit suites' time.
# The failing cases are named in the test's own output. LUMO_TEST_EACH_CASE=ON makes every case a
# test of its own instead (read when ctest runs, so a loaded machine can neither fail the build on
# discovery's time limit nor leave a stale list behind), for running one case by name.
option(LUMO_TEST_EACH_CASE "Register every GoogleTest case as a ctest test of its own" OFF)

function(lumo_discover_tests target)
  if(LUMO_TEST_EACH_CASE)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 ${ARGN})
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "PROPERTIES")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "lumo_discover_tests(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  add_test(NAME ${target} COMMAND ${target})
  # Properties come in name/value pairs; a list value arrives with its separators escaped (as test
  # discovery needs them), so each value is set whole.
  set(name "")
  foreach(item IN LISTS ARG_PROPERTIES)
    if(name STREQUAL "")
      set(name "${item}")
    else()
      string(REPLACE "\\;" ";" value "${item}")
      set_tests_properties(${target} PROPERTIES ${name} "${value}")
      set(name "")
    endif()
  endforeach()
  if(NOT name STREQUAL "")
    message(FATAL_ERROR "lumo_discover_tests(${target}): property ${name} has no value")
  endif()
endfunction()
