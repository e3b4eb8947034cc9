# Copies the sample site to WORK, runs `vaduvav ABC123 MODA MODB` there and shows what it
# printed and the plot file it wrote.
file(REMOVE_RECURSE ${WORK})
file(COPY ${SITE}/ DESTINATION ${WORK})
execute_process(COMMAND ${VADUVAV} ABC123 MODA MODB
  WORKING_DIRECTORY ${WORK}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
string(REPLACE "\r" "" out "${out}")
string(REPLACE "\r" "" err "${err}")
message("$ vaduvav ABC123 MODA MODB${out}${err}(exit status ${status})\n")
file(READ ${WORK}/ABC123.SPL spl)
string(REPLACE "\r" "" spl "${spl}")
message("${WORK}/ABC123.SPL:\n${spl}")
