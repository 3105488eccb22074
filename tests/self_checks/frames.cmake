# The frames area: the module fixture renders, the island's expansion and curtain frames,
# the performance check and switch profiling, on the offscreen platform. The output checks
# run after their check and read what it left in self-checks/<entry>/out.
quillmoor_add_self_check(frames.modules ARGS --check-modules out TIMEOUT 900
  PASS_REGULAR_EXPRESSION "Rendered 61 module fixtures\\. Sample data only\\.\n(.*\n)*Curtained 13 private views: none shows its sample private text, and a reveal shows only its own pane\\.")
# The frames are sampled as the animations run in real time, so how many there are follows
# the machine's speed and load: the entry asks for what any machine gives (every sequence
# sampled, every frame of the curtain closed), and the outputs check below that each
# sequence left its frames.
quillmoor_add_self_check(frames.expansion_frames ARGS --check-expansion-frames out TIMEOUT 300
  PASS_REGULAR_EXPRESSION "(^|\n)Rendered [1-9][0-9]* frames; open passed through [1-9][0-9]* distinct heights;[^\n]*\n(.*\n)*Curtain closed in the first frame: [1-9][0-9]* frames sampled")
# The panel's own goals, held against bench/panel_budgets.json. They are promises measured
# by bench/panel_performance.sh; here the check's verdict follows the machine's load, so
# either verdict passes and its report is checked after it. What load cannot change about
# the collapsed panel (no repaint, how often its timers fire) is app_diagnostics_tests'.
quillmoor_add_self_check(frames.performance
  ARGS --check-performance ${CMAKE_SOURCE_DIR}/bench/panel_budgets.json report.json
  TIMEOUT 300 STATUS 0,1
  PASS_REGULAR_EXPRESSION "(Performance budgets met: worst tab-switch p95 [0-9.]+ ms|Performance budget exceeded: [^\n]+)")
if(TEST self_check.frames.performance)
  add_test(NAME self_check.frames.performance.report
    COMMAND ${CMAKE_COMMAND} -DREPORT=${CMAKE_BINARY_DIR}/self-checks/frames.performance/report.json
            -DBUDGETS=${CMAKE_SOURCE_DIR}/bench/panel_budgets.json
            -P ${CMAKE_CURRENT_SOURCE_DIR}/support/check_performance_report.cmake)
  set_tests_properties(self_check.frames.performance PROPERTIES FIXTURES_SETUP frames_performance)
  set_tests_properties(self_check.frames.performance.report PROPERTIES FIXTURES_REQUIRED frames_performance)
endif()
# One second of switching: the last switch may end past it on a busy machine.
quillmoor_add_self_check(frames.profile_switching ARGS --profile-switching 1 TIMEOUT 120
  PASS_REGULAR_EXPRESSION "[1-9][0-9]* switches in [1-9][0-9]*\\.[0-9] s: [0-9.]+ ms wall, [0-9.]+ ms main-thread CPU")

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
