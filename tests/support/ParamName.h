#pragma once
// Names the rows of a TEST_P table after their case's `name` field (a C string or std::string
// made of letters, digits and underscores), so a failure reads "Rows/Suite.test/Boundary":
//   INSTANTIATE_TEST_SUITE_P(Rows, Suite, ::testing::ValuesIn(kRows), fbtest::ParamName());
#include <string>

namespace fbtest {

struct ParamName {
  template <class Info>
  std::string operator()(const Info& info) const {
    return std::string(info.param.name);
  }
};

}  // namespace fbtest
