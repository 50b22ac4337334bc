# The browser build (Debian's emscripten 3.1.6: clang 14, libc++ 13). Included by the top-level
# CMakeLists.txt when the toolchain is Emscripten; the `web` preset configures it.
#
# Facts of this emscripten that the flags below follow:
#  - its ports need the network, so every library is built from source (WebLibraries.cmake);
#  - the JSON parser reports errors by exception, and wasm turns exceptions off by default;
#  - its optimiser takes every core unless EMCC_CORES / BINARYEN_CORES say otherwise;
#  - its JavaScript passes need Debian's acorn, which Node finds only through NODE_PATH;
#  - Node 20's built-in fetch makes its loader fetch the .wasm file instead of reading it.
set(FUSEBOX_WEB_CORES 4 CACHE STRING "Cores the emscripten optimiser may use when linking")
find_program(FUSEBOX_NODE NAMES node nodejs REQUIRED)

add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# Link steps run wasm-opt and the JavaScript passes.
set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env EMCC_CORES=${FUSEBOX_WEB_CORES}
    BINARYEN_CORES=${FUSEBOX_WEB_CORES} NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_C_LINKER_LAUNCHER})
# How ctest runs a wasm test program.
set(CMAKE_CROSSCOMPILING_EMULATOR ${FUSEBOX_NODE} --no-experimental-fetch)

# The npm packages tools/setup.sh web installs (package-lock.json pins them).
set(FUSEBOX_NODE_MODULES "${CMAKE_SOURCE_DIR}/node_modules")
if(NOT EXISTS "${FUSEBOX_NODE_MODULES}/@recast-navigation/core/package.json")
  message(FATAL_ERROR "${FUSEBOX_NODE_MODULES} lacks @recast-navigation: run tools/setup.sh web")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/WebLibraries.cmake)
