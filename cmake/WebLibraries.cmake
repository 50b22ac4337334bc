# The browser build's libraries. Emscripten's own ports need the network, so SDL2 and Bullet are
# built here from Debian's source packages (tools/setup.sh web fetches them into build/sources/),
# once per build tree: ExternalProject keeps their builds under _deps/ and does not run them
# again until their sources change. Dear ImGui and GoogleTest are compiled as part of this
# build. Header-only libraries come from Debian's -dev packages through a folder of links, so
# that no host system header can shadow Emscripten's own.
#
# Targets made here, named as the desktop build names them:
#   Bullet::Bullet    BulletDynamics, BulletCollision, LinearMath
#   SDL2::SDL2        SDL2 (static)
#   SDL2::SDL2_mixer  SDL2_mixer (static, no decoders)
#   fusebox_imgui     Dear ImGui with its SDL2 and OpenGL 3 backends
#   glm::glm, nlohmann_json::nlohmann_json, RapidJSON::RapidJSON, fusebox_stb   headers
#   GTest::gtest, GTest::gtest_main, GTest::gmock        (with FUSEBOX_TESTS)
#   benchmark::benchmark, benchmark::benchmark_main      (with FUSEBOX_BENCH)
include(ExternalProject)

set(FUSEBOX_SOURCES_DIR "${CMAKE_SOURCE_DIR}/build/sources" CACHE PATH
    "Where tools/setup.sh web unpacked the library source packages")

# The unpacked folder of one source package, as setup.sh recorded it.
function(fusebox_source_package out package)
  set(record "${FUSEBOX_SOURCES_DIR}/${package}.dir")
  if(NOT EXISTS "${record}")
    message(FATAL_ERROR "The ${package} source package is missing from ${FUSEBOX_SOURCES_DIR}: run tools/setup.sh web")
  endif()
  file(STRINGS "${record}" name LIMIT_COUNT 1)
  set(dir "${FUSEBOX_SOURCES_DIR}/${name}")
  if(NOT IS_DIRECTORY "${dir}")
    message(FATAL_ERROR "${dir} is missing: run tools/setup.sh web")
  endif()
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

set(FUSEBOX_DEPS_PREFIX "${CMAKE_BINARY_DIR}/_deps/install")
file(MAKE_DIRECTORY "${FUSEBOX_DEPS_PREFIX}/include" "${FUSEBOX_DEPS_PREFIX}/include/SDL2"
     "${FUSEBOX_DEPS_PREFIX}/include/bullet")
# The libraries build with the same compiler, flags and optimisation as the game.
set(fusebox_dep_args
  -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX=${FUSEBOX_DEPS_PREFIX}
  -DCMAKE_INSTALL_LIBDIR=lib
  "-DCMAKE_C_FLAGS=-ffp-contract=off"
  "-DCMAKE_CXX_FLAGS=-ffp-contract=off"
  -DBUILD_SHARED_LIBS=OFF)

