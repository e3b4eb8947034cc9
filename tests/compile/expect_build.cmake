# cmake -DCOMPILER=... -DSOURCE=... -DINCLUDE=... -DCASE=n -DEXPECT=pass|fail [-DMESSAGE=regex]
#   -P expect_build.cmake
# Compiles one case of SOURCE (syntax only) and checks that it builds, or that it fails with
# a diagnostic matching MESSAGE.
execute_process(
  COMMAND ${COMPILER} -std=c++20 -fsyntax-only -I${INCLUDE} -DCASE=${CASE} ${SOURCE}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(EXPECT STREQUAL "pass")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "case ${CASE} does not build:\n${output}")
  endif()
else()
  if(result EQUAL 0)
    message(FATAL_ERROR "case ${CASE} builds, but it must not")
  endif()
  if(NOT output MATCHES "${MESSAGE}")
    message(FATAL_ERROR "case ${CASE} fails for another reason than \"${MESSAGE}\":\n${output}")
  endif()
endif()
