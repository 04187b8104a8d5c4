/*
 * Pins down the behaviour of the business field record and of the free functions around it:
 * clearing and copying, the length limit of the display texts, the default display format for a
 * data type, number masks, the border of built-in codes and the mapping of alignments. Most tests
 * run a table of cases through one function and print the failing case. Format settings come from
 * the runtime core that the base fixture starts.
 */
#include "backend/iBusinessFields.h"

#include <gtest/gtest.h>

#include "BackendFixture.h"
#include "core/KxInterfacedObjects.h"
#include "fakes/Counted.h"
#include "platform/rtl/Exceptions.h"

namespace kx {
namespace {

static_assert(sizeof(TKxBusinessFieldKinds) == 4);

class BusinessFieldsTest : public BackendFixture {};

// Stands in for a user field definition whose lifetime the test can follow: the counter passed in
// shows whether an instance still exists.
class TUserFieldDef : public TKRLInterfacedObject {
 public:
  explicit TUserFieldDef(int& alive) : counted_(alive) {}

 private:
  Counted counted_;
};

// The cleared state is not all zeros: the display format is the text "<Default>", the size is -1
// and the display width is 1. The same check serves a new record and one after Clear, so the two
// states cannot drift apart.
void ExpectCleared(const TKxBusinessFieldDescRecord& field) {
  EXPECT_EQ(field.fDisplayLabel, u"");
  EXPECT_EQ(field.fDisplayHint, u"");
  EXPECT_EQ(field.fDisplayFormat, u"<Default>");
  EXPECT_EQ(field.Name, u"");
  EXPECT_EQ(field.Code, 0);
  EXPECT_TRUE(field.Kind.Empty());
  EXPECT_EQ(field.DataType, dtUnknown);
  EXPECT_EQ(field.Size, -1);
  EXPECT_EQ(field.Precision, 0);
  EXPECT_EQ(field.DisplayWidth, 1);
  EXPECT_EQ(field.ValidChars, u"");
  EXPECT_TRUE(field.CLSID.IsEmpty());
  EXPECT_EQ(field.Alignment, faDefault);
  EXPECT_EQ(field.MinValueFloat, 0);
  EXPECT_EQ(field.MaxValueFloat, 0);
  EXPECT_EQ(field.MinValueInteger, 0);
  EXPECT_EQ(field.MaxValueInteger, 0);
  EXPECT_EQ(field.PosIndex, 0);
  EXPECT_FALSE(field.ShowTime);
  EXPECT_EQ(field.UserFieldDef2, nullptr);
}

// ---------------------------------------------------------------------------------------------
// The field record

TEST_F(BusinessFieldsTest, ANewRecordIsClearedAndClearReleasesTheUserDefinition) {
  TKxBusinessFieldDescRecord field;
  ExpectCleared(field);

  int alive = 0;
  field.SetDisplayLabel(u"Label");
  field.SetDisplayHint(u"Hint");
  field.SetDisplayFormat(u"0.00");
  field.Name = u"AMOUNT";
  field.Code = 800001;
  field.Kind = {fkPersistent, fkAPIPersistent};
  field.DataType = dtFloat;
  field.Size = 10;
  field.Precision = 2;
  field.DisplayWidth = 12;
  field.ValidChars = u"[0-9]";
  field.CLSID = CreateGUID();
  field.Alignment = faCenter;
  field.MinValueFloat = field.MaxValueFloat = field.MinValueInteger = field.MaxValueInteger = 3;
  field.PosIndex = 4;
  field.ShowTime = true;
  field.UserFieldDef2 = MakeRef<TUserFieldDef>(alive);
  // The two kinds occupy bits 0 and 30 of the set, which pins their ordinals.
  EXPECT_EQ(field.Kind.Bits(), 0x40000001u);
  {
    // A copy holds its own reference.
    TKxBusinessFieldDescRecord copy = field;
    field.Clear();
    ExpectCleared(field);
    // Clear dropped only the record's own reference, so the definition lives on through the copy
    // until the inner scope ends, and the count then falls to 0.
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(copy.Name, u"AMOUNT");
  }
  EXPECT_EQ(alive, 0);
}

TEST_F(BusinessFieldsTest, DisplayTextsKeepAHundredCharacters) {
  const String hundred(100, u'á');
  TKxBusinessFieldDescRecord field;
  // Texts of 100, 101 and 200 characters: exactly at the limit, one over it and twice as long. The
  // accented letter takes one UTF-16 unit but two UTF-8 bytes, so a limit counted in UTF-8 bytes
  // would fail here.
  for (const String& text : {hundred, hundred + u"b", hundred + hundred}) {
    field.SetDisplayLabel(text);
    field.SetDisplayHint(text);
    field.SetDisplayFormat(text);
    EXPECT_EQ(field.fDisplayLabel, hundred);
    EXPECT_EQ(field.fDisplayHint, hundred);
    EXPECT_EQ(field.fDisplayFormat, hundred);
  }
  field.SetDisplayLabel(u"Suma");
  EXPECT_EQ(field.fDisplayLabel, u"Suma");
}

TEST_F(BusinessFieldsTest, DefaultDisplayFormatByDataType) {
  TFormatSettings settings = TFormatSettings::Create();
  settings.ShortDateFormat = u"yyyy-mm-dd";
  struct Case {
    TKxDataType type;
    TKxBusinessFieldKinds kind;
    int size, precision;
    StringView expected;
  };
  // Enumeration turns the mask into a plain "0" for the integer types but changes nothing for
  // currency. Precision is ignored for integers: size 5 with precision 2 still gives "####0,".
  // Dates, times and both together all take the short date format, while text, boolean and Int64
  // fields get an empty one.
  const Case cases[] = {
      {dtInteger, {fkEnumeration}, 5, 0, u"0"},
      {dtSmallint, {fkEnumeration, fkPersistent}, 5, 0, u"0"},
      {dtInteger, {}, 5, 2, u"####0,"},
      {dtSmallint, {}, 5, 0, u"####0,"},
      {dtWord, {fkPersistent}, 1, 0, u"0,"},
      {dtFloat, {}, 10, 2, u"#######0,.00"},
      {dtCurrency, {fkEnumeration}, 10, 2, u"#######0,.00"},
      {dtBCD, {}, 5, 0, u"####0,"},
      {dtDate, {}, 10, 0, u"yyyy-mm-dd"},
      {dtTime, {}, 10, 0, u"yyyy-mm-dd"},
      {dtDateTime, {}, 10, 0, u"yyyy-mm-dd"},
      {dtString, {}, 10, 0, u""},
      {dtBoolean, {}, 1, 0, u""},
      {dtInt64, {}, 10, 0, u""},
  };
  for (const Case& c : cases) {
    TKxBusinessFieldDescRecord field;
    field.DataType = c.type;
    field.Kind = c.kind;
    field.Size = c.size;
    field.Precision = c.precision;
    field.InitDefaultDisplayFormat(settings);
    EXPECT_EQ(field.fDisplayFormat, c.expected) << int(c.type);
  }
  // The short date format goes through the setter too.
  settings.ShortDateFormat = String(120, u'd');
  TKxBusinessFieldDescRecord date;
  date.DataType = dtDate;
  date.InitDefaultDisplayFormat(settings);
  EXPECT_EQ(date.fDisplayFormat, String(100, u'd'));
}

// ---------------------------------------------------------------------------------------------
// Number masks, codes and alignment

TEST_F(BusinessFieldsTest, NumberMasks) {
  // The framework's thousand separator is set (a no-break space), so every mask carries ",".
  EXPECT_EQ(BuildNumberFormat(10, 2), u"#######0,.00");
  // Size less precision less one gives the number of "#" before the "0": 5 - 0 - 1 = 4 here, and
  // 10 - 2 - 1 = 7 in the case above.
  EXPECT_EQ(BuildNumberFormat(5, 0), u"####0,");
  EXPECT_EQ(BuildNumberFormat(1, 0), u"0,");
  // The third argument is the count of fixed decimals, written as "0". With the flag set, optional
  // "#" fill the decimals up to nine, here 2 + 7; without it they stop at the precision, 2 + 2 =
  // 4. A precision above nine is kept, as the 12 below shows.
  EXPECT_EQ(BuildNumberFormatEx(15, 4, 2, true), u"##########0,.00#######");
  EXPECT_EQ(BuildNumberFormatEx(15, 4, 2, false), u"##########0,.00##");
  EXPECT_EQ(BuildNumberFormatEx(20, 12, 0, true), u"#######0,.############");
  EXPECT_EQ(BuildNumberFormatEx(6, 3, 3, true), u"##0,.000######");
  // No "#" when the decimals take the whole size or more; none for an unknown size.
  EXPECT_EQ(BuildNumberFormat(3, 2), u"0,.00");
  EXPECT_EQ(BuildNumberFormat(2, 5), u"0,.00000");
  EXPECT_EQ(BuildNumberFormat(-1, 0), u"0,");
  // More fixed decimals than the precision allows, 2 against 1, is a broken precondition and
  // raises.
  EXPECT_THROW(BuildNumberFormatEx(10, 1, 2, false), EAssertionFailed);
}

TEST_F(BusinessFieldsTest, BuiltInCodesEndBelowTheExtraFields) {
  // The border is 800000, the first code that is not built in; zero and negative codes count as
  // built-in.
  for (std::int32_t code : {-1, 0, 1, 799999}) EXPECT_TRUE(IsBuiltInFieldCode(code)) << code;
  for (std::int32_t code : {800000, 800001, 999999, 1000000}) EXPECT_FALSE(IsBuiltInFieldCode(code)) << code;
}

TEST_F(BusinessFieldsTest, AlignmentOfTheControls) {
  struct Case {
    TKxFieldAlignment field;
    TAlignment control;
    int value;
  };
  const Case cases[] = {
      {faDefault, taLeftJustify, 0},
      {faLeftJustify, taLeftJustify, 0},
      {faRightJustify, taRightJustify, 1},
      {faCenter, taCenter, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FieldAlignmentToAlignment(c.field), c.control) << int(c.field);
    // The numeric values are checked too, because right is 1 and centre is 2, an order that is
    // easy to swap.
    EXPECT_EQ(static_cast<int>(FieldAlignmentToAlignment(c.field)), c.value);
  }
}

}  // namespace
}  // namespace kx
