# The game's maths functions: musl's sin, cos, atan2, exp, pow and the rest of the transcendental
# functions (double and float), compiled from Debian's musl source package (tools/setup.sh
# fetches it into build/sources/) into every program, on the desktop and in the browser alike.
#
# Why: glibc (desktop) and emscripten's libc (browser) give other last bits for sinf, cosf,
# atan2f and friends, so the same seed played a different match on the two. The functions that
# IEEE 754 rounds exactly (sqrt, floor, fmod, fabs, ...) are the same everywhere and stay the C
# library's. On the desktop these definitions sit in the executable ahead of libm, so the shared
# libraries the game loads (Bullet, Recast) call them too; in the browser they come ahead of
# emscripten's own copy of the same code.
#
# The same goes for qsort: Detour sorts the polygons of a mesh with it to build the mesh's
# bounding-volume tree, and polygons with equal coordinates come out in another order from glibc's
# merge sort than from musl's smoothsort (the browser's). The two trees visit the polygons in
# another order, so a point exactly as near to two polygons snapped onto the one on the desktop
# and onto the other in the browser, and that seed played another match. musl's qsort is in
# every program too.
#
# Target: fusebox::libm, linked whole (every function, whether or not the game itself calls it).
set(FUSEBOX_SOURCES_DIR "${CMAKE_SOURCE_DIR}/build/sources" CACHE PATH
    "Where tools/setup.sh unpacked the library source packages")
set(_musl_record "${FUSEBOX_SOURCES_DIR}/musl.dir")
if(NOT EXISTS "${_musl_record}")
  message(FATAL_ERROR "The musl source package is missing from ${FUSEBOX_SOURCES_DIR}: run tools/setup.sh")
endif()
file(STRINGS "${_musl_record}" _musl_name LIMIT_COUNT 1)
set(FUSEBOX_MUSL_DIR "${FUSEBOX_SOURCES_DIR}/${_musl_name}")
if(NOT EXISTS "${FUSEBOX_MUSL_DIR}/src/internal/libm.h")
  message(FATAL_ERROR "${FUSEBOX_MUSL_DIR} is not musl's source: run tools/setup.sh")
endif()

set(_musl_math "${FUSEBOX_MUSL_DIR}/src/math")
set(_musl_functions
  sin cos tan asin acos atan atan2 sincos sinh cosh tanh
  exp exp2 expm1 log log2 log10 log1p pow cbrt hypot)
set(_musl_helpers
  __sin __cos __tan __rem_pio2 __rem_pio2_large __expo2
  __sindf __cosdf __tandf __rem_pio2f __expo2f
  __math_divzero __math_invalid __math_oflow __math_uflow __math_xflow
  __math_divzerof __math_invalidf __math_oflowf __math_uflowf __math_xflowf
  exp_data log_data log2_data pow_data exp2f_data logf_data log2f_data powf_data)
set(_musl_sources)
foreach(name ${_musl_functions})
  list(APPEND _musl_sources "${_musl_math}/${name}.c" "${_musl_math}/${name}f.c")
endforeach()
foreach(name ${_musl_helpers})
  list(APPEND _musl_sources "${_musl_math}/${name}.c")
endforeach()

list(APPEND _musl_sources "${FUSEBOX_MUSL_DIR}/src/stdlib/qsort.c"
  "${FUSEBOX_MUSL_DIR}/src/stdlib/qsort_nr.c")

add_library(fusebox_libm STATIC ${_musl_sources})
set_target_properties(fusebox_libm PROPERTIES C_STANDARD 99 C_EXTENSIONS ON
  C_VISIBILITY_PRESET default POSITION_INDEPENDENT_CODE ON)
# libm.h and the tables' headers, and the portable floating-point barriers (no architecture's
# own); musl's internal helper macros (hidden, weak_alias) from a small header of ours, as the C
# library's own headers are used (glibc's on the desktop, emscripten's in the browser).
target_include_directories(fusebox_libm PRIVATE "${CMAKE_CURRENT_LIST_DIR}/musl" "${FUSEBOX_MUSL_DIR}/src/internal"
  "${FUSEBOX_MUSL_DIR}/arch/generic" "${_musl_math}")
target_compile_options(fusebox_libm PRIVATE
  "SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/libm_internal.h"
  -O2 -ffp-contract=off -fno-fast-math -fno-builtin -w)
# Linked whole: the shared libraries' calls are found only among what the program contains.
# (Emscripten's platform file does not say how to link an archive whole; its linker takes the
# same flags as GNU ld.)
if(NOT CMAKE_C_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED AND NOT CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED)
  set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE "LINKER:--whole-archive" "<LINK_ITEM>" "LINKER:--no-whole-archive")
  set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)
endif()
add_library(fusebox::libm INTERFACE IMPORTED GLOBAL)
target_link_libraries(fusebox::libm INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,fusebox_libm>")
