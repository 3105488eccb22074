# Checks that a PNG file is WIDTH x HEIGHT pixels, read from its header.
# Usage: cmake -DFILE=<png> -DWIDTH=<pixels> -DHEIGHT=<pixels> -P check_png_size.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${FILE}")
  message(FATAL_ERROR "${FILE} is missing")
endif()
# The signature (8 bytes), the IHDR chunk's length and type (8), then width and height,
# four bytes each, most significant first.
file(READ "${FILE}" header LIMIT 24 HEX)
string(SUBSTRING "${header}" 0 16 signature)
string(SUBSTRING "${header}" 24 8 type)
if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT type STREQUAL "49484452")
  message(FATAL_ERROR "${FILE} is not a PNG image")
endif()
string(SUBSTRING "${header}" 32 8 width_hex)
string(SUBSTRING "${header}" 40 8 height_hex)
math(EXPR width "0x${width_hex}")
math(EXPR height "0x${height_hex}")
if(NOT width EQUAL WIDTH OR NOT height EQUAL HEIGHT)
  message(FATAL_ERROR "${FILE} is ${width} x ${height}, not ${WIDTH} x ${HEIGHT}")
endif()
message(STATUS "${FILE}: ${width} x ${height}")
