/*
 * Builds expression trees from token lists and checks how operators are grouped, which static type
 * a tree gets, what it evaluates to, and how it is written to or reduced for a compound
 * assignment. MakeExpression takes values, operator texts, designators and sets in source order;
 * the tests then ask the finished tree for its type, value or error. The fixture's script s is the
 * context of the trees and holds the variables, so a variable must be added to it before a
 * designator for it is made.
 */
#include "script/fsExpression.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumberText.h"
#include "fsTestSupport.h"
#include "fsTreeSupport.h"

namespace kx {
namespace fs_expression_test {

using namespace fstree;
using fstest::AddBody;

// Gives values of different types one text form, so a single table can hold their expected
// results. Arrays recurse into their elements, which keeps a Null inside a set visible, as in
// [1,3,Null,5].
std::string Show(const Variant& v) {
  if (VarIsNull(v)) return "Null";
  if (VarIsArray(v)) {
    std::string s = "[";
    for (const Variant& e : Elements(v)) s += (s.size() > 1 ? "," : "") + Show(e);
    return s + "]";
  }
  return StringToUtf8(VarToStr(v));
}

class TfsExpressionTest : public ::testing::Test {
 protected:
  // The float cases expect a decimal comma, 3,5 for 7 / 2, so the text depends on the format
  // settings and they are reset before a test runs.
  void SetUp() override { ResetFormatSettings(); }
  TfsScript s{nullptr};
};

// typ is checked apart from value because the text cannot show it: a Boolean and a string can both
// read as True.
struct TTreeCase {
  const char* name;
  std::vector<TToken> tokens;
  TfsVarType typ;
  const char* value;
};

TEST_F(TfsExpressionTest, PrioritiesBracketsAndStaticTypes) {
  // The values are picked so that a wrong grouping shows. True xor True or True gives True from
  // left to right, but would give False if or bound tighter. In 3 < 2 and 3 the and goes first, 2
  // and 3 is 2, and 3 < 2 is False. 1 shl 4 shr 2 is 16 shr 2, which is 4.
  const std::vector<TTreeCase> cases = {
      {"product first", {1, u"+", 2, u"*", 3}, fvtInt, "7"},
      {"brackets", {u"(", 1, u"+", 2, u")", u"*", 3}, fvtInt, "9"},
      {"nested brackets", {u"(", u"(", 1, u"+", 2, u")", u"*", u"(", 3, u"-", 1, u")", u")", u"*", 2}, fvtInt, "12"},
      {"left to right", {1, u"-", 2, u"-", 3}, fvtInt, "-4"},
      {"unary minus binds tighter", {u"unminus", 1, u"+", 2}, fvtInt, "1"},
      {"unary minus after an operator", {5, u"-", u"unminus", 2}, fvtInt, "7"},
      {"a < b and c compares a with (b and c)", {3, u"<", 2, u"and", 3}, fvtBool, "False"},
      {"/ is a float", {7, u"/", 2}, fvtFloat, "3,5"},
      {"div stays integer", {7, u"div", 2}, fvtInt, "3"},
      {"int and float", {1, u"+", Variant(0.5)}, fvtFloat, "1,5"},
      {"int64 and float", {Variant(1LL), u"*", Variant(0.5)}, fvtFloat, "0,5"},
      {"int64 / int", {Variant(7LL), u"/", 2}, fvtFloat, "3,5"},
      {"comparison is Boolean", {Variant(u"a"), u"<", Variant(u"b")}, fvtBool, "True"},
      {"strings join", {Variant(u"ab"), u"+", Variant(u"cd")}, fvtString, "abcd"},
      {"strcat of strings", {Variant(u"ab"), u"strcat", Variant(u"cd")}, fvtString, "abcd"},
      {"strcat of numbers adds", {1, u"strcat", 2}, fvtInt, "3"},
      {"not of a Boolean", {u"not", Variant(false), u"=", Variant(true)}, fvtBool, "True"},
      {"shifts", {1, u"shl", 4, u"shr", 2}, fvtInt, "4"},
      {"xor binds like or", {Variant(true), u"xor", Variant(true), u"or", Variant(true)}, fvtBool, "True"},
  };
  for (const TTreeCase& c : cases) {
    SCOPED_TRACE(c.name);
    String error;
    std::unique_ptr<TfsExpression> e(MakeExpression(&s, c.tokens, &error));
    EXPECT_EQ(error, u"");
    EXPECT_EQ(e->Typ(), c.typ);
    EXPECT_EQ(Show(e->GetValue()), c.value);
    EXPECT_TRUE(e->IsReadOnly());
  }
}

TEST_F(TfsExpressionTest, NotAppliesToItsOwnOperandOnly) {
  std::unique_ptr<TfsExpression> e(MakeExpression(&s, {u"not", Variant(true), u"=", Variant(false)}));
  // The value cannot decide this case: (not True) = False and not (True = False) both give True.
  // The tree's shape is examined instead, with the comparison at the root and not as its left
  // child.
  auto* root = dynamic_cast<TEqNode*>(e->Root());
  ASSERT_NE(root, nullptr);
  EXPECT_NE(dynamic_cast<TNotNode*>(root->Left()), nullptr);
  EXPECT_EQ(root->Left()->Left()->GetValue(), Variant(true));
}

TEST_F(TfsExpressionTest, RandomIntegerExpressionsMatchTheirWorkedOutValues) {
  std::ifstream in(std::string(KX_SCRIPT_TEST_DATA) + "/int_expressions.txt");
  // A missing file has to stop the test here, since the loop below would read nothing and report
  // no mismatch.
  ASSERT_TRUE(in.good());
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // A data line holds tokens parted by blanks, then " = " and the result. The first " = " splits
    // it, so the expression itself cannot contain a separate = token.
    const auto eq = line.find(" = ");
    std::istringstream tokens(line.substr(0, eq));
    // The tokens below are made from pointers into these strings. The list is filled completely
    // first, since growing it later could move the strings, and it outlives the tokens.
    std::vector<std::u16string> texts;
    std::vector<TToken> list;
    std::string t;
    while (tokens >> t) texts.push_back(Utf8ToString(t));
    for (const std::u16string& text : texts) {
      // Only a leading digit makes a number; other text is passed on as an operator or bracket. A
      // negative operand therefore has to be written as unminus followed by its digits.
      if (text[0] >= u'0' && text[0] <= u'9') {
        list.emplace_back(StrToInt(text));
      } else {
        list.emplace_back(text.c_str());
      }
    }
    SCOPED_TRACE(line);
    std::unique_ptr<TfsExpression> e(MakeExpression(&s, list));
    EXPECT_EQ(VarToInt64(e->GetValue()), std::stoll(line.substr(eq + 3)));
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST_F(TfsExpressionTest, ShortCircuitOnlyWithTwoStaticBooleans) {
  auto* f = new TfsProcVariable(u"F", fvtBool, u"Boolean", &s, true);
  s.Add(u"F", f);
  int calls = 0;
  // Counts the runs of F and stores True in the function's result item, so calls tells whether an
  // operand was evaluated.
  AddBody(f->Prog(), [&] {
    ++calls;
    f->RefItem()->SetValue(Variant(true));
  });
  TfsVariable* v = AddVariable(s, u"V", fvtVariant, u"Variant", Variant(false));

  std::unique_ptr<TfsExpression> both(MakeExpression(&s, {Variant(false), u"and", MakeDesignator(&s, {{f}})}));
  EXPECT_EQ(both->GetValue(), Variant(false));
  EXPECT_EQ(calls, 0);
  std::unique_ptr<TfsExpression> orTrue(MakeExpression(&s, {Variant(true), u"or", MakeDesignator(&s, {{f}})}));
  EXPECT_EQ(orTrue->GetValue(), Variant(true));
  EXPECT_EQ(calls, 0);
  // False does not settle an or, so F has to run: calls goes from 0 to 1.
  std::unique_ptr<TfsExpression> orFalse(MakeExpression(&s, {Variant(false), u"or", MakeDesignator(&s, {{f}})}));
  EXPECT_EQ(orFalse->GetValue(), Variant(true));
  EXPECT_EQ(calls, 1);

  // V holds False, but its static type is Variant, so the right operand is evaluated all the same
  // and calls reaches 2.
  std::unique_ptr<TfsExpression> variant(MakeExpression(&s, {MakeDesignator(&s, {{v}}), u"and", MakeDesignator(&s, {{f}})}));
  EXPECT_EQ(variant->GetValue(), Variant(false));
  EXPECT_EQ(calls, 2);
}

TEST_F(TfsExpressionTest, SetOperations) {
  // An empty token {} inside a set marks a range between its neighbours: 1, 3, {}, 5 stands for 1
  // and 3..5. Set operators expand it to 1,3,4,5, while a set merely read as a value keeps the
  // marker as Null.
  const struct {
    const char* name;
    std::vector<TToken> tokens;
    const char* value;
  } cases[] = {
      {"union", {MakeSet(&s, {1, 2}), u"+", MakeSet(&s, {2, 3})}, "[1,2,3]"},
      {"intersection", {MakeSet(&s, {1, 2}), u"*", MakeSet(&s, {2, 3})}, "[2]"},
      {"difference", {MakeSet(&s, {1, 2}), u"-", MakeSet(&s, {2})}, "[1]"},
      {"same regardless of order", {MakeSet(&s, {1, 2}), u"=", MakeSet(&s, {2, 1})}, "True"},
      {"not same", {MakeSet(&s, {1, 2}), u"<>", MakeSet(&s, {2, 1})}, "False"},
      {"a repeated element counts once", {MakeSet(&s, {1, 1}), u"+", MakeSet(&s, {})}, "[1]"},
      {"a range", {MakeSet(&s, {1, 3, {}, 5}), u"+", MakeSet(&s, {7})}, "[1,3,4,5,7]"},
      {"4 in a range", {4, u"in", MakeSet(&s, {1, 3, {}, 5})}, "True"},
      {"2 in no range", {2, u"in", MakeSet(&s, {1, 3, {}, 5})}, "False"},
      {"a set read as a value", {MakeSet(&s, {1, 3, {}, 5})}, "[1,3,Null,5]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TfsExpression> e(MakeExpression(&s, c.tokens));
    EXPECT_EQ(Show(e->GetValue()), c.value);
  }
  // Building these trees succeeds; the elements 32 and -1 are refused when the set operation is
  // evaluated.
  std::unique_ptr<TfsExpression> outside(MakeExpression(&s, {MakeSet(&s, {1, 32}), u"+", MakeSet(&s, {1})}));
  EXPECT_THROW(outside->GetValue(), EVariantTypeCastError);
  std::unique_ptr<TfsExpression> negative(MakeExpression(&s, {MakeSet(&s, {-1}), u"*", MakeSet(&s, {1})}));
  EXPECT_THROW(negative->GetValue(), EVariantTypeCastError);
  // A plain integer is taken as the bits themselves, and text gives no bits instead of raising an
  // error.
  EXPECT_EQ(CFxSetOperations::SetValueToBits(Variant(5)), 5u);
  EXPECT_EQ(CFxSetOperations::SetValueToBits(Variant(u"x")), 0u);
}

TEST_F(TfsExpressionTest, InOverAVariantArrayWithRangeMarkers) {
  // The same range form as in a set, but held by a variable: Null between 3 and 5 makes 4 a
  // member, while 2 and 6 stay outside.
  TfsVariable* set = AddVariable(s, u"S", fvtVariant, u"Variant", VarArrayOf({Variant(1), Variant(3), Null(), Variant(5)}));
  for (const auto& [value, expected] : std::vector<std::pair<int, bool>>{{1, true}, {2, false}, {4, true}, {5, true}, {6, false}}) {
    SCOPED_TRACE(value);
    std::unique_ptr<TfsExpression> e(MakeExpression(&s, {value, u"in", MakeDesignator(&s, {{set}})}));
    EXPECT_EQ(e->GetValue(), Variant(expected));
  }
}

TEST_F(TfsExpressionTest, FinalizeReportsTheFirstIncompatibleNode) {
  // Nodes are checked left to right and children before their parent. In True - ('x' * 1) both
  // operators are wrong, and the inner one at 2:9 is reported. An empty position means that the
  // types fit.
  const struct {
    const char* name;
    std::vector<TToken> tokens;
    const char16_t* position;
  } cases[] = {
      {"string mod", {TToken(Variant(u"a"), u"1:1"), TToken(u"mod", u"1:5"), TToken(Variant(2), u"1:9")}, u"1:5"},
      {"left before right",
       {TToken(Variant(u"a"), u"1:1"), TToken(u"mod", u"1:3"), 1, TToken(u"+", u"1:7"), TToken(Variant(true)),
        TToken(u"*", u"1:12"), 2},
       u"1:3"},
      {"children before parent",
       {TToken(Variant(true)), TToken(u"-", u"2:1"), u"(", TToken(Variant(u"x")), TToken(u"*", u"2:9"), 1, u")"},
       u"2:9"},
      {"Boolean and integer", {TToken(Variant(true)), TToken(u"+", u"3:4"), 1}, u"3:4"},
      {"compatible", {1, TToken(u"+", u"4:4"), Variant(2.5)}, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    String error;
    std::unique_ptr<TfsExpression> e(MakeExpression(&s, c.tokens, &error));
    EXPECT_EQ(error, c.position);
  }
}

TEST_F(TfsExpressionTest, IsNeedsAClassOnItsLeft) {
  TfsVariable* x = AddVariable(s, u"x", fvtInt, u"Integer", Variant(1));
  TfsVariable* cls = AddVariable(s, u"Obj", fvtClass, u"TObject", Null());
  std::unique_ptr<TfsExpression> e(MakeExpression(&s, {MakeDesignator(&s, {{x}}), u"is", MakeDesignator(&s, {{cls}})}));
  try {
    e->GetValue();
    FAIL() << "no error";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), u"Cannot use the \"is\" operator for variable named \"x\", which is not a class-type.");
  }
  // A constant has no variable name, so the message carries an empty one.
  std::unique_ptr<TfsExpression> constant(MakeExpression(&s, {5, u"is", MakeDesignator(&s, {{cls}})}));
  try {
    constant->GetValue();
    FAIL() << "no error";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), u"Cannot use the \"is\" operator for variable named \"\", which is not a class-type.");
  }
  // The class variable holds Null, so there is no object to test and the answer is False rather
  // than an error.
  std::unique_ptr<TfsExpression> noObject(
      MakeExpression(&s, {MakeDesignator(&s, {{cls}}), u"is", MakeDesignator(&s, {{cls}})}));
  EXPECT_EQ(noObject->Typ(), fvtBool);
  EXPECT_EQ(noObject->GetValue(), Variant(false));
}

TEST_F(TfsExpressionTest, OptimizeRecognisesCompoundAssignments) {
  TfsVariable* x = AddVariable(s, u"x", fvtInt, u"Integer", Variant(5));
  TfsVariable* str = AddVariable(s, u"s", fvtString, u"String", Variant(u"b"));
  TfsVariable* other = AddVariable(s, u"y", fvtInt, u"Integer", Variant(1));
  // result is the operator Optimize finds, or a blank for none, and value is what the expression
  // yields afterwards. For x := x - 2 * 3 only the 6 to be subtracted remains. 3 * x may swap its
  // sides, but 10 - x and 'a' + s may not, so those stay whole.
  const struct {
    const char* name;
    TfsVariable* target;
    std::vector<TToken> tokens;
    const char16_t* result;
    const char* value;
  } cases[] = {
      {"x := x + 1", x, {MakeDesignator(&s, {{x}}), u"+", 1}, u"+", "1"},
      {"x := x - 2 * 3", x, {MakeDesignator(&s, {{x}}), u"-", 2, u"*", 3}, u"-", "6"},
      {"x := x / 4", x, {MakeDesignator(&s, {{x}}), u"/", 4}, u"/", "4"},
      {"x := 3 * x", x, {3, u"*", MakeDesignator(&s, {{x}})}, u"*", "3"},
      {"x := 10 - x is left alone", x, {10, u"-", MakeDesignator(&s, {{x}})}, u" ", "5"},
      {"x := y + 1 is left alone", x, {MakeDesignator(&s, {{other}}), u"+", 1}, u" ", "2"},
      {"x := x div 2 is left alone", x, {MakeDesignator(&s, {{x}}), u"div", 2}, u" ", "2"},
      {"s := 'a' + s is left alone", str, {Variant(u"a"), u"+", MakeDesignator(&s, {{str}})}, u" ", "ab"},
      {"s := s + 'a'", str, {MakeDesignator(&s, {{str}}), u"+", Variant(u"a")}, u"+", "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TfsExpression> e(MakeExpression(&s, c.tokens));
    std::unique_ptr<TfsDesignator> target(MakeDesignator(&s, {{c.target}}));
    // Optimize must run before GetValue, because it cuts the target out of the tree. x keeps its 5
    // throughout, as nothing is assigned.
    EXPECT_EQ(e->Optimize(target.get()), c.result);
    EXPECT_EQ(Show(e->GetValue()), c.value);
  }
  std::unique_ptr<TfsExpression> e(MakeExpression(&s, {MakeDesignator(&s, {{x}}), u"+", 1}));
  // A target reached through two steps is left alone, even though its item is x.
  std::unique_ptr<TfsDesignator> chain(MakeDesignator(&s, {{x}, {x}}));
  EXPECT_EQ(e->Optimize(chain.get()), u" ");
}

TEST_F(TfsExpressionTest, SingleItemAndWritingThroughTheRootDesignator) {
  TfsVariable* x = AddVariable(s, u"x", fvtInt, u"Integer", Variant(5));
  std::unique_ptr<TfsExpression> variable(VarExpression(&s, x));
  EXPECT_EQ(variable->SingleItem(), x);
  EXPECT_FALSE(variable->IsReadOnly());
  variable->SetValue(Variant(9));
  EXPECT_EQ(x->GetValue(), Variant(9));

  std::unique_ptr<TfsExpression> constant(ConstExpression(&s, Variant(3)));
  EXPECT_EQ(constant->SingleItem(), constant->Root());
  constant->SetValue(Variant(4));  // read-only: ignored
  EXPECT_EQ(constant->GetValue(), Variant(3));

  std::unique_ptr<TfsExpression> sum(MakeExpression(&s, {MakeDesignator(&s, {{x}}), u"+", 1}));
  EXPECT_EQ(sum->SingleItem(), nullptr);
  // A sum has no designator at its root to write through, so the write is dropped and x keeps the
  // 9 from above.
  sum->SetValue(Variant(1));
  EXPECT_EQ(x->GetValue(), Variant(9));

  x->SetIsReadOnly(true);
  std::unique_ptr<TfsExpression> constantVariable(VarExpression(&s, x));
  EXPECT_TRUE(constantVariable->IsReadOnly());
}

TEST_F(TfsExpressionTest, VariantErrorsPassUnchanged) {
  std::unique_ptr<TfsExpression> e(MakeExpression(&s, {1, u"div", 0}));
  EXPECT_THROW(e->GetValue(), EDivByZero);
  // No error string is passed for the mismatched types, so the failure appears when the product is
  // evaluated, with the variant layer's own exception type.
  std::unique_ptr<TfsExpression> text(MakeExpression(&s, {Variant(u"x"), u"*", 2}));
  EXPECT_THROW(text->GetValue(), EVariantTypeCastError);
}

}  // namespace fs_expression_test
}  // namespace kx
