/*
 * Checks the dataset helpers: turning a field into an evaluator record, asking a dataset's data
 * protection about a field, and reading an object reference out of a bookmark. The datasets are
 * in-memory arrays that must be given field definitions and opened before a field can be looked
 * up. The protected variant logs each question, so the tests can check which protection method was
 * asked as well as the answer.
 */
#include "bo/iDataSet.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"

#include "bo/ProtectedArrayDataSet.h"
#include "fakes/ExceptionText.h"

namespace kx {
namespace {

using test::TArrayDataSet;
using test::TProtectedArrayDataSet;

// ---------------------------------------------------------------------------------------------
// The evaluator record

struct EvaluatorCase {
  const char* name;
  TFieldType type;
  Variant value;
  TFieldType expectedType;
  std::int64_t dataInt;
  double dataDouble;
  String dataString;
  bool dataBoolean;
};

TEST(FieldToEvaluatorData, FillsTheMembersOfEachTypeFamily) {
  const TDateTime day = EncodeDate(2024, 3, 5);
  // Each supported type fills its own member and leaves the others at zero, empty or false. The
  // date is the exception: it fills DataDouble with the day and DataString with its text in the
  // short date format, built here from the current settings so that the test holds under any of
  // them.
  const EvaluatorCase cases[] = {
      {"wide string", ftWideString, Variant(String(u"Ťava")), ftWideString, 0, 0, u"Ťava", false},
      {"string", ftString, Variant(String(u"abc")), ftString, 0, 0, u"abc", false},
      {"smallint", ftSmallint, Variant(-12), ftSmallint, -12, 0, u"", false},
      {"integer", ftInteger, Variant(-70000), ftInteger, -70000, 0, u"", false},
      {"word", ftWord, Variant(65000), ftWord, 65000, 0, u"", false},
      {"boolean", ftBoolean, Variant(true), ftBoolean, 0, 0, u"", true},
      {"float", ftFloat, Variant(2.5), ftFloat, 0, 2.5, u"", false},
      {"currency", ftCurrency, Variant(4.25), ftCurrency, 0, 4.25, u"", false},
      {"date", ftDate, Variant::FromDate(day), ftDate, 0, day, FormatDateTime(FormatSettings().ShortDateFormat, day), false},
      // Large integers are not among the evaluator's kinds.
      {"largeint", ftLargeint, Variant(std::int64_t{5}), ftUnknown, 0, 0, u"", false},
  };
  for (const EvaluatorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new dataset for each case, because the field F has another type each time.
    TArrayDataSet data;
    // Only the string types are given a size; the others pass 0.
    data.FieldDefs().Add(u"F", c.type, c.type == ftString || c.type == ftWideString ? 10 : 0);
    data.Open();
    data.AppendRecord({c.value});
    const TFieldToEvaluatorData record = TFieldToEvaluatorData::FromField(data.FieldByName(u"F"));
    EXPECT_EQ(record.DataType, c.expectedType);
    EXPECT_EQ(record.DataInt, c.dataInt);
    EXPECT_DOUBLE_EQ(record.DataDouble, c.dataDouble);
    EXPECT_EQ(StringToUtf8(record.DataString), StringToUtf8(c.dataString));
    EXPECT_EQ(record.DataBoolean, c.dataBoolean);
  }
}

TEST(FieldToEvaluatorData, ANilFieldGivesTheEmptyRecordAndClearEmptiesAgain) {
  TFieldToEvaluatorData record = TFieldToEvaluatorData::FromField(nullptr);
  EXPECT_EQ(record.DataType, ftUnknown);
  // Each member gets a non-empty value first, so that Clear is seen to reset all of them and not
  // just the type.
  record.DataType = ftInteger;
  record.DataInt = 3;
  record.DataDouble = 1;
  record.DataString = u"x";
  record.DataBoolean = true;
  record.Clear();
  EXPECT_EQ(record.DataType, ftUnknown);
  EXPECT_EQ(record.DataInt, 0);
  EXPECT_EQ(record.DataDouble, 0);
  EXPECT_TRUE(record.DataString.empty());
  EXPECT_FALSE(record.DataBoolean);
}

// ---------------------------------------------------------------------------------------------
// Data protection

TEST(DataProtectionAccessible, WithoutProtectionEverythingIsAccessible) {
  TArrayDataSet data;
  data.FieldDefs().Add(u"Price", ftInteger);
  data.Open();
  // Neither a missing dataset nor a missing field is an error; with nobody to ask, the answer is
  // yes.
  EXPECT_TRUE(DataProtectionAccessible(nullptr, nullptr));
  EXPECT_TRUE(DataProtectionAccessible(nullptr, u"Price", u""));
  EXPECT_TRUE(DataProtectionAccessible(&data, data.FieldByName(u"Price")));
  EXPECT_TRUE(DataProtectionAccessible(&data, u"Price", u""));
}

TEST(DataProtectionAccessible, AsksTheDatasetsProtectionByFieldOrByName) {
  TProtectedArrayDataSet data;
  data.FieldDefs().Add(u"Price", ftInteger);
  data.FieldDefs().Add(u"Code", ftInteger);
  data.Open();
  // "Price" is a field of the dataset, while "Partner_ID" is only ever passed as a link field.
  data.Hidden = {u"Price", u"Partner_ID"};
  EXPECT_FALSE(DataProtectionAccessible(&data, data.FieldByName(u"Price")));
  EXPECT_TRUE(DataProtectionAccessible(&data, data.FieldByName(u"Code")));
  EXPECT_FALSE(DataProtectionAccessible(&data, u"Price", u""));
  // "Code" was accessible on its own above; here the hidden link field makes the difference.
  EXPECT_FALSE(DataProtectionAccessible(&data, u"Code", u"Partner_ID"));
  // The log shows that a field object goes to AccessibleByField and a name to Accessible, with one
  // question per call and in call order.
  EXPECT_EQ(data.Asked, (std::vector<std::string>{"AccessibleByField(Price)", "AccessibleByField(Code)",
                                                   "Accessible(Price,)", "Accessible(Code,Partner_ID)"}));
}

// ---------------------------------------------------------------------------------------------
// Bookmarks

TEST(BookmarkToObject, ReadsTheReferenceOfAnEightByteBookmarkAndRefusesOtherLengths) {
  TObject object;
  TObject* reference = &object;
  TBookmark bookmark(8, 0);
  // The bookmark carries the address itself, not a copy of the object, so the object must outlive
  // it. The eight bytes match a pointer on a 64-bit platform.
  std::memcpy(bookmark.data(), &reference, sizeof(reference));
  EXPECT_EQ(CFxBookmark::BookmarkToObject(bookmark), &object);
  // Eight zero bytes have the right length and read as a null reference, not as an error.
  EXPECT_EQ(CFxBookmark::BookmarkToObject(TBookmark(8, 0)), nullptr);
  // The lengths lie on both sides of eight and include an empty bookmark. The bytes are filled
  // with 1, so a refusal comes from the length and not from a null reference.
  for (std::size_t size : {0u, 4u, 7u, 9u}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(StringToUtf8(MessageOf<EKxDataSetException>([&] { CFxBookmark::BookmarkToObject(TBookmark(size, 1)); })),
              "Dáta bookmarku nemajú zodpovedajúcu veľkosť.");
  }
}

TEST(DataProtectionExceptions, CannotReadIsADataProtectionErrorUnderItsOwnName) {
  try {
    // Thrown as the derived type and caught as the base: this proves the inheritance, since an
    // unrelated type would escape and fail the test. Catching by reference keeps the derived
    // object, so ClassName still gives its own name.
    throw EDataProtection_CannotRead(u"hidden");
  } catch (const EDataProtection& e) {
    EXPECT_EQ(StringToUtf8(e.ClassName()), "EDataProtection_CannotRead");
    EXPECT_EQ(StringToUtf8(e.Message()), "hidden");
  }
}

}  // namespace
}  // namespace kx
