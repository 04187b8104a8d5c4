/*
 * Binary and unary variant operators are run over tables of operands, and each result is compared
 * with the expected variant as text that includes its type. A right value in the wrong type
 * therefore fails too. Rows that must fail are kept in a separate table that names the exception
 * class. The fixture resets the format settings before each test, because operands given as text
 * are parsed with them.
 */
#include "platform/rtl/VariantOps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/rtl/FormatSettings.h"

namespace kx {
namespace variant_ops_test {

// Null is handled first because it has no text of its own and would otherwise look like an empty
// string. Other values read as type and text, so Variant(15) gives "Integer:15".
std::string Show(const Variant& v) {
  if (VarIsNull(v)) return "Null";
  return StringToUtf8(VarTypeAsText(v.VType()) + u":" + VarToStr(v));
}

// The unary table uses this struct too; there the right operand is Unassigned and is not passed
// on.
struct TCase {
  const char* name;
  Variant left;
  Variant right;
  TVarOp op;
  Variant expected;  // compared by type and value
};

struct TErrorCase {
  const char* name;
  Variant left;
  Variant right;
  TVarOp op;
  const char16_t* errorClass;
};

// The row with "2,5" needs a comma as the decimal separator, so settings left over from another
// test would change its outcome.
class VariantOpsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetFormatSettings(); }
};

const long long kInt64Max = 9223372036854775807LL;

TEST_F(VariantOpsTest, TheRuleTable) {
  // Some rows worked through: true is stored as -1, so true + 5 is 4 and true and 6 is 6. The
  // double 7.6 rounds to 8 before div, giving 4. A shift count of 33 on a 32-bit value acts as 33
  // - 32 = 1, so 1 becomes 2. Shifting -1 right by 28 leaves the top four of 32 set bits, which is
  // 15. Scaled currency 15000 is 1.5, so adding 2 gives 3.5, or 35000.
  const std::vector<TCase> cases = {
      {"null left", Null(), Variant(1), opAdd, Null()},
      {"null right", Variant(u"a"), Null(), opAdd, Null()},
      {"null and", Null(), Variant(true), opAnd, Null()},
      {"two strings join", Variant(u"ab"), Variant(u"cd"), opAdd, Variant(u"abcd")},
      {"ansi strings stay ansi", Variant::FromAnsi(u"a"), Variant::FromAnsi(u"b"), opAdd, Variant::FromAnsi(u"ab")},
      {"empty beside a string", Unassigned(), Variant(u"x"), opAdd, Variant(u"x")},
      {"string against integer", Variant(u"12"), Variant(3), opAdd, Variant(15)},
      {"string against integer subtracts", Variant(u"12"), Variant(3), opSubtract, Variant(9)},
      {"two strings multiply as numbers", Variant(u"3"), Variant(u"4"), opMultiply, Variant(12)},
      {"float text", Variant(u"2,5"), Variant(2), opMultiply, Variant(5.0)},
      {"date counts as double", Variant::FromDate(10.5), Variant(1), opAdd, Variant(11.5)},
      {"booleans are -1/0", Variant(true), Variant(5), opAdd, Variant(4)},
      {"empty is zero", Unassigned(), Variant(5), opSubtract, Variant(-5)},
      {"int plus double", Variant(1), Variant(0.5), opAdd, Variant(1.5)},
      {"currency plus int", Variant(Currency::FromScaled(15000)), Variant(2), opAdd, Variant(Currency::FromScaled(35000))},
      {"currency times int", Variant(Currency::FromScaled(15000)), Variant(3), opMultiply,
       Variant(Currency::FromScaled(45000))},
      {"currency plus double", Variant(Currency::FromScaled(15000)), Variant(0.25), opAdd, Variant(1.75)},
      {"and of booleans", Variant(true), Variant(false), opAnd, Variant(false)},
      {"or of booleans", Variant(true), Variant(false), opOr, Variant(true)},
      {"xor of booleans", Variant(true), Variant(true), opXor, Variant(false)},
      {"boolean against boolean text", Variant(true), Variant(u"False"), opOr, Variant(true)},
      {"and of integers", Variant(12), Variant(10), opAnd, Variant(8)},
      {"or of integers", Variant(12), Variant(3), opOr, Variant(15)},
      {"xor of integers", Variant(12), Variant(10), opXor, Variant(6)},
      {"boolean and integer is bitwise", Variant(true), Variant(6), opAnd, Variant(6)},
      {"32-bit overflow widens", Variant(2147483647), Variant(1), opAdd, Variant(2147483648LL)},
      {"32-bit product widens", Variant(100000), Variant(100000), opMultiply, Variant(10000000000LL)},
      {"64-bit operand stays 64-bit", Variant(1LL), Variant(1), opAdd, Variant(2LL)},
      {"/ of integers gives a double", Variant(7), Variant(2), opDivide, Variant(3.5)},
      {"/ exact still a double", Variant(8), Variant(2), opDivide, Variant(4.0)},
      {"div truncates", Variant(7), Variant(2), opIntDivide, Variant(3)},
      {"div truncates toward zero", Variant(-7), Variant(2), opIntDivide, Variant(-3)},
      {"mod truncates toward zero", Variant(-7), Variant(2), opModulus, Variant(-1)},
      {"mod of a negative divisor", Variant(7), Variant(-2), opModulus, Variant(1)},
      {"div of a double rounds it first", Variant(7.6), Variant(2), opIntDivide, Variant(4)},
      {"shl", Variant(1), Variant(4), opShiftLeft, Variant(16)},
      {"shr fills with zeros", Variant(-1), Variant(28), opShiftRight, Variant(15)},
      {"shl keeps 32 bits", Variant(1), Variant(33), opShiftLeft, Variant(2)},
      {"shl of a 64-bit operand", Variant(1LL), Variant(40), opShiftLeft, Variant(1099511627776LL)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Variant result = VarBinaryOp(c.left, c.right, c.op);
    EXPECT_EQ(Show(result), Show(c.expected));
  }
}

TEST_F(VariantOpsTest, UnaryOperators) {
  // Negating true gives 1 because true counts as -1, while not keeps a boolean logical and turns
  // the integer 5 into -6. The lowest 32-bit value is written as -2147483647 - 1 so that the
  // expression stays an int; the literal 2147483648 would already have a wider type.
  const std::vector<TCase> cases = {
      {"not of null", Null(), Unassigned(), opNot, Null()},
      {"minus of null", Null(), Unassigned(), opNegate, Null()},
      {"not of a boolean is logical", Variant(true), Unassigned(), opNot, Variant(false)},
      {"not of an integer is bitwise", Variant(5), Unassigned(), opNot, Variant(-6)},
      {"not of a 64-bit integer", Variant(0LL), Unassigned(), opNot, Variant(-1LL)},
      {"minus of an integer", Variant(5), Unassigned(), opNegate, Variant(-5)},
      {"minus of the lowest 32-bit integer widens", Variant(-2147483647 - 1), Unassigned(), opNegate,
       Variant(2147483648LL)},
      {"minus of a double", Variant(2.5), Unassigned(), opNegate, Variant(-2.5)},
      {"minus of a boolean", Variant(true), Unassigned(), opNegate, Variant(1)},
      {"minus of number text", Variant(u"7"), Unassigned(), opNegate, Variant(-7)},
      {"minus of currency", Variant(Currency::FromScaled(5)), Unassigned(), opNegate, Variant(Currency::FromScaled(-5))},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Show(VarUnaryOp(c.left, c.op)), Show(c.expected));
  }
}

