# Compiles tests/fixtures/preference_keys/store_key.cpp twice: storing a declared key must
# compile, storing an undeclared one must fail with the key check's own error, so that the
# declared list cannot drift from what the app stores.
# -DCOMPILER=… -DSOURCE=… -DROOT=<source root> -DINCLUDES=<dirs joined by |>
string(REPLACE "|" ";" include_dirs "${INCLUDES}")
set(flags -std=c++23 -fsyntax-only -fPIC -I${ROOT}/src)
foreach(dir IN LISTS include_dirs)
  list(APPEND flags -isystem ${dir})
endforeach()

execute_process(COMMAND ${COMPILER} ${flags} ${SOURCE} RESULT_VARIABLE declared_status
                ERROR_VARIABLE declared_errors)
if(NOT declared_status EQUAL 0)
  message(FATAL_ERROR "Storing a declared key did not compile:\n${declared_errors}")
endif()

execute_process(COMMAND ${COMPILER} ${flags} -DSTORE_UNDECLARED ${SOURCE} RESULT_VARIABLE undeclared_status
                ERROR_VARIABLE undeclared_errors)
if(undeclared_status EQUAL 0)
  message(FATAL_ERROR "Storing an undeclared key compiled: the declared list no longer guards what is stored")
endif()
if(NOT undeclared_errors MATCHES "undeclaredPreferenceKey")
  message(FATAL_ERROR "Storing an undeclared key failed for another reason:\n${undeclared_errors}")
endif()
message(STATUS "An undeclared key does not compile; a declared one does")
