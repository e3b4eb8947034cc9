# The sample archive: copies examples/archive to WORK, makes each run's data file from its
# description (pkdtool make), runs `vaduvav RUN MODA MODB` on each and writes the report of
# the four runs, WORK/report.html, with its tables in WORK/tables/.
file(REMOVE_RECURSE ${WORK})
file(COPY ${ARCHIVE}/ DESTINATION ${WORK})
file(MAKE_DIRECTORY ${WORK}/runs)
file(GLOB descriptions ${WORK}/descriptions/*.json)
set(plots)
foreach(d ${descriptions})
  get_filename_component(run ${d} NAME_WE)
  execute_process(COMMAND ${PKDTOOL} make ${d} runs/${run}.PKD
    WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkdtool make ${run}: status ${status}")
  endif()
  execute_process(COMMAND ${VADUVAV} ${run} MODA MODB
    WORKING_DIRECTORY ${WORK} OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "vaduvav ${run}: status ${status}")
  endif()
  list(APPEND plots ${run}.SPL)
endforeach()
execute_process(COMMAND ${PKDTOOL} report ${plots} --calc-dir results -o report.html
    --csv-dir tables
  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkdtool report: status ${status}")
endif()
message("${WORK}/report.html")
