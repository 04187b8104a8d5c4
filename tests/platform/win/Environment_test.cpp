/*
 * Checks reading, setting and expanding environment variables, using names of its own that are set
 * before each test and deleted after it.
 */
#include "platform/win/Environment.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

class EnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SetEnvironmentVariable(u"KX_ENV_A", u"alpha"));
    ASSERT_TRUE(SetEnvironmentVariable(u"KX_ENV_EMPTY", u""));
    DeleteEnvironmentVariable(u"KX_ENV_MISSING");
  }
  void TearDown() override {
    DeleteEnvironmentVariable(u"KX_ENV_A");
    DeleteEnvironmentVariable(u"KX_ENV_EMPTY");
  }
};

TEST_F(EnvironmentTest, ReadsExistingEmptyAndMissingVariables) {
  // The stale value shows that a failed read clears the result; only the return value tells a
  // missing variable from an empty one.
  String value = u"stale";
  EXPECT_TRUE(GetEnvironmentVariable(u"KX_ENV_A", value));
  EXPECT_EQ(value, u"alpha");
  EXPECT_TRUE(GetEnvironmentVariable(u"KX_ENV_EMPTY", value));
  EXPECT_EQ(value, u"");
  value = u"stale";
  EXPECT_FALSE(GetEnvironmentVariable(u"KX_ENV_MISSING", value));
  EXPECT_EQ(value, u"");
  // A name that is empty or contains "=" is refused.
  EXPECT_FALSE(SetEnvironmentVariable(u"", u"x"));
  EXPECT_FALSE(SetEnvironmentVariable(u"A=B", u"x"));
}

TEST_F(EnvironmentTest, ExpandsReferencesBetweenPercentSigns) {
  // An unknown name stays as written, and its closing percent sign may open the next reference:
  // "%KX_ENV_MISSING%KX_ENV_A%" keeps "%KX_ENV_MISSING" and then expands "%KX_ENV_A%".
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"%KX_ENV_A%", u"alpha"},
      {u"x%KX_ENV_A%y%KX_ENV_A%z", u"xalphayalphaz"},
      {u"[%KX_ENV_EMPTY%]", u"[]"},
      {u"%KX_ENV_MISSING%", u"%KX_ENV_MISSING%"},
      {u"%KX_ENV_MISSING%KX_ENV_A%", u"%KX_ENV_MISSINGalpha"},
      {u"100%", u"100%"},
      {u"%%", u"%%"},
      {u"50% of %KX_ENV_A%", u"50% of alpha"},
      {u"", u""},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(ExpandEnvironmentStrings(text), expected) << StringToUtf8(text);
  }
}

}  // namespace
}  // namespace kx
