# Seconds each slow test took on two cores, so that CTest starts the longest first: a
# fresh clone has no timings of its own (Testing/Temporary/CTestCostData.txt of the build), and
# in declaration order a long test started late runs on alone at the end. Figures from a
# full run; refresh them when a test's time changes much. Tests not named here start
# after these, in declaration order.
set(quillmoor_test_costs
  app_shell_tests.FrozenSoundServer 65
  app_hooks_tests.ApprovalSettingsEndToEnd 54
  self_check.frames.modules 50
  self_check.ux_render 48
  self_check.update_lifecycle 39
  app_platform_tests.DesktopEventSourceService 36
  self_check.secondary_render 36
  app_hooks_tests.AwayRelayTest 34
  self_check.panel_benchmark 33
  scripts.approval_hook 33
  app_removal_tests.ClaudeCodeRemovalTest 32
  app_diagnostics_tests.NoiseCheckTest 31
  app_diagnostics_tests.PanelBenchmarkTest 31
  app_platform_tests.DesktopEventSourceReader 29
  app_calendar_tests.CalendarService 27
  app_panel_tests.PaneColumnTest 24
  app_removal_tests.FootprintRemovalTest 22
  self_check.redesign_render 22
  self_check.overview_render 21
  self_check.overview 20
  app_hooks_tests.HookPlansEndToEnd 19
  app_approvals_tests.ApprovalCenterTest 17
  scripts.collector 17
  app_control_walk_x11_tests.Panes0 16
  scripts.approvals_remote 15
  app_calendar_tests.CalendarControllerTest 15
  app_sources_tests.FakeRemote 15
  app_diagnostics_tests.CurtainPanesRunTest 15
  self_check.frames.performance 14
  app_control_walk_x11_tests.Panes1 14
  app_control_walk_x11_tests.Settings1 14
  app_control_walk_x11_tests.Welcome1 14
  self_check.module_routes 14
  app_control_walk_x11_tests.Panes2 14
  app_diagnostics_tests.KeysControlsTest 14
  app_control_walk_x11_tests.Palette0 13
  app_diagnostics_tests.NavigationDiagnosticsTest 12
  self_check.keys_controls 11
  self_check.noise 11
  app_today_tests.SpeakerTest 11
  app_panel_x11_tests 11
  self_check.ux_freshness 10
  app_control_walk_x11_tests.Palette2 10
  app_hooks_tests.HookReviewEndToEnd 10
  layering_check_test 10
  scripts.statusline 10
  app_sounds_x11_tests 9
  self_check_symbols 9
  app_welcome_tests.WelcomeApprovalsEndToEnd 9
  app_control_walk_x11_tests.Settings0 8
  app_diagnostics_tests.VisualsRendersTest 8
  self_check.screen_recording_render 8
  self_check.frames.expansion_frames 8
  app_control_walk_x11_tests.Palette1 8
  app_diagnostics_tests.FlightsLiveDiagnosticsTest 8
  self_check.welcome_render 8
  app_music_tests.NowPlayingControllerTest 8
  app_sounds_tests.NoisePlayerSound 8
  app_lifecycle_tests.MainThreadWatchdog 8
  app_panel_tests.NotchViewTest 7
  app_recording_x11_tests 7
  app_platform_tests.CalendarFolderListing 7
  app_calendar_tests.CalendarPaneTest 7
  app_platform_tests.DesktopEventSourceFiles 7
  app_today_tests.ListenerTest 7
  self_check.weather 7
  sources_alone_check_test 6
  app_shell_tests.InstanceLinkLaunch 6
  app_diagnostics_tests.WeatherDiagnosticsTest 6
  app_diagnostics_tests.FlightsVisualDiagnosticsTest 6
  app_control_walk_x11_tests.LeaveByLink 6
  app_palette_tests.CustomActionsController 6
  app_sources_tests.FakeCollector 6
  scripts.opencode_plugin 6
  app_music_tests.NowPlayingFloodTest 5
  self_check.perspective_preview 5
  self_check.hook_review_fixture_shown 5
  self_check.flights 5
  app_panel_tests.NotchPanelTest 5
  app_approvals_tests.ApprovalHelperRun 5
  app_diagnostics_tests.FramesPerformanceTest 5
  app_settings_tests.SettingsPagesTest 5
  app_diagnostics_tests.CardsRendersTest 5
  app_clipboard_x11_tests 5
  app_diagnostics_tests.RingDiagnosticsTest 5
  app_control_walk_x11_tests.LeaveByClosing 5
  scripts.codex_bridge 5
  app_control_walk_x11_tests.LeaveByTab 4
  self_check.agent_badges 4
  app_removal_tests.LocalJSONEditTest 4
  app_crown_tests.AlertChime 4
  app_diagnostics_tests.CardsAgentBadgesTest 4
  app_clipboard_tests.ClipboardMonitorTest 4
  app_utilities_x11_tests 4
  app_platform_tests.ProcessRunner 4
  app_ui_tests.ControlGallery 4
  app_sources_tests.LiveSourcesCollector 4
  app_diagnostics_tests.ShelfIngressTest 4
  app_control_walk_x11_tests.LeaveByWindow 4
  app_diagnostics_tests.AsyncUtilityDiagnosticsTest 4
  app_control_walk_x11_tests.Welcome0 4
  self_check.flights.failed_write 4
  core_shelf_tests.ShelfStoreTest 4
  layering 4
  app_shelf_tests.DownloadsWatcherTest 4
  app_diagnostics_tests.CrownRoutesTest 4
  app_modules_tests.ModuleCenterTest 3
  app_shelf_tests.ShelfDropLoader 3
  app_control_walk_x11_tests.Welcome2 3
  app_store_tests.StorePromptsTest 3
  app_platform_x11_tests 3
  app_recording_tests.TimelapseKilled 3
)
# The tests that run while no other test runs (RUN_SERIAL) go first, while nothing else is
# running yet: later, CTest lets the running tests end before each, and a core idles.
set(quillmoor_alone_test_costs
  app_ssh_machine_tests.SSHMachine 31
  app_scale_tests.CalendarScale 30
  app_scale_tests.DownloadsScale 9
  app_scale_tests.ClipboardScale 6
  app_scale_tests.MachinesScale 5
  app_scale_tests.PlayersScale 2
  app_scale_tests.SessionsScale 1
)

# Tests added by add_test get their cost here; the GoogleTest suites are listed only when
# CTest starts (support/gtest_suites.cmake), so theirs is set by a file CTest reads after
# the suites' lists.
set(quillmoor_suite_costs "")
foreach(kind test alone_test)
  set(costs ${quillmoor_${kind}_costs})
  while(costs)
    list(POP_FRONT costs name cost)
    if(kind STREQUAL "alone_test")
      math(EXPR cost "${cost} + 100000")
    endif()
    if(TEST ${name})
      set_tests_properties(${name} PROPERTIES COST ${cost})
    else()
      string(APPEND quillmoor_suite_costs "set_tests_properties([==[${name}]==] PROPERTIES COST ${cost})\n")
    endif()
  endwhile()
endforeach()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/test_costs_include.cmake "${quillmoor_suite_costs}")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/test_costs_include.cmake)
