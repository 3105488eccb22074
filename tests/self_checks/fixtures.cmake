# The store fixture's route checks of the real program, offscreen, each in its own HOME.
quillmoor_add_self_check(ux_routes ARGS --check-ux-routes TIMEOUT 120
  PASS_REGULAR_EXPRESSION "23 native QuillmoorStore route assertions passed\\. Diagnostics only; no monitoring, capture, permission request or preference writes\\.")
# The route run: its count pinned (219 in the run this was written from: the module steps of
# the route check itself and the route checks of the flights, crown, shelf, welcome,
# perspective, keyboard, notice and panel opening, navigation, core interface, paste
# confirmation and strip areas), then the shelf ingress line (real providers, the real
# controller and its store in a suite and scratch folder of its own) and the motion line,
# which the count does not include.
quillmoor_add_self_check(module_routes ARGS --check-module-routes TIMEOUT 180
  PASS_REGULAR_EXPRESSION "(^|\n)219 module route assertions passed\\. Isolated preferences; no monitors, network or permissions\\.\n(.*\n)*Shelf ingress: real mixed providers, bounded prefix/preparation, full-shelf eviction, Clear/capacity fences and original safety passed\\.\n(.*\n)*Ring and lip motion: interruptions continue from the screen;")
