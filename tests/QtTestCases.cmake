# Run by ctest as it starts (a test include file of each window test executable): lists the
# executable's test functions, each row of a data-driven one apart, and adds each as a test of
# its own, once for each layout (support/ProgramFolder.h). A function that fails, or that is
# skipped (QSKIP), so shows in ctest's summary by its name, and a skipped one never hides
# another that failed. The list is asked for again whenever the executable is newer than it.
#
# Set by the include file: QT_TEST_NAME, QT_TEST_EXECUTABLE, QT_TEST_LIST, QT_TEST_CMAKE.

if(NOT EXISTS "${QT_TEST_EXECUTABLE}")
    add_test("${QT_TEST_NAME}_NOT_BUILT" "${QT_TEST_NAME}_NOT_BUILT")
    return()
endif()
if(NOT EXISTS "${QT_TEST_LIST}" OR "${QT_TEST_EXECUTABLE}" IS_NEWER_THAN "${QT_TEST_LIST}")
    execute_process(
        COMMAND "${QT_TEST_CMAKE}" -E env QT_QPA_PLATFORM=offscreen
                "${QT_TEST_EXECUTABLE}" -datatags
        OUTPUT_VARIABLE cases RESULT_VARIABLE result ERROR_QUIET TIMEOUT 120)
    if(NOT result EQUAL 0)
        # A test that lists them again, and fails as the listing did, with its output.
        add_test("${QT_TEST_NAME}_NOT_LISTED" "${QT_TEST_EXECUTABLE}" -datatags)
        set_tests_properties("${QT_TEST_NAME}_NOT_LISTED" PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
        return()
    endif()
    file(WRITE "${QT_TEST_LIST}" "${cases}")
endif()

# Each line is "Class function" or "Class function tag"; the tag may hold blanks.
file(STRINGS "${QT_TEST_LIST}" lines)
set(listed 0)
foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[^ ]+ ([^ ]+)( (.*))?$")
        continue()
    endif()
    set(case "${CMAKE_MATCH_1}")
    math(EXPR listed "${listed} + 1")
    if(NOT "${CMAKE_MATCH_3}" STREQUAL "")
        set(case "${case}:${CMAKE_MATCH_3}")
    endif()
    foreach(layout IN ITEMS portable installed)
        set(test "${QT_TEST_NAME}.${case}")
        set(environment "QT_QPA_PLATFORM=offscreen")
        if(layout STREQUAL "installed")
            set(test "${QT_TEST_NAME}_installed.${case}")
            list(APPEND environment "KORVALEN_TEST_LAYOUT=installed")
        endif()
        add_test("${test}" "${QT_TEST_EXECUTABLE}" "${case}")
        set_tests_properties("${test}" PROPERTIES
            ENVIRONMENT "${environment}"
            SKIP_REGULAR_EXPRESSION "SKIP   : ")
    endforeach()
endforeach()
# An executable that lists no test function tests nothing: that fails.
if(listed EQUAL 0)
    add_test("${QT_TEST_NAME}_NO_FUNCTIONS" "${QT_TEST_CMAKE}" -E false)
endif()
