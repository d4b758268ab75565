# Registers the test binary's tests with CTest after every build (cmake -P).
#
# Every CTest entry is a process of the test binary, and a sanitizer build of
# it needs a second or two to start (its globals registered and its data
# paged in) before the first test runs: more than most tests take. The tests
# of a suite therefore share one entry ("Suite.*"), except the suites named in
# tests/ctest_alone.txt, whose tests take seconds each (Yosys, whole program
# runs): each of those stays an entry of its own, so that ctest -j spreads them
# over the cores and a failure names its test.
#
# Labels: the function matrix (suite Function/Matrix, tests/function) carries
# the label "function", so that ctest -L function runs it alone.
#
# In: TEST_BINARY, TARNU (path of the program under test), ALONE_LIST, OUT.
cmake_minimum_required(VERSION 3.16)

execute_process(COMMAND "${TEST_BINARY}" --gtest_list_tests
                RESULT_VARIABLE list_rc OUTPUT_VARIABLE listing ERROR_VARIABLE list_err
                TIMEOUT 120)
if(NOT list_rc EQUAL 0)
  message(FATAL_ERROR "${TEST_BINARY} --gtest_list_tests failed (${list_rc}):\n${list_err}")
endif()

# suite patterns (one a line, # comments): suites whose tests run alone
file(STRINGS "${ALONE_LIST}" alone_lines)
set(alone_patterns)
foreach(line IN LISTS alone_lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  list(APPEND alone_patterns "${line}")
endforeach()

function(is_alone suite result)
  set(${result} FALSE PARENT_SCOPE)
  foreach(p IN LISTS alone_patterns)
    # a pattern is a suite name with * for any text
    string(REPLACE "." "\\." rx "${p}")
    string(REPLACE "*" ".*" rx "${rx}")
    if(suite MATCHES "^${rx}$")
      set(${result} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

set(script "# written by tests/register_tests.cmake\n")
set(env "TARNU_BINARY=${TARNU}")
set(suite "")
set(suite_alone FALSE)
set(count 0)
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^Running main")
    continue()
  endif()
  if(line MATCHES "^([^ #][^ ]*)\\.")
    # a suite line "Suite." (with "  # TypeParam = ..." for typed suites)
    set(suite "${CMAKE_MATCH_1}")
    is_alone("${suite}" suite_alone)
    if(NOT suite_alone)
      set(name "${suite}.*")
      string(APPEND script
        "add_test([==[${name}]==] \"${TEST_BINARY}\" [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES ENVIRONMENT [==[${env}]==])\n")
      math(EXPR count "${count} + 1")
    endif()
  elseif(line MATCHES "^  ([^ ]+)" AND suite_alone)
    set(name "${suite}.${CMAKE_MATCH_1}")
    set(labels "")
    if(suite MATCHES "^Function/")
      set(labels " LABELS function")
    endif()
    # a test that skips itself (no Yosys, ...) shows as skipped; without timings
    # of an earlier run, ctest -j starts the slow tests first (COST)
    string(APPEND script
      "add_test([==[${name}]==] \"${TEST_BINARY}\" [==[--gtest_filter=${name}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES ENVIRONMENT [==[${env}]==] COST 10${labels} "
      "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()

file(WRITE "${OUT}" "${script}")
message(STATUS "${count} CTest entries for ${TEST_BINARY}")
