# The Weather pane in its nine sample states: the line, then a PNG for every manifest name.
quillmoor_add_self_check(weather ARGS --check-weather out TIMEOUT 240
  PASS_REGULAR_EXPRESSION "Rendered 9 production weather fixtures with accessibility trees\\. Sample data only\\.")
add_test(NAME self_check.weather.images COMMAND ${CMAKE_COMMAND}
  -DFOLDER=${CMAKE_BINARY_DIR}/self-checks/weather/out -DMANIFEST=manifest.json -DMINIMUM=9
  -P ${CMAKE_CURRENT_SOURCE_DIR}/support/check_manifest_images.cmake)
set_tests_properties(self_check.weather PROPERTIES FIXTURES_SETUP weather_images)
set_tests_properties(self_check.weather.images PROPERTIES FIXTURES_REQUIRED weather_images)
