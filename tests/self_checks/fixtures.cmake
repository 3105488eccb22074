# The store fixture's route checks of the real program, offscreen, each in its own HOME.
quillmoor_add_self_check(ux_routes ARGS --check-ux-routes TIMEOUT 120
  PASS_REGULAR_EXPRESSION "23 native QuillmoorStore route assertions passed\\. Diagnostics only; no monitoring, capture, permission request or preference writes\\.")
quillmoor_add_self_check(module_routes ARGS --check-module-routes TIMEOUT 180
  PASS_REGULAR_EXPRESSION "[0-9]+ module route assertions passed\\. Isolated preferences; no monitors, network or permissions\\.\n(.*\n)*Ring and lip motion: interruptions continue from the screen;")
