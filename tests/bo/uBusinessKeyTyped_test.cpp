/*
 * Checks how business key texts are ordered by data type and how parameter data types and key data
 * types map to each other. Table-driven tests pass text pairs to CfxBusinessKeyTyped::Compare,
 * check both mappings value by value, and finally compare live parameters with texts. The fixture
 * starts the core before a test and shuts it down afterwards, because numbers in the texts are
 * read with the framework's format settings.
 */
#include "bo/uBusinessKeyTyped.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/KxCoreStartup.h"
#include "core/iFormatSettings.h"

namespace kx {
namespace {

std::string ShownText(StringView s) { return StringToUtf8(s); }

class BusinessKeyTyped : public ::testing::Test {
 protected:
  // The tables below contain texts such as "1,5" and "44999,5", so with another separator the
  // float and date rows would test nothing useful. The assertion stops the test before it reaches
  // them.
  void SetUp() override {
    InitializeKxCore();
    // Numbers in key texts are read with the framework settings, whose decimal separator is a comma.
    ASSERT_EQ(KRLFormatSettings::New().DecimalSeparator, u',');
  }
  void TearDown() override { FinalizeKxCore(); }
};

struct CompareCase {
  TKxDataType type;
  const char16_t* s1;
  const char16_t* s2;
  // Only the sign of the answer is fixed: -1 puts s1 first, 1 puts s2 first, 0 means equal.
  int expected;
};

// The same texts can change order with the type: "10" against "9" gives 1 for dtInteger, because
// 10 is greater than 9, but -1 for dtInt64, because the character 1 sorts before 9. The empty text
// also moves: last for dtInteger, first for dtAutoInc.
TEST_F(BusinessKeyTyped, ComparesByTheParameterDataType) {
  const CompareCase cases[] = {
      // Text and GUIDs: case-insensitive collation.
      {dtString, u"abc", u"ABC", 0},
      {dtString, u"abc", u"abd", -1},
      {dtString, u"čaj", u"dom", -1},
      {dtGuid, u"{A}", u"{b}", -1},
      // Booleans: true values first.
      {dtBoolean, u"ano", u"TRUE", 0},
      {dtBoolean, u"1", u"0", -1},
      {dtBoolean, u"0", u"+", 1},
      {dtBoolean, u"N", u"false", 0},
      {dtBoolean, u"A", u"N", -1},
      // Whole words only: "NO" is not a part of "ANO", the empty text is false.
      {dtBoolean, u"NO", u"Y", 1},
      {dtBoolean, u"", u"YES", 1},
      {dtBoolean, u"", u"NO", 0},
      {dtBoolean, u"ES", u"T", 1},
      {dtBoolean, u"A,ANO", u"T", 1},
      // Integers as numbers, an empty text last.
      {dtInteger, u"10", u"9", 1},
      {dtSmallint, u"-3", u"2", -1},
      {dtWord, u"7", u"7", 0},
      {dtInteger, u"", u"5", 1},
      {dtInteger, u"5", u"", -1},
      {dtInteger, u"", u"", 0},
      // Floats and dates as numbers with the decimal comma; an unreadable text counts as 0.
      {dtFloat, u"1,5", u"1,25", 1},
      {dtBCD, u"2", u"10", -1},
      {dtFloat, u"abc", u"0", 0},
      {dtFloat, u"abc", u"-1", 1},
      {dtDate, u"45000", u"44999,5", 1},
      {dtDateTime, u"45000,25", u"45000,5", -1},
      {dtTime, u"", u"0,5", 1},
      // Currency as numbers, like the business keys.
      {dtCurrency, u"1,5", u"2", -1},
      {dtCurrency, u"2", u"1,5", 1},
      {dtCurrency, u"3", u"3", 0},
      // Everything else by case-insensitive collation: also 64-bit integers, by their text.
      {dtMemo, u"Hello", u"hello", 0},
      {dtMemo, u"b", u"A", 1},
      {dtInt64, u"10", u"9", -1},
      {dtAutoInc, u"", u"1", -1},
  };
  for (const CompareCase& c : cases) {
    const int got = CfxBusinessKeyTyped::Compare(c.type, c.s1, c.s2);
    // Compare may answer with a number of any size, so it is reduced to its sign before it is
    // matched with the table.
    EXPECT_EQ(got < 0 ? -1 : (got > 0 ? 1 : 0), c.expected)
        << "type " << int(c.type) << " '" << ShownText(c.s1) << "' vs '" << ShownText(c.s2) << "'";
  }
}

// Several data types share one key type, and types without a key type of their own, such as
// dtBoolean and dtInt64, give ktUnknown.
TEST_F(BusinessKeyTyped, MapsDataTypesToKeyDataTypes) {
  const struct {
    TKxDataType from;
    TKxKeyDataType to;
  } cases[] = {
      {dtString, ktString},   {dtSmallint, ktInteger}, {dtInteger, ktInteger},  {dtWord, ktInteger},
      {dtFloat, ktFloat},     {dtBCD, ktFloat},        {dtCurrency, ktCurrency}, {dtDate, ktDateTime},
      {dtTime, ktDateTime},   {dtDateTime, ktDateTime}, {dtInt64, ktUnknown},    {dtAutoInc, ktUnknown},
      {dtBoolean, ktUnknown}, {dtGuid, ktUnknown},     {dtMemo, ktUnknown},     {dtUnknown, ktUnknown},
      {dtBlob, ktUnknown},    {dtInterface, ktUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(CfxBusinessKeyTyped::KeyDataTypeFromDataType(c.from), c.to) << int(c.from);
}

// This is not an exact inverse of the mapping above: dtSmallint becomes ktInteger, which comes
// back as dtInteger, and dtDate comes back as dtDateTime.
TEST_F(BusinessKeyTyped, MapsKeyDataTypesToDataTypes) {
  const struct {
    TKxKeyDataType from;
    TKxDataType to;
  } cases[] = {
      {ktString, dtString}, {ktASCIIString, dtString},   {ktInteger, dtInteger},   {ktFloat, dtFloat},
      {ktCurrency, dtCurrency}, {ktDateTime, dtDateTime}, {ktUnknown, dtUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(CfxBusinessKeyTyped::DataTypeFromKeyDataType(c.from), c.to) << int(c.from);
}

TEST_F(BusinessKeyTyped, ComparesAParameterWithATextByItsType) {
  // A missing parameter sorts before every text tried here, even the empty one, so null and empty
  // are not equal.
  EXPECT_EQ(CfxBusinessKeyTyped::CompareParameterWithString(nullptr, u"x"), -1);
  EXPECT_EQ(CfxBusinessKeyTyped::CompareParameterWithString(nullptr, u""), -1);

  std::unique_ptr<TKxParameter> number(TKxParameter::CreateFromDataType(dtInteger, u"N"));
  number->SetAsInteger(10);
  EXPECT_GT(CfxBusinessKeyTyped::CompareParameterWithString(number.get(), u"9"), 0);
  EXPECT_EQ(CfxBusinessKeyTyped::CompareParameterWithString(number.get(), u"10"), 0);

  std::unique_ptr<TKxParameter> text(TKxParameter::CreateFromDataType(dtString, u"S"));
  text->SetAsString(u"10");
  // The parameter's own type picks the comparison: the integer 10 came after "9" above, while the
  // string "10" comes before it.
  EXPECT_LT(CfxBusinessKeyTyped::CompareParameterWithString(text.get(), u"9"), 0);

  std::unique_ptr<TKxParameter> flag(TKxParameter::CreateFromDataType(dtBoolean, u"B"));
  flag->SetAsBoolean(true);
  EXPECT_EQ(CfxBusinessKeyTyped::CompareParameterWithString(flag.get(), u"ano"), 0);
  EXPECT_EQ(CfxBusinessKeyTyped::CompareParameterWithString(flag.get(), u"NO"), -1);
  flag->SetAsBoolean(false);
  // The empty text reads as false, so it equals a false flag.
  EXPECT_EQ(CfxBusinessKeyTyped::CompareParameterWithString(flag.get(), u""), 0);
}

}  // namespace
}  // namespace kx
