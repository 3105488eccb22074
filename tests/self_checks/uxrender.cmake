# The UX render driver of the real program, offscreen, each run in a HOME of its own; the
# images stay in self-checks/<entry>/out for review.
set(uxrender_native_line "Rendered 211 native UX fixtures\\. Sample data only; no telemetry, recording, microphone, permission or send action\\.\nRenderer: Ordinary native release")

# Every native capture and registry fixture, then one image per manifest name.
quillmoor_add_self_check(ux_render ARGS --check-ux-render out TIMEOUT 900
  PASS_REGULAR_EXPRESSION "${uxrender_native_line}")
add_test(NAME self_check.ux_render.images COMMAND ${CMAKE_COMMAND}
  -DFOLDER=${CMAKE_BINARY_DIR}/self-checks/ux_render/out -DMANIFEST=manifest.json -DMINIMUM=211
  -P ${CMAKE_CURRENT_SOURCE_DIR}/support/check_manifest_images.cmake)
set_tests_properties(self_check.ux_render PROPERTIES FIXTURES_SETUP uxrender_images)
set_tests_properties(self_check.ux_render.images PROPERTIES FIXTURES_REQUIRED uxrender_images)

# One native capture by name: the three lines, counting one, on a small screen.
quillmoor_add_self_check(ux_render.one ARGS --check-ux-render out Crown-quiet TIMEOUT 300
  ENVIRONMENT QUILLMOOR_RENDER_SCREEN_HEIGHT=400
  PASS_REGULAR_EXPRESSION "Rendered 1 native UX fixtures\\.")
# Its picture is the panel's canvas, 768 wide, and 60% of the 400-point screen tall.
add_test(NAME self_check.ux_render.one.image COMMAND ${CMAKE_COMMAND}
  -DFILE=${CMAKE_BINARY_DIR}/self-checks/ux_render.one/out/Crown-quiet.png -DWIDTH=768 -DHEIGHT=240
  -P ${CMAKE_CURRENT_SOURCE_DIR}/support/check_png_size.cmake)
set_tests_properties(self_check.ux_render.one PROPERTIES FIXTURES_SETUP uxrender_one_image)
set_tests_properties(self_check.ux_render.one.image PROPERTIES FIXTURES_REQUIRED uxrender_one_image)

# A name nobody renders fails after the route checks.
quillmoor_add_self_check(ux_render.unknown ARGS --check-ux-render out Nope TIMEOUT 300 STATUS 1
  PASS_REGULAR_EXPRESSION "No native UX fixture matches that name\\.")

# The welcome's twelve states, then exactly twelve images, one per name of welcome.json.
quillmoor_add_self_check(welcome_render ARGS --check-welcome-render out TIMEOUT 300
  PASS_REGULAR_EXPRESSION "(^|\n)Rendered 12 inert welcome fixtures\\.\n$")
add_test(NAME self_check.welcome_render.images COMMAND ${CMAKE_COMMAND}
  -DFOLDER=${CMAKE_BINARY_DIR}/self-checks/welcome_render/out -DMANIFEST=welcome.json -DCOUNT=12
  -P ${CMAKE_CURRENT_SOURCE_DIR}/support/check_manifest_images.cmake)
set_tests_properties(self_check.welcome_render PROPERTIES FIXTURES_SETUP welcome_images)
set_tests_properties(self_check.welcome_render.images PROPERTIES FIXTURES_REQUIRED welcome_images)
quillmoor_add_self_check(secondary_render ARGS --check-secondary-render out TIMEOUT 600
  PASS_REGULAR_EXPRESSION "Rendered 166 isolated secondary fixtures\\.")
