# Included by CTest before it runs the tests: one test per GoogleTest suite of a program,
# named <program>.<suite>, which runs the suite's cases in one process. Starting a program costs more than most
# cases (the app's programs start Qt and read the fonts), so one process per case spent
# most of the suite's time on starting. The list is made again when the program changes.
#
# In: QUILLMOOR_SUITES_PROGRAM, QUILLMOOR_SUITES_FILE (where the list is kept),
# QUILLMOOR_SUITES_SERIAL (TRUE runs each suite while no other test runs),
# QUILLMOOR_SUITES_PROCESSORS (Suite=N for the suites that start services).
# CTest's own add_test takes the name and the command, without the NAME and COMMAND words.
if(NOT EXISTS "${QUILLMOOR_SUITES_PROGRAM}")
  add_test("${QUILLMOOR_SUITES_NAME}.not_built" "${QUILLMOOR_SUITES_PROGRAM}")
  return()
endif()
if(NOT EXISTS "${QUILLMOOR_SUITES_FILE}" OR "${QUILLMOOR_SUITES_PROGRAM}" IS_NEWER_THAN "${QUILLMOOR_SUITES_FILE}")
  execute_process(COMMAND "${QUILLMOOR_SUITES_PROGRAM}" --gtest_list_tests
    OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 120)
  if(NOT status EQUAL 0)
    add_test("${QUILLMOOR_SUITES_NAME}.list" "${QUILLMOOR_SUITES_PROGRAM}" --gtest_list_tests)
    return()
  endif()
  # A suite line ends with a dot, cases are indented; typed and value-parameterised
  # suites carry a comment after the dot.
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.( |$)")
      list(APPEND suites "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  file(WRITE "${QUILLMOOR_SUITES_FILE}" "set(quillmoor_listed_suites [==[${suites}]==])\n")
endif()
include("${QUILLMOOR_SUITES_FILE}")
foreach(suite IN LISTS quillmoor_listed_suites)
  set(test "${QUILLMOOR_SUITES_NAME}.${suite}")
  add_test("${test}" "${QUILLMOOR_SUITES_PROGRAM}" "--gtest_filter=${suite}.*")
  set_tests_properties("${test}" PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen
    RUN_SERIAL ${QUILLMOOR_SUITES_SERIAL} LABELS ${QUILLMOOR_SUITES_NAME})
  # A value-parameterised suite is listed as Prefix/Suite, a typed one as Suite/N.
  string(REPLACE "/" ";" parts "${suite}")
  set(processors 1)
  foreach(declared IN LISTS QUILLMOOR_SUITES_PROCESSORS)
    string(REPLACE "=" ";" declared "${declared}")
    list(GET declared 0 name)
    list(GET declared 1 count)
    list(FIND parts "${name}" at)
    if(NOT at EQUAL -1 AND count GREATER processors)
      set(processors ${count})
    endif()
  endforeach()
  if(processors GREATER 1)
    set_tests_properties("${test}" PROPERTIES PROCESSORS ${processors})
  endif()
endforeach()
