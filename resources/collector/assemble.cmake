# Joins the collector's parts, in the order PARTS lists them and two blank lines between
# each two, into the one script the app runs and sends:
#   cmake -DPARTS_DIR=<resources/collector> -DOUTPUT=<script> -P assemble.cmake
file(STRINGS ${PARTS_DIR}/PARTS lines)
set(text "")
set(first TRUE)
foreach(line IN LISTS lines)
  string(STRIP "${line}" name)
  if(name STREQUAL "" OR name MATCHES "^#")
    continue()
  endif()
  file(READ ${PARTS_DIR}/${name} part)
  if(NOT first)
    string(APPEND text "\n\n")
  endif()
  set(first FALSE)
  string(APPEND text "${part}")
endforeach()
# Written beside and renamed, so a reader never sees half a script.
file(WRITE ${OUTPUT}.part "${text}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
