# The panel benchmark of the real program: three workloads over every pane, then the
# report's schema and counts. The navigation checks run inside the module route run.
quillmoor_add_self_check(panel_benchmark ARGS --benchmark-panel panel-benchmark.json TIMEOUT 1200
  PASS_REGULAR_EXPRESSION "Panel benchmark wrote three workloads to [^\n]*/panel-benchmark\\.json\\. All workload assertions passed\\.")
add_test(NAME self_check.panel_benchmark.report
  COMMAND ${CMAKE_COMMAND} -DREPORT=${CMAKE_BINARY_DIR}/self-checks/panel_benchmark/panel-benchmark.json
    -P ${CMAKE_CURRENT_SOURCE_DIR}/support/check_panel_benchmark_report.cmake)
set_tests_properties(self_check.panel_benchmark PROPERTIES FIXTURES_SETUP panel_benchmark_report)
set_tests_properties(self_check.panel_benchmark.report PROPERTIES FIXTURES_REQUIRED panel_benchmark_report)
