/*
 * Checks how data-set fields convert, store, format and validate values. The fixture defines one
 * field of each kind, opens the data set and appends a record, so a test can assign to fields at
 * once and calls Post, Edit or Cancel itself when it needs another state. Several tests are tables
 * of rows run through one loop, with ExceptionText turning a raised exception into text so that
 * refusals are compared like ordinary results. Expected texts depend on the reset format settings,
 * such as the comma as decimal separator.
 */
#include <gtest/gtest.h>

#include "platform/db/DBTestSupport.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"

namespace kx::test {
namespace {

// Puts a space before a byte only when text already holds something, so FE and FF give "FE FF"
// with no space at either end, and an empty array gives empty text.
String Hex(const TBytes& ABytes) {
  String text;
  for (std::uint8_t b : ABytes) {
    if (!text.empty()) text += u' ';
    text += IntToHex(b, 2);
  }
  return text;
}

// One record in edit mode with a field of every kind the data sets use.
class FieldValues : public ::testing::Test {
 protected:
  // The definitions have to be in place before Open, which builds the fields from them. The name
  // given here turns up as the prefix of data-set errors, as in "Data: Dataset not in edit or
  // insert mode".
  void SetUp() override {
    ResetFormatSettings();
    data.SetName(u"Data");
    struct Def {
      const char16_t* name;
      TFieldType type;
      int size;
    };
    // The order counts: DT is the fourteenth entry, and a test below expects its FieldNo and Index
    // to follow from that. The size is a length for text and bytes but the number of decimals for
    // B. G has 38 because a GUID in braces has 32 digits, 4 hyphens and 2 braces.
    const Def defs[] = {{u"S", ftString, 5},   {u"W", ftWideString, 5}, {u"I", ftInteger, 0},  {u"Sm", ftSmallint, 0},
                        {u"Wd", ftWord, 0},    {u"L", ftLargeint, 0},   {u"A", ftAutoInc, 0},  {u"F", ftFloat, 0},
                        {u"C", ftCurrency, 0}, {u"B", ftBCD, 4},        {u"Bo", ftBoolean, 0}, {u"D", ftDate, 0},
                        {u"T", ftTime, 0},     {u"DT", ftDateTime, 0},  {u"By", ftBytes, 4},   {u"VB", ftVarBytes, 4},
                        {u"G", ftGuid, 38},    {u"V", ftVariant, 0},    {u"M", ftMemo, 0},     {u"WM", ftWideMemo, 0},
                        {u"Bl", ftBlob, 0}};
    for (const Def& d : defs) data.FieldDefs().Add(d.name, d.type, d.size);
    data.Open();
    // Leaves the data set on a blank record in insert state, which lets the tests set values
    // without calling Edit first.
    data.Append();
  }
  // The format settings are shared by the whole process, so they are put back for whichever test
  // runs next.
  void TearDown() override { ResetFormatSettings(); }
  TField* F(StringView AName) { return data.FieldByName(AName); }
  // Fetches the field's bytes as the record holds them, bypassing the As... conversions, so that a
  // test can see the stored layout.
  TBytes Native(StringView AName) {
    TBytes bytes;
    data.GetFieldData(F(AName), bytes);
    return bytes;
  }

