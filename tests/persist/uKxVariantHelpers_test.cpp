/*
 * Checks the helpers that edit variant arrays and turn variants to text and back. Insertion and
 * deletion work at the front of an array and give an array whose low bound is 0. StrToVar takes
 * its target type from the data type or, when that names none, from the variant it overwrites, and
 * a table of cases runs through both ways.
 */
#include "persist/uKxVariantHelpers.h"

#include <gtest/gtest.h>

#include "fakes/FakePersistent.h"

namespace kx {
namespace {

class VariantHelpersTest : public PersistentFixture {};

TEST_F(VariantHelpersTest, InsertAndDeleteTheFirstElement) {
  const Variant inserted = CFxVariant::InsertIntoArray(VarArrayOf({Variant(1), Variant(2)}), Variant(0));
  EXPECT_EQ(CFxVariant::VariantToString(inserted), u"[0,1,2]");
  EXPECT_EQ(VarArrayLowBound(inserted, 1), 0);
  // A value that is not an array counts as nothing to keep: the 5 is dropped and only the 7
  // remains.
  EXPECT_EQ(CFxVariant::VariantToString(CFxVariant::InsertIntoArray(Variant(5), Variant(7))), u"[7]");
  EXPECT_EQ(CFxVariant::VariantToString(CFxVariant::InsertIntoArray(VarArrayOf({}), Variant(u"a"))), u"[a]");

  const Variant rest = CFxVariant::DeleteFirstFromArray(VarArrayOf({Variant(1), Variant(2), Variant(3)}));
  EXPECT_EQ(CFxVariant::VariantToString(rest), u"[2,3]");
  EXPECT_EQ(VarArrayLowBound(rest, 1), 0);
  // Removing the only element leaves an empty array, high bound -1, whereas a value that is no
  // array gives Null.
  const Variant none = CFxVariant::DeleteFirstFromArray(VarArrayOf({Variant(1)}));
  EXPECT_TRUE(VarIsArray(none));
  EXPECT_EQ(VarArrayHighBound(none, 1), -1);
  EXPECT_TRUE(VarIsNull(CFxVariant::DeleteFirstFromArray(Variant(1))));
}

TEST_F(VariantHelpersTest, VariantToString) {
  EXPECT_EQ(CFxVariant::VariantToString(VarArrayOf({Variant(1), Variant(u"a")})), u"[1,a]");
  EXPECT_EQ(CFxVariant::VariantToString(VarArrayOf({})), u"[]");
  EXPECT_EQ(CFxVariant::VariantToString(Variant(5)), u"5");
  EXPECT_EQ(CFxVariant::VariantToString(Variant(1.5)), u"1,5");
}

// A false result does not mean an untouched variant. Reading "x" as an integer into an empty
// variant leaves integer 0, because the type is set before the text is parsed. A variant that
// cannot take the type, such as the string "x", stays as it was.
TEST_F(VariantHelpersTest, StrToVarReadsByTheTypeOfTheDataTypeOrOfTheVariant) {
  struct Case {
    const char* what;
    Variant start;
    StringView text;
    TKxDataType dataType;
    bool result;
    TVarType type;  // afterwards
    StringView value;
  };
  // 70000 is above 32767, so the 16-bit case passes only if it is read as 32 bits. 4294967296 is
  // 2^32 and needs the 64-bit path.
  const Case cases[] = {
      {"an empty variant as an integer", Variant(), u"12", dtInteger, true, varInteger, u"12"},
      {"an empty variant without a data type", Variant(), u"12", dtUnknown, false, varEmpty, u""},
      {"bad text", Variant(), u"x", dtInteger, false, varInteger, u"0"},
      {"a small integer reads as 32 bits", Variant(std::int16_t{1}), u"70000", dtUnknown, true, varInteger, u"70000"},
      {"a word data type", Variant(1.5), u"7", dtWord, true, varInteger, u"7"},
      {"an integer becomes text", Variant(5), u"abc", dtString, true, varUString, u"abc"},
      {"a memo", Variant(), u"line", dtMemo, true, varUString, u"line"},
      {"a UTF-16 string takes no text", Variant(u"old"), u"new", dtUnknown, false, varUString, u"old"},
      {"an 8-bit string takes the text", Variant::FromAnsi(u"old"), u"new", dtUnknown, true, varUString, u"new"},
      {"a float", Variant(), u"2,5", dtFloat, true, varDouble, u"2,5"},
      {"a single reads as a double", Variant(1.0f), u"0,5", dtUnknown, true, varDouble, u"0,5"},
      {"a currency", Variant(), u"1,25", dtCurrency, true, varCurrency, u"1,25"},
      {"a Boolean", Variant(), u"True", dtBoolean, true, varBoolean, u"True"},
      {"a 64-bit integer", Variant(1LL), u"4294967296", dtUnknown, true, varInt64, u"4294967296"},
      {"a date", Variant(), u"bad date", dtDate, false, varDate, u""},
      {"a type without a variant type", Variant(3), u"4", dtGuid, true, varInteger, u"4"},
      {"a text that cannot become the type", Variant(u"x"), u"1", dtInteger, false, varUString, u"x"},
      {"Null", Null(), u"1", dtUnknown, false, varNull, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Variant v = c.start;
    EXPECT_EQ(CFxVariant::StrToVar(c.text, v, c.dataType), c.result);
    EXPECT_EQ(VarType(v), c.type);
    // Null and the failed date are compared by type alone; their value column is not used.
    if (c.type != varNull && c.type != varDate) {
      EXPECT_EQ(VarToStr(v), String(c.value));
    }
  }
  Variant date;
  ASSERT_TRUE(CFxVariant::StrToVar(u"12.12.2026", date, dtDateTime));
  EXPECT_EQ(VarType(date), varDate);
  EXPECT_EQ(VarToDateTime(date), 46368.0);
}

}  // namespace
}  // namespace kx
