/*
 * Variant records are checked from their byte layout up through type names, conversions, interface
 * references, queries and comparisons. Most rules are rows in tables, and a loop runs each row
 * under a trace that identifies it. The fixture resets the format settings around each test and
 * removes the date text handlers afterwards, as both are shared state that would leak into the
 * next test. Conversion failures are checked by class name and full message, so the wording is
 * part of what is pinned down.
 */
#include "platform/rtl/Variants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "platform/rtl/NumberText.h"

namespace kx {
// Named rather than anonymous: unity builds merge this file with other tests.
namespace variants_test {

std::string Show(StringView s) { return StringToUtf8(s); }

// Date text stands in for the date unit: whole days as "d<number>".
String TestDateToStr(double value) { return u"d" + IntToStr(static_cast<std::int64_t>(value)); }
// Text without the d prefix, or with nothing after it, is refused and leaves value untouched.
// "d45000" gives 45000.0.
bool TestStrToDate(StringView text, double& value) {
  if (text.size() < 2 || text[0] != u'd') return false;
  value = static_cast<double>(StrToInt(text.substr(1)));
  return true;
}

// Clearing the handlers matters to the failure table, which expects that dates have no text form
// when no handlers are set.
class VariantsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetFormatSettings(); }
  void TearDown() override {
    SetVariantDateTextHandlers(nullptr, nullptr);
    ResetFormatSettings();
  }
};

