// The maths functions every build links (cmake/Libm.cmake): the same bits on the desktop and in
// the browser, so that one seed plays one match on both. The rows are arguments on which the
// desktop's glibc and the browser's libc disagree in the last bit; the expected bits are the ones
// both builds must give. Also the C library's sort, which puts equal keys in its own order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

namespace {

std::uint64_t Bits(double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

std::uint64_t Bits(float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

struct LibmCase {
  const char* name;
  double x, y;  // y only for atan2
  std::uint64_t bits;
};

// Opaque to the optimiser, so the call is made at run time and not folded by the compiler.
template <typename T>
T Opaque(T v) {
  volatile T keep = v;
  return keep;
}

std::uint64_t Call(const LibmCase& c) {
  const std::string f = c.name;
  const float xf = Opaque(static_cast<float>(c.x));
  const float yf = Opaque(static_cast<float>(c.y));
  const double xd = Opaque(c.x);
  const double yd = Opaque(c.y);
  if (f == "sinf") return Bits(std::sin(xf));
  if (f == "cosf") return Bits(std::cos(xf));
  if (f == "atan2f") return Bits(std::atan2(xf, yf));
  if (f == "acosf") return Bits(std::acos(xf));
  if (f == "sin") return Bits(std::sin(xd));
  if (f == "cos") return Bits(std::cos(xd));
  if (f == "atan2") return Bits(std::atan2(xd, yd));
  ADD_FAILURE() << "no such function in the table: " << f;
  return 0;
}

class LibmBits : public ::testing::TestWithParam<LibmCase> {};

TEST_P(LibmBits, gives_the_same_last_bit_on_every_build) {
  const LibmCase& c = GetParam();
  EXPECT_EQ(Call(c), c.bits) << std::hexfloat << c.name << "(" << c.x << ", " << c.y << ")";
}

// The float rows' arguments are floats, the double rows' are exact doubles.
INSTANTIATE_TEST_SUITE_P(
    Libm, LibmBits,
    ::testing::Values(LibmCase{"sinf", -0x1.7084e4p+1, 0, 0xbe84e153},
                      LibmCase{"sinf", 0x1.36077p+1, 0, 0x3f28b455},
                      LibmCase{"sinf", 0x1.de82b8p+3, 0, 0x3f2f5783},
                      LibmCase{"cosf", -0x1.585eep+3, 0, 0xbe6d6d9a},
                      LibmCase{"cosf", -0x1.cc269ep+2, 0, 0x3f1dca6d},
                      LibmCase{"cosf", -0x1.76506p+3, 0, 0x3f254275},
                      LibmCase{"atan2f", 0x1.890ff2p+3, -0x1.409062p+2, 0x3ffa9f67},
                      LibmCase{"atan2f", -0x1.0b4142p+3, 0x1.626e5ap+1, 0xbfa0156c},
                      LibmCase{"atan2f", -0x1.5b2768p+1, 0x1.a07b0cp+2, 0xbeca2db1},
                      LibmCase{"acosf", 0x1.48d7bp-1, 0, 0x3f5f932b},
                      LibmCase{"acosf", 0x1.d4096p-1, 0, 0x3ed5b955},
                      LibmCase{"acosf", 0x1.a5d166p-2, 0, 0x3f92b774},
                      LibmCase{"sin", 0x1.d7575cp+3, 0, 0x3fea8cceb789e0ec},
                      LibmCase{"sin", 0x1.95ffc6p+3, 0, 0x3fbeed235be31502},
                      LibmCase{"sin", -0x1.18e768p+3, 0, 0xbfe34707451e2a80},
                      LibmCase{"cos", 0x1.81ab7p+3, 0, 0x3febdcb0e791d039},
                      LibmCase{"cos", 0x1.7e8b6cp+3, 0, 0x3fea31db59cc4915},
                      LibmCase{"cos", 0x1.3d45d6p+3, 0, 0xbfec3c15252c5841},
                      LibmCase{"atan2", 0x1.0f1eb4p-1, 0x1.da75bcp+0, 0x3fd1cfa9565b6a77},
                      LibmCase{"atan2", 0x1.cca49cp+1, -0x1.b3bfep+1, 0x4002a0a05dcd93b2},
                      LibmCase{"atan2", -0x1.ce7da4p+3, -0x1.4adef8p+1, 0xbffbf6e5d6eb3e17}),
    [](const ::testing::TestParamInfo<LibmCase>& info) {
      return std::string(info.param.name) + "_" + std::to_string(info.index);
    });

// Detour builds a mesh's bounding-volume tree with qsort, and the tree's order decides which of
// two polygons exactly as near to a point a snap takes: equal keys must come out in the same
// order on every build. These are musl's (the browser's); glibc's merge sort keeps equal keys in
// the order they came in (0, 3, 6, ... here).
struct Keyed {
  int key, tag;
};

int CompareKeys(const void* a, const void* b) {
  const int x = static_cast<const Keyed*>(a)->key, y = static_cast<const Keyed*>(b)->key;
  return (x > y) - (x < y);
}

TEST(Libm, qsort_puts_equal_keys_in_the_same_order_on_every_build) {
  std::vector<Keyed> items;
  for (int i = 0; i < 16; ++i) items.push_back({(i * 7) % 3, i});
  std::qsort(items.data(), items.size(), sizeof(Keyed), CompareKeys);
  std::vector<int> tags;
  for (const Keyed& k : items) tags.push_back(k.tag);
  EXPECT_EQ(tags, (std::vector<int>{0, 15, 12, 3, 9, 6, 7, 13, 1, 4, 10, 5, 2, 11, 8, 14}));
}

#if !defined(__EMSCRIPTEN__)
// Bullet and Recast are shared libraries on the desktop and call these functions through the
// dynamic linker: the program's own definitions must be the ones it finds first, or the physics
// would still run on glibc's bits (and Detour's trees on glibc's sort).
TEST(Libm, shared_libraries_find_the_programs_own_functions) {
  Dl_info program{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&Call), &program), 0);
  for (const char* name : {"sinf", "cosf", "sincosf", "acosf", "asinf", "atan2f", "powf", "sin",
                           "cos", "atan2", "exp", "log", "pow", "qsort"}) {
    void* found = dlsym(RTLD_DEFAULT, name);
    ASSERT_NE(found, nullptr) << name;
    Dl_info where{};
    ASSERT_NE(dladdr(found, &where), 0) << name;
    EXPECT_STREQ(where.dli_fname, program.dli_fname) << name << " is not the program's own";
  }
}
#endif

}  // namespace
