/* The one helper musl's qsort takes from musl's atomic operations: the count of trailing zero
   bits (a plain integer operation, the same on every machine). Found ahead of musl's own
   atomic.h, which needs an architecture's atomic primitives. */
#ifndef FUSEBOX_MUSL_ATOMIC_H
#define FUSEBOX_MUSL_ATOMIC_H
#define a_ctz_l(x) __builtin_ctzl(x)
#endif