# SDL2 with its own CMake, as a static library.
fusebox_source_package(SDL2_SOURCE_DIR libsdl2)
ExternalProject_Add(sdl2_build
  SOURCE_DIR "${SDL2_SOURCE_DIR}"
  PREFIX "${CMAKE_BINARY_DIR}/_deps/sdl2"
  CMAKE_ARGS ${fusebox_dep_args} -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
  BUILD_BYPRODUCTS "${FUSEBOX_DEPS_PREFIX}/lib/libSDL2.a"
  LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
# Interface libraries (not imported ones) so that whatever links them waits for their build.
add_library(fusebox_sdl2 INTERFACE)
target_link_libraries(fusebox_sdl2 INTERFACE "${FUSEBOX_DEPS_PREFIX}/lib/libSDL2.a")
target_include_directories(fusebox_sdl2 SYSTEM INTERFACE "${FUSEBOX_DEPS_PREFIX}/include/SDL2")
add_dependencies(fusebox_sdl2 sdl2_build)
add_library(SDL2::SDL2 ALIAS fusebox_sdl2)

# SDL2_mixer, for the sound; the game makes its sounds itself, so no decoder is built.
fusebox_source_package(SDL2_MIXER_SOURCE_DIR libsdl2-mixer)
ExternalProject_Add(sdl2_mixer_build
  SOURCE_DIR "${SDL2_MIXER_SOURCE_DIR}"
  PREFIX "${CMAKE_BINARY_DIR}/_deps/sdl2_mixer"
  DEPENDS sdl2_build
  CMAKE_ARGS ${fusebox_dep_args} -DSDL2_DIR=${FUSEBOX_DEPS_PREFIX}/lib/cmake/SDL2
    "-DCMAKE_FIND_ROOT_PATH=${FUSEBOX_DEPS_PREFIX}" -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF
    -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF
    -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=OFF
  BUILD_BYPRODUCTS "${FUSEBOX_DEPS_PREFIX}/lib/libSDL2_mixer.a"
  LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
add_library(fusebox_sdl2_mixer INTERFACE)
target_link_libraries(fusebox_sdl2_mixer INTERFACE "${FUSEBOX_DEPS_PREFIX}/lib/libSDL2_mixer.a" fusebox_sdl2)
add_dependencies(fusebox_sdl2_mixer sdl2_mixer_build)
add_library(SDL2::SDL2_mixer ALIAS fusebox_sdl2_mixer)

# Bullet's three libraries the engine links.
fusebox_source_package(BULLET_SOURCE_DIR bullet)
set(bullet_libs BulletDynamics BulletCollision LinearMath)
set(bullet_files)
foreach(lib ${bullet_libs})
  list(APPEND bullet_files "${FUSEBOX_DEPS_PREFIX}/lib/lib${lib}.a")
endforeach()
ExternalProject_Add(bullet_build
  SOURCE_DIR "${BULLET_SOURCE_DIR}"
  PREFIX "${CMAKE_BINARY_DIR}/_deps/bullet"
  CMAKE_ARGS ${fusebox_dep_args} -DUSE_DOUBLE_PRECISION=OFF -DBUILD_EXTRAS=OFF
    -DBUILD_BULLET2_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_UNIT_TESTS=OFF
    -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF -DINSTALL_LIBS=ON
    -DUSE_GLUT=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF -DBUILD_BULLET3=OFF
  BUILD_BYPRODUCTS ${bullet_files}
  LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
add_library(fusebox_bullet INTERFACE)
target_link_libraries(fusebox_bullet INTERFACE ${bullet_files})
target_include_directories(fusebox_bullet SYSTEM INTERFACE "${FUSEBOX_DEPS_PREFIX}/include/bullet")
add_dependencies(fusebox_bullet bullet_build)
add_library(Bullet::Bullet ALIAS fusebox_bullet)
set(BULLET_INCLUDE_DIRS "${FUSEBOX_DEPS_PREFIX}/include/bullet")
set(BULLET_LIBRARIES Bullet::Bullet)

# Header-only libraries of the -dev packages, each through its own link.
set(fusebox_headers "${CMAKE_BINARY_DIR}/_deps/headers")
file(MAKE_DIRECTORY "${fusebox_headers}")
foreach(pair "glm;/usr/include/glm" "nlohmann;/usr/include/nlohmann" "stb;/usr/include/stb"
    "rapidjson;/usr/include/rapidjson")
  list(GET pair 0 name)
  list(GET pair 1 target)
  if(NOT EXISTS "${target}")
    message(FATAL_ERROR "${target} is missing: run tools/setup.sh")
  endif()
  file(CREATE_LINK "${target}" "${fusebox_headers}/${name}" SYMBOLIC)
endforeach()
add_library(fusebox_headers INTERFACE)
target_include_directories(fusebox_headers SYSTEM INTERFACE "${fusebox_headers}")
add_library(glm::glm ALIAS fusebox_headers)
add_library(nlohmann_json::nlohmann_json ALIAS fusebox_headers)
add_library(RapidJSON::RapidJSON ALIAS fusebox_headers)
# Debian ships stb's implementations compiled (libstb); here the one the engine uses is compiled.
set(stb_impl "${CMAKE_BINARY_DIR}/_deps/stb_image_write.c")
file(CONFIGURE OUTPUT "${stb_impl}" CONTENT "#define STB_IMAGE_WRITE_IMPLEMENTATION\n#include <stb_image_write.h>\n")
add_library(fusebox_stb STATIC "${stb_impl}")
target_include_directories(fusebox_stb SYSTEM PUBLIC "${fusebox_headers}/stb")

# Dear ImGui and its two backends, compiled directly.
fusebox_source_package(IMGUI_SOURCE_DIR imgui)
add_library(fusebox_imgui STATIC
  ${IMGUI_SOURCE_DIR}/imgui.cpp ${IMGUI_SOURCE_DIR}/imgui_draw.cpp ${IMGUI_SOURCE_DIR}/imgui_tables.cpp
  ${IMGUI_SOURCE_DIR}/imgui_widgets.cpp ${IMGUI_SOURCE_DIR}/imgui_demo.cpp
  ${IMGUI_SOURCE_DIR}/misc/cpp/imgui_stdlib.cpp
  ${IMGUI_SOURCE_DIR}/backends/imgui_impl_sdl.cpp ${IMGUI_SOURCE_DIR}/backends/imgui_impl_opengl3.cpp)
# The folders Debian's imgui.pc names, so the engine's includes read the same on both builds.
target_include_directories(fusebox_imgui SYSTEM PUBLIC ${IMGUI_SOURCE_DIR} ${IMGUI_SOURCE_DIR}/misc/cpp)
target_link_libraries(fusebox_imgui PUBLIC SDL2::SDL2)
target_compile_options(fusebox_imgui PRIVATE -ffp-contract=off)

# GoogleTest from the sources libgtest-dev ships.
if(FUSEBOX_TESTS)
  if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
    message(FATAL_ERROR "/usr/src/googletest is missing: run tools/setup.sh")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # It names its targets GTest::gtest, GTest::gtest_main and GTest::gmock itself.
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/_deps/googletest" EXCLUDE_FROM_ALL)
endif()

# Google Benchmark from its source package, for the benchmarks compiled to wasm (FUSEBOX_BENCH).
# Debian's copy reads no git tags: the version comes from its project() line.
if(FUSEBOX_BENCH)
  fusebox_source_package(BENCHMARK_SOURCE_DIR benchmark)
  set(benchmark_files "${FUSEBOX_DEPS_PREFIX}/lib/libbenchmark_main.a" "${FUSEBOX_DEPS_PREFIX}/lib/libbenchmark.a")
  ExternalProject_Add(benchmark_build
    SOURCE_DIR "${BENCHMARK_SOURCE_DIR}"
    PREFIX "${CMAKE_BINARY_DIR}/_deps/benchmark"
    CMAKE_ARGS ${fusebox_dep_args} -DGIT_VERSION=0.0.0 -DBENCHMARK_ENABLE_TESTING=OFF
      -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_INSTALL=ON
    BUILD_BYPRODUCTS ${benchmark_files}
    LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
  add_library(fusebox_benchmark INTERFACE)
  target_link_libraries(fusebox_benchmark INTERFACE ${benchmark_files})
  target_include_directories(fusebox_benchmark SYSTEM INTERFACE "${FUSEBOX_DEPS_PREFIX}/include")
  target_compile_definitions(fusebox_benchmark INTERFACE BENCHMARK_STATIC_DEFINE)
  add_dependencies(fusebox_benchmark benchmark_build)
  add_library(benchmark::benchmark ALIAS fusebox_benchmark)
  add_library(benchmark::benchmark_main ALIAS fusebox_benchmark)
endif()
