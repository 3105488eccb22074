# Fails when a product target's moc collection file includes a moc file: each class's moc
# output belongs in the source that implements it (#include "moc_<file>.cpp" at its end),
# so that changing one header recompiles one source, not the collection of every class.
# Usage: cmake -DBUILD=<build folder> -P check_moc_per_source.cmake
cmake_minimum_required(VERSION 3.25)
file(GLOB_RECURSE collections "${BUILD}/src/mocs_compilation.cpp")
if(NOT collections)
  message(FATAL_ERROR "No moc collection files under ${BUILD}/src")
endif()
set(gathered "")
foreach(collection IN LISTS collections)
  file(STRINGS "${collection}" included REGEX "^#include")
  foreach(line IN LISTS included)
    string(REGEX REPLACE "^#include [\"<]([^\">]*)[\">].*" "\\1" moc "${line}")
    get_filename_component(name "${moc}" NAME)
    string(REGEX REPLACE "^moc_(.*)\\.cpp$" "\\1" stem "${name}")
    list(APPEND gathered "${stem}.h: add #include \"${name}\" at the end of ${stem}.cpp")
  endforeach()
endforeach()
if(gathered)
  list(JOIN gathered "\n" text)
  message(FATAL_ERROR "Compiled in a moc collection file:\n${text}")
endif()
