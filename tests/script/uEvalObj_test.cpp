/*
 * Runs expression texts through the evaluators and checks the values, result records and
 * exceptions that come back. A fixture installs fake services, registers a report channel and a
 * few throwing functions, and fills one business object, so the names in an expression resolve
 * against known data. Failures take one of two paths: some become a record with an error type,
 * others leave the call as an exception, and much of the code pins down which is which. Later
 * tests feed the same kind of texts from parameter lists, field lists, dataset rows and open
 * datasets. The service registrations must come before the channel is created and the evaluator is
 * used.
 */
#include "script/uEvalObj.h"

#include <gtest/gtest.h>

#include "backend/iTCPComm.h"
#include "core/iDateTime.h"
#include "core/iFormatSettings.h"
#include "core/iKRLBuffers.h"
#include "core/uKRLScripting.h"
#include "core/uCoreFunc.h"
#include "core/uKxError.h"
#include "fakes/ArrayDataSet.h"
#include "fakes/FakeAppServices.h"
#include "fakes/FakeBusinessLayer.h"
#include "fakes/FakeReportChannels.h"
#include "persist/uKxObjectStream.h"
#include "persist/uKxPersistent.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumberText.h"
#include "script/qrexprText.h"

namespace kx {
namespace {

constexpr TGUID kFirmClass = TGUID::FromLiteral("{6C1D0F3A-1111-4A4A-8B8B-000000000001}");
// A field mapped to this class is read in an unusual way: the path goes through the object found
// by the row's ID column, and the field's own value is not the key.
constexpr TGUID kRowClass = TGUID::FromLiteral("{E2C77501-1802-11D3-A0FC-006008ABDC8E}");

// A business object whose protected fields raise the data-protection exception when read.
class TProtectedObject : public fakes::TFakeBusinessObject {
 public:
  using TFakeBusinessObject::TFakeBusinessObject;
  // The whole request is checked before the base class fills in anything, so one protected name
  // rejects the entire list. Names are compared exactly, and passing true for
  // AIgnoreDataProtection skips the check.
  void GetFieldValues(TKxParameters* AParams, bool AIgnoreDataProtection) override {
    for (int i = 0; i < AParams->Count(); ++i)
      for (const auto& name : protectedFields)
        if (!AIgnoreDataProtection && AParams->GetParam(i)->Name() == name) throw EDataProtection(u"chránené");
    TFakeBusinessObject::GetFieldValues(AParams, AIgnoreDataProtection);
  }
  std::vector<String> protectedFields;
};

// A dataset row as the evaluator reads it.
class TFakeRow : public TKRLInterfacedObject, public IKxDataSetToEvaluator {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxDataSetToEvaluator)
 public:
  String ClassName() const override { return u"TFakeRow"; }
  // An unknown name gives a default-constructed record, not an exception, so a mistyped field in a
  // test shows up later as an odd value or type.
  TFieldToEvaluatorData GetFieldToEvaluatorData(const String& AFieldName) override {
    auto it = fields.find(AFieldName);
    return it == fields.end() ? TFieldToEvaluatorData{} : it->second;
  }
  // Constant blank text: the row tests depend on the typed data alone.
  String GetFieldDisplayText(const String&) override { return String(); }
  std::map<String, TFieldToEvaluatorData> fields;
};

// The channels are registered with the installed services' context, but the expression functions
// with the object space's own context. Google Test builds a new fixture for each test, so changed
// fields, channels and functions do not carry over.
struct EvalObjFixture : ::testing::Test {
  EvalObjFixture() {
    services.context->RegisterExtension(IKxReportChannels::IID,
                                        Ref<IInterface>(static_cast<IKxReportChannels*>(channels.get())));
    objectSpace->appContext->RegisterExtension(
        IKxExpressionFunctions::IID, Ref<IInterface>(static_cast<IKxExpressionFunctions*>(functions.get())));
    // The three functions raise different exception kinds because the evaluators treat them
    // differently: a lost connection passes through EvalObject, while a plain Exception from BOOM
    // ends up in the condition record.
    functions->functions[u"TCP"] = [](const std::vector<TQREvResult>&) -> TQREvResult {
      throw ETCPDisconnected(u"lost");
    };
    // Lets the expression choose the error code, so CODE(10502) raises a KxError with code 10502.
    // It needs one integer argument, as args[0] is read directly.
    functions->functions[u"CODE"] = [](const std::vector<TQREvResult>& args) -> TQREvResult {
      throw KxError(static_cast<std::int32_t>(args[0].intResult), u"code", esSerious);
    };
    functions->functions[u"BOOM"] = [](const std::vector<TQREvResult>&) -> TQREvResult { throw Exception(u"boom"); };
    objectSpace->Adopt(object);
    channel = channels->CreateChannel(Ref<IKxObjectSpace>(static_cast<IKxObjectSpace*>(objectSpace.get())));
    object->AddField(u"AMOUNT", 1, dtFloat).AddField(u"NAME", 2, dtString).AddField(u"SECRET", 3, dtInteger);
    object->AddField(u"DUE", 4, dtDateTime);
    object->Value(u"AMOUNT")->SetAsFloat(12.5);
    object->Value(u"NAME")->SetAsString(u"Alfa");
    object->Value(u"DUE")->SetAsDateTime(CFxDate::EncodeDate(2024, 12, 31));
    // SECRET gets no value, because a protected read throws before the base class looks the field
    // up.
    object->protectedFields.push_back(u"SECRET");
    evaluator.SetReportChannel(channel);
  }

