# The notch panel's layout check of the real program, on the offscreen platform and on a
# real X server.
foreach(variant offscreen xcb)
  set(xvfb)
  if(variant STREQUAL "xcb")
    set(xvfb XVFB)
  endif()
  quillmoor_add_self_check(notch_layout.${variant} ARGS --check-notch-layout TIMEOUT 120 ${xvfb}
    PASS_REGULAR_EXPRESSION "Notch panel and hosting checks passed \\(panel shown\\)[^\n]*\n(.*\n)*Crown pixels are not independently measured by this diagnostic\\.")
endforeach()
