# Run by ctest before it runs the tests of an executable registered by tavro_add_suite_tests:
# lists the executable's tests and adds one CTest test for each test suite, which runs that
# suite's tests in one process. Read with TAVRO_SUITE_EXE, TAVRO_SUITE_LABEL, TAVRO_SUITE_TIMEOUT
# and TAVRO_SUITE_DIR set.

if (NOT EXISTS "${TAVRO_SUITE_EXE}")
    add_test (TavroSuites_NOT_BUILT "${TAVRO_SUITE_EXE}")
    set_tests_properties (TavroSuites_NOT_BUILT PROPERTIES LABELS "${TAVRO_SUITE_LABEL}")
    return()
endif()

execute_process (COMMAND "${TAVRO_SUITE_EXE}" --gtest_list_tests
                 WORKING_DIRECTORY "${TAVRO_SUITE_DIR}"
                 OUTPUT_VARIABLE listing
                 RESULT_VARIABLE listed
                 TIMEOUT 120)

if (NOT listed EQUAL 0)
    # A listing that fails is a failing test, not a run with nothing in it.
    add_test (TavroSuites_LISTING_FAILED "${TAVRO_SUITE_EXE}" --gtest_list_tests)
    set_tests_properties (TavroSuites_LISTING_FAILED PROPERTIES LABELS "${TAVRO_SUITE_LABEL}")
    return()
endif()

# The listing names a suite on a line of its own ("Suite." or "Prefix/Suite.  # TypeParam = ..."),
# then its tests indented beneath it. A suite counts only when one of its tests runs by default.
string (REPLACE ";" "\\;" listing "${listing}")
string (REPLACE "\n" ";" lines "${listing}")
set (suite "")
set (suites "")
foreach (line IN LISTS lines)
    if (line MATCHES "^([^ #][^ ]*)\\.")
        set (suite "${CMAKE_MATCH_1}")
    elseif (line MATCHES "^  ([^ #]+)" AND NOT suite STREQUAL "" AND NOT suite MATCHES "^DISABLED_|/DISABLED_")
        if (NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
            list (APPEND suites "${suite}")
        endif()
    endif()
endforeach()
list (REMOVE_DUPLICATES suites)
# Suites that need a display of their own are registered beside this listing.
if (TAVRO_SUITE_SKIP)
    list (REMOVE_ITEM suites ${TAVRO_SUITE_SKIP})
endif()

foreach (suite IN LISTS suites)
    add_test ("${suite}" "${TAVRO_SUITE_EXE}" "--gtest_filter=${suite}.*")
    set_tests_properties ("${suite}" PROPERTIES
        LABELS "${TAVRO_SUITE_LABEL}"
        TIMEOUT "${TAVRO_SUITE_TIMEOUT}"
        WORKING_DIRECTORY "${TAVRO_SUITE_DIR}")
endforeach()
