# The map has one source: tools/mapgen/game2.py must write assets/scenes/Game2.json byte for byte.
# The script writes beside itself (../../assets/scenes), so it runs from a copy in a scratch
# tree and the committed file is never touched.
#   cmake -DPYTHON=python3 -DSOURCE=<repo> -DSCRATCH=<dir> -P SameMap.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/tools/mapgen ${SCRATCH}/assets/scenes)
file(COPY ${SOURCE}/tools/mapgen/ DESTINATION ${SCRATCH}/tools/mapgen)
execute_process(COMMAND ${PYTHON} ${SCRATCH}/tools/mapgen/game2.py RESULT_VARIABLE rc
  OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tools/mapgen/game2.py failed (${rc}):\n${err}")
endif()
set(made ${SCRATCH}/assets/scenes/Game2.json)
set(kept ${SOURCE}/assets/scenes/Game2.json)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${made} ${kept} RESULT_VARIABLE differ)
if(differ)
  file(READ ${made} a)
  file(READ ${kept} b)
  string(LENGTH "${a}" na)
  string(LENGTH "${b}" nb)
  message(FATAL_ERROR "assets/scenes/Game2.json is not what tools/mapgen/game2.py writes "
    "(${nb} bytes kept, ${na} written; the written one is ${made}). Edit the script and run it; "
    "never edit the JSON by hand.")
endif()
file(REMOVE_RECURSE ${SCRATCH})