TEST_F(VariantOpsTest, ErrorsOfTheRuleTable) {
  const Variant array = VarArrayOf({Variant(1)});
  // Division by zero has two outcomes: div and mod raise EDivByZero, and / raises EZeroDivide. The
  // text "0" ends the same way as the number because it is converted before the division.
  const std::vector<TErrorCase> cases = {
      {"text that is no number", Variant(u"abc"), Variant(1), opAdd, u"EVariantTypeCastError"},
      {"text that is no number under mod", Variant(1), Variant(u"x"), opModulus, u"EVariantTypeCastError"},
      {"beyond 64 bits", Variant(kInt64Max), Variant(1), opAdd, u"EVariantOverflowError"},
      {"product beyond 64 bits", Variant(kInt64Max), Variant(2), opMultiply, u"EVariantOverflowError"},
      {"div by zero", Variant(1), Variant(0), opIntDivide, u"EDivByZero"},
      {"mod by zero", Variant(1), Variant(0), opModulus, u"EDivByZero"},
      {"/ by zero", Variant(1), Variant(0), opDivide, u"EZeroDivide"},
      {"/ by zero text", Variant(1), Variant(u"0"), opDivide, u"EZeroDivide"},
      {"an array", array, Variant(1), opAdd, u"EVariantInvalidOpError"},
  };
  for (const TErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The catch takes the common Exception base since the rows mix variant errors with arithmetic
    // ones; the exact class is then checked by name.
    try {
      const Variant result = VarBinaryOp(c.left, c.right, c.op);
      ADD_FAILURE() << "no error, got " << Show(result);
    } catch (const Exception& e) {
      EXPECT_EQ(StringToUtf8(e.ClassName()), StringToUtf8(c.errorClass));
    }
  }
  // Negating the lowest 64-bit value needs 9223372036854775808, one more than kInt64Max. The
  // 32-bit counterpart widens to Int64, but here there is no wider result type, so it throws.
  EXPECT_THROW(VarNeg(Variant(static_cast<long long>(-kInt64Max - 1))), EVariantOverflowError);
  try {
    VarAdd(Variant(u"abc"), Variant(1));
  } catch (const Exception& e) {
    // The message names Double as the target although the other operand is an Integer, which shows
    // the type that text is converted to when it meets a number.
    EXPECT_EQ(StringToUtf8(e.Message()), "Could not convert variant of type (UnicodeString) into type (Double)");
  }
}

}  // namespace variant_ops_test
}  // namespace kx