  TArrayDataSet data;
};

TEST_F(FieldValues, TextIsConvertedOrRefused) {
  struct Case {
    const char16_t* field;
    const char16_t* input;
    const char16_t* result;  // the field's Text afterwards, or the error
  };
  // Text that is too long is cut to the field's size, while a number that is too large is refused.
  // 3000000000 parses as a number, so it gets the range message and not the "not a valid integer"
  // one given to "4x". 9007199254740993 is 2^53 + 1, which a double can't hold, so the L row would
  // fail if the value went through floating point.
  const Case cases[] = {
      {u"S", u"abcdefg", u"abcde"},
      {u"W", u"žluťoučký", u"žluťo"},
      {u"I", u"42", u"42"},
      {u"I", u"", u""},
      {u"I", u"4x", u"EDatabaseError: '4x' is not a valid integer value for field 'I'"},
      {u"I", u"3000000000",
       u"EDatabaseError: 3000000000 is not a valid value for field 'I'. The allowed range is -2147483648 to "
       u"2147483647"},
      {u"Sm", u"-32768", u"-32768"},
      {u"Sm", u"40000",
       u"EDatabaseError: 40000 is not a valid value for field 'Sm'. The allowed range is -32768 to 32767"},
      {u"Wd", u"-1", u"EDatabaseError: -1 is not a valid value for field 'Wd'. The allowed range is 0 to 65535"},
      {u"L", u"9007199254740993", u"9007199254740993"},
      {u"F", u"2,5", u"2,5"},
      {u"F", u"abc", u"EDatabaseError: 'abc' is not a valid floating point value for field 'F'"},
      {u"C", u"1234,5", u"1234,50"},
      {u"B", u"12,3456", u"12,3456"},
      {u"B", u"1,2,3", u"EDatabaseError: '1,2,3' is not a valid floating point value for field 'B'"},
      {u"Bo", u"t", u"True"},
      {u"Bo", u"FALSE", u"False"},
      {u"Bo", u"maybe", u"EDatabaseError: 'maybe' is not a valid boolean value for field 'Bo'"},
      {u"G", u"{6b29fc40-ca47-1067-b31d-00dd010662da}", u"{6B29FC40-CA47-1067-B31D-00DD010662DA}"},
      {u"G", u"xyz", u"EConvertError: 'xyz' is not a valid GUID value"},
      {u"M", u"memo text", u"memo text"},
      {u"V", u"anything", u"anything"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(String(c.field) + u" <- " + c.input));
    // Several rows share a field. Clearing it keeps one row's value, such as the 42 in I, from
    // passing for the result of the next row.
    F(c.field)->Clear();
    const String error = ExceptionText([&] { F(c.field)->SetText(c.input); });
    // One column serves both outcomes: if SetText returned, the field's text is compared,
    // otherwise the error text is.
    EXPECT_EQ(error == u"<no exception>" ? F(c.field)->Text() : error, c.result);
  }
}

TEST_F(FieldValues, TypedAccessOutsideTheTypeIsRefused) {
  struct Case {
    const char16_t* field;
    std::function<void(TField*)> access;
    const char16_t* error;
  };
  // Two kinds of refusal are covered. An access the field type doesn't offer raises EDatabaseError
  // naming the field. A value that can't be converted raises a conversion or range error without
  // the field name: "1x" is a fine string but no integer, and INT64_MAX fits L but not the 32-bit
  // result of AsInteger.
  const Case cases[] = {
      {u"I", [](TField* f) { f->AsBoolean(); }, u"EDatabaseError: Cannot access field 'I' as type Boolean"},
      {u"Bo", [](TField* f) { f->AsDateTime(); }, u"EDatabaseError: Cannot access field 'Bo' as type DateTime"},
      {u"D", [](TField* f) { f->SetAsInteger(1); }, u"EDatabaseError: Cannot access field 'D' as type Integer"},
      {u"S", [](TField* f) { f->SetAsString(u"1x"), f->AsInteger(); },
       u"EConvertError: '1x' is not a valid integer value"},
      {u"L", [](TField* f) { f->SetAsLargeInt(INT64_MAX), f->AsInteger(); }, u"ERangeError: Range check error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.field));
    EXPECT_EQ(ExceptionText([&] { c.access(F(c.field)); }), c.error);
  }
}

TEST_F(FieldValues, NativeFormsKeepThePlatformLayouts) {
  F(u"S")->SetAsString(u"ab");
  F(u"W")->SetAsString(u"ab");
  F(u"Sm")->SetAsInteger(-2);
  F(u"Bo")->SetAsBoolean(true);
  F(u"D")->SetAsDateTime(EncodeDate(2024, 2, 29));
  F(u"T")->SetAsDateTime(EncodeTime(12, 30, 15, 250));
  F(u"DT")->SetAsDateTime(EncodeDate(2024, 2, 29) + EncodeTime(12, 30, 15, 250));
  F(u"By")->SetAsBytes({1, 2});
  F(u"VB")->SetAsBytes({1, 2, 3});
  F(u"B")->SetAsCurrency(Currency::FromDouble(12.5));
  struct Case {
    const char16_t* field;
    std::size_t size;
    const char16_t* bytes;
  };
  // Numbers are little-endian, so -2 in Sm is FE FF. S takes 5 + 1 bytes and W (5 + 1) * 2,
  // counting the terminator. D counts days with 1 January of year 1 as day 1: 0x000B4681 is
  // 738945. T counts milliseconds since midnight: 0x02AEE0D2 is 45015250, or 12:30:15.250. DT is a
  // double holding 738945 * 86400000 + 45015250. VB starts with a two-byte length, and unused
  // bytes are zero.
  const Case cases[] = {
      {u"S", 6, u"61 62 00 00 00 00"},
      {u"W", 12, u"61 00 62 00 00 00 00 00 00 00 00 00"},
      {u"Sm", 2, u"FE FF"},
      {u"Bo", 2, u"FF FF"},
      {u"D", 4, u"81 46 0B 00"},
      {u"T", 4, u"D2 E0 AE 02"},
      {u"DT", 8, u"00 69 9E 15 86 08 CD 42"},
      {u"By", 4, u"01 02 00 00"},
      {u"VB", 6, u"03 00 01 02 03 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.field));
    EXPECT_EQ(F(c.field)->DataSize(), c.size);
    EXPECT_EQ(Hex(Native(c.field)), c.bytes);
  }
  // Six digits, four of them decimals, packed two to a byte.
  const TBytes bcd = Native(u"B");
  // 12.5 is held as 12.5000: 06 digits, 04 decimals, then the digits 12 50 00. Only these five
  // bytes are compared, the rest of the 34 being room for more digits.
  EXPECT_EQ(Hex(TBytes(bcd.begin(), bcd.begin() + 5)), u"06 04 12 50 00");
  EXPECT_EQ(F(u"B")->DataSize(), 34u);
  // The 38 characters of the GUID text and a terminator.
  EXPECT_EQ(F(u"G")->DataSize(), 39u);
  EXPECT_EQ(F(u"DT")->AsDateTime(), EncodeDate(2024, 2, 29) + EncodeTime(12, 30, 15, 250));
  // The length prefix lets the field give back three bytes without the padding that fills its
  // four.
  EXPECT_EQ(F(u"VB")->AsBytes(), (TBytes{1, 2, 3}));
}

// Values belong to the record, not to the field object: after moving, the same fields read
// whatever the current record holds.
TEST_F(FieldValues, ValuesSurvivePostAndScrolling) {
  F(u"I")->SetValue(7);
  F(u"V")->SetValue(VarArrayOf({1, u"two"}));
  F(u"M")->SetAsString(u"kept");
  F(u"D")->SetValue(Variant::FromDate(EncodeDate(2020, 1, 31)));
  data.Post();
  // Gives a value for the first field only, so V and M stay null in this record.
  data.AppendRecord({8});
  data.First();
  EXPECT_EQ(F(u"I")->AsInteger(), 7);
  // The array counts from 0, so index 1 is its second element.
  EXPECT_EQ(VarToStr(VarArrayGet(F(u"V")->Value(), {1})), u"two");
  EXPECT_EQ(F(u"M")->AsString(), u"kept");
  EXPECT_EQ(F(u"D")->AsDateTime(), EncodeDate(2020, 1, 31));
  // F was never assigned. Null shows in three ways: a Null variant, IsNull, and empty text instead
  // of "0".
  EXPECT_TRUE(VarIsNull(F(u"F")->Value()));
  EXPECT_TRUE(F(u"F")->IsNull());
  EXPECT_EQ(F(u"F")->Text(), u"");
  data.Next();
  EXPECT_TRUE(F(u"V")->IsNull());
  EXPECT_TRUE(F(u"M")->IsNull());
}

TEST_F(FieldValues, FormatsShapeTheShownText) {
  // The casts in this test rely on the field class that the data set creates for each ftXxx type.
  auto* count = static_cast<TIntegerField*>(F(u"I"));
  count->SetAsInteger(7);
  count->SetDisplayFormat(u"000");
  EXPECT_EQ(count->DisplayText(), u"007");
  EXPECT_EQ(count->Text(), u"007");  // no edit format: the display format edits too
  // From here Text follows the edit format, while the display format remains in force for
  // DisplayText.
  count->SetEditFormat(u"0");
  EXPECT_EQ(count->Text(), u"7");
  auto* ratio = static_cast<TFloatField*>(F(u"F"));
  ratio->SetAsFloat(1.0 / 3.0);
  ratio->SetPrecision(4);
  EXPECT_EQ(ratio->DisplayText(), u"0,3333");
  auto* day = static_cast<TDateTimeField*>(F(u"D"));
  day->SetAsDateTime(EncodeDate(2024, 2, 29));
  day->SetDisplayFormat(u"yyyy-mm-dd");
  EXPECT_EQ(day->DisplayText(), u"2024-02-29");
  auto* flag = static_cast<TBooleanField*>(F(u"Bo"));
  // The text before the semicolon stands for true and the one after it for false. The "n" entered
  // next is matched without regard to case against the start of "Nie", so the field becomes false.
  flag->SetDisplayValues(u"Áno;Nie");
  flag->SetText(u"n");
  EXPECT_EQ(flag->DisplayText(), u"Nie");
  // A memo shows a marker in place of its contents: "(Memo)" while it is null and "(MEMO)" once it
  // holds something. Text still returns the contents.
  EXPECT_EQ(F(u"M")->DisplayText(), u"(Memo)");
  F(u"M")->SetAsString(u"x");
  EXPECT_EQ(F(u"M")->DisplayText(), u"(MEMO)");
  EXPECT_EQ(F(u"M")->Text(), u"x");
}

TEST_F(FieldValues, TextEventsAndValidationRunAroundTheValue) {
  struct Handlers {
    String validated;
    int changes = 0;
    void GetText(TField* AField, String& AText, bool ADisplay) {
      // Reads AsString because Text and DisplayText are what call this handler; using them here
      // would recurse.
      AText = (ADisplay ? u"shown " : u"edit ") + AField->AsString();
    }
    // With this handler set, SetText leaves the storing to it. That is why "abc" ends up as "ABC",
    // and why a handler that assigned nothing would leave the field unchanged.
    void SetText(TField* AField, const String& AText) { AField->SetAsString(UpperCase(AText)); }
    // Runs before the new value is stored, with ValueBuffer pointing at the pending bytes;
    // throwing from here abandons the assignment. It reads exactly three bytes, so it suits only
    // three-letter values.
    void Validate(TField* AField) {
      String text(static_cast<const char*>(AField->ValueBuffer()), static_cast<const char*>(AField->ValueBuffer()) + 3);
      validated = text;
      if (text == u"BAD") throw EDatabaseError(u"refused");
    }
    void Change(TField*) { ++changes; }
  } h;
  TField* s = F(u"S");
  s->OnGetText = TFieldGetTextEvent::Of<&Handlers::GetText>(&h);
  s->OnSetText = TFieldSetTextEvent::Of<&Handlers::SetText>(&h);
  s->OnValidate = TFieldNotifyEvent::Of<&Handlers::Validate>(&h);
  s->OnChange = TFieldNotifyEvent::Of<&Handlers::Change>(&h);
  // The text passes through SetText, which upper-cases it, then Validate, which sees "ABC", and
  // then Change once the value is stored.
  s->SetText(u"abc");
  EXPECT_EQ(h.validated, u"ABC");
  EXPECT_EQ(s->Text(), u"edit ABC");
  EXPECT_EQ(s->DisplayText(), u"shown ABC");
  EXPECT_EQ(ExceptionText([&] { s->SetText(u"bad"); }), u"EDatabaseError: refused");
  EXPECT_EQ(s->AsString(), u"ABC");  // the refused value was never stored
  // Only the accepted assignment counts; the refused one ended in Validate, before Change.
  EXPECT_EQ(h.changes, 1);
}

TEST_F(FieldValues, PropertiesControlsReadAndChecks) {
  struct Case {
    const char16_t* field;
    TAlignment alignment;
    int width;
    char16_t valid, invalid;
  };
  // An integer's width is that of its longest value: 11 for "-2147483648" and 6 for "-32768". Bo
  // has 5 for "False", and S its defined size. An invalid character of 0 means the row has none to
  // try.
  const Case cases[] = {{u"S", taLeftJustify, 5, u'x', 0},      {u"I", taRightJustify, 11, u'7', u'a'},
                        {u"Sm", taRightJustify, 6, u'-', u','}, {u"F", taRightJustify, 10, u',', u'x'},
                        {u"Bo", taLeftJustify, 5, u'y', 0},     {u"D", taLeftJustify, 10, u'.', 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.field));
    EXPECT_EQ(F(c.field)->Alignment(), c.alignment);
    EXPECT_EQ(F(c.field)->DisplayWidth(), c.width);
    EXPECT_TRUE(F(c.field)->IsValidChar(c.valid));
    if (c.invalid != 0) {
      EXPECT_FALSE(F(c.field)->IsValidChar(c.invalid));
    }
  }
  EXPECT_TRUE(F(u"S")->IsValidChar(u'ž'));
  EXPECT_EQ(F(u"I")->DisplayLabel(), u"I");
  F(u"I")->SetDisplayLabel(u"Count");
  // Errors name the field by its display label once one is set, not by its field name.
  EXPECT_EQ(ExceptionText([&] { F(u"I")->AsBoolean(); }),
            u"EDatabaseError: Cannot access field 'Count' as type Boolean");
  EXPECT_TRUE(F(u"I")->CanModify());
  F(u"I")->SetReadOnly(true);
  EXPECT_FALSE(F(u"I")->CanModify());
  // FieldNo counts from 1 and Index from 0, so the fourteenth definition has 14 and 13.
  EXPECT_EQ(F(u"DT")->FieldNo(), 14);
  EXPECT_EQ(F(u"DT")->Index(), 13);
  // Reads the label through the property information, which must give the same value as the setter
  // stored.
  EXPECT_EQ(GetStrProp(F(u"I"), GetPropInfo(F(u"I"), u"DisplayLabel")), u"Count");
}

TEST_F(FieldValues, BlobStreamsReadWriteAndTruncate) {
  auto* blob = static_cast<TBlobField*>(F(u"Bl"));
  {
    // Each writing stream has a block of its own, so it is destroyed before the blob is checked
    // and before the next one is opened.
    std::unique_ptr<TStream> out = data.CreateBlobStream(blob, bmWrite);
    out->WriteBuffer("0123456789", 10);
  }
  EXPECT_TRUE(blob->Modified());
  EXPECT_EQ(blob->BlobSize(), 10);
  {
    std::unique_ptr<TStream> rw = data.CreateBlobStream(blob, bmReadWrite);
    rw->Seek(4, soBeginning);
    // Setting the size to the current position cuts off what follows: at position 4, "0123456789"
    // becomes "0123".
    rw->SetSize(rw->Position());
  }
  EXPECT_EQ(blob->AsString(), u"0123");
  {
    std::unique_ptr<TStream> out = data.CreateBlobStream(blob, bmWrite);  // writing starts empty
    out->WriteBuffer("ab", 2);
  }
  EXPECT_EQ(blob->AsString(), u"ab");
  TMemoryStream saved;
  blob->SaveToStream(saved);
  EXPECT_EQ(saved.Size(), 2);
  data.Post();

  data.Edit();
  TMemoryStream loaded;
  // Writing leaves the position at the end, so the three bytes expected below show that
  // LoadFromStream starts from the beginning of the stream.
  loaded.WriteBuffer("xyz", 3);
  blob->LoadFromStream(loaded);
  EXPECT_EQ(blob->AsBytes(), (TBytes{'x', 'y', 'z'}));
  // Brings back the value that was posted, not the empty blob from before it.
  data.Cancel();
  EXPECT_EQ(blob->AsString(), u"ab");

  // Cancel has left edit mode. A stream for writing is now refused, while the one for reading
  // below still opens.
  EXPECT_EQ(ExceptionText([&] { data.CreateBlobStream(blob, bmWrite); }),
            u"EDatabaseError: Data: Dataset not in edit or insert mode");
  std::unique_ptr<TStream> in = data.CreateBlobStream(blob, bmRead);
  char buffer[4] = {};
  // A short read returns the number of bytes there were, 2 of the 4 asked for, and a write to a
  // read stream returns 0 instead of raising.
  EXPECT_EQ(in->Read(buffer, 4), 2);
  EXPECT_EQ(in->Write("q", 1), 0);
}

TEST_F(FieldValues, AByteArrayValueGoesBackInAsBytes) {
  F(u"Bl")->SetAsBytes({1, 2, 3});
  F(u"By")->SetAsBytes({4, 5});
  F(u"VB")->SetAsBytes({6});
  for (const char16_t* name : {u"Bl", u"By", u"VB"}) {
    const TBytes before = F(name)->AsBytes();
    const Variant value = F(name)->Value();
    // Emptied first, so that the comparison can succeed only if SetValue puts the bytes back.
    F(name)->Clear();
    F(name)->SetValue(value);
    EXPECT_EQ(F(name)->AsBytes(), before) << StringToUtf8(name);
  }
  EXPECT_EQ(ExceptionText([&] { F(u"I")->SetValue(F(u"Bl")->Value()); }),
            u"EDatabaseError: Cannot access field 'I' as type Bytes");
}

TEST_F(FieldValues, WideMemoKeepsUtf16) {
  F(u"WM")->SetAsString(u"čaká");
  // Four characters at two bytes each.
  EXPECT_EQ(static_cast<TBlobField*>(F(u"WM"))->BlobSize(), 8);
  EXPECT_EQ(F(u"WM")->AsString(), u"čaká");
  F(u"M")->SetAsString(u"čaká");
  EXPECT_EQ(static_cast<TBlobField*>(F(u"M"))->BlobSize(), 4);  // one byte each in the 8-bit code page
  EXPECT_EQ(F(u"M")->AsString(), u"čaká");
}

}  // namespace
}  // namespace kx::test
