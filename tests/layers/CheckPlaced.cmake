# Runs tools/check_layers.sh over a tree that holds one probe, PROBE, at PLACED (a folder of
# the source tree), and prints what it says: for the includes the build's include directories
# cannot refuse (a path climbing from the file, a library on the system path).
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/${PLACED})
file(COPY ${PROBE} DESTINATION ${SCRATCH}/${PLACED})
execute_process(COMMAND bash ${CHECK} ${SCRATCH} RESULT_VARIABLE status OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
message("${out}")
if(status EQUAL 0)
  message("check_layers: passed")
endif()
