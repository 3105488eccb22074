# Fails unless FOLDER holds exactly COUNT PNG images, each one a readable PNG (its
# signature), and lists them. Usage: cmake -DFOLDER=... -DCOUNT=... -P uxchecks_count_pngs.cmake
file(GLOB images "${FOLDER}/*.png")
list(LENGTH images found)
if(NOT found EQUAL COUNT)
  message(FATAL_ERROR "Expected ${COUNT} PNG images in ${FOLDER}, found ${found}: ${images}")
endif()
foreach(image ${images})
  file(READ "${image}" signature LIMIT 8 HEX)
  if(NOT signature STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "Not a PNG image: ${image}")
  endif()
endforeach()
message(STATUS "${found} PNG images in ${FOLDER}")
