/*
 * Checks how environments answer a name with a Variant: a single value, a prefix placed before
 * another environment, and one environment laid over another. Unassigned stands for a name that is
 * not known, and that answer is what lets a lookup fall through from an extension to the original.
 */
#include "backend/Backend.Env.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(BackendEnv, ValueAnswersItsExactNameOnly) {
  const Ref<IEnv> env = New::Value(u"Value", 5);
  EXPECT_EQ(VarToInteger(env->Apply(u"Value")), 5);
  EXPECT_TRUE(VarIsEmpty(env->Apply(u"value")));
  EXPECT_TRUE(VarIsEmpty(env->Apply(u"Value2")));
  EXPECT_TRUE(VarIsEmpty(New::Empty()->Apply(u"Value")));
}

TEST(BackendEnv, NestedNamesPassThePartAfterTheFirstFullStop) {
  // The second value has a full stop in its own name. Row.Sub.Y must therefore reach the inner
  // environment as Sub.Y, uncut after the first full stop, and pass the X entry on its way.
  const Ref<IEnv> inner = New::Extend(New::Value(u"X", u"x"), New::Value(u"Sub.Y", u"not reached"));
  const Ref<IEnv> row = New::Nested(u"Row", inner);
  const Ref<IEnv> deep = New::Nested(u"Row", New::Nested(u"Sub", New::Value(u"X", 42)));
  const struct {
    const Ref<IEnv>* env;
    const char16_t* name;
    const char16_t* expected;  // nullptr: Unassigned
  } cases[] = {
      {&row, u"Row.X", u"x"},
      {&row, u"RowBuffer.X", nullptr},
      {&row, u"Row", nullptr},
      {&row, u"row.X", nullptr},
      {&row, u"Row.", nullptr},
      {&row, u".X", nullptr},
      {&row, u"Row.Sub.Y", u"not reached"},
      {&deep, u"Row.Sub.X", u"42"},
      {&deep, u"Row.X", nullptr},
      {&deep, u"Sub.X", nullptr},
  };
  for (const auto& c : cases) {
    const Variant value = (*c.env)->Apply(c.name);
    if (c.expected == nullptr)
      EXPECT_TRUE(VarIsEmpty(value)) << StringToUtf8(c.name);
    else
      EXPECT_EQ(VarToStr(value), c.expected) << StringToUtf8(c.name);
  }
}

TEST(BackendEnv, ExtensionHidesTheOriginalUnlessUnassigned) {
  const Ref<IEnv> orig = New::Value(u"A", 5);
  // Null, an empty string and 0 are real answers and hide the 5 beneath. Only Unassigned, as in
  // the fifth check, lets the original answer.
  EXPECT_TRUE(VarIsNull(New::Extend(New::Value(u"A", Null()), orig)->Apply(u"A")));
  EXPECT_EQ(VarToStr(New::Extend(New::Value(u"A", u""), orig)->Apply(u"A")), u"");
  EXPECT_TRUE(VarIsStr(New::Extend(New::Value(u"A", u""), orig)->Apply(u"A")));
  EXPECT_EQ(VarToInteger(New::Extend(New::Value(u"A", 0), orig)->Apply(u"A")), 0);
  EXPECT_EQ(VarToInteger(New::Extend(New::Value(u"A", Unassigned()), orig)->Apply(u"A")), 5);
  EXPECT_EQ(VarToInteger(New::Extend(New::Empty(), orig)->Apply(u"A")), 5);
  EXPECT_EQ(VarToInteger(New::Extend(New::Value(u"A", 7), orig)->Apply(u"A")), 7);
  EXPECT_TRUE(VarIsEmpty(New::Extend(New::Empty(), orig)->Apply(u"B")));
}

}  // namespace
}  // namespace kx
