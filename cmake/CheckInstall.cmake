# Installs the build tree into PREFIX and checks what an installation holds: exactly the
# files of InstalledFiles.cmake, and programs that print the project version VERSION.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DVERSION=... [-DCONFIG=...] -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
set(config_args)
if(CONFIG)
  set(config_args --config "${CONFIG}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" ${config_args}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}): ${err}")
endif()

file(GLOB_RECURSE installed RELATIVE "${PREFIX}" LIST_DIRECTORIES false "${PREFIX}/*")
list(SORT installed)
include(${CMAKE_CURRENT_LIST_DIR}/InstalledFiles.cmake)
if(NOT installed STREQUAL VADUVAV_INSTALLED_FILES)
  message(FATAL_ERROR "installed files:\n  ${installed}\nexpected:\n  ${VADUVAV_INSTALLED_FILES}")
endif()

# pkdtool writes a text line, vaduvav a console record (its line ends are CR LF); the line
# itself is compared.
foreach(program pkdtool vaduvav)
  execute_process(COMMAND "${PREFIX}/bin/${program}" --version RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\r" "" out "${out}")
  string(STRIP "${out}" out)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "${program} ${VERSION}" OR NOT err STREQUAL "")
    message(FATAL_ERROR "${program} --version: status ${status}, output '${out}', errors '${err}';"
                        " expected '${program} ${VERSION}'")
  endif()
endforeach()
