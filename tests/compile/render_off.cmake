# A build without librsvg:
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DCOMPILER=... -P render_off.cmake
# Configures the tree with VADUVAV_RENDER=OFF (no build): the configuration says that PNG and
# PDF are off, pkdtool is linked fully static again and its library is compiled without
# librsvg's headers. Then Render.cpp, compiled so, with render_off_main.cpp: a PNG and a PDF
# are refused with the message saying why, an SVG passes through.
file(REMOVE_RECURSE "${BINARY_DIR}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G "Unix Makefiles"
          -DVADUVAV_RENDER=OFF -DVADUVAV_TESTS=OFF -DCMAKE_CXX_COMPILER=${COMPILER}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring with VADUVAV_RENDER=OFF failed:\n${out}")
endif()
if(NOT out MATCHES "pkdtool: PNG and PDF off \\(VADUVAV_RENDER=OFF\\)")
  message(FATAL_ERROR "the configuration does not say that PNG and PDF are off:\n${out}")
endif()
file(READ "${BINARY_DIR}/tools/pkdtool/CMakeFiles/pkdtool.dir/link.txt" link)
if(NOT link MATCHES " -static ")
  message(FATAL_ERROR "pkdtool without PNG and PDF is not linked static:\n${link}")
endif()
file(READ "${BINARY_DIR}/tools/pkdtool/CMakeFiles/pkdtool_core.dir/flags.make" flags)
if(flags MATCHES "VADUVAV_HAVE_RSVG|librsvg")
  message(FATAL_ERROR "pkdtool's library is still compiled against librsvg:\n${flags}")
endif()

execute_process(
  COMMAND ${COMPILER} -std=c++20 -Wall -Wextra -Wpedantic -Werror -I${SOURCE_DIR}
          ${SOURCE_DIR}/tools/pkdtool/figure/Render.cpp ${SOURCE_DIR}/tests/compile/render_off_main.cpp
          -o ${BINARY_DIR}/render_off
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Render.cpp does not build without librsvg:\n${out}")
endif()
execute_process(COMMAND ${BINARY_DIR}/render_off RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "without librsvg:\n${out}")
endif()
file(REMOVE_RECURSE "${BINARY_DIR}")
