# The freshness, native render, noise and capture privacy checks of the real program,
# each in a HOME of its own; images stay in self-checks/<entry>/out for review.

# The panel notices stale telemetry by itself, read back from the pixels at device-pixel
# ratio 2: all eight assertions hold.
quillmoor_add_self_check(ux_freshness ARGS --check-ux-freshness out TIMEOUT 180
  ENVIRONMENT QT_SCALE_FACTOR=2
  PASS_REGULAR_EXPRESSION "Native inbox freshness expired automatically after at least 9 seconds in the same hosting view")
add_test(NAME self_check.ux_freshness.report COMMAND ${CMAKE_COMMAND}
  -DFOLDER=${CMAKE_BINARY_DIR}/self-checks/ux_freshness/out/Inbox
  "-DTRUE=beforeFreshnessExpiry;afterFreshnessExpiry;sameSnapshot;sameReceivedTimestamp;beforeLiveHeader;beforeActiveBody;afterNotWatchingHeader;afterUnavailableBody"
  -P ${CMAKE_CURRENT_SOURCE_DIR}/support/uxchecks_freshness_report.cmake)
set_tests_properties(self_check.ux_freshness PROPERTIES FIXTURES_SETUP uxchecks_freshness_report)
set_tests_properties(self_check.ux_freshness.report PROPERTIES FIXTURES_REQUIRED uxchecks_freshness_report)

# Seven recording states, expanded and collapsed: 14 images.
quillmoor_add_self_check(screen_recording_render ARGS --check-screen-recording-render out TIMEOUT 300
  PASS_REGULAR_EXPRESSION "Rendered seven screen recording states, expanded and collapsed\\.")
add_test(NAME self_check.screen_recording_render.images COMMAND ${CMAKE_COMMAND}
  -DFOLDER=${CMAKE_BINARY_DIR}/self-checks/screen_recording_render/out -DCOUNT=14
  -P ${CMAKE_CURRENT_SOURCE_DIR}/support/uxchecks_count_pngs.cmake)
set_tests_properties(self_check.screen_recording_render PROPERTIES FIXTURES_SETUP uxchecks_recording_images)
set_tests_properties(self_check.screen_recording_render.images PROPERTIES FIXTURES_REQUIRED uxchecks_recording_images)

# An empty HOME starts on the sample data: nothing private is rendered.
quillmoor_add_self_check(redesign_render ARGS --check-redesign-render out TIMEOUT 300
  PASS_REGULAR_EXPRESSION "Visible chats: [0-9]+; untitled: [0-9]+; connection: Demo\\.\nRendered seven native states")
add_test(NAME self_check.redesign_render.images COMMAND ${CMAKE_COMMAND}
  -DFOLDER=${CMAKE_BINARY_DIR}/self-checks/redesign_render/out -DCOUNT=6
  -P ${CMAKE_CURRENT_SOURCE_DIR}/support/uxchecks_count_pngs.cmake)
set_tests_properties(self_check.redesign_render PROPERTIES FIXTURES_SETUP uxchecks_redesign_images)
set_tests_properties(self_check.redesign_render.images PROPERTIES FIXTURES_REQUIRED uxchecks_redesign_images)

quillmoor_add_self_check(overview_render ARGS --check-overview-render overview.png TIMEOUT 300
  PASS_REGULAR_EXPRESSION "Health: [^\n]*; source: [^\n]*; connection: Demo\nCPU: [^\n]*\n(.*\n)*Native overview rendered\\.")
# Without a path: the text lines only.
quillmoor_add_self_check(overview ARGS --check-overview TIMEOUT 300
  PASS_REGULAR_EXPRESSION "Health: [^\n]*\nCPU: ")

# X11 cannot keep a window out of captures: the check says so, and proves it with the
# control captured beside it.
quillmoor_add_self_check(capture_privacy ARGS --check-capture-privacy out TIMEOUT 120 XVFB
  PASS_REGULAR_EXPRESSION "Hidden from capture is not available on X11: the hidden window appears in a real capture; control captured\\.")
# Off X11 there is no capture to judge.
quillmoor_add_self_check(capture_privacy.offscreen ARGS --check-capture-privacy out TIMEOUT 120 STATUS 1)
set_tests_properties(self_check.capture_privacy.offscreen PROPERTIES
  PASS_REGULAR_EXPRESSION "Screen capture needs an X11 display\\.")

# Real sound into a private null sink; skipped, with the reason, where no server starts.
add_test(NAME self_check.noise COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/support/run_with_sound_server.sh
  ${CMAKE_CURRENT_SOURCE_DIR}/support/run_self_check.sh ${CMAKE_BINARY_DIR}/self-checks/noise
  ${CMAKE_CURRENT_SOURCE_DIR}/support/expect_status.sh 0 $<TARGET_FILE:Quillmoor> --check-noise)
# A pass expression alone would ignore the status. The sound server holds a processor of
# its own beside the program.
set_tests_properties(self_check.noise PROPERTIES TIMEOUT 120 PROCESSORS 2 SKIP_RETURN_CODE 77 SKIP_REGULAR_EXPRESSION "Skipped: "
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" FAIL_REGULAR_EXPRESSION "Self-check exit status [0-9]+, expected"
  PASS_REGULAR_EXPRESSION "Noise starts, survives colour changes, stops completely, and is silenced by the watchdog")
