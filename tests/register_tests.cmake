# Registers the test binary's tests with CTest after every build (cmake -P).
#
# Every CTest entry is a process of the test binary, and a sanitizer build of
# it needs a second or two to start (its globals registered and its data
# paged in) before the first test runs: more than most tests take. The tests
# of a suite therefore share one entry ("Suite.*"), except the tests that
# tests/ctest_alone.txt names, which take seconds each (Yosys, whole program
# runs): each of those is an entry of its own, so that ctest -j spreads them
# over the cores and a failure names its test. A suite some of whose tests
# stand alone keeps one entry for the rest ("Suite.*-Suite.A:Suite.B").
#
# A pattern of ctest_alone.txt without a dot names suites ("Corpus/*"), one
# with a dot names tests ("RouteRun.ClockNetAsEnable", "SkewLoopData.*"); *
# stands for any text. A pattern that names no test stops the registration.
# A number after a pattern is the seconds its tests take (the most of the
# patterns that name a test, else 10): without timings of an earlier run,
# ctest -j starts the entries in falling order of it, so that the slowest do
# not start last and run on alone.
#
# Suites whose name ends in "ByHand" are checks run by hand from the
# environment (--gtest_filter=FunctionByHand.*): they get no entry.
#
# Labels: the function matrix (suites Function/*) carries "function", so that
# ctest -L function runs it alone; the entries that run the whole program (the
# alone tests) carry "program", which the Release build's tests run. Whole runs
# of designs of 8,000 cells and more (a test name ending in _8000) also carry
# "large": they take minutes under the sanitizers, where their 2,000-cell
# versions run, and seconds in the Release build, which runs them all.
#
# Each entry writes its results to REPORT_DIR/<n>-<entry>.report (tests/support/
# test_main.cpp), which scripts/test-summary adds up. An entry whose tests
# all skipped exits 77, which CTest shows as skipped.
#
# In: TEST_BINARY, TARNU (path of the program under test), ALONE_LIST,
# REPORT_DIR, OUT.
cmake_minimum_required(VERSION 3.16)

execute_process(COMMAND "${TEST_BINARY}" --gtest_list_tests
                RESULT_VARIABLE list_rc OUTPUT_VARIABLE listing ERROR_VARIABLE list_err
                TIMEOUT 120)
if(NOT list_rc EQUAL 0)
  message(FATAL_ERROR "${TEST_BINARY} --gtest_list_tests failed (${list_rc}):\n${list_err}")
endif()

# patterns (one a line, # comments) and their regular expressions
file(STRINGS "${ALONE_LIST}" alone_lines)
set(patterns)
set(pattern_count 0)
foreach(line IN LISTS alone_lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  set(cost 0)
  if(line MATCHES "^([^ \t]+)[ \t]+([0-9]+)$")
    set(line "${CMAKE_MATCH_1}")
    set(cost "${CMAKE_MATCH_2}")
  elseif(line MATCHES "[ \t]")
    message(FATAL_ERROR "${ALONE_LIST}: not a pattern and its seconds: ${line}")
  endif()
  set(pattern_cost_${pattern_count} ${cost})
  string(REPLACE "." "\\." rx "${line}")
  string(REPLACE "*" ".*" rx "${rx}")
  set(pattern_${pattern_count} "${line}")
  set(pattern_rx_${pattern_count} "^${rx}$")
  set(pattern_used_${pattern_count} FALSE)
  math(EXPR pattern_count "${pattern_count} + 1")
endforeach()

# The tests of the binary, in listing order: suites, and per suite its tests.
set(suites)
set(suite "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^Running main")
    continue()
  endif()
  if(line MATCHES "^([^ #][^ ]*)\\.")
    # a suite line "Suite." (with "  # TypeParam = ..." for typed suites)
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(tests_of_${suite})
  elseif(line MATCHES "^  ([^ ]+)" AND NOT suite STREQUAL "")
    list(APPEND tests_of_${suite} "${CMAKE_MATCH_1}")
  endif()
endforeach()

# Whether test suite.test stands alone; marks the patterns that name it.
function(is_alone suite test result cost_result)
  set(alone FALSE)
  set(cost 10)
  set(named_cost 0)
  math(EXPR last "${pattern_count} - 1")
  if(pattern_count GREATER 0)
    foreach(k RANGE ${last})
      set(p "${pattern_${k}}")
      if(p MATCHES "\\.")
        set(subject "${suite}.${test}")
      else()
        set(subject "${suite}")
      endif()
      if(subject MATCHES "${pattern_rx_${k}}")
        set(alone TRUE)
        set(pattern_used_${k} TRUE PARENT_SCOPE)
        if(pattern_cost_${k} GREATER named_cost)
          set(named_cost ${pattern_cost_${k}})
        endif()
      endif()
    endforeach()
  endif()
  if(named_cost GREATER 0)
    set(cost ${named_cost})
  endif()
  set(${result} ${alone} PARENT_SCOPE)
  set(${cost_result} ${cost} PARENT_SCOPE)
endfunction()

set(script "# written by tests/register_tests.cmake\n")
set(env "TARNU_BINARY=${TARNU}")
set(count 0)

# One entry: its name, its gtest filter, extra properties.
macro(add_entry name filter props)
  math(EXPR count "${count} + 1")
  string(REGEX REPLACE "[^A-Za-z0-9_.-]" "_" report "${count}-${name}")
  string(APPEND script
    "add_test([==[${name}]==] \"${TEST_BINARY}\" [==[--gtest_filter=${filter}]==] "
    "[==[--tarnu_report=${REPORT_DIR}/${report}.report]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES ENVIRONMENT [==[${env}]==] SKIP_RETURN_CODE 77${props})\n")
endmacro()

foreach(suite IN LISTS suites)
  if(suite MATCHES "ByHand$")
    continue()
  endif()
  set(labels "")
  if(suite MATCHES "^Function/")
    set(labels ";function")
  endif()
  set(rest "")
  set(grouped FALSE)
  foreach(test IN LISTS tests_of_${suite})
    is_alone("${suite}" "${test}" alone cost)
    if(alone)
      set(extra "")
      if(test MATCHES "_8000$")
        set(extra ";large")
      endif()
      add_entry("${suite}.${test}" "${suite}.${test}" " COST ${cost} LABELS [==[program${labels}${extra}]==]")
      string(APPEND rest ":${suite}.${test}")
    else()
      set(grouped TRUE)
    endif()
  endforeach()
  if(grouped)
    set(filter "${suite}.*")
    if(NOT rest STREQUAL "")
      string(SUBSTRING "${rest}" 1 -1 rest)
      set(filter "${suite}.*-${rest}")
    endif()
    add_entry("${suite}.*" "${filter}" "")
  endif()
endforeach()

# a pattern that names nothing is a typo or a removed test: say so
set(unused "")
if(pattern_count GREATER 0)
  math(EXPR last "${pattern_count} - 1")
  foreach(k RANGE ${last})
    if(NOT pattern_used_${k})
      string(APPEND unused "\n  ${pattern_${k}}")
    endif()
  endforeach()
endif()
if(NOT unused STREQUAL "")
  message(FATAL_ERROR "${ALONE_LIST}: these patterns name no test of ${TEST_BINARY}:${unused}")
endif()

file(WRITE "${OUT}" "${script}")
message(STATUS "${count} CTest entries for ${TEST_BINARY}")