TEST_F(VariantsTest, RecordLayoutIsThePlatformsAndCopiesBitForBit) {
  // These codes are stored in records and combined as bits, so the numbers themselves must not
  // change.
  EXPECT_EQ(varArray, 0x2000);
  EXPECT_EQ(varString, 256);
  EXPECT_EQ(varUString, 258);
  EXPECT_EQ(varInt64, 20);
  EXPECT_EQ(varStrArg, 72);

  const Variant v(0x01020304);
  const TVarData raw = v.Data();  // a bit copy, as a raw record cast takes it
  // The type word comes first, then the payload at offset 8 with the lowest byte first: varInteger
  // is 3, and 0x01020304 is laid out as 04 03 02 01. The comparison stops after these 12 bytes, so
  // the rest of the record is not checked.
  const unsigned char expected[12] = {0x03, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(std::memcmp(raw.Bytes(), expected, sizeof expected), 0);

  // True is stored as -1, all bits set, which is why it also converts to the number -1 further
  // down.
  const Variant b(true);
  EXPECT_EQ(b.Data().VBoolean, -1);
  // Currency is an integer count of ten-thousandths, so 12345 stands for 1.2345 and is stored
  // unchanged.
  EXPECT_EQ(Variant(Currency::FromScaled(12345)).Data().VCurrency, 12345);

  // Adopt and Release hand a record over without copying its payload.
  Variant s(u"text");
  // Release empties the source, so the string has one owner at a time. The raw record does not
  // free its payload; that duty passes to the Variant made by Adopt.
  TVarData taken = s.Release();
  EXPECT_TRUE(VarIsEmpty(s));
  Variant back = Variant::Adopt(taken);
  EXPECT_EQ(VarToStr(back), u"text");
}

TEST_F(VariantsTest, TypeNames) {
  // An array code is the array bit plus an element code and reads as "Array" and the element name.
  // A code with no name falls back to a dollar sign and four hex digits, as in $0FF0.
  const std::vector<std::pair<TVarType, const char16_t*>> cases = {
      {varEmpty, u"Empty"},        {varNull, u"Null"},          {varSmallint, u"Smallint"},
      {varInteger, u"Integer"},    {varSingle, u"Single"},      {varDouble, u"Double"},
      {varCurrency, u"Currency"},  {varDate, u"Date"},          {varOleStr, u"OleStr"},
      {varBoolean, u"Boolean"},    {varVariant, u"Variant"},    {varShortInt, u"ShortInt"},
      {varByte, u"Byte"},          {varWord, u"Word"},          {varLongWord, u"Cardinal"},
      {varInt64, u"Int64"},        {varUInt64, u"UInt64"},      {varString, u"String"},
      {varUString, u"UnicodeString"}, {varArray | varByte, u"Array Byte"},
      {varArray | varVariant, u"Array Variant"}, {0x0FF0, u"$0FF0"},
  };
  for (const auto& [type, name] : cases) EXPECT_EQ(VarTypeAsText(type), name) << type;
}

struct ConversionCase {
  Variant source;
  TVarType target;
  Variant expected;
};

TEST_F(VariantsTest, ConvertsEachTypeToEachOtherItHasAFormIn) {
  // The rows that turn dates into text and back need these handlers, so they are set before any
  // conversion runs.
  SetVariantDateTextHandlers(TestDateToStr, TestStrToDate);
  const Variant i42(42);
  // Rows worked through: 42 as currency is 42 * 10000 = 420000. The value 0.00025 scales to 2.5
  // and goes to the even 2, while 0.00035 scales to 3.5 and goes to 4. The text "1,5" becomes the
  // integer 2 and "2,5" also becomes 2, so text with a fraction rounds as a float does. "$1F" is
  // read as hex, 31.
  const std::vector<ConversionCase> cases = {
      // From an integer.
      {i42, varSmallint, Variant(std::int16_t{42})},
      {i42, varShortInt, Variant(std::int8_t{42})},
      {i42, varByte, Variant(std::uint8_t{42})},
      {i42, varWord, Variant(std::uint16_t{42})},
      {i42, varLongWord, Variant(42u)},
      {i42, varInt64, Variant(42LL)},
      {i42, varUInt64, Variant(42ULL)},
      {i42, varSingle, Variant(42.0f)},
      {i42, varDouble, Variant(42.0)},
      {i42, varCurrency, Variant(Currency::FromScaled(420000))},
      {i42, varDate, Variant::FromDate(42)},
      {i42, varBoolean, Variant(true)},
      {Variant(0), varBoolean, Variant(false)},
      {i42, varUString, Variant(u"42")},
      {i42, varOleStr, Variant::FromOleStr(u"42")},
      {i42, varString, Variant::FromAnsi(u"42")},
      {Variant(-7LL), varUString, Variant(u"-7")},
      {Variant(std::numeric_limits<std::uint64_t>::max()), varUString, Variant(u"18446744073709551615")},
      // Floats round to whole numbers halves to even, as the platform's Round.
      {Variant(2.5), varInteger, Variant(2)},
      {Variant(3.5), varInteger, Variant(4)},
      {Variant(-2.5), varInteger, Variant(-2)},
      {Variant(2.6), varInt64, Variant(3LL)},
      {Variant(1.5), varUString, Variant(u"1,5")},
      {Variant(0.1f), varUString, Variant(u"0,1")},
      {Variant(1.0), varBoolean, Variant(true)},
      {Variant(0.00025), varCurrency, Variant(Currency::FromScaled(2))},
      {Variant(0.00035), varCurrency, Variant(Currency::FromScaled(4))},
      {Variant(-0.00025), varCurrency, Variant(Currency::FromScaled(-2))},
      {Variant(1.5), varDate, Variant::FromDate(1.5)},
      // Currency.
      {Variant(Currency::FromScaled(25000)), varInteger, Variant(2)},
      {Variant(Currency::FromScaled(35000)), varInteger, Variant(4)},
      {Variant(Currency::FromScaled(-35000)), varInteger, Variant(-4)},
      {Variant(Currency::FromScaled(25000)), varDouble, Variant(2.5)},
      {Variant(Currency::FromScaled(25000)), varUString, Variant(u"2,5")},
      // Booleans count as -1 and 0 and read "True" and "False".
      {Variant(true), varInteger, Variant(-1)},
      {Variant(true), varDouble, Variant(-1.0)},
      {Variant(true), varUString, Variant(u"True")},
      {Variant(false), varUString, Variant(u"False")},
      // Dates.
      {Variant::FromDate(45000.75), varDouble, Variant(45000.75)},
      {Variant::FromDate(45000), varUString, Variant(u"d45000")},
      {Variant(u"d45000"), varDate, Variant::FromDate(45000)},
      // Text.
      {Variant(u"12"), varInteger, Variant(12)},
      {Variant(u" -12"), varSmallint, Variant(std::int16_t{-12})},
      {Variant(u"$1F"), varInteger, Variant(31)},
      {Variant(u"1,5"), varInteger, Variant(2)},
      {Variant(u"2,5"), varInteger, Variant(2)},
      {Variant(u"1,5"), varDouble, Variant(1.5)},
      {Variant(u"12,3456"), varCurrency, Variant(Currency::FromScaled(123456))},
      {Variant(u"true"), varBoolean, Variant(true)},
      {Variant(u"0"), varBoolean, Variant(false)},
      {Variant(u"9223372036854775807"), varInt64, Variant(std::numeric_limits<std::int64_t>::max())},
      {Variant(u"18446744073709551615"), varUInt64, Variant(std::numeric_limits<std::uint64_t>::max())},
      {Variant(u"Účet"), varString, Variant::FromAnsi(u"Účet")},
      {Variant::FromAnsi(u"Účet"), varUString, Variant(u"Účet")},
      {Variant::FromOleStr(u"x"), varUString, Variant(u"x")},
      // Empty is the zero of every type; Null and Empty are reachable from anything.
      {Unassigned(), varInteger, Variant(0)},
      {Unassigned(), varDouble, Variant(0.0)},
      {Unassigned(), varBoolean, Variant(false)},
      {Unassigned(), varUString, Variant(u"")},
      {i42, varNull, Null()},
      {i42, varEmpty, Unassigned()},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(Show(VarTypeAsText(c.source.VType())) + " -> " + Show(VarTypeAsText(c.target)));
    const Variant result = VarAsType(c.source, c.target);
    // The type is checked apart from the value because values of different types can compare as
    // equal, as the integer 1 and the double 1.0 do.
    EXPECT_EQ(result.VType(), c.target);
    EXPECT_EQ(result.VType(), c.expected.VType());
    EXPECT_TRUE(VarSameValue(result, c.expected)) << Show(VarToStr(result)) << " vs " << Show(VarToStr(c.expected));
  }
  // "Variant" as a target keeps the value as it is.
  EXPECT_TRUE(VarIsNull(VarAsType(Null(), varVariant)));
  // Asking for varVariant is no conversion at all, so Null passes without the error that other
  // targets raise and an integer stays an integer.
  EXPECT_EQ(VarAsType(i42, varVariant).VType(), varInteger);
}

TEST_F(VariantsTest, EightBitStringsKeepTheirCodePage) {
  const Variant a = Variant::FromAnsi(u"ľ");
  EXPECT_EQ(VarToAnsiBytes(a), std::string("\xBE"));
  // The literal is split in two because a hex escape takes in every hex digit that follows, and
  // the e of "et" would be read as part of \xE8.
  EXPECT_EQ(VarToAnsiBytes(Variant(u"Účet")), std::string("\xDA\xE8" "et"));
  // What code page 1250 cannot hold becomes '?'.
  EXPECT_EQ(VarToAnsiBytes(Variant(u"a中b")), std::string("a?b"));
  // The caller states the code page of the bytes: 0xBE is one letter in 1250, while 0xC3 0xA9 is a
  // two-byte UTF-8 sequence under 65001.
  EXPECT_EQ(VarToStr(Variant::FromAnsiBytes("\xBE", 1250)), u"ľ");
  EXPECT_EQ(VarToStr(Variant::FromAnsiBytes("\xC3\xA9", 65001)), u"é");
}

struct FailingCase {
  Variant source;
  TVarType target;
  const char* className;
  const char16_t* message;
};

// No date handlers are set here, so both date rows fail even though the same kind of conversion
// works in the test above.
TEST_F(VariantsTest, ConversionsWithoutAFormRaiseThePlatformErrors) {
  // The error class tells two situations apart. A cast error means that the source has no form in
  // the target, such as Null or "abc" as an integer. An overflow means that it has one but the
  // value does not fit: 300 is above 255 for a byte, -1 is below zero for a word, and the largest
  // Int64 times 10000 is beyond what currency can hold. NaN counts as an overflow too. A target
  // code that names no type has an error of its own.
  const std::vector<FailingCase> cases = {
      {Null(), varInteger, "EVariantTypeCastError", u"Could not convert variant of type (Null) into type (Integer)"},
      {Null(), varUString, "EVariantTypeCastError",
       u"Could not convert variant of type (Null) into type (UnicodeString)"},
      {Null(), varBoolean, "EVariantTypeCastError", u"Could not convert variant of type (Null) into type (Boolean)"},
      {Variant(u"abc"), varInteger, "EVariantTypeCastError",
       u"Could not convert variant of type (UnicodeString) into type (Integer)"},
      {Variant(u"abc"), varDouble, "EVariantTypeCastError",
       u"Could not convert variant of type (UnicodeString) into type (Double)"},
      {Variant(u"abc"), varCurrency, "EVariantTypeCastError",
       u"Could not convert variant of type (UnicodeString) into type (Currency)"},
      {Variant(u"Ano"), varBoolean, "EVariantTypeCastError",
       u"Could not convert variant of type (UnicodeString) into type (Boolean)"},
      {Variant::FromAnsi(u"x"), varInt64, "EVariantTypeCastError",
       u"Could not convert variant of type (String) into type (Int64)"},
      {Variant::FromDate(1), varUString, "EVariantTypeCastError",
       u"Could not convert variant of type (Date) into type (UnicodeString)"},
      {Variant(u"d1"), varDate, "EVariantTypeCastError",
       u"Could not convert variant of type (UnicodeString) into type (Date)"},
      {VarArrayCreate({0, 1}, varByte), varInteger, "EVariantTypeCastError",
       u"Could not convert variant of type (Array Byte) into type (Integer)"},
      {Variant(1), varArray | varByte, "EVariantTypeCastError",
       u"Could not convert variant of type (Integer) into type (Array Byte)"},
      {Variant(300), varByte, "EVariantOverflowError",
       u"Overflow while converting variant of type (Integer) into type (Byte)"},
      {Variant(-1), varWord, "EVariantOverflowError",
       u"Overflow while converting variant of type (Integer) into type (Word)"},
      {Variant(-1), varUInt64, "EVariantOverflowError",
       u"Overflow while converting variant of type (Integer) into type (UInt64)"},
      {Variant(2147483648LL), varInteger, "EVariantOverflowError",
       u"Overflow while converting variant of type (Int64) into type (Integer)"},
      {Variant(std::numeric_limits<std::uint64_t>::max()), varInt64, "EVariantOverflowError",
       u"Overflow while converting variant of type (UInt64) into type (Int64)"},
      {Variant(1e300), varSingle, "EVariantOverflowError",
       u"Overflow while converting variant of type (Double) into type (Single)"},
      {Variant(1e300), varCurrency, "EVariantOverflowError",
       u"Overflow while converting variant of type (Double) into type (Currency)"},
      {Variant(1e300), varInt64, "EVariantOverflowError",
       u"Overflow while converting variant of type (Double) into type (Int64)"},
      {Variant(std::nan("")), varInteger, "EVariantOverflowError",
       u"Overflow while converting variant of type (Double) into type (Integer)"},
      {Variant(std::numeric_limits<std::int64_t>::max()), varCurrency, "EVariantOverflowError",
       u"Overflow while converting variant of type (Int64) into type (Currency)"},
      {Variant(u"99999999999"), varInteger, "EVariantOverflowError",
       u"Overflow while converting variant of type (UnicodeString) into type (Integer)"},
      {Variant(1), 0x00E0, "EVariantBadVarTypeError", u"Invalid variant type"},
  };
  for (const FailingCase& c : cases) {
    // Naming the target works even for the row with an unknown code, since VarTypeAsText falls
    // back to hex instead of throwing.
    SCOPED_TRACE(Show(VarTypeAsText(c.source.VType())) + " -> " + Show(VarTypeAsText(c.target)));
    try {
      (void)VarAsType(c.source, c.target);
      ADD_FAILURE() << "no exception";
    } catch (const EVariantError& e) {
      // The catch takes the shared base class, so the name check is what separates a cast error
      // from an overflow.
      EXPECT_EQ(Show(e.ClassName()), c.className);
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

// The reference count is followed through every step. A count that is too high means a leaked
// reference, and one that is too low means the object could be destroyed while still in use.
TEST_F(VariantsTest, AnInterfaceVariantHoldsOneReferenceOfItsOwnAndConvertsToNothingElse) {
  const Ref<TInterfacedObject> object = MakeRef<TInterfacedObject>();
  const Ref<IInterface> intf(static_cast<IInterface*>(object.get()));
  {
    Variant v = Variant::FromInterface(intf);
    EXPECT_EQ(v.VType(), varUnknown);
    // The three references are object, intf and the one held by v.
    EXPECT_EQ(object->RefCount(), 3);
    // The interface returned here is a temporary whose reference ends with the statement, so the
    // counts below are not affected.
    EXPECT_EQ(VarToInterface(v).get(), intf.get());
    {
      const Variant copy = v;
      // Casting to the type the value already has gives a second holder and not a shared one: 3
      // plus copy plus cast is 5.
      Variant cast = VarAsType(v, varUnknown);
      EXPECT_EQ(object->RefCount(), 5);
      // A move hands the reference over, so the count stays at 5 and the emptied cast releases
      // nothing when the block ends.
      Variant taken = std::move(cast);
      EXPECT_EQ(object->RefCount(), 5);
    }
    EXPECT_EQ(object->RefCount(), 3);
    // Each of these conversions must fail without keeping a reference, which the count of 3 after
    // the loop confirms.
    for (const TVarType target : {varInteger, varUString, varBoolean}) {
      SCOPED_TRACE(Show(VarTypeAsText(target)));
      try {
        (void)VarAsType(v, target);
        ADD_FAILURE() << "no exception";
      } catch (const EVariantTypeCastError& e) {
        EXPECT_EQ(e.Message(), u"Could not convert variant of type (Unknown) into type (" + VarTypeAsText(target) + u")");
      }
    }
    EXPECT_EQ(object->RefCount(), 3);
    // Overwriting the variant with a number drops the reference it held, leaving object and intf.
    v = Variant(1);
    EXPECT_EQ(object->RefCount(), 2);
  }
  // A nil interface and a value of another type.
  const Variant none = Variant::FromInterface(nullptr);
  // A nil interface keeps the interface type and does not turn into Empty or Null.
  EXPECT_EQ(none.VType(), varUnknown);
  EXPECT_FALSE(VarToInterface(none));
  // Asking a number for its interface gives nil and no exception, unlike casting in the other
  // direction.
  EXPECT_FALSE(VarToInterface(Variant(1)));
  EXPECT_EQ(object->RefCount(), 2);
}

// Text is the lenient way out: VarToStr turns Null into an empty string, while a cast of Null to a
// string type and VarToInt64 both throw.
TEST_F(VariantsTest, VarToStrGivesEmptyTextForNullAndEmpty) {
  EXPECT_EQ(VarToStr(Null()), u"");
  EXPECT_EQ(VarToStr(Unassigned()), u"");
  // The default replaces Null only; the value 5 is still converted to its own text.
  EXPECT_EQ(VarToStrDef(Null(), u"-"), u"-");
  EXPECT_EQ(VarToStrDef(Variant(5), u"-"), u"5");
  EXPECT_EQ(VarToStr(Variant(-3.25)), u"-3,25");
  EXPECT_EQ(VarToInteger(Variant(u"7")), 7);
  EXPECT_EQ(VarToCurrency(Variant(1.5)).Scaled, 15000);
  EXPECT_TRUE(VarToBoolean(Variant(u"True")));
  EXPECT_THROW((void)VarToInt64(Null()), EVariantTypeCastError);
}

// Some groupings are easy to get wrong: Null is not clear, a boolean is ordinal, and currency
// counts as a float although it is stored as an integer.
TEST_F(VariantsTest, TypeQueries) {
  EXPECT_TRUE(VarIsEmpty(Unassigned()));
  EXPECT_TRUE(VarIsClear(Unassigned()));
  EXPECT_TRUE(VarIsNull(Null()));
  EXPECT_FALSE(VarIsClear(Null()));
  EXPECT_TRUE(VarIsStr(Variant(u"")));
  EXPECT_TRUE(VarIsStr(Variant::FromAnsi(u"")));
  EXPECT_TRUE(VarIsStr(Variant::FromOleStr(u"")));
  EXPECT_FALSE(VarIsStr(Variant(1)));
  EXPECT_TRUE(VarIsOrdinal(Variant(true)));
  EXPECT_FALSE(VarIsOrdinal(Variant(1.0)));
  EXPECT_TRUE(VarIsFloat(Variant(Currency{})));
  EXPECT_TRUE(VarIsNumeric(Variant(std::uint8_t{1})));
  EXPECT_TRUE(VarIsArray(VarArrayOf({1})));
  // The bounds 0 to 0 make an array of one element, and its type is the array bit joined with the
  // element code.
  EXPECT_EQ(VarType(VarArrayCreate({0, 0}, varInteger)), varArray | varInteger);
}

struct CompareCase {
  Variant a;
  Variant b;
  TVariantRelationship relation;
};

TEST_F(VariantsTest, ComparesByThePlatformRules) {
  // Mixed integers compare by their mathematical value: -1 is below an unsigned 0, where a plain
  // C++ comparison would convert -1 to a huge unsigned number. The largest Int64 against 0.0001 in
  // currency must also work, although that integer does not fit into currency. "10" is greater
  // than 9 because the text is read as a number; as text it would sort before "9". Empty and Null
  // equal only themselves here.
  const std::vector<CompareCase> cases = {
      {Variant(1), Variant(2), vrLessThan},
      {Variant(2.5), Variant(2), vrGreaterThan},
      {Variant(1), Variant(1.0), vrEqual},
      {Variant(Currency::FromScaled(10000)), Variant(1), vrEqual},
      {Variant(Currency::FromScaled(10001)), Variant(1.0001), vrEqual},
      {Variant(std::numeric_limits<std::int64_t>::max()), Variant(std::numeric_limits<std::uint64_t>::max()),
       vrLessThan},
      {Variant(-1), Variant(0ULL), vrLessThan},
      {Variant(std::numeric_limits<std::int64_t>::max()), Variant(Currency::FromScaled(1)), vrGreaterThan},
      {Variant(u"a"), Variant(u"b"), vrLessThan},
      {Variant(u"abc"), Variant::FromAnsi(u"abc"), vrEqual},
      {Variant(u"č"), Variant(u"d"), vrLessThan},  // collation, not code units
      {Variant(u"10"), Variant(9), vrGreaterThan},   // text against a number compares as a number
      {Variant(true), Variant(false), vrGreaterThan},
      {Variant(true), Variant(u"True"), vrEqual},
      {Variant(true), Variant(-1), vrEqual},
      {Variant::FromDate(2), Variant(2.0), vrEqual},
      {Unassigned(), Unassigned(), vrEqual},
      {Null(), Null(), vrEqual},
      {Unassigned(), Variant(0), vrNotEqual},
      {Variant(0), Null(), vrNotEqual},
      {Null(), Unassigned(), vrNotEqual},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(Show(VarTypeAsText(c.a.VType())) + " ? " + Show(VarTypeAsText(c.b.VType())));
    // VarCompareValue answers vrNotEqual when Empty or Null meets another value, so callers must
    // expect a result that gives no order.
    EXPECT_EQ(VarCompareValue(c.a, c.b), c.relation);
  }
}

// The operators follow looser rules than VarCompareValue: Empty equals 0 here but is vrNotEqual
// there, and Null has a place in the order, below even -100.
TEST_F(VariantsTest, OperatorsTreatNullAsSmallestAndEmptyAsZero) {
  EXPECT_TRUE(Unassigned() == Variant(0));
  EXPECT_TRUE(Unassigned() == Variant(u""));
  EXPECT_TRUE(Unassigned() < Variant(1));
  EXPECT_TRUE(Null() == Null());
  EXPECT_TRUE(Null() != Variant(0));
  EXPECT_TRUE(Null() < Variant(-100));
  EXPECT_TRUE(Variant(3) >= Variant(3.0));
  EXPECT_TRUE(Variant(u"B") > Variant(u"A"));
  EXPECT_FALSE(Variant(2) <= Variant(1));
  // Text against a number is compared as a number, so text that cannot be parsed raises a cast
  // error and does not simply count as unequal.
  EXPECT_THROW((void)(Variant(u"abc") == Variant(1)), EVariantTypeCastError);
  try {
    (void)(VarArrayOf({1}) == VarArrayOf({1}));
    ADD_FAILURE() << "arrays compared";
  } catch (const EVariantInvalidOpError& e) {
    EXPECT_EQ(e.Message(), u"Invalid variant operation");
  }
  // Only comparison codes are accepted; an arithmetic one such as opAdd raises an error and gives
  // no boolean.
  EXPECT_THROW((void)VarCompareOp(Variant(1), Variant(2), opAdd), EVariantInvalidOpError);
}

// This is a plain test without the fixture, as no text is parsed or written and the format
// settings play no part.
TEST(CurrencyValue, FloatToCurrencyRoundsHalfToEven) {
  // Each value is multiplied by 10000 and rounded: 1.23456 gives 12345.6 and so 12346. Only exact
  // halves go to the even neighbour, which the first four rows cover in both signs.
  const std::vector<std::pair<double, std::int64_t>> cases = {
      {0.00025, 2}, {0.00035, 4}, {-0.00025, -2}, {-0.00035, -4}, {1.23456, 12346}, {1234.5, 12345000}};
  for (const auto& [value, scaled] : cases) EXPECT_EQ(Currency::FromDouble(value).Scaled, scaled) << value;
  // Scaled, 1e16 would be 1e20, above the 64-bit limit of about 9.22e18. The currency type raises
  // EOverflow by itself, while a variant conversion to currency reports EVariantOverflowError.
  EXPECT_THROW((void)Currency::FromDouble(1e16), EOverflow);
  EXPECT_DOUBLE_EQ(Currency::FromScaled(-15000).ToDouble(), -1.5);
}

}  // namespace variants_test
}  // namespace kx