  // Each call wraps the same object, so a field changed through the object member is seen by the
  // next evaluation.
  Ref<IKxBusinessObject> Obj() { return Ref<IKxBusinessObject>(static_cast<IKxBusinessObject*>(object.get())); }

  // Members are built in declaration order and destroyed in reverse. Kept first, the fake services
  // are in place before the other fakes exist and stay until the evaluator is gone.
  fakes::InstallFakeAppServices services;
  Ref<fakes::TFakeReportChannels> channels = MakeRef<fakes::TFakeReportChannels>();
  Ref<fakes::TFakeExpressionFunctions> functions = MakeRef<fakes::TFakeExpressionFunctions>();
  Ref<fakes::TFakeBusinessObjectSpace> objectSpace = MakeRef<fakes::TFakeBusinessObjectSpace>();
  Ref<TProtectedObject> object = MakeRef<TProtectedObject>(kFirmClass, u"0000000001");
  // Key returned by CreateChannel. Evaluators receive it as text, and the channel's field classes
  // and data are looked up by it.
  String channel;
  TKxObjectEvaluator evaluator;
};

// Builds expected messages from the message constants themselves, so rewording a message does not
// break the tests.
String FmtArg(StringView AFormat, StringView AArg) { return Format(AFormat, {String(AArg)}); }
// Turns a literal written with a point into the form of the current settings: "12.5" becomes
// "12,5" where the separator is a comma. Every point is replaced, so pass plain numbers without
// grouping.
String Dec(StringView AText) {
  String text(AText);
  for (auto& c : text)
    if (c == u'.') c = FormatSettings().DecimalSeparator;
  return text;
}

TEST(EvalObjResultRecords, MethodsByErrorKind) {
  TKxEvalDisplayResult ok;
  ok.Data = u"x";
  ok.DataExt = 0.25;
  // The protected and failed records are copies of the good one and still carry "x" and 0.25. The
  // expected stars, error text and zero therefore show that the exception type outranks the data.
  TKxEvalDisplayResult protectedCell = ok;
  protectedCell.ExceptionType = KxEvETDataProtection;
  protectedCell.ExceptionError = u"dp";
  TKxEvalDisplayResult failed = ok;
  failed.ExceptionType = KxEvETException;
  failed.ExceptionError = u"err";

  // One row per outcome. DataExt of 0.25 gives "25%" as a percentage, and a protected record
  // differs from a failed one in that ErrorMessagePassDataProtection leaves its message empty.
  struct Case {
    TKxEvalDisplayResult record;
    String text, percent, error, errorPassDp;
    double extend;
    std::int32_t color;
    TKxEvaluationConditionResult state;
  } cases[] = {
      {ok, u"x", u"25%", u"", u"", 0.25, 0, KxECRTrue},
      {protectedCell, u"*****", u"*****", u"dp", u"", 0, 0xFFFFFF, KxECRDataProtection},
      {failed, u"err", u"err", u"err", u"err", 0, 0xFFFFFF, KxECRError},
  };
  for (const auto& c : cases) {
    String text, error, errorPassDp;
    // The starting value -1 matches no expected extend or colour, so a method that forgets to
    // write its output is noticed.
    double extend = -1;
    std::int32_t color = -1;
    TKxEvaluationConditionResult state{};
    TKxEvalDisplayResult percent, result;
    c.record.ResultString(text).ResultExtend(extend).ResultBackColor(color).EvaluateResult(state);
    c.record.ErrorMessage(error).ErrorMessagePassDataProtection(errorPassDp).ResultPercent(percent);
    c.record.Result(result);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(result.Data, c.text);
    EXPECT_EQ(percent.Data, c.percent);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(errorPassDp, c.errorPassDp);
    EXPECT_EQ(extend, c.extend);
    EXPECT_EQ(color, c.color);
    EXPECT_EQ(state, c.state);
  }
  TKxEvalDisplayResult day = ok;
  // DataExt is a plain double, so the field that held a ratio above can hold a date here.
  day.DataExt = CFxDate::EncodeDate(2024, 12, 31);
  TKxEvalDisplayResult shownDay;
  day.ResultDateTime(shownDay, u"dd.mm.yyyy");
  EXPECT_EQ(shownDay.Data, u"31.12.2024");
  // Reuses the record that still holds the 2024 date, so the zero checked below proves that
  // DataExt is overwritten as well as the text.
  protectedCell.ResultDateTime(shownDay, u"dd.mm.yyyy");
  EXPECT_EQ(shownDay.Data, u"*****");
  EXPECT_EQ(shownDay.DataExt, 0);

  EXPECT_THROW(protectedCell.RaiseError(), KxError);
  EXPECT_NO_THROW(protectedCell.RaiseErrorExceptDataProtection());
  EXPECT_THROW(failed.RaiseErrorExceptDataProtection(), KxError);
  EXPECT_NO_THROW(ok.RaiseError());

  // A condition record starts out as false without an exception, which must read as KxECRFalse and
  // not as an error.
  TKxEvalConditionResult condition;
  TKxEvaluationConditionResult state{};
  condition.Result(state);
  EXPECT_EQ(state, KxECRFalse);
  condition.Data = true;
  condition.Result(state);
  EXPECT_EQ(state, KxECRTrue);
  TKxEvalAmountResult amount;
  // The amount is set to 5 but marked as protected, so Result must hand out 0 and not the hidden
  // figure.
  amount.Data = 5;
  amount.ExceptionType = KxEvETDataProtection;
  double value = -1;
  amount.Result(value);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(amount.Status(), KxECRDataProtection);
}

TEST_F(EvalObjFixture, ConditionAndDisplayOperations) {
  // An empty or comment-only condition counts as true, so having no condition lets everything
  // pass. Strings are true unless blank, and numbers are true unless zero. In "1;2=3" the
  // comparison 2=3 would be false, yet the result is true, so the text after the semicolon does
  // not decide.
  struct Case {
    String text;
    bool data;
    TKxEvalErrorType type;
  } conditions[] = {
      {u"", true, KxEvETNone},
      {u"{only a comment}", true, KxEvETNone},
      {u"'x'", true, KxEvETNone},
      {u"' '", false, KxEvETNone},
      {u"0.0", false, KxEvETNone},
      {u"1;2=3", true, KxEvETNone},
      {u"([AMOUNT] > 10) AND ([NAME] = 'Alfa')", true, KxEvETNone},
      {u"[AMOUNT] > 10 AND [NAME] = 'Alfa'", false, KxEvETException},  // comparisons do not chain
      {u"[SECRET] = 1", false, KxEvETDataProtection},
      {u"[NOPE] = 1", false, KxEvETException},
      {u"BOOM()", false, KxEvETException},
  };
  for (const auto& c : conditions) {
    const TKxEvalConditionResult r = evaluator.EvalCondition(Obj(), nullptr, c.text);
    EXPECT_EQ(r.Data, c.data) << StringToUtf8(c.text);
    EXPECT_EQ(r.ExceptionType, c.type) << StringToUtf8(c.text);
  }
  EXPECT_EQ(evaluator.EvalCondition(Obj(), nullptr, u"[NOPE]").ExceptionError, FmtArg(SKxUnknownVariable, u"NOPE"));
  // Errors 15000 and 15001 stop the caller; the others become the record.
  EXPECT_THROW(evaluator.EvalCondition(Obj(), nullptr, u"CODE(15000)"), KxError);
  EXPECT_THROW(evaluator.EvalCondition(Obj(), nullptr, u"CODE(15001)"), KxError);
  EXPECT_EQ(evaluator.EvalCondition(Obj(), nullptr, u"CODE(15002)").ExceptionType, KxEvETException);
  // The object is bound for the length of a call. The evaluator must not hold it afterwards, even
  // though some of the calls above ended in an exception.
  EXPECT_FALSE(evaluator.BusinessObject());

  // A comment-only text displays as one space marked as a string, while an empty text gives an
  // empty string that is not marked. Callers can tell the two apart by DataIsString.
  TKxEvalDisplayResult d = evaluator.EvalDisplay(Obj(), nullptr, u"{c}", u"");
  EXPECT_EQ(d.Data, u" ");
  EXPECT_TRUE(d.DataIsString);
  d = evaluator.EvalDisplay(Obj(), nullptr, u"", u"");
  EXPECT_EQ(d.Data, u"");
  EXPECT_FALSE(d.DataIsString);
  // The mask affects the text alone: 1/3 shows as 0.33 while DataExt keeps the unrounded quotient.
  // The separator comes from KRLFormatSettings here, not from the settings Dec uses.
  d = evaluator.EvalDisplay(Obj(), nullptr, u"1/3", u"0.00");
  EXPECT_EQ(d.Data, u"0" + String(1, KRLFormatSettings::New().DecimalSeparator) + u"33");
  EXPECT_DOUBLE_EQ(d.DataExt, 1.0 / 3);
  d = evaluator.EvalDisplay(Obj(), nullptr, u"[SECRET]", u"");
  EXPECT_EQ(d.ExceptionType, KxEvETDataProtection);
  String shown;
  std::int32_t color = 0;
  d.ResultString(shown).ResultBackColor(color);
  EXPECT_EQ(shown, u"*****");
  EXPECT_EQ(color, 0xFFFFFF);
  d = evaluator.EvalDisplay(Obj(), nullptr, u"CODE(10502)", u"");
  EXPECT_EQ(d.ExceptionCode, 10502);
  // A true result is displayed with the Slovak word for yes, and DataBool carries the value
  // itself.
  d = evaluator.EvalDisplay(Obj(), nullptr, u"1=1", u"");
  EXPECT_EQ(d.Data, u"Áno");
  EXPECT_TRUE(d.DataBool);
  // Dates reach the expression as numbers, or as their text on request.
  d = evaluator.EvalDisplay(Obj(), nullptr, u"[DUE]", u"");
  EXPECT_EQ(d.DataExt, CFxDate::EncodeDate(2024, 12, 31));
  d = evaluator.EvalDisplayWithDateTimeOption(Obj(), nullptr, u"[DUE]", u"");
  EXPECT_TRUE(d.DataIsString);
  EXPECT_EQ(d.Data, object->Value(u"DUE")->GetAsString());
  // The date option lasts for that one call. If it stayed on, the next [DUE] would arrive as text
  // and arithmetic on it would change.
  EXPECT_FALSE(evaluator.DateAsString());
}

TEST_F(EvalObjFixture, ResolversAndDottedPaths) {
  // The object parameter holds the object without taking it over.
  const bool arc = ARCScriptingSwitch();
  // The switch is set through free functions and outlives the test, so it has to be put back for
  // whatever runs next.
  SetARCScriptingSwitch(false);
  // Restoring in a destructor also covers an exception that leaves the test. The guard is declared
  // before params, so params is destroyed first, while the switch is still off.
  struct TRestoreArc {
    bool value;
    ~TRestoreArc() { SetARCScriptingSwitch(value); }
  } restoreArc{arc};
  TKxParameters params;
  params.NewFromDataType(dtInteger, u"AMOUNT")->SetAsInteger(7);
  params.NewFromDataType(dtObject, u"FIRM")->SetAsObject(static_cast<TObject*>(static_cast<TInterfacedObject*>(object.get())));
  // A parameter can hold a whole parameter list, which is how [HEAD.NAME] walks one level down to
  // "inner".
  TKxParameter* nested = params.New(&TKxParameters::StaticClass(), u"HEAD");
  nested->NewFromDataType(dtString, u"NAME")->SetAsString(u"inner");
  params.NewFromDataType(dtInteger, u"HANDLE")->SetAsInteger(1234);

  // A parameter hides an object field of the same name: AMOUNT is 7 in the list and 12.5 in the
  // object, and the object's value appears once the list is left out.
  EXPECT_EQ(evaluator.EvalObjectAsString(Obj(), &params, u"[AMOUNT]"), u"7");
  EXPECT_EQ(evaluator.EvalObjectAsString(Obj(), nullptr, u"[AMOUNT]"), Dec(u"12.5"));
  EXPECT_EQ(evaluator.EvalObjectAsString(nullptr, &params, u"[FIRM.NAME]"), u"Alfa");
  EXPECT_EQ(evaluator.EvalObjectAsString(nullptr, &params, u"[HEAD.NAME]"), u"inner");
  try {
    // HANDLE is a plain integer with nothing beneath it, so the dotted path must raise an error.
    // ADD_FAILURE catches the case where no exception arrives.
    evaluator.EvalObjectAsString(nullptr, &params, u"[HANDLE.NAME]");
    ADD_FAILURE();
  } catch (const KxError& e) {
    EXPECT_EQ(e.ErrorCode(), KxEvaluationErrorCode);
  }
  // Empty brackets come back as the Slovak word for error in the result, not as an exception.
  EXPECT_EQ(evaluator.EvalObject(Obj(), u"[]").strResult, u"Chyba");
  // A bare identifier is a variable when the function service does not know it.
  EXPECT_EQ(evaluator.EvalObject(Obj(), u"name").strResult, u"Alfa");

  auto row = MakeRef<TFakeRow>();
  row->fields[u"QTY"].DataType = ftInteger;
  row->fields[u"QTY"].DataInt = 3;
  // Large integers are not accepted from a dataset row, so the type alone causes the error and no
  // value needs to be set.
  row->fields[u"BIG"].DataType = ftLargeint;
  EXPECT_TRUE(evaluator.EvalCondition(Ref<IKxDataSetToEvaluator>(static_cast<IKxDataSetToEvaluator*>(row.get())),
                                      nullptr, u"[QTY]=3")
                  .Data);
  EXPECT_EQ(evaluator.EvalDisplay(Ref<IKxDataSetToEvaluator>(static_cast<IKxDataSetToEvaluator*>(row.get())), nullptr,
                                  u"[BIG]", u"")
                .ExceptionError,
            FmtArg(SKxUnknownDataType, u"dtInt64"));
  EXPECT_FALSE(evaluator.DataSet());
}

TEST_F(EvalObjFixture, PassingExceptionsAndTypedOperations) {
  EXPECT_THROW(evaluator.EvalObject(Obj(), u"TCP()"), ETCPDisconnected);
  EXPECT_THROW(evaluator.EvalObject(Obj(), u"CODE(10502)"), KxError);
  // EvalObject turns a protected read into a result holding the message, whereas EvalObjectExcept
  // lets the same exception through.
  EXPECT_EQ(evaluator.EvalObject(Obj(), u"[SECRET]").strResult, u"chránené");
  EXPECT_THROW(evaluator.EvalObjectExcept(Obj(), u"[SECRET]"), EDataProtection);

  TKxEvalAmountResult amount = evaluator.EvalAmount(Obj(), nullptr, u"'a'");
  EXPECT_EQ(amount.ExceptionError, FmtArg(SKxNotANumber, u"'a'"));
  EXPECT_EQ(evaluator.EvalAmount(Obj(), nullptr, u"[AMOUNT]*2").Data, 25);

  // Has no object and no channel, so the conversions below work on literals alone.
  TKxQREvaluator plain;
  bool b = false;
  String error;
  // Empty text is a successful evaluation that gives true. That is why EvalAsBooleanDef returns
  // true for it despite the default of false: the default is for failures.
  EXPECT_TRUE(plain.TryEvalAsBoolean(u"", b, error));
  EXPECT_TRUE(b);
  EXPECT_TRUE(plain.EvalAsBooleanDef(u"", false));
  std::int64_t i = 0;
  EXPECT_TRUE(plain.TryEvalAsInteger(u"'12'", i, error));
  EXPECT_EQ(i, 12);
  EXPECT_FALSE(plain.TryEvalAsInteger(u"'x'", i, error));
  EXPECT_EQ(error, FmtArg(SKxInvalidInteger, u"x"));
  // Division gives a fraction, as 1/3 shows in the display test, so the integer form has to reduce
  // 2.5 to 2.
  EXPECT_TRUE(plain.TryEvalAsInteger(u"5/2", i, error));
  EXPECT_EQ(i, 2);
  double f = 0;
  EXPECT_FALSE(plain.TryEvalAsFloat(u"'y'", f, error));
  EXPECT_EQ(error, FmtArg(SKxInvalidFloat, u"y"));
  TDateTime date = 0;
  EXPECT_FALSE(plain.TryEvalAsDateTime(u"'z'", date, error));
  EXPECT_EQ(error, FmtArg(SKxInvalidDateTime, u"z"));
  String s;
  EXPECT_TRUE(plain.TryEvalAsString(u"2*3", s, error, u"0.0"));
  EXPECT_EQ(s, Dec(u"6.0"));
  // A number this close to zero counts as zero when read as a boolean, so rounding noise does not
  // make a condition true.
  EXPECT_TRUE(plain.TryEvalAsBoolean(u"0.0000001", b, error));
  EXPECT_FALSE(b);
  EXPECT_EQ(plain.EvalAsIntegerDef(u"'x'", 9), 9);
  try {
    plain.EvalAsInteger(u"'x'");
    ADD_FAILURE();
  } catch (const KxError& e) {
    // The raising form wraps the cause: a heading, the conversion message and then the expression
    // text, separated by CRLF. Changing the layout breaks this exact comparison.
    EXPECT_EQ(e.ErrorCode(), 15600);
    EXPECT_EQ(e.Severity(), esSerious);
    EXPECT_EQ(e.Message(), u"Pri vyhodnocovaní výrazu došlo k chybe:\r\n" + FmtArg(SKxInvalidInteger, u"x") +
                               u"\r\n\r\nVýraz:\r\n'x'");
  }

  TKxParameters out;
  // The product 8000000000 does not fit in 32 bits, so it must stay 64 bits wide through the
  // calculation and into the output parameter.
  TKxParameter* big = out.NewFromDataType(dtInt64, u"OUT");
  EXPECT_EQ(evaluator.EvalQRAExecutive(Obj(), nullptr, u"4000000000*2", big).Status(), KxECRTrue);
  EXPECT_EQ(big->GetAsInt64(), 8000000000);
}

TEST_F(EvalObjFixture, FieldsMultiChangeByFieldType) {
  TKxBusinessFieldDescRecord due;
  due.Name = u"DUE";
  due.DataType = dtDateTime;
  TKxBusinessFieldDescRecord count;
  count.Name = u"COUNT";
  count.DataType = dtInteger;
  TKxParameters params;
  TKxParameter* dueParam = params.NewFromDataType(dtDateTime, u"DUE");
  TKxParameter* countParam = params.NewFromDataType(dtInteger, u"COUNT");
  TStringList errors;

  evaluator.FieldsMultiChange(Obj(), nullptr, u"'31.12.2024'", &due, dueParam, &errors);
  EXPECT_EQ(dueParam->GetAsDateTime(), CFxDate::EncodeDate(2024, 12, 31));
  // A text that is not a date adds an error and leaves the parameter alone, so the value from the
  // previous call must still be there.
  evaluator.FieldsMultiChange(Obj(), nullptr, u"'no date'", &due, dueParam, &errors);
  EXPECT_EQ(dueParam->GetAsDateTime(), CFxDate::EncodeDate(2024, 12, 31));
  // An unfilled date mask counts as an empty date: the parameter is cleared to 0 and no error is
  // added.
  evaluator.FieldsMultiChange(Obj(), nullptr, u"'.  .'", &due, dueParam, &errors);
  EXPECT_EQ(dueParam->GetAsDateTime(), 0);
  evaluator.FieldsMultiChange(Obj(), nullptr, u"41", &count, countParam, &errors);
  EXPECT_EQ(countParam->GetAsInteger(), 41);
  // Three failures of different kinds, a bad conversion, a division by zero and a protected field,
  // must each add one entry and must not stop the caller.
  evaluator.FieldsMultiChange(Obj(), nullptr, u"'x'", &count, countParam, &errors);
  evaluator.FieldsMultiChange(Obj(), nullptr, u"1/0", &count, countParam, &errors);
  evaluator.FieldsMultiChange(Obj(), nullptr, u"[SECRET]", &count, countParam, &errors);
  // One entry comes from DUE and three from COUNT, in call order. ASSERT stops here on a mismatch,
  // since the lines below index into the list.
  ASSERT_EQ(errors.Count(), 4);
  EXPECT_EQ(errors.Get(0), FmtArg(SKxFieldExpressionError, u"\"DUE\""));
  EXPECT_EQ(errors.Get(1), FmtArg(SKxFieldExpressionError, u"\"COUNT\""));
  EXPECT_EQ(errors.Get(2), FmtArg(SKxFieldExpressionError, u"\"COUNT\""));
  // The last entry is searched in parts because, for a protected field, it must hold both the
  // field name and the cause.
  EXPECT_NE(errors.Get(3).find(u"\"COUNT\""), String::npos);
  EXPECT_NE(errors.Get(3).find(u"chránené"), String::npos);
}

TEST_F(EvalObjFixture, FieldListsAndLinkedObjects) {
  auto stored = objectSpace->Store(kFirmClass, u"0000000007");
  objectSpace->Dummy(kFirmClass)->AddField(u"NAME", 1, dtString);
  TKxFieldList fields;
  fields.Add(u"QTY", u"Množstvo", dtInteger)->SetAsInteger(4);
  fields.AddObjectLink(u"FIRM", u"Firma", kFirmClass)->SetAsString(u"0000000007");
  // Names in the list are unique without regard to case, so "qty" collides with "QTY".
  EXPECT_THROW(fields.Add(u"qty", u"", dtInteger), Exception);

  TKxFieldListEvaluator list;
  list.SetReportChannel(channel);
  // With caching on, the linked object is kept between evaluations, which the load count below
  // relies on.
  list.SetLoadCaching(true);
  EXPECT_EQ(list.EvalFieldsAsInteger(&fields, u"[QTY]*2"), 8);
  // A trailing dot names no field, so the whole path, dot included, is reported as an unknown
  // variable.
  EXPECT_EQ(list.EvalFields(&fields, u"[FIRM.]").strResult, FmtArg(SKxUnknownVariable, u"FIRM."));
  EXPECT_EQ(list.EvalFields(&fields, u"[FIRM.NAME]").Kind, resString);
  EXPECT_EQ(list.EvalFields(&fields, u"[FIRM.NAME]").Kind, resString);
  // The loads lambda reads created[0], so the test must stop here if no object was made.
  ASSERT_EQ(objectSpace->created.size(), 1u);
  // Counts afresh from the call log each time it is invoked, so the same lambda serves before and
  // after the link changes.
  const auto loads = [&] {
    int n = 0;
    for (const auto& call : objectSpace->created[0]->Calls())
      if (call.starts_with(u"Load ")) ++n;
    return n;
  };
  EXPECT_EQ(loads(), 1);
  // The cache must follow the link's value: a new ID forces a second load, made on the same
  // created object, whose log then shows two.
  fields.GetItems(fields.IndexOfName(u"FIRM"))->Value()->SetAsString(u"0000000008");
  list.EvalFields(&fields, u"[FIRM.NAME]");
  EXPECT_EQ(loads(), 2);
  EXPECT_EQ(list.Variables(), nullptr);

  TKxFieldList copy;
  copy.Assign(&fields);
  EXPECT_EQ(copy.GetItems(copy.IndexOfName(u"FIRM"))->ClassID(), kFirmClass);
  EXPECT_EQ(copy.GetItems(copy.IndexOfName(u"QTY"))->Value()->GetAsInteger(), 4);
  (void)stored;
}

TEST_F(EvalObjFixture, LinkedValuesAndDataSetFields) {
  // A reference to the channel's own list, so entries added here reach the evaluators. Each has
  // the form DATASET.FIELD=packed class.
  TStringList& classes = channels->FieldClasses(channel);
  classes.Add(u"ORDERS.FIRM_ID=" + KRLGuid::Pack(kFirmClass));
  classes.Add(u"ORDERS.ROW=" + KRLGuid::Pack(kRowClass));
  classes.Add(u"ORDERS.ID=" + KRLGuid::Pack(kFirmClass));
  // This object plays two parts: it is the target of the FIRM_ID link, giving "Beta", and the
  // row's own object by ID, giving "Gama".
  auto firm = objectSpace->Store(kFirmClass, u"0000000003");
  firm->AddField(u"NAME", 1, dtString);
  firm->Value(u"NAME")->SetAsString(u"Beta");
  // What the row's own object gives for a path through its link field.
  firm->AddField(u"ROW.NAME", 2, dtString);
  firm->Value(u"ROW.NAME")->SetAsString(u"Gama");
  const TKxReportChannelData& data = *channels->GetChannel(channel).Data;

  String fieldClass;
  LookupFieldClass(data, u"orders.firm", fieldClass, true);
  EXPECT_EQ(fieldClass, KRLGuid::Pack(kFirmClass));
  // With the flag off, "orders.firm" no longer matches the FIRM_ID entry. The variable still holds
  // the class from the call above, so the empty result shows it is cleared on a miss.
  LookupFieldClass(data, u"orders.firm", fieldClass, false);
  EXPECT_EQ(fieldClass, u"");

  const auto callsBefore = objectSpace->Calls().size();
  EXPECT_EQ(ReadLinkedObjectValue(data, u"", u"ORDERS.FIRM_ID.NAME", u"0000000000").strResult, u"");
  EXPECT_EQ(objectSpace->Calls().size(), callsBefore);
  EXPECT_EQ(ReadLinkedObjectValue(data, u"", u"ORDERS.FIRM_ID.NAME", u"0000000003").strResult, u"Beta");
  // No object is stored under this ID, and the result is an empty text instead of an error.
  EXPECT_EQ(ReadLinkedObjectValue(data, u"", u"ORDERS.FIRM_ID.NAME", u"0000000009").strResult, u"");

  // Has the same name as the dataset below but is not opened, and it goes first in the list. The
  // lookups must pass over it to reach the open one.
  test::TArrayDataSet inactive;
  inactive.SetName(u"Orders");
  inactive.FieldDefs().Add(u"AMOUNT", ftInteger);
  test::TArrayDataSet orders;
  orders.SetName(u"Orders");
  orders.FieldDefs().Add(u"AMOUNT", ftInteger);
  orders.FieldDefs().Add(u"FIRM_ID", ftWideString, 10);
  orders.FieldDefs().Add(u"ID", ftWideString, 10);
  orders.FieldDefs().Add(u"DUE", ftDateTime);
  orders.FieldDefs().Add(u"ROW", ftWideString, 10);
  orders.Open();
  // FIRM_ID and ID both point to the stored object, while ROW holds an ID that is not stored.
  // "Gama" can therefore come only through the ID column. The zero DUE is there to show as empty
  // text.
  orders.AppendRecord({Variant(std::int64_t{5}), Variant(String(u"0000000003")), Variant(String(u"0000000003")),
                       Variant(0.0), Variant(String(u"0000000099"))});
  // Declared after the datasets, so it is destroyed before them and the raw pointers in its list
  // stay valid throughout its life.
  TQREvaluator report;
  report.SetReportChannel(channel);
  auto list = CFxCollectionsFactory<TDataSet*>::NewList();
  list->Add(&inactive);
  list->Add(&orders);
  report.SetDataSetsList(list);
  // Flattens a result to text for comparison, marking errors with a prefix so they cannot pass for
  // a value. Other kinds fall back to strResult, so use it for text and integer results.
  const auto value = [&](const String& AText) {
    const TQREvResult r = report.Calculate(AText);
    return r.Kind == resError ? u"error " + r.strResult : r.Kind == resInt ? IntToStr(r.intResult) : r.strResult;
  };
  EXPECT_EQ(value(u"[ORDERS.AMOUNT]+1"), u"6");
  EXPECT_EQ(value(u"[AMOUNT]"), u"5");
  EXPECT_EQ(value(u"[DUE]"), u"");
  EXPECT_EQ(value(u"[ORDERS.FIRM_ID.NAME]"), u"Beta");
  // A link to the row class reads the path through the row's own object, found by its ID.
  EXPECT_EQ(value(u"[ORDERS.ROW.NAME]"), u"Gama");
  report.Prepare(u"[ORDERS.FIRM_ID.NAME]");
  // Closing after Prepare checks that the prepared element copes with a missing field: Value
  // reports it as text in the result and does not throw.
  orders.Close();
  EXPECT_EQ(report.Value().strResult, Format(SQRMultiPointMissing, {String(u"ORDERS"), String(u"FIRM_ID")}));
  orders.Open();
  // With an unknown channel the field has no class to follow, and the outcome is an error result
  // whose text is empty.
  report.SetReportChannel(u"nochannel");
  EXPECT_EQ(value(u"[ORDERS.FIRM_ID.NAME]"), u"error ");
  // Default fields are made again on reopening; the element reads the new ones.
  report.SetReportChannel(channel);
  report.Prepare(u"[ORDERS.AMOUNT]");
  orders.Close();
  orders.Open();
  EXPECT_EQ(report.Value().intResult, 5);
}

TEST_F(EvalObjFixture, EnvironmentStreamsItsTexts) {
  TQREvEnvironment environment;
  environment.AddFunction(u"a", u"1+1");
  environment.AddFunction(u"B", u"'x'");
  TKRLMemoryStream stream;
  {
    // The writer buffers its output, so it has to be flushed before the stream is read, and the
    // position set back to the start.
    TKxWriter writer(stream, 1024);
    environment.WriteData(writer);
    writer.FlushBuffer();
  }
  stream.SetPosition(0);
  TQREvEnvironment copy;
  {
    TKxReader reader(stream, 1024);
    copy.ReadData(reader);
  }
  ASSERT_EQ(copy.Count(), 2);
  // Added as "a" but listed as "A": names are stored in upper case, and the lookup by "a" below
  // still finds the entry.
  EXPECT_EQ(copy.Names(0), u"A");
  EXPECT_EQ(copy.Functions(1)->Expression(), u"'x'");
  // Reading back restores the expression texts. Prepare must run before Value, which then gives 2
  // for "1+1", and Unprepare closes the cycle.
  copy.Prepare();
  EXPECT_EQ(copy.Value(u"a").intResult, 2);
  copy.Unprepare();
}

}  // namespace
}  // namespace kx
