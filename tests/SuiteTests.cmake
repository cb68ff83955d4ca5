# Included by CTest before it runs (QV_TESTS_BY_SUITE): one test for each GoogleTest suite of
# the test program, running the suite's cases in one process. QV_TESTS_BINARY,
# QV_TESTS_DIR and QV_TESTS_FILTER (the cases listed) come from the generated includer.
execute_process(COMMAND "${QV_TESTS_BINARY}" --gtest_list_tests "--gtest_filter=${QV_TESTS_FILTER}"
    OUTPUT_VARIABLE listed RESULT_VARIABLE failed TIMEOUT 60)
if(failed)
    message(FATAL_ERROR "${QV_TESTS_BINARY} --gtest_list_tests failed: ${failed}")
endif()
string(REPLACE "\n" ";" lines "${listed}")
foreach(line IN LISTS lines)
    # A suite's line starts in the first column: "Suite." or "Typed/0.  # TypeParam = ...".
    if(line MATCHES "^([^ ][^ ]*)\\.")
        add_test("${CMAKE_MATCH_1}" "${QV_TESTS_BINARY}" "--gtest_filter=${CMAKE_MATCH_1}.*")
        set_tests_properties("${CMAKE_MATCH_1}" PROPERTIES WORKING_DIRECTORY "${QV_TESTS_DIR}")
    endif()
endforeach()
