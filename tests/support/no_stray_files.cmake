# Runs a test program in an empty working directory and fails when the run leaves
# anything there: tests write into the build folder or a temporary one only.
# Usage: cmake -DPROGRAM=<path> -DFILTER=<gtest filter> -DFOLDER=<scratch folder> -P no_stray_files.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
execute_process(COMMAND "${PROGRAM}" "--gtest_filter=${FILTER}" WORKING_DIRECTORY "${FOLDER}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with status ${status}")
endif()
file(GLOB left LIST_DIRECTORIES true RELATIVE "${FOLDER}" "${FOLDER}/*")
if(left)
  message(FATAL_ERROR "Left in the working directory: ${left}")
endif()
file(REMOVE_RECURSE "${FOLDER}")
