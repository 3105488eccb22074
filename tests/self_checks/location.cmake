# The one-shot location controller against a synthetic manager: six scenarios.
quillmoor_add_self_check(location_flow ARGS --check-location-flow TIMEOUT 120
  PASS_REGULAR_EXPRESSION "Location diagnostics passed \\(6\\):\n• services disabled: no manager\n• permission wait: independent acquisition deadline\n• transient, stale, coarse fixes: retry then succeed\n• denied: terminal and cleaned up\n• cancel: late callbacks ignored\n• deadline: acquisition stopped and released")

# The Perspective preview stays up until the user quits it: the timeout ends it.
quillmoor_add_self_check(perspective_preview ARGS --preview-perspective TIMEOUT 60 STATUS 124
  BEFORE timeout 5)  # wait: lower bound
