# Read by cpack before it writes each package (CPACK_PROJECT_CONFIG_FILE): the description
# ends with pkdtool's commands and their summaries, as the built pkdtool lists them from its
# command table in `pkdtool --help`, wrapped at 72 columns. VADUVAV_PKDTOOL is the built
# program.
execute_process(COMMAND "${VADUVAV_PKDTOOL}" --help RESULT_VARIABLE status OUTPUT_VARIABLE help
                ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${VADUVAV_PKDTOOL} --help failed (${status}): ${err}")
endif()
# Each command is two lines of the help: "  NAME SYNOPSIS" and "      SUMMARY".
string(REGEX MATCHALL "\n  [a-z]+ [^\n]*\n      [^\n]*" rows "${help}")
set(commands)
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^\n  ([a-z]+) [^\n]*\n      (.*)$" "\\1 (\\2)" command "${row}")
  list(APPEND commands "${command}")
endforeach()
list(POP_BACK commands last)
list(JOIN commands ", " sentence)
set(sentence "The companion pkdtool has the commands ${sentence} and ${last}.")

set(wrapped "")
set(line "")
string(REPLACE " " ";" words "${sentence}")
foreach(word IN LISTS words)
  string(LENGTH "${line} ${word}" length)
  if(line STREQUAL "")
    set(line "${word}")
  elseif(length GREATER 72)
    string(APPEND wrapped "${line}\n")
    set(line "${word}")
  else()
    string(APPEND line " ${word}")
  endif()
endforeach()
string(APPEND wrapped "${line}")
set(CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}\n${wrapped}")
