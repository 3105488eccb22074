# The frames area: the module fixture renders, the island's expansion and curtain frames,
# the performance check and switch profiling, on the offscreen platform. The output checks
# run after their check and read what it left in self-checks/<entry>/out.
quillmoor_add_self_check(frames.modules ARGS --check-modules out TIMEOUT 900
  PASS_REGULAR_EXPRESSION "Rendered 61 module fixtures\\. Sample data only\\.\n(.*\n)*Curtained 13 private views: none shows its sample private text, and a reveal shows only its own pane\\.")
# The frames are sampled as the animations run, so their counts follow the machine's speed:
# the entry pins the least any run reaches (98 frames, 12 heights and 7 curtain frames on an
# idle 8-core machine), so a run that stopped sampling fails.
quillmoor_add_self_check(frames.expansion_frames ARGS --check-expansion-frames out TIMEOUT 300
  PASS_REGULAR_EXPRESSION "(^|\n)Rendered ([1-9][0-9]|[1-9][0-9][0-9]+) frames; open passed through ([3-9]|[1-9][0-9]+) distinct heights;[^\n]*\n(.*\n)*Curtain closed in the first frame: ([2-9]|[1-9][0-9]+) frames sampled")
# The panel's own goals. Frames are timed in the GUI thread's CPU time and idle as the
# process's CPU time over its wall time, so a loaded machine does not count against them.
quillmoor_add_self_check(frames.performance
  ARGS --check-performance ${CMAKE_SOURCE_DIR}/bench/panel_budgets.json report.json
  TIMEOUT 300 PASS_REGULAR_EXPRESSION "Performance budgets met: worst tab-switch p95 [0-9.]+ ms")
quillmoor_add_self_check(frames.profile_switching ARGS --profile-switching 1 TIMEOUT 120
  PASS_REGULAR_EXPRESSION "[1-9][0-9]* switches in 1\\.[0-9] s: [0-9.]+ ms wall, [0-9.]+ ms main-thread CPU")

foreach(entry modules expansion_frames)
  set(mode modules)
  if(entry STREQUAL "expansion_frames")
    set(mode frames)
  endif()
  if(TEST self_check.frames.${entry})
    add_test(NAME self_check.frames.${entry}.outputs
      COMMAND ${CMAKE_COMMAND} -DMODE=${mode} -DFOLDER=${CMAKE_BINARY_DIR}/self-checks/frames.${entry}/out
              -P ${CMAKE_CURRENT_SOURCE_DIR}/support/check_frames_outputs.cmake)
    set_tests_properties(self_check.frames.${entry} PROPERTIES FIXTURES_SETUP frames_${entry})
    set_tests_properties(self_check.frames.${entry}.outputs PROPERTIES FIXTURES_REQUIRED frames_${entry})
  endif()
endforeach()
