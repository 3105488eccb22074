# The shared controls under keyboard traversal: the line (offscreen Qt tabs to every
# control, so every rule is enforced), then 15 PNGs and a report of 14 steps in which the
# disabled button never fired.
quillmoor_add_self_check(keys_controls ARGS --check-controls out TIMEOUT 180
  PASS_REGULAR_EXPRESSION "Control observations saved to [^\n]*/out\\. Full Keyboard Access: true\\. Review controls\\.json and focus images\\.")
add_test(NAME self_check.keys_controls.report COMMAND ${CMAKE_COMMAND}
  -DFOLDER=${CMAKE_BINARY_DIR}/self-checks/keys_controls/out
  -P ${CMAKE_CURRENT_SOURCE_DIR}/support/keys_controls_report.cmake)
set_tests_properties(self_check.keys_controls PROPERTIES FIXTURES_SETUP keys_controls_report)
set_tests_properties(self_check.keys_controls.report PROPERTIES FIXTURES_REQUIRED keys_controls_report)
