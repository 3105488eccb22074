# Tests that start real services declare the processors they keep busy (CTest's PROCESSORS),
# so that `ctest --parallel` at twice the processors does not pile them onto one machine: a
# test holds one processor, and one more for each service it starts. The services are found
# in the tests' own sources, so a new test that starts one is declared without a list to
# keep: the markers below are the helpers and programs that start them.
set(quillmoor_service_markers
  # a private message bus, and the fakes served on it
  "support/private_bus.h" 1
  # Evolution Data Server: its registry and calendar factory both work
  "support/calendar_service_bus.h" 2
  # a private PulseAudio server, for a test program and for a command
  "support/private_sound_server.h" 1
  "support/run_with_sound_server.sh" 1
  # speech-dispatcher and its espeak-ng voice
  "speech-dispatcher" 1
  # an sshd of its own
  "/usr/sbin/sshd" 1
  # the real program, started as a process of its own
  "QUILLMOOR_APP_PATH" 1
  # a private X server (support/x_test_main.cpp, support/run_under_xvfb.sh)
  "-displayfd" 1)

# quillmoor_source_processors(<out> <source>): the processors one test source holds.
function(quillmoor_source_processors out source)
  file(READ ${source} text)
  set(processors 1)
  set(markers ${quillmoor_service_markers})
  while(markers)
    list(POP_FRONT markers marker weight)
    string(FIND "${text}" "${marker}" at)
    if(NOT at EQUAL -1)
      math(EXPR processors "${processors} + ${weight}")
    endif()
  endwhile()
  set(${out} ${processors} PARENT_SCOPE)
endfunction()

# quillmoor_service_processors(<out> <sources>...): Suite=N for every GoogleTest suite
# defined in a source that starts a service (a suite in two such sources keeps the larger).
function(quillmoor_service_processors out)
  set(result)
  foreach(source ${ARGN})
    quillmoor_source_processors(processors ${source})
    if(processors GREATER 1)
      file(STRINGS ${source} lines REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\( *[A-Za-z0-9_]+")
      foreach(line ${lines})
        string(REGEX REPLACE "^[A-Z_]+\\( *([A-Za-z0-9_]+).*" "\\1" suite "${line}")
        list(APPEND result "${suite}=${processors}")
      endforeach()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# quillmoor_declare_test_processors(): every test added by add_test whose program is a target
# of this folder holds what that program's sources start (GoogleTest programs declare per
# suite above). Called once, after every test is added.
function(quillmoor_declare_test_processors)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test ${tests})
    string(REGEX REPLACE "\\..*" "" program "${test}")
    if(NOT TARGET ${program})
      continue()
    endif()
    get_target_property(sources ${program} SOURCES)
    set(total 1)
    foreach(source ${sources})
      if(NOT IS_ABSOLUTE ${source})
        set(source ${CMAKE_CURRENT_SOURCE_DIR}/${source})
      endif()
      if(source MATCHES "\\.(cpp|h)$" AND EXISTS ${source})
        quillmoor_source_processors(processors ${source})
        math(EXPR total "${total} + ${processors} - 1")
      endif()
    endforeach()
    # No test keeps more than four busy, however many of its program's sources start one.
    if(total GREATER 4)
      set(total 4)
    endif()
    if(total GREATER 1)
      set_tests_properties(${test} PROPERTIES PROCESSORS ${total})
    endif()
  endforeach()
endfunction()
