/* What musl's maths and qsort sources take from musl's own internal headers, included first in
   every file of fusebox_libm (cmake/Libm.cmake): the rest of them reads the C library's public
   headers.
   glibc's <math.h> declares other functions under some of musl's internal names (__sin,
   __cos, __tanl, ...), so musl's helpers are renamed after it has been read. */
#ifndef FUSEBOX_LIBM_INTERNAL_H
#define FUSEBOX_LIBM_INTERNAL_H
#include <math.h>
#define weak __attribute__((__weak__))
#define hidden __attribute__((__visibility__("hidden")))
#define weak_alias(old, new) extern __typeof(old) new __attribute__((__weak__, __alias__(#old)))
#define __sin fusebox_musl_sin
#define __cos fusebox_musl_cos
#define __tan fusebox_musl_tan
#define __sinl fusebox_musl_sinl
#define __cosl fusebox_musl_cosl
#define __tanl fusebox_musl_tanl
#define __expo2 fusebox_musl_expo2
#define __expo2f fusebox_musl_expo2f
#define __sindf fusebox_musl_sindf
#define __cosdf fusebox_musl_cosdf
#define __tandf fusebox_musl_tandf
#define __rem_pio2 fusebox_musl_rem_pio2
#define __rem_pio2f fusebox_musl_rem_pio2f
#define __rem_pio2l fusebox_musl_rem_pio2l
#define __rem_pio2_large fusebox_musl_rem_pio2_large
#define __polevll fusebox_musl_polevll
#define __p1evll fusebox_musl_p1evll
#define __lgamma_r fusebox_musl_lgamma_r
#define __lgammaf_r fusebox_musl_lgammaf_r
/* qsort is musl's qsort_r with the comparison wrapped; musl's internal stdlib.h declares it.
   (Neither C library exports the name.) */
#include <stddef.h>
void __qsort_r(void*, size_t, size_t, int (*)(const void*, const void*, void*), void*);
#endif
