// Prints the game's float text for a fixed spread of values, one per line, through fb::ToChars
// and back through fb::FromChars. Built once against each standard library; the two outputs
// must be the same file (tests/compat/SameOutput.cmake). Exits 1 if a text does not read back.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/compat/StdCompat.h"
#include "tests/compat/CompatScaffold.h"

namespace {

using fbtest::compat::Bits;
using fbtest::compat::BitsOf;

int failures = 0;

template <class T, class U>
void Print(T v) {
  char buf[64];
  auto r = fb::ToChars(buf, buf + sizeof buf, v);
  *r.ptr = '\0';
  T back = 0;
  fb::FromChars(buf, r.ptr, back);
  if (!std::isnan(v) && BitsOf<U>(back) != BitsOf<U>(v)) {
    std::fprintf(stderr, "chars_probe: %s does not read back\n", buf);
    ++failures;
  }
  std::printf("%s\n", buf);
}

}  // namespace

int main() {
  for (int e = -149; e <= 127; ++e) Print<float, uint32_t>(std::ldexp(1.0f, e));
  for (int e = -1074; e <= 1023; e += 3) Print<double, uint64_t>(std::ldexp(1.0, e));
  Bits bits;
  for (int i = 0; i < 20000; ++i) {
    const float f = BitsOf<float>(static_cast<uint32_t>(bits.Next()));
    const double d = BitsOf<double>(bits.Next());
    if (!std::isnan(f)) Print<float, uint32_t>(f);
    if (!std::isnan(d)) Print<double, uint64_t>(d);
    Print<float, uint32_t>(static_cast<float>(bits.Next() % 100000) / 100.0f);
  }
  int n = 0;
  fbtest::compat::Steps s = fbtest::compat::Count(n);
  s.h.resume();
  s.h.resume();
  const bool resumed = n == 2 && s.h.done();
  s.h.destroy();
  if (!resumed) {
    std::fprintf(stderr, "chars_probe: the coroutine did not run through\n");
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}
