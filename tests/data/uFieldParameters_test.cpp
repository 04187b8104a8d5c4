/*
 * Checks the transfer of values between dataset fields and typed parameters, from single fields up
 * to whole records. The type mapping comes first, then the making of a parameter from a field,
 * then raw native buffers in both directions. The record tests use a fixture whose change handler
 * logs field names and can start a second transfer from inside the first. In them, the third
 * argument of ParamsToBuffer decides whether blobs are copied and the fourth whether change events
 * are raised. Expected errors are captured as text and compared, often by prefix.
 */
#include "data/uFieldParameters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bo/iDataSet.h"
#include "data/RowsDataSet.h"
#include "platform/db/DBTestSupport.h"
#include "platform/rtl/DateTime.h"

namespace kx {
namespace {

using test::ExceptionText;
using test::TRowsDataSet;

std::string Utf8(const String& AText) { return StringToUtf8(AText); }

// A fixed-width 8-bit text field, as some drivers report them.
class TFixedCharField : public TStringField {
 public:
  explicit TFixedCharField(TComponent* AOwner) : TStringField(AOwner) { SetDataType(ftFixedChar); }
};

// ---------------------------------------------------------------------------------------------
// Types

TEST(FieldTypeToDataType, MapsTheTransferableTypesAndNoOthers) {
  // Several field types share one parameter type: ftString and ftWideString both give dtString,
  // and ftMemo and ftWideMemo both give dtMemo. The mapping therefore can't be reversed to recover
  // the field type.
  const std::pair<TFieldType, TKxDataType> mapped[] = {
      {ftString, dtString},     {ftWideString, dtString}, {ftSmallint, dtSmallint},     {ftInteger, dtInteger},
      {ftWord, dtWord},         {ftBoolean, dtBoolean},   {ftFloat, dtFloat},           {ftCurrency, dtCurrency},
      {ftBCD, dtBCD},           {ftDate, dtDate},         {ftTime, dtTime},             {ftDateTime, dtDateTime},
      {ftBytes, dtBytes},       {ftVarBytes, dtVarBytes}, {ftAutoInc, dtAutoInc},       {ftBlob, dtBlob},
      {ftMemo, dtMemo},         {ftWideMemo, dtMemo},     {ftGraphic, dtGraphic},       {ftFmtMemo, dtFmtMemo},
      {ftTypedBinary, dtTypedBinary}, {ftCursor, dtCursor}, {ftLargeint, dtInt64},
  };
  for (const auto& [fieldType, dataType] : mapped) {
    SCOPED_TRACE(Utf8(FieldTypeName(fieldType)));
    // Reset for every pair, so a call that returned true without setting the result would be
    // caught and not pass on the previous value.
    TKxDataType result = dtUnknown;
    EXPECT_TRUE(FieldTypeToDataType(fieldType, result));
    EXPECT_EQ(result, dataType);
  }
  // The refused types include ftGuid and ftFixedChar, the same two for which FieldToParameter
  // returns null further down.
  for (TFieldType fieldType : {ftUnknown, ftGuid, ftFixedChar, ftVariant, ftFixedWideChar, ftTimeStamp, ftADT}) {
    SCOPED_TRACE(Utf8(FieldTypeName(fieldType)));
    TKxDataType result = dtUnknown;
    EXPECT_FALSE(FieldTypeToDataType(fieldType, result));
  }
}

// ---------------------------------------------------------------------------------------------
// A field made into a parameter

TEST(FieldToParameter, NamesTypesAndFillsTheParameterFromTheCurrentRecord) {
  TRowsDataSet data;
  data.FieldDefs().Add(u"ID", ftInteger);
  data.FieldDefs().Add(u"Name", ftWideString, 10);
  data.FieldDefs().Add(u"Price", ftFloat);
  data.FieldDefs().Add(u"Day", ftDate);
  data.FieldDefs().Add(u"Big", ftLargeint);
  data.FieldDefs().Add(u"Paid", ftBoolean);
  data.FieldDefs().Add(u"Note", ftWideMemo);
  data.Open();
  const TDateTime day = EncodeDate(2024, 5, 17);
  // Six values are given for seven fields, in the order of the definitions. Note is last and gets
  // none; it is filled through a separate edit of the same record, which stays current for the
  // checks.
  data.AppendRecord({7, String(u"Seven"), 2.5, Variant::FromDate(day), std::int64_t{1} << 40, true});
  data.Edit();
  data.FieldByName(u"Note")->SetAsString(u"long text");
  data.Post();
  struct Expected {
    const char16_t* name;
    TKxDataType type;
    const char* text;
  };
  // The value for Big is 1 shifted left by 40, which is 1099511627776. It doesn't fit in 32 bits,
  // so a transfer through an ordinary integer would show up here.
  const Expected expected[] = {{u"ID", dtInteger, "7"},
                               {u"Name", dtString, "Seven"},
                               {u"Big", dtInt64, "1099511627776"},
                               {u"Note", dtMemo, "long text"}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(Utf8(e.name));
    // The caller owns the parameter that is returned, so it goes straight into a unique_ptr.
    std::unique_ptr<TKxParameter> param(FieldToParameter(data.FieldByName(e.name)));
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->Name(), e.name);
    EXPECT_EQ(param->DataType(), e.type);
    EXPECT_EQ(Utf8(param->GetAsString()), e.text);
  }
  std::unique_ptr<TKxParameter> price(FieldToParameter(data.FieldByName(u"Price")));
  EXPECT_EQ(price->DataType(), dtFloat);
  // 2.5 has an exact binary form, so comparing for equality is sound here.
  EXPECT_EQ(price->GetAsFloat(), 2.5);
  std::unique_ptr<TKxParameter> paid(FieldToParameter(data.FieldByName(u"Paid")));
  EXPECT_EQ(paid->DataType(), dtBoolean);
  EXPECT_TRUE(paid->GetAsBoolean());
  std::unique_ptr<TKxParameter> date(FieldToParameter(data.FieldByName(u"Day")));
  EXPECT_EQ(date->DataType(), dtDate);
  EXPECT_EQ(date->GetAsDateTime(), day);
}

TEST(FieldToParameter, GuidAndFixedCharFieldsGiveNoParameterAndAnAnsiStringFieldFails) {
  TRowsDataSet data;
  // These fields are built by hand because their classes matter, and the dataset is passed as
  // their owner, so the test doesn't delete them. Names and sizes are set before the fields are
  // attached, and all of them are attached before Open.
  auto* guid = new TGuidField(&data);
  guid->SetFieldName(u"Guid");
  guid->SetDataSet(&data);
  auto* fixed = new TFixedCharField(&data);
  fixed->SetFieldName(u"Fixed");
  fixed->SetSize(4);
  fixed->SetDataSet(&data);
  auto* ansi = new TStringField(&data);
  ansi->SetFieldName(u"Ansi");
  ansi->SetSize(4);
  ansi->SetDataSet(&data);
  data.Open();
  data.Append();
  EXPECT_EQ(FieldToParameter(guid), nullptr);
  EXPECT_EQ(FieldToParameter(fixed), nullptr);
  // The delete matters if the call unexpectedly returns a parameter: it would then be freed, and
  // the comparison below would fail for want of an exception text.
  const std::string text = Utf8(ExceptionText([&] { delete FieldToParameter(ansi); }));
  // Searching backwards from position 0 can match just at the start, so this is a prefix test and
  // whatever follows the message is not compared.
  EXPECT_EQ(text.rfind("EAssertionFailed: Unsuported data type ftString.", 0), 0u) << text;
  // The buffer is as large as the field's native form, which is what the transfer functions expect
  // of a caller, as they are given no length.
  std::vector<std::uint8_t> buffer(ansi->DataSize(), 0);
  TKxParameters params;
  TKxParameter* param = params.NewFromDataType(dtString, u"Ansi");
  EXPECT_EQ(Utf8(ExceptionText([&] { ParameterToFieldBuffer(param, ansi, buffer.data()); })).rfind(
                "EAssertionFailed: Unsuported data type ftString.", 0),
            0u);
  data.Cancel();
}

// ---------------------------------------------------------------------------------------------
// Native values and parameters

TEST(NativeTransfer, DatesAndTimesComeNormalisedIntoTheParameter) {
  TDateField date(nullptr);
  TTimeField time(nullptr);
  TDateTimeField dateTime(nullptr);
  std::unique_ptr<TKxParameter> param(TKxParameter::CreateFromDataType(dtDateTime, u"P"));
  // A native date is a 32-bit day number. Day 0 is raised to day 1, so the result equals a time
  // stamp with time 0 and date 1.
  const std::int32_t zeroDay = 0;
  FieldBufferToParameter(param.get(), &date, &zeroDay);
  EXPECT_EQ(param->GetAsDateTime(), TimeStampToDateTime(TTimeStamp{0, 1}));
  // A native time is a 32-bit count of milliseconds. A negative one is treated as midnight and
  // does not yield a time before the start of the day.
  const std::int32_t negativeTime = -1000;
  FieldBufferToParameter(param.get(), &time, &negativeTime);
  EXPECT_EQ(param->GetAsDateTime(), 0.0);  // 00:00
  const double zeroStamp = 0;
  FieldBufferToParameter(param.get(), &dateTime, &zeroStamp);
  EXPECT_EQ(param->GetAsDateTime(), TimeStampToDateTime(TTimeStamp{0, 1}));
  // A native date and time is a double holding milliseconds, unlike the day fractions of
  // TDateTime. Half a day added to the date stands for 12:00, and it must come back as the same
  // fraction.
  const double midday = TimeStampToMSecs(DateTimeToTimeStamp(EncodeDate(2023, 12, 31) + 0.5));
  FieldBufferToParameter(param.get(), &dateTime, &midday);
  EXPECT_EQ(param->GetAsDateTime(), EncodeDate(2023, 12, 31) + 0.5);
}

// Each type goes into a native buffer and comes back as the same value.
TEST(NativeTransfer, ValuesSurviveTheWayIntoTheBufferAndBack) {
  struct Case {
    const char* name;
    TField* field;
    TKxDataType type;
    Variant value;
  };
  TSmallintField smallint(nullptr);
  TWordField word(nullptr);
  TIntegerField integer(nullptr);
  TBooleanField boolean(nullptr);
  TFloatField floating(nullptr);
  TCurrencyField currency(nullptr);
  TLargeintField large(nullptr);
  TDateField date(nullptr);
  TTimeField time(nullptr);
  TDateTimeField dateTime(nullptr);
  // Values are picked to expose a transfer of the wrong width or sign: 65000 exceeds a signed
  // 16-bit number, -70000 does not fit in 16 bits at all, and the largeint needs more than 32. The
  // date is a leap day.
  const Case cases[] = {
      {"smallint", &smallint, dtSmallint, Variant(-5)},
      {"word", &word, dtWord, Variant(65000)},
      {"integer", &integer, dtInteger, Variant(-70000)},
      {"boolean", &boolean, dtBoolean, Variant(true)},
      {"float", &floating, dtFloat, Variant(-1.25)},
      {"currency", &currency, dtCurrency, Variant(12.5)},
      {"largeint", &large, dtInt64, Variant(std::int64_t{-1} << 40)},
      {"date", &date, dtDate, Variant::FromDate(EncodeDate(2020, 2, 29))},
      {"time", &time, dtTime, Variant::FromDate(EncodeTime(23, 59, 58, 0))},
      {"datetime", &dateTime, dtDateTime, Variant::FromDate(EncodeDate(1999, 1, 2) + EncodeTime(3, 4, 5, 0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TKxParameter> in(TKxParameter::CreateFromDataType(c.type, u"In"));
    in->SetAsVariant(c.value);
    std::vector<std::uint8_t> buffer(c.field->DataSize(), 0);
    ParameterToFieldBuffer(in.get(), c.field, buffer.data());
    // The second parameter gets the same name and type as the first, so a difference found by
    // ParametersAreSame can come from the value alone.
    std::unique_ptr<TKxParameter> out(TKxParameter::CreateFromDataType(c.type, u"In"));
    FieldBufferToParameter(out.get(), c.field, buffer.data());
    EXPECT_TRUE(TKxParameter::ParametersAreSame(in.get(), out.get()))
        << Utf8(in->GetAsString()) << " became " << Utf8(out->GetAsString());
  }
}

TEST(NativeTransfer, AWideTextIsCutToTheFieldAndAShortOneZeroFilled) {
  TWideStringField field(nullptr);
  field.SetSize(5);  // 12 bytes: five characters and the terminator
  std::unique_ptr<TKxParameter> param(TKxParameter::CreateFromDataType(dtString, u"Name"));
  // The filler character makes untouched positions visible, since a zeroed buffer would hide a
  // missing terminator or fill.
  std::vector<char16_t> buffer(6, u'#');
  param->SetAsString(u"ABCDEFGHIJ");
  ParameterToFieldBuffer(param.get(), &field, buffer.data());
  // The cut is made at the field's 12 bytes, which is six characters and not the declared five. F
  // lands in the place of the terminator, so a full buffer has none and a reader must also stop at
  // the field's size.
  EXPECT_EQ(String(buffer.begin(), buffer.end()), u"ABCDEF");
  param->SetAsString(u"AB");
  ParameterToFieldBuffer(param.get(), &field, buffer.data());
  // The letters C to F from the previous transfer are gone: the rest of the buffer is zeroed, and
  // not just one terminator written.
  EXPECT_EQ(buffer, (std::vector<char16_t>{u'A', u'B', 0, 0, 0, 0}));
  // Back: up to the terminator, and never past the field's bytes.
  FieldBufferToParameter(param.get(), &field, buffer.data());
  EXPECT_EQ(param->GetAsString(), u"AB");
  const std::vector<char16_t> full{u'1', u'2', u'3', u'4', u'5', u'6'};
  FieldBufferToParameter(param.get(), &field, full.data());
  EXPECT_EQ(param->GetAsString(), u"123456");
}

TEST(NativeTransfer, NilArgumentsAreIgnored) {
  TIntegerField field(nullptr);
  std::int32_t value = 3;
  std::unique_ptr<TKxParameter> param(TKxParameter::CreateFromDataType(dtInteger, u"P"));
  param->SetAsInteger(9);
  FieldBufferToParameter(nullptr, &field, &value);
  // A null buffer does not clear the parameter here; it keeps its 9. Blob fields differ, as the
  // next test passes null for them on purpose.
  FieldBufferToParameter(param.get(), &field, nullptr);
  ParameterToFieldBuffer(nullptr, &field, &value);
  ParameterToFieldBuffer(param.get(), &field, nullptr);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(param->GetAsInteger(), 9);
}

TEST(NativeTransfer, ABlobGoesIntoRawOrMemoParametersOnly) {
  TRowsDataSet data;
  data.FieldDefs().Add(u"Data", ftBlob);
  data.FieldDefs().Add(u"Note", ftWideMemo);
  data.Open();
  data.Append();
  TField* blob = data.FieldByName(u"Data");
  blob->SetAsBytes({1, 2, 3});
  data.FieldByName(u"Note")->SetAsString(u"Ťava");
  std::unique_ptr<TKxParameter> raw(TKxParameter::CreateFromDataType(dtVarBytes, u"Data"));
  // For a blob the value is taken from the field itself, so there is no native buffer to hand over
  // and null is the normal argument.
  FieldBufferToParameter(raw.get(), blob, nullptr);
  EXPECT_EQ(raw->GetAsBytes(), (TBytes{1, 2, 3}));
  std::unique_ptr<TKxParameter> memo(TKxParameter::CreateFromDataType(dtMemo, u"Note"));
  FieldBufferToParameter(memo.get(), data.FieldByName(u"Note"), nullptr);
  EXPECT_EQ(memo->GetAsString(), u"Ťava");
  // An integer parameter can't take raw bytes, so the transfer raises an exception instead of
  // skipping the field.
  std::unique_ptr<TKxParameter> other(TKxParameter::CreateFromDataType(dtInteger, u"Data"));
  EXPECT_EQ(Utf8(ExceptionText([&] { FieldBufferToParameter(other.get(), blob, nullptr); })),
            "EKxDataSetException: Chyba pri prevode poľa do parametrov");
  data.Cancel();
}

// ---------------------------------------------------------------------------------------------
// Record buffers and parameter sets

class RowTransfer : public ::testing::Test {
 public:
  void OnChange(TField* AField) {
    changes.push_back(Utf8(AField->FieldName()));
    if (nested != nullptr) {
      TKxParameters* inner = nested;
      // Cleared before the inner transfer starts, because that transfer can raise change events
      // and so come back into this handler. With the pointer still set, it would start the same
      // transfer again from within itself.
      nested = nullptr;
      TRecordBuffer record;
      data.GetActiveRecBuf(record);
      // The last argument asks for no change events, which is what the nested test needs in order
      // to tell the inner setting from the outer one.
      data.ParamsToBuffer(inner, record, false, false);
    }
  }

 protected:
  RowTransfer() {
    data.FieldDefs().Add(u"ID", ftInteger);
    data.FieldDefs().Add(u"Name", ftWideString, 10);
    data.FieldDefs().Add(u"Qty", ftFloat);
    data.FieldDefs().Add(u"Note", ftWideMemo);
    data.Open();
    data.AppendRecord({1, String(u"One"), 1.5});
    // Handlers are attached after the first record is appended, so filling it leaves nothing in
    // the change log.
    for (TField* field : data.Fields()) field->OnChange = TFieldNotifyEvent::Of<&RowTransfer::OnChange>(this);
  }
  // Fetched afresh for each transfer. The tests call it after Edit, so it refers to the record
  // being edited.
  TRecordBuffer Record() {
    TRecordBuffer record;
    data.GetActiveRecBuf(record);
    return record;
  }

  TRowsDataSet data;
  std::vector<std::string> changes;
  // Not owned. A test points it at its own parameter set, and the handler uses it once.
  TKxParameters* nested = nullptr;
};

TEST_F(RowTransfer, NotifiesOnlyFieldsWhoseValueReallyChanged) {
  TKxParameters params;
  params.NewFromDataType(dtInteger, u"ID")->SetAsInteger(1);
  params.NewFromDataType(dtString, u"Name")->SetAsString(u"Uno");
  data.Edit();
  data.ParamsToBuffer(&params, Record(), true, true);
  // ID is transferred too, but it already was 1, so no event is raised for it; Name goes from One
  // to Uno and is reported.
  EXPECT_EQ(changes, (std::vector<std::string>{"Name"}));
  EXPECT_EQ(data.FieldByName(u"Name")->AsString(), u"Uno");
  EXPECT_EQ(data.FieldByName(u"Qty")->AsFloat(), 1.5);  // no parameter: kept
  changes.clear();
  params.ParamByName(u"Name")->SetAsString(u"Dos");
  data.ParamsToBuffer(&params, Record(), true, false);
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(data.FieldByName(u"Name")->AsString(), u"Dos");
  data.Cancel();
}

TEST_F(RowTransfer, ANestedTransferKeepsTheOuterNotificationSetting) {
  TKxParameters outer;
  outer.NewFromDataType(dtInteger, u"ID")->SetAsInteger(2);
  TKxParameters inner;
  inner.NewFromDataType(dtFloat, u"Qty")->SetAsFloat(9);
  data.Edit();
  nested = &inner;  // the change event of ID transfers the inner set, asking for no notices
  data.ParamsToBuffer(&outer, Record(), true, true);
  // Qty is reported although the inner call asked for silence: while the outer transfer is
  // running, its setting of true holds for nested ones as well.
  EXPECT_EQ(changes, (std::vector<std::string>{"ID", "Qty"}));
  // The setting ends with the outermost transfer.
  changes.clear();
  // The value has to differ from the 9 already in the record. With an unchanged value no event
  // would be raised in any case, and the empty log would prove nothing.
  inner.ParamByName(u"Qty")->SetAsFloat(10);
  data.ParamsToBuffer(&inner, Record(), true, false);
  EXPECT_TRUE(changes.empty());
  data.Cancel();
}

TEST_F(RowTransfer, BlobsTravelThroughTheBlobCacheOnlyWhenAsked) {
  TKxParameters params;
  params.NewFromDataType(dtMemo, u"Note")->SetAsString(u"memo");
  params.NewFromDataType(dtInteger, u"ID")->SetAsInteger(5);
  data.Edit();
  data.ParamsToBuffer(&params, Record(), false, false);
  EXPECT_EQ(data.FieldByName(u"Note")->AsString(), u"");
  data.ParamsToBuffer(&params, Record(), true, false);
  EXPECT_EQ(data.FieldByName(u"Note")->AsString(), u"memo");
  TKxParameters back;
  back.NewFromDataType(dtMemo, u"Note");
  back.NewFromDataType(dtInteger, u"ID");
  // No field has this name. The parameter is passed over without an error and still reads as 0 at
  // the end.
  back.NewFromDataType(dtInteger, u"Other");
  data.BufferToParams(&back, Record(), false);
  EXPECT_EQ(back.ParamByName(u"ID")->GetAsInteger(), 5);
  // Without the blob flag the memo parameter is left empty, although the edited record already
  // holds the text.
  EXPECT_EQ(back.ParamByName(u"Note")->GetAsString(), u"");
  data.BufferToParams(&back, Record(), true);
  EXPECT_EQ(back.ParamByName(u"Note")->GetAsString(), u"memo");
  EXPECT_EQ(back.ParamByName(u"Other")->GetAsInteger(), 0);
  data.Post();
  // The text reaches the stored row through Post; before that it belonged to the record being
  // edited.
  EXPECT_EQ(data.Rows(0).ParamByName(u"Note")->GetAsString(), u"memo");
}

TEST(PostDataSetIfEditing, PostsOnlyADatasetBeingEdited) {
  TRowsDataSet data;
  data.FieldDefs().Add(u"ID", ftInteger);
  data.Open();
  data.AppendRecord({1});
  std::vector<std::string> log;
  test::TEventRecorder recorder(log);
  // Attached after the record is appended, so the log starts empty and shows whether the first
  // call does anything while the dataset is browsing.
  recorder.Attach(data);
  PostDataSetIfEditing(&data, false);
  EXPECT_TRUE(log.empty());
  data.Edit();
  data.FieldByName(u"ID")->SetAsInteger(2);
  PostDataSetIfEditing(&data, true);
  EXPECT_EQ(data.State(), dsBrowse);
  EXPECT_EQ(data.Rows(0).ParamByName(u"ID")->GetAsInteger(), 2);
  // A null dataset is a programming error here and raises an assertion, unlike the null arguments
  // that the buffer transfers ignore.
  EXPECT_EQ(Utf8(ExceptionText([&] { PostDataSetIfEditing(nullptr, false); })).rfind("EAssertionFailed", 0), 0u);
}

}  // namespace
}  // namespace kx
