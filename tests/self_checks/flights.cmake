# The Flights checks of `--check-flights DIR`: the lifecycle line, then the visual line;
# six PNGs, five accessibility dumps before any press, the report and the manifest in the
# folder, and no Flights preferences suite left in the HOME.
set(flights_lifecycle_line "Flights lifecycle passed with injected board, clock and speech\\. No network, location request or system speech\\.")
set(flights_visual_line "Flights native fixtures and answer/speech accessibility actions recorded\\. No external links opened\\.")
quillmoor_add_self_check(flights ARGS --check-flights out TIMEOUT 240
  PASS_REGULAR_EXPRESSION "${flights_lifecycle_line}\n.*${flights_visual_line}\n")
add_test(NAME self_check.flights.outputs COMMAND ${CMAKE_COMMAND}
  -DRUN=${CMAKE_BINARY_DIR}/self-checks/flights -DWRITTEN=ON
  -P ${CMAKE_CURRENT_SOURCE_DIR}/support/check_flights_folder.cmake)
set_tests_properties(self_check.flights PROPERTIES FIXTURES_SETUP flights_outputs)
set_tests_properties(self_check.flights.outputs PROPERTIES FIXTURES_REQUIRED flights_outputs)

# A report that cannot be written ends the run with its sentence; the suite still goes.
quillmoor_add_self_check(flights.failed_write ARGS --check-flights out TIMEOUT 240 STATUS 1
  BEFORE ${CMAKE_CURRENT_SOURCE_DIR}/self_checks/flights_blocked_report.sh
  PASS_REGULAR_EXPRESSION "The report [^\n]*Flights-live-ax-before\\.json could not be written[^\n]*\n")
add_test(NAME self_check.flights.failed_write.suites COMMAND ${CMAKE_COMMAND}
  -DRUN=${CMAKE_BINARY_DIR}/self-checks/flights.failed_write -DWRITTEN=OFF
  -P ${CMAKE_CURRENT_SOURCE_DIR}/support/check_flights_folder.cmake)
set_tests_properties(self_check.flights.failed_write PROPERTIES FIXTURES_SETUP flights_failed_write)
set_tests_properties(self_check.flights.failed_write.suites PROPERTIES FIXTURES_REQUIRED flights_failed_write)
