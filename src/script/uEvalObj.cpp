/*
 * Evaluates expressions against business objects, data sets, parameters or field lists and
 * converts the result to the type the caller wants. An evaluation puts its data into the
 * evaluator's fields, runs the expression and unbinds the data again on leaving. While the
 * expression is calculated, each variable name goes to the registered resolvers, which read the
 * bound data through small adapters that point back at the evaluator. The typed calls build on
 * each other: the raising and default-returning variants go through the TryEvalAs methods, and
 * those through Eval. The bound data and the date flag are shared state, so one evaluator serves
 * one evaluation at a time.
 */
#include "script/uEvalObj.h"

#include <cmath>

#include "app/uFrameworkHelpers.h"
#include "backend/iTCPComm.h"
#include "backend/uData.h"
#include "core/KxAppServices.h"
#include "core/KxCOMObjectsFunc.h"
#include "core/iDateTime.h"
#include "core/iKRLBuffers.h"
#include "core/iKRLFloats.h"
#include "core/uCoreFunc.h"
#include "core/uKxError.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/NumberText.h"

namespace kx {

namespace {

// Unit name handed to Assert together with the line number.
constexpr StringView kEvalObjUnit = u"uEvalObj";

String FormatOne(StringView AFormat, const String& AArg) { return Format(AFormat, {AArg}); }

// The parameter data type that stands for a dataset field type, for the unknown-type message.
TKxDataType DataTypeOfField(TFieldType AType) {
  // Several field types fold into one data type, for example ftFixedChar and ftWideString both
  // give dtString. This is enough because the result is used only to name a type in an error text;
  // values are never converted by this table.
  switch (AType) {
    case ftString: case ftWideString: case ftFixedChar: case ftFixedWideChar: return dtString;
    case ftSmallint: return dtSmallint;
    case ftInteger: return dtInteger;
    case ftWord: return dtWord;
    case ftBoolean: return dtBoolean;
    case ftFloat: return dtFloat;
    case ftCurrency: return dtCurrency;
    case ftBCD: case ftFMTBcd: return dtBCD;
    case ftDate: return dtDate;
    case ftTime: return dtTime;
    case ftDateTime: return dtDateTime;
    case ftBytes: return dtBytes;
    case ftVarBytes: return dtVarBytes;
    case ftAutoInc: return dtAutoInc;
    case ftBlob: return dtBlob;
    case ftMemo: case ftWideMemo: return dtMemo;
    case ftGraphic: return dtGraphic;
    case ftFmtMemo: return dtFmtMemo;
    case ftTypedBinary: return dtTypedBinary;
    case ftCursor: return dtCursor;
    case ftGuid: return dtGuid;
    case ftLargeint: return dtInt64;
    default: return dtUnknown;
  }
}

// A field of a business object as a filled parameter: the set that holds it is the owner.
TKxParameter* ReadBusinessField(IKxBusinessData* AData, const String& AName, std::unique_ptr<TKxParameter>& AOwned) {
  // A null descriptor means the object has no such field. AOwned then stays untouched and the
  // caller reports the name as not found.
  PKxBusinessFieldDescRecord desc = AData->GetFieldDesc(AName);
  if (desc == nullptr) return nullptr;
  // The set is created with just the one parameter wanted, so that GetFieldValues has a typed
  // place to write the value to.
  auto holder = std::make_unique<TKxParameters>();
  TKxParameter* param = holder->NewFromDataType(desc->DataType, AName);
  AData->GetFieldValues(holder.get(), false);
  // Moving the unique_ptr changes the owner but not the address of the set, so param stays valid.
  // It lives exactly as long as AOwned, and callers must take the value out before AOwned goes out
  // of scope.
  AOwned = std::move(holder);
  return param;
}

// A day-first date ("31.12.2024"); ".  ." is the empty date. False when the text is no date.
bool ReadDayFirstDate(const String& AText, TDateTime& ADate) {
  // Trimming comes first so that an empty input mask with blanks around it, such as "  .  .    ",
  // still compares equal to ".  .".
  const String text = Trim(AText);
  ADate = CFxDate::NullDate();
  if (text == u".  .") return true;
  std::size_t pos = 0;
  // Takes the text up to the next dot and moves pos behind that dot; leading dots are skipped. For
  // "31.12.2024" the first call gives "31" and leaves pos at 3, the second gives "12" and leaves
  // pos at 6.
  auto token = [&]() {
    while (pos < text.size() && text[pos] == u'.') ++pos;
    const std::size_t end = text.find(u'.', pos);
    String part = text.substr(pos, end == String::npos ? String::npos : end - pos);
    pos = end == String::npos ? text.size() : end + 1;
    return part;
  };
  const String day = token();
  const String month = token();
  // The year is all the remaining text, here "2024" from position 6, without skipping dots.
  // "31..12.2024" is therefore still read, while "31.12..2024" leaves ".2024" as the year and
  // fails.
  const String year = text.substr(std::min(pos, text.size()));
  int d = 0, m = 0, y = 0;
  if (!TryStrToInt(Trim(day), d) || !TryStrToInt(Trim(month), m) || !TryStrToInt(Trim(year), y)) return false;
  // Three valid numbers can still be no date, as in "31.02.2024". EncodeDate reports that by an
  // exception, which is turned into the False result here.
  try {
    ADate = CFxDate::EncodeDate(y, m, d);
  } catch (const Exception&) {
    ADate = CFxDate::NullDate();
    return false;
  }
  return true;
}

String NumberText(double AValue, bool AIsInt, std::int64_t AInt, const String& AFloatMask) {
  // A mask wins for whole numbers too, which is why the caller passes an integer as a double as
  // well. Without a mask AInt is printed directly, so large integers keep digits that a double
  // would round away.
  if (!AFloatMask.empty()) return KRLFloat::FormatFloat(AFloatMask, AValue);
  return AIsInt ? IntToStr(AInt) : FloatToStr(AValue, FormatSettings());
}

// Restores a flag when the call ends, also by an exception.
struct TRestoreFlag {
  bool& flag;
  bool saved;
  // The old value is saved by the initializer before the body overwrites the flag; nested uses
  // therefore unwind in the right order.
  explicit TRestoreFlag(bool& AFlag, bool AValue) : flag(AFlag), saved(AFlag) { flag = AValue; }
  ~TRestoreFlag() { flag = saved; }
};

}  // namespace

// ---- Conversions shared by the resolvers

TQREvResult TKxQREvaluator::TKxCalculateVariable::ParameterToResult(const TKxParameter& AParam) {
  // A type without a case becomes an error result, not an exception. The resolver still reports
  // the variable as found, so the search stops and the user sees the unknown type instead of an
  // unknown variable.
  switch (AParam.DataType()) {
    case dtString: case dtVarBytes: case dtMemo: case dtGuid: return TQREvResult::Str(AParam.GetAsString());
    case dtSmallint: case dtInteger: case dtWord: return TQREvResult::Int(AParam.GetAsInteger());
    case dtBoolean: return TQREvResult::Bool(AParam.GetAsBoolean());
    case dtFloat: case dtCurrency: case dtBCD: return TQREvResult::Double(AParam.GetAsFloat());
    case dtDate: case dtTime: case dtDateTime:
      // The evaluator's date flag, read through the adapter, decides the form of a date: text for
      // display, otherwise the number, which allows arithmetic on dates. Changing the flag in the
      // middle of a calculation would mix both forms in one expression.
      if (fAdapter->GetDateAsString()) return TQREvResult::Str(AParam.GetAsString());
      return TQREvResult::Double(AParam.GetAsDateTime());
    case dtInt64: return TQREvResult::Int(AParam.GetAsInt64());
    default: return TQREvResult::Error(FormatOne(SKxUnknownDataType, DataTypeName(AParam.DataType())));
  }
}

// Counterpart of ParameterToResult for data set fields. The record carries one member for each
// kind of value, and DataType tells which of them to read.
TQREvResult TKxQREvaluator::TKxCalculateVariable::FieldDataToResult(const TFieldToEvaluatorData& AData) {
  switch (AData.DataType) {
    case ftString: case ftVarBytes: case ftMemo: case ftWideString: case ftGuid: return TQREvResult::Str(AData.DataString);
    case ftSmallint: case ftInteger: case ftWord: return TQREvResult::Int(AData.DataInt);
    case ftBoolean: return TQREvResult::Bool(AData.DataBoolean);
    case ftFloat: case ftCurrency: case ftBCD: return TQREvResult::Double(AData.DataDouble);
    case ftDate: case ftTime: case ftDateTime:
      if (fAdapter->GetDateAsString()) return TQREvResult::Str(AData.DataString);
      return TQREvResult::Double(AData.DataDouble);
    default: return TQREvResult::Error(FormatOne(SKxUnknownDataType, DataTypeName(DataTypeOfField(AData.DataType))));
  }
}

// ---- TKxQREvaluator

void TKxQREvaluator::Assign(const TQREvaluator& Source) {
  // The base part is copied first, then the assertion makes sure that Source is of this class. The
  // static_cast below relies on that check.
  TQREvaluator::Assign(Source);
  Assert(dynamic_cast<const TKxQREvaluator*>(&Source) != nullptr, kEvalObjUnit, __LINE__);
  fDateAsString = static_cast<const TKxQREvaluator&>(Source).fDateAsString;
}

// Puts an element for the name into the expression. An empty name gets an error element, so the
// resolvers are not asked for it here.
void TKxQREvaluator::EvalVariable(const String& AName) {
  if (AName.empty())
    Put(std::make_unique<TQREvElementError>(String(SKxEvalError)));
  else
    Put(std::make_unique<TKxQREvaluatorVariable>(this, AName));
}

// The resolvers are asked in list order and the first one that knows the name decides, even if its
// answer is an error result. A name that no resolver knows gives an error result carrying that
// name.
TQREvResult TKxQREvaluator::EvalVariableValue(const String& AName) {
  TQREvResult result;
  for (auto& resolver : fVariableEvaluators)
    if (resolver->CalculateVariable(AName, result)) return result;
  return TQREvResult::Error(FormatOne(SKxUnknownVariable, AName));
}

// Turns most exceptions into an error result. Handlers are tried from top to bottom, so the
// specific ones must stay above the general Exception handler, which would otherwise swallow what
// has to reach the caller. A lost connection is always passed on, a data protection error only if
// APassDataProtection is set.
TQREvResult TKxQREvaluator::EvalCatching(const String& AExpr, bool APassDataProtection) {
  try {
    return Calculate(NormalizeExpression(AExpr));
  } catch (const ETCPDisconnected&) {
    throw;
  } catch (const EDataProtection& e) {
    if (APassDataProtection) throw;
    return TQREvResult::Error(e.Message());
  } catch (const KxError& e) {
    // This one code is passed on like a lost connection; other codes become an error result.
    // Callers of Eval and of the TryEvalAs methods must therefore still expect exceptions.
    if (e.ErrorCode() == 10502) throw;
    return TQREvResult::Error(e.Message());
  } catch (const Exception& e) {
    return TQREvResult::Error(e.Message());
  }
}

// Reports a data protection error as an ordinary error result, while EvalExcept below lets it
// through to the caller.
TQREvResult TKxQREvaluator::Eval(const String& AExpr) { return EvalCatching(AExpr, false); }
TQREvResult TKxQREvaluator::EvalExcept(const String& AExpr) { return EvalCatching(AExpr, true); }

// Calculates a number and reports failures in the returned record. It calls Calculate directly and
// not Eval, so a lost connection also ends up in the record, with its kind determined by
// EvalErrorTypeOf.
TKxEvalAmountResult TKxQREvaluator::EvalAmount(const String& AExpression) {
  TKxEvalAmountResult record;
  // A blank expression is no error: the record goes back as it was constructed.
  if (Trim(AExpression).empty()) return record;
  try {
    const TQREvResult result = Calculate(NormalizeExpression(AExpression));
    switch (result.Kind) {
      case resInt: record.Data = static_cast<double>(result.intResult); break;
      case resDouble: record.Data = result.dblResult; break;
      case resError:
        record.ExceptionType = KxEvETException;
        record.ExceptionError = result.strResult;
        break;
      // Text and boolean results are refused, even a text that looks like a number such as "12".
      // The message names the expression, not the value.
      default:
        record.ExceptionType = KxEvETException;
        record.ExceptionError = FormatOne(SKxNotANumber, AExpression);
        break;
    }
  } catch (const Exception& e) {
    record.ExceptionType = EvalErrorTypeOf(e);
    record.ExceptionError = e.Message();
  }
  return record;
}

// Writes the result into AOutParams with the setter that fits the kind of result; the parameter's
// own type matters only for integers. AOutParams must not be null unless the expression is blank.
// On failure it is not written by the branches here, and the record carries the error.
TKxEvalQRAExecutiveResult TKxQREvaluator::EvalQRAExecutive(const String& AExpression, TKxParameter* AOutParams) {
  TKxEvalQRAExecutiveResult record;
  if (Trim(AExpression).empty()) return record;
  try {
    const TQREvResult result = Calculate(NormalizeExpression(AExpression));
    switch (result.Kind) {
      case resInt:
        // Only a dtInt64 parameter receives the full value. For other types the low 32 bits are
        // kept, taken through the unsigned type so that the cut is well defined: 4294967297
        // becomes 1 and 3000000000 becomes -1294967296.
        if (AOutParams->DataType() == dtInt64)
          AOutParams->SetAsInt64(result.intResult);
        else
          AOutParams->SetAsInteger(static_cast<std::int32_t>(static_cast<std::uint32_t>(result.intResult)));
        break;
      case resDouble: AOutParams->SetAsFloat(result.dblResult); break;
      case resString: AOutParams->SetAsString(result.strResult); break;
      case resBool: AOutParams->SetAsBoolean(result.booResult); break;
      default:
        record.ExceptionType = KxEvETException;
        record.ExceptionError = result.strResult;
        break;
    }
  } catch (const Exception& e) {
    record.ExceptionType = EvalErrorTypeOf(e);
    record.ExceptionError = e.Message();
  }
  return record;
}

// Calculates a new value for one field and writes it to APar only if the kind of result suits the
// field type. Problems are collected in AErrList so that a caller can go on with further fields.
// Exceptions other than EDataProtection leave the method.
void TKxQREvaluator::FieldsMultiChange(const String& AExpression, PKxBusinessFieldDescRecord AFieldDef,
                                       TKxParameter* APar, TStrings* AErrList) {
  // A blank expression means no change: neither APar nor the error list is touched.
  if (Trim(AExpression).empty()) return;
  const String quotedName = u"\"" + AFieldDef->Name + u"\"";
  // Built before the calculation because both the error result and a result of the wrong kind
  // report it. It names the field but not the cause.
  const String fieldError = FormatOne(SKxFieldExpressionError, quotedName);
  try {
    const TQREvResult result = Calculate(NormalizeExpression(AExpression));
    if (result.Kind == resError) {
      AErrList->Add(fieldError);
      return;
    }
    bool accepted = true;
    switch (AFieldDef->DataType) {
      case dtString: case dtMemo:
        accepted = result.Kind == resString;
        if (accepted) APar->SetAsString(result.strResult);
        break;
      case dtInteger:
        // The kind must match exactly: an expression giving 2.0 is a double and is refused for an
        // integer field, although a float field accepts both 2 and 2.0.
        accepted = result.Kind == resInt;
        if (accepted) APar->SetAsInteger(static_cast<std::int32_t>(static_cast<std::uint32_t>(result.intResult)));
        break;
      case dtBoolean:
        accepted = result.Kind == resBool;
        if (accepted) APar->SetAsBoolean(result.booResult);
        break;
      case dtFloat:
        accepted = result.Kind == resInt || result.Kind == resDouble;
        if (accepted)
          APar->SetAsFloat(result.Kind == resInt ? static_cast<double>(result.intResult) : result.dblResult);
        break;
      case dtDateTime:
        // A number is taken as the date value itself. A text must be day first, and the blank mask
        // ".  ." counts as valid, so it sets the field to the empty date.
        if (result.Kind == resDouble) {
          APar->SetAsDateTime(result.dblResult);
        } else if (result.Kind == resString) {
          // A text that is no date is reported; the field keeps its value.
          TDateTime date = 0;
          accepted = ReadDayFirstDate(result.strResult, date);
          if (accepted) APar->SetAsDateTime(date);
        } else {
          accepted = false;
        }
        break;
      default: break;
    }
    if (!accepted) AErrList->Add(fieldError);
  } catch (const EDataProtection& e) {
    AErrList->Add(quotedName + u": " + e.Message());
  }
}

// Gives the result as display text. Both outputs are reset first, and a blank expression succeeds
// with an empty text. False means that AError holds the message and AResult is empty.
bool TKxQREvaluator::TryEvalAsString(const String& AExpr, String& AResult, String& AError, const String& AFloatMask) {
  AResult.clear();
  AError.clear();
  if (Trim(AExpr).empty()) return true;
  TQREvResult result;
  {
    // Dates must arrive as text here, otherwise the resolvers would deliver them as numbers and
    // the user would see a plain number. The block ends directly after Eval, so the flag has its
    // old value again before the result is formatted.
    TRestoreFlag dates(fDateAsString, true);
    result = Eval(AExpr);
  }
  switch (result.Kind) {
    case resInt: AResult = NumberText(static_cast<double>(result.intResult), true, result.intResult, AFloatMask); break;
    case resDouble: AResult = NumberText(result.dblResult, false, 0, AFloatMask); break;
    case resString: AResult = result.strResult; break;
    case resBool: AResult = BoolToLocalizedText(result.booResult); break;
    default: AError = result.strResult; return false;
  }
  return true;
}

// Converts each kind of result to a whole number; a blank expression succeeds with 0. On failure
// AResult is 0 and AError holds the message.
bool TKxQREvaluator::TryEvalAsInteger(const String& AExpr, std::int64_t& AResult, String& AError) {
  AResult = 0;
  AError.clear();
  if (Trim(AExpr).empty()) return true;
  const TQREvResult result = Eval(AExpr);
  switch (result.Kind) {
    case resInt: AResult = result.intResult; return true;
    case resDouble: {
      // In the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives
      // 4.
      const double rounded = std::nearbyint(result.dblResult);
      // Casting a double outside the 64-bit range is undefined, so the size is checked against 2
      // to the power of 63 first. The negated comparison also catches NaN, for which every ordered
      // comparison is false. The exact lower limit, -9223372036854775808, is refused as well
      // because its absolute value reaches the bound.
      if (!(std::fabs(rounded) < 9223372036854775808.0)) {
        AError = FormatOne(SKxInvalidInteger, FloatToStr(result.dblResult, FormatSettings()));
        return false;
      }
      AResult = static_cast<std::int64_t>(rounded);
      return true;
    }
    case resString:
      if (TryStrToInt64(result.strResult, AResult)) return true;
      // The failed conversion may have written to AResult, so it is set back to keep the promise
      // of 0 on failure.
      AResult = 0;
      AError = FormatOne(SKxInvalidInteger, result.strResult);
      return false;
    case resBool: AResult = result.booResult ? 1 : 0; return true;
    default: AError = result.strResult; return false;
  }
}

// Works like TryEvalAsInteger but without a range check. A text is read with the default
// FormatSettings, so its decimal separator has to match them.
bool TKxQREvaluator::TryEvalAsFloat(const String& AExpr, double& AResult, String& AError) {
  AResult = 0;
  AError.clear();
  if (Trim(AExpr).empty()) return true;
  const TQREvResult result = Eval(AExpr);
  switch (result.Kind) {
    case resInt: AResult = static_cast<double>(result.intResult); return true;
    case resDouble: AResult = result.dblResult; return true;
    case resString:
      if (TryStrToFloat(result.strResult, AResult, FormatSettings())) return true;
      AResult = 0;
      AError = FormatOne(SKxInvalidFloat, result.strResult);
      return false;
    case resBool: AResult = result.booResult ? 1 : 0; return true;
    default: AError = result.strResult; return false;
  }
}

bool TKxQREvaluator::TryEvalAsBoolean(const String& AExpr, bool& AResult, String& AError) {
  // The start value is true because a blank condition counts as fulfilled. After an error result
  // it is still true, so callers must look at the return value before they use AResult.
  AResult = true;
  AError.clear();
  if (Trim(AExpr).empty()) return true;
  const TQREvResult result = Eval(AExpr);
  switch (result.Kind) {
    case resInt: AResult = result.intResult != 0; return true;
    // A double counts as false when IsZero6 takes it for zero, so a tiny rounding remainder does
    // not make a condition true.
    case resDouble: AResult = !CFxFloat::IsZero6(result.dblResult); return true;
    // A text is judged by whether anything is in it, not by its meaning: "0" is true and a text of
    // blanks is false. This case therefore cannot fail, unlike the text cases of the numeric
    // conversions.
    case resString: AResult = !Trim(result.strResult).empty(); return true;
    case resBool: AResult = result.booResult; return true;
    default: AError = result.strResult; return false;
  }
}

// Numbers are taken over as date values without a check, and a boolean gives 1 or 0. Only a text
// can fail to convert; AResult is then the empty date, which is also the successful result of a
// blank expression.
bool TKxQREvaluator::TryEvalAsDateTime(const String& AExpr, TDateTime& AResult, String& AError) {
  AResult = CFxDate::NullDate();
  AError.clear();
  if (Trim(AExpr).empty()) return true;
  const TQREvResult result = Eval(AExpr);
  switch (result.Kind) {
    case resInt: AResult = static_cast<double>(result.intResult); return true;
    case resDouble: AResult = result.dblResult; return true;
    case resString:
      if (CFxDateTime::TryStrToDateTime(result.strResult, AResult)) return true;
      AResult = CFxDate::NullDate();
      AError = FormatOne(SKxInvalidDateTime, result.strResult);
      return false;
    case resBool: AResult = result.booResult ? 1 : 0; return true;
    default: AError = result.strResult; return false;
  }
}

// Does not return. The message combines the cause with the expression, so the failing formula can
// be recognized wherever the exception is shown.
void TKxQREvaluator::RaiseEvaluationError(const String& AExpr, const String& AError) {
  throw KxError(KxEvaluationErrorCode, Format(SKxEvaluationError, {AError, AExpr}), esSerious);
}

// Generates the raising variant of a TryEvalAs method. Init only gives the variable a defined
// start, since TryEvalAs sets its own start value: EvalAsBoolean of a blank expression returns
// true although Init is false.
#define KX_EVAL_AS(Name, Type, Init, ...)                                  \
  Type TKxQREvaluator::EvalAs##Name(const String& AExpr __VA_OPT__(, ) __VA_ARGS__) { \
    Type result Init;                                                     \
    String error;                                                         \
    if (!TryEvalAs##Name(AExpr, result, error KX_EVAL_AS_MASK_##Name)) RaiseEvaluationError(AExpr, error); \
    return result;                                                        \
  }
// Generates the variant with a default. ADefault is used only when the evaluation fails, not when
// the expression is blank: EvalAsIntegerDef with a blank expression and default 7 returns 0, and
// EvalAsBooleanDef with default false returns true.
#define KX_EVAL_AS_DEF(Name, Type, Init, ...)                              \
  Type TKxQREvaluator::EvalAs##Name##Def(const String& AExpr, Type ADefault __VA_OPT__(, ) __VA_ARGS__) { \
    Type result Init;                                                     \
    String error;                                                         \
    if (!TryEvalAs##Name(AExpr, result, error KX_EVAL_AS_MASK_##Name)) return ADefault; \
    return result;                                                        \
  }
// Pasting the type name selects one of these macros. The one for String adds the mask as a further
// argument, comma included; the others expand to nothing, so a new type needs its own line here.
#define KX_EVAL_AS_MASK_String , AFloatMask
#define KX_EVAL_AS_MASK_Integer
#define KX_EVAL_AS_MASK_Float
#define KX_EVAL_AS_MASK_Boolean
#define KX_EVAL_AS_MASK_DateTime

KX_EVAL_AS(String, String, {}, const String& AFloatMask)
KX_EVAL_AS(Integer, std::int64_t, = 0)
KX_EVAL_AS(Float, double, = 0)
KX_EVAL_AS(Boolean, bool, = false)
KX_EVAL_AS(DateTime, TDateTime, = 0)
String TKxQREvaluator::EvalAsStringDef(const String& AExpr, const String& ADefault, const String& AFloatMask) {
  String result;
  String error;
  if (!TryEvalAsString(AExpr, result, error, AFloatMask)) return ADefault;
  return result;
}
KX_EVAL_AS_DEF(Integer, std::int64_t, = 0)
KX_EVAL_AS_DEF(Float, double, = 0)
KX_EVAL_AS_DEF(Boolean, bool, = false)
KX_EVAL_AS_DEF(DateTime, TDateTime, = 0)

#undef KX_EVAL_AS
#undef KX_EVAL_AS_DEF

// ---- Parameters and objects

bool TKxParametersEvaluator::TKxParametersCalculateVariable::CalculateVariable(const String& AName,
                                                                              TQREvResult& AResult) {
  // Without a bound parameter set the answer is False, which lets the next resolver try the name.
  // The variable owned keeps a field read from an object alive until ParameterToResult has taken
  // its value.
  auto adapter = As<IKxParametersAdapter>(fAdapter);
  TKxParameters* params = adapter->GetVariables();
  if (params == nullptr) return false;
  std::unique_ptr<TKxParameter> owned;
  TKxParameter* param = FindParam(params, AName, owned);
  if (param == nullptr) return false;
  AResult = ParameterToResult(*param);
  return true;
}

TKxParameter* TKxParametersEvaluator::TKxParametersCalculateVariable::FindFieldInObject(
    TObject* AObject, const String& AName, std::unique_ptr<TKxParameter>& AOwned) {
  // The framework's COM objects are no TObject here: an object parameter holds the business
  // object itself, whose interfaces lead to its data.
  auto* object = dynamic_cast<TInterfacedObject*>(AObject);
  // A wrong kind of object is an error and raises. An object that merely offers no business data
  // gives null, so the name counts as not found.
  if (object == nullptr) throw EInvalidCast(u"Invalid class typecast");
  Ref<IKxBusinessData> data;
  if (!Supports<IKxBusinessData>(static_cast<IInterface*>(object), data) || !data) return nullptr;
  return ReadBusinessField(data.get(), AName, AOwned);
}

// Resolves a name with dots step by step. For "Order.Customer" the whole name is tried first, so a
// parameter with exactly that name wins. Otherwise "Order" is looked up and "Customer" is searched
// inside it, either as a field of its business object or as a nested parameter. The result belongs
// to the parameters or, for an object field, to AOwned.
TKxParameter* TKxParametersEvaluator::TKxParametersCalculateVariable::FindParam(TKxParameter* AParams,
                                                                              const String& AName,
                                                                              std::unique_ptr<TKxParameter>& AOwned) {
  if (TKxParameter* param = AParams->ParamByName(AName)) return param;
  // The search begins at position 1, so a leading dot does not split off an empty head.
  const std::size_t dot = AName.find(u'.', 1);
  if (dot == String::npos) return nullptr;
  TKxParameter* head = AParams->ParamByName(AName.substr(0, dot));
  if (head == nullptr) return nullptr;
  const String rest = AName.substr(dot + 1);
  // An object gets the whole rest as one field name, even if it contains further dots; the other
  // types search their nested parameters recursively. The integer case cannot run on into the
  // default because RaiseEvaluationError throws.
  switch (head->DataType()) {
    case dtObject: return FindFieldInObject(head->GetAsObject(), rest, AOwned);
    case dtInteger:
      // A number cannot be told from a live object's address: reading through it is refused.
      TKxQREvaluator::RaiseEvaluationError(AName, String(SKxObjectAsInteger));
    default: return FindParam(head, rest, AOwned);
  }
}

// Gives the resolver access to the evaluator's current object and data set. The fields are read at
// each call, so the resolver sees what is bound at that moment. The back pointer is not owning:
// the adapter must not be used after the evaluator is gone.
class TKxObjectEvaluator::TKxObjectAdapter : public TKxInterfacedObject, public IKxObjectAdapter {
  KX_IMPLEMENTS(TKxInterfacedObject, IKxObjectAdapter, IKxAdapter)
 public:
  explicit TKxObjectAdapter(TKxObjectEvaluator* AEvaluator) : fEvaluator(AEvaluator) {}
  String ClassName() const override { return u"TKxObjectAdapter"; }
  bool GetDateAsString() override { return fEvaluator->DateAsString(); }
  Ref<IKxBusinessObject> GetBusinessObject() override { return fEvaluator->fBusinessObject; }
  Ref<IKxDataSetToEvaluator> GetDataSet() override { return fEvaluator->fDataSet; }

 private:
  TKxObjectEvaluator* fEvaluator;
};

// The same bridge for the parameter set, separate because the parameter resolver asks for its own
// adapter interface. This lets the object evaluator reuse that resolver unchanged.
class TKxObjectEvaluator::TKxParametersAdapter : public TKxInterfacedObject,
                                                 public TKxParametersEvaluator::IKxParametersAdapter {
  KX_IMPLEMENTS(TKxInterfacedObject, TKxParametersEvaluator::IKxParametersAdapter, IKxAdapter)
 public:
  explicit TKxParametersAdapter(TKxObjectEvaluator* AEvaluator) : fEvaluator(AEvaluator) {}
  String ClassName() const override { return u"TKxParametersAdapter"; }
  bool GetDateAsString() override { return fEvaluator->DateAsString(); }
  TKxParameters* GetVariables() override { return fEvaluator->fVariables; }

 private:
  TKxObjectEvaluator* fEvaluator;
};

class TKxObjectEvaluator::TKxObjectCalculateVariable : public TKxCalculateVariable {
 public:
  using TKxCalculateVariable::TKxCalculateVariable;
  String ClassName() const override { return u"TKxObjectCalculateVariable"; }
  bool CalculateVariable(const String& AName, TQREvResult& AResult) override {
    auto adapter = As<IKxObjectAdapter>(fAdapter);
    // A bound object takes precedence over a data set: if the object lacks the field, the data set
    // is not asked. With nothing bound, each name is left to the other resolvers.
    if (auto object = adapter->GetBusinessObject()) {
      auto data = As<IKxBusinessData>(object);
      std::unique_ptr<TKxParameter> owned;
      TKxParameter* param = ReadBusinessField(data.get(), AName, owned);
      if (param == nullptr) return false;
      AResult = ParameterToResult(*param);
      return true;
    }
    if (auto dataSet = adapter->GetDataSet()) {
      const TFieldToEvaluatorData data = dataSet->GetFieldToEvaluatorData(AName);
      // The data set signals a missing field by ftUnknown. This must be tested before the
      // conversion, which would turn it into an error result and stop the search.
      if (data.DataType == ftUnknown) return false;
      AResult = FieldDataToResult(data);
      return true;
    }
    return false;
  }
};

// The data of one call, bound for its length and set back to nil afterwards.
class TKxObjectEvaluator::TBinding {
 public:
  // The flags say which slots this binding handles. A slot without its flag keeps its content,
  // both now and at the end. A flagged slot becomes null at the end and does not get its earlier
  // value back, so a second binding of the same slot must not be opened inside the first.
  TBinding(TKxObjectEvaluator& AEvaluator, bool AObject, const Ref<IKxBusinessObject>& ABusinessObject,
           bool ADataSet, const Ref<IKxDataSetToEvaluator>& ADataSetValue, bool AParams, TKxParameters* AParamsValue)
      : fEvaluator(AEvaluator), fObject(AObject), fDataSet(ADataSet), fParams(AParams) {
    if (fObject) fEvaluator.fBusinessObject = ABusinessObject;
    if (fDataSet) fEvaluator.fDataSet = ADataSetValue;
    if (fParams) fEvaluator.fVariables = AParamsValue;
  }
  ~TBinding() {
    if (fObject) fEvaluator.fBusinessObject = nullptr;
    if (fDataSet) fEvaluator.fDataSet = nullptr;
    if (fParams) fEvaluator.fVariables = nullptr;
  }
  // The factories build the binding directly in the caller's variable. No temporary is destroyed
  // on the way, which would clear the slots before the evaluation starts.
  static TBinding Object(TKxObjectEvaluator& E, const Ref<IKxBusinessObject>& O) { return {E, true, O, false, nullptr, false, nullptr}; }
  static TBinding ObjectParams(TKxObjectEvaluator& E, const Ref<IKxBusinessObject>& O, TKxParameters* P) {
    return {E, true, O, false, nullptr, true, P};
  }
  static TBinding DataSetParams(TKxObjectEvaluator& E, const Ref<IKxDataSetToEvaluator>& D, TKxParameters* P) {
    return {E, false, nullptr, true, D, true, P};
  }

 private:
  TKxObjectEvaluator& fEvaluator;
  bool fObject, fDataSet, fParams;
};

TKxObjectEvaluator::TKxObjectEvaluator() {
  // The parameter resolver is registered before the object resolver. The order matters when a
  // parameter and a field have the same name, because EvalVariableValue stops at the first match.
  // Each temporary MakeRef lives until the end of the full expression, so the adapter is still
  // there when Ref<IKxAdapter> takes hold of it.
  AddResolver(MakeRef<TKxParametersEvaluator::TKxParametersCalculateVariable>(
      Ref<IKxAdapter>(static_cast<TKxParametersEvaluator::IKxParametersAdapter*>(MakeRef<TKxParametersAdapter>(this).get()))));
  AddResolver(MakeRef<TKxObjectCalculateVariable>(
      Ref<IKxAdapter>(static_cast<IKxObjectAdapter*>(MakeRef<TKxObjectAdapter>(this).get()))));
}

void TKxObjectEvaluator::Assign(const TQREvaluator& Source) {
  TKxQREvaluator::Assign(Source);
  if (auto* source = dynamic_cast<const TKxObjectEvaluator*>(&Source)) {
    // The parameter set is taken over as a plain pointer, not copied, so it has to outlive its use
    // by both evaluators. A source of another class leaves the three slots as they are.
    fBusinessObject = source->fBusinessObject;
    fDataSet = source->fDataSet;
    fVariables = source->fVariables;
  }
}

TKxEvalConditionResult TKxObjectEvaluator::EvalCondition(TKxParameters* AParams, const String& ACondition) {
  // Handles the parameter slot only; an object or data set already bound stays visible to the
  // condition. The return value is complete before the binding is destroyed, and this holds for
  // all the calls below.
  TBinding binding{*this, false, nullptr, false, nullptr, true, AParams};
  return TQREvaluator::EvalCondition(ACondition);
}
TKxEvalConditionResult TKxObjectEvaluator::EvalCondition(const Ref<IKxBusinessObject>& AObject, TKxParameters* AParams,
                                                         const String& ACondition) {
  auto binding = TBinding::ObjectParams(*this, AObject, AParams);
  return TQREvaluator::EvalCondition(ACondition);
}
TKxEvalConditionResult TKxObjectEvaluator::EvalCondition(const Ref<IKxDataSetToEvaluator>& ADataSet,
                                                         TKxParameters* AParams, const String& ACondition) {
  auto binding = TBinding::DataSetParams(*this, ADataSet, AParams);
  return TQREvaluator::EvalCondition(ACondition);
}
TKxEvalDisplayResult TKxObjectEvaluator::EvalDisplay(const Ref<IKxBusinessObject>& AObject, TKxParameters* AParams,
                                                     const String& AExpression, const String& AFloatMask) {
  // The qualified call after the binding picks the base class version, which knows nothing of
  // objects and simply evaluates against what is bound.
  auto binding = TBinding::ObjectParams(*this, AObject, AParams);
  return TQREvaluator::EvalDisplay(AExpression, AFloatMask);
}
TKxEvalDisplayResult TKxObjectEvaluator::EvalDisplay(const Ref<IKxDataSetToEvaluator>& ADataSet, TKxParameters* AParams,
                                                     const String& AExpression, const String& AFloatMask) {
  auto binding = TBinding::DataSetParams(*this, ADataSet, AParams);
  return TQREvaluator::EvalDisplay(AExpression, AFloatMask);
}
TKxEvalDisplayResult TKxObjectEvaluator::EvalDisplayWithDateTimeOption(const Ref<IKxBusinessObject>& AObject,
                                                                       TKxParameters* AParams,
                                                                       const String& AExpression,
                                                                       const String& AFloatMask) {
  // The saved flag is put back when the call ends, also by an exception. The guard has to be
  // created before SetDateAsString(true), otherwise it would save the new value.
  struct TRestore {
    TKxObjectEvaluator& e;
    bool saved;
    ~TRestore() { e.SetDateAsString(saved); }
  } back{*this, DateAsString()};
  SetDateAsString(true);
  // The binding is left to EvalDisplay. A second one here would be redundant, since the inner one
  // already clears the slots.
  return EvalDisplay(AObject, AParams, AExpression, AFloatMask);
}
TKxEvalDisplayResult TKxObjectEvaluator::EvalDisplayWithDateTimeOption(const Ref<IKxDataSetToEvaluator>& ADataSet,
                                                                       TKxParameters* AParams,
                                                                       const String& AExpression,
                                                                       const String& AFloatMask) {
  struct TRestore {
    TKxObjectEvaluator& e;
    bool saved;
    ~TRestore() { e.SetDateAsString(saved); }
  } back{*this, DateAsString()};
  SetDateAsString(true);
  return EvalDisplay(ADataSet, AParams, AExpression, AFloatMask);
}
TKxEvalQRAExecutiveResult TKxObjectEvaluator::EvalQRAExecutive(const Ref<IKxBusinessObject>& AObject,
                                                               TKxParameters* AParams, const String& AExpression,
                                                               TKxParameter* AOutParams) {
  // The object and parameters serve as input only; the result goes to AOutParams under the
  // conversion rules of the base method.
  auto binding = TBinding::ObjectParams(*this, AObject, AParams);
  return TKxQREvaluator::EvalQRAExecutive(AExpression, AOutParams);
}
TKxEvalAmountResult TKxObjectEvaluator::EvalAmount(const Ref<IKxBusinessObject>& AObject, TKxParameters* AParams,
                                                   const String& AExpression) {
  auto binding = TBinding::ObjectParams(*this, AObject, AParams);
  return TKxQREvaluator::EvalAmount(AExpression);
}
void TKxObjectEvaluator::FieldsMultiChange(const Ref<IKxBusinessObject>& AObject, TKxParameters* AParams,
                                           const String& AExpression, PKxBusinessFieldDescRecord AFieldDef,
                                           TKxParameter* APar, TStrings* AErrList) {
  auto binding = TBinding::ObjectParams(*this, AObject, AParams);
  TKxQREvaluator::FieldsMultiChange(AExpression, AFieldDef, APar, AErrList);
}
TQREvResult TKxObjectEvaluator::EvalObject(const Ref<IKxBusinessObject>& AObject, const String& AExpr) {
  // Only the object slot is handled, so the expression can still use a parameter set that was
  // bound before. The overloads with AParams replace that set and leave the slot null.
  auto binding = TBinding::Object(*this, AObject);
  return Eval(AExpr);
}
TQREvResult TKxObjectEvaluator::EvalObjectExcept(const Ref<IKxBusinessObject>& AObject, const String& AExpr) {
  // For callers that must tell missing access rights from an ordinary evaluation error:
  // EDataProtection gets through, and the binding is still undone.
  auto binding = TBinding::Object(*this, AObject);
  return EvalExcept(AExpr);
}
String TKxObjectEvaluator::EvalObjectAsString(const Ref<IKxBusinessObject>& AObject, const String& AExpr,
                                              const String& AFloatMask) {
  auto binding = TBinding::Object(*this, AObject);
  // Raises when the evaluation fails. Callers that want to go on after an error use the variants
  // with a default or the TryEvalObject methods.
  return EvalAsString(AExpr, AFloatMask);
}
String TKxObjectEvaluator::EvalObjectAsString(const Ref<IKxBusinessObject>& AObject, TKxParameters* AParams,
                                              const String& AExpr, const String& AFloatMask) {
  auto binding = TBinding::ObjectParams(*this, AObject, AParams);
  return EvalAsString(AExpr, AFloatMask);
}
String TKxObjectEvaluator::EvalObjectAsStringDef(const Ref<IKxBusinessObject>& AObject, const String& AExpr,
                                                 const String& ADefault, const String& AFloatMask) {
  auto binding = TBinding::Object(*this, AObject);
  // The default covers failed evaluations, not blank expressions, and a lost connection still
  // raises.
  return EvalAsStringDef(AExpr, ADefault, AFloatMask);
}
std::int64_t TKxObjectEvaluator::EvalObjectAsInteger(const Ref<IKxBusinessObject>& AObject, const String& AExpr) {
  auto binding = TBinding::Object(*this, AObject);
  return EvalAsInteger(AExpr);
}
std::int64_t TKxObjectEvaluator::EvalObjectAsIntegerDef(const Ref<IKxBusinessObject>& AObject, const String& AExpr,
                                                        std::int64_t ADefault) {
  auto binding = TBinding::Object(*this, AObject);
  return EvalAsIntegerDef(AExpr, ADefault);
}
double TKxObjectEvaluator::EvalObjectAsFloat(const Ref<IKxBusinessObject>& AObject, const String& AExpr) {
  auto binding = TBinding::Object(*this, AObject);
  return EvalAsFloat(AExpr);
}
double TKxObjectEvaluator::EvalObjectAsFloatDef(const Ref<IKxBusinessObject>& AObject, const String& AExpr,
                                                double ADefault) {
  auto binding = TBinding::Object(*this, AObject);
  return EvalAsFloatDef(AExpr, ADefault);
}
TDateTime TKxObjectEvaluator::EvalObjectAsDateTime(const Ref<IKxBusinessObject>& AObject, const String& AExpr) {
  auto binding = TBinding::Object(*this, AObject);
  return EvalAsDateTime(AExpr);
}
TDateTime TKxObjectEvaluator::EvalObjectAsDateTimeDef(const Ref<IKxBusinessObject>& AObject, const String& AExpr,
                                                      TDateTime ADefault) {
  auto binding = TBinding::Object(*this, AObject);
  return EvalAsDateTimeDef(AExpr, ADefault);
}
bool TKxObjectEvaluator::EvalObjectAsBoolean(const Ref<IKxBusinessObject>& AObject, const String& AExpr) {
  // A blank expression gives true, following the rule of TryEvalAsBoolean.
  auto binding = TBinding::Object(*this, AObject);
  return EvalAsBoolean(AExpr);
}
bool TKxObjectEvaluator::EvalObjectAsBoolean(const Ref<IKxBusinessObject>& AObject, TKxParameters* AParams,
                                             const String& AExpr) {
  auto binding = TBinding::ObjectParams(*this, AObject, AParams);
  return EvalAsBoolean(AExpr);
}
bool TKxObjectEvaluator::EvalObjectAsBooleanDef(const Ref<IKxBusinessObject>& AObject, const String& AExpr,
                                                bool ADefault) {
  auto binding = TBinding::Object(*this, AObject);
  return EvalAsBooleanDef(AExpr, ADefault);
}
bool TKxObjectEvaluator::TryEvalObjectAsString(const Ref<IKxBusinessObject>& AObject, TKxParameters* AParams,
                                               const String& AExpr, String& AResult, String& AError,
                                               const String& AFloatMask) {
  // The outputs get defined values before the object is bound, so nothing from an earlier call
  // remains in them even if the evaluation raises.
  AResult.clear();
  AError.clear();
  auto binding = TBinding::ObjectParams(*this, AObject, AParams);
  return TryEvalAsString(AExpr, AResult, AError, AFloatMask);
}
bool TKxObjectEvaluator::TryEvalObjectAsBoolean(const Ref<IKxBusinessObject>& AObject, TKxParameters* AParams,
                                                const String& AExpr, bool& AResult, String& AError) {
  // False holds only until TryEvalAsBoolean sets its own start value. A blank expression therefore
  // comes back as true, and so does AResult after an error result.
  AResult = false;
  AError.clear();
  auto binding = TBinding::ObjectParams(*this, AObject, AParams);
  return TryEvalAsBoolean(AExpr, AResult, AError);
}
bool TKxObjectEvaluator::TryEvalObjectAsFloat(const Ref<IKxBusinessObject>& AObject, TKxParameters* AParams,
                                              const String& AExpr, double& AResult, String& AError) {
  AResult = 0;
  AError.clear();
  auto binding = TBinding::ObjectParams(*this, AObject, AParams);
  return TryEvalAsFloat(AExpr, AResult, AError);
}
bool TKxObjectEvaluator::TryEvalObjectAsInteger(const Ref<IKxBusinessObject>& AObject, const String& AExpr,
                                                std::int64_t& AResult, String& AError) {
  AResult = 0;
  AError.clear();
  auto binding = TBinding::Object(*this, AObject);
  return TryEvalAsInteger(AExpr, AResult, AError);
}
bool TKxObjectEvaluator::TryEvalObjectAsDateTime(const Ref<IKxBusinessObject>& AObject, const String& AExpr,
                                                 TDateTime& AResult, String& AError) {
  // TryEvalAsDateTime replaces this 0 by the empty date, which is what the caller gets for a blank
  // expression or a text that is no date.
  AResult = 0;
  AError.clear();
  auto binding = TBinding::Object(*this, AObject);
  return TryEvalAsDateTime(AExpr, AResult, AError);
}

// ---- Field lists

TKxFieldListItem::TKxFieldListItem(const String& AName, const String& ADescription, TKxDataType ADataType,
                                   bool AObjectLink, const TGUID& AClassID)
    : fDataType(ADataType),
      fObjectLink(AObjectLink),
      fClassID(AClassID),
      fDescription(ADescription),
      fName(AName),
      fValue(TKxParameter::CreateFromDataType(ADataType, AName)) {}

TKxFieldList::TKxFieldList() {
  // The list is sorted by name and refuses a second entry with the same name, so a lookup by name
  // is unambiguous. Positions can shift with each insertion and should not be kept across an Add.
  fItems.SetSorted(true);
  fItems.SetDuplicates(dupError);
}

// The list stores a plain pointer, and ownership passes to this class only after the insertion. If
// AddObject raises on a duplicate name, the unique_ptr still owns the item and frees it. The
// returned value belongs to the item and becomes invalid with Clear.
TKxParameter* TKxFieldList::AddItem(std::unique_ptr<TKxFieldListItem> AItem) {
  fItems.AddObject(AItem->Name(), AItem.get());
  return AItem.release()->Value();
}

TKxParameter* TKxFieldList::Add(const String& AName, const String& ADescription, TKxDataType ADataType) {
  return AddItem(std::make_unique<TKxFieldListItem>(AName, ADescription, ADataType, false, TGUID{}));
}

// The value of a link is a text because it holds the id of the linked object. Together with
// AClassID it is what the resolver needs to load that object for a name such as "Customer.Name".
TKxParameter* TKxFieldList::AddObjectLink(const String& AName, const String& ADescription, const TGUID& AClassID) {
  return AddItem(std::make_unique<TKxFieldListItem>(AName, ADescription, dtString, true, AClassID));
}

void TKxFieldList::Assign(const TKxFieldList* AList) {
  // The old items go first, so AList has to be a different list. Null leaves this list empty.
  Clear();
  if (AList == nullptr) return;
  for (int i = 0; i < AList->GetCount(); ++i) {
    const TKxFieldListItem* source = AList->GetItems(i);
    // New items are created and only the values are assigned, so both lists own their items
    // independently of each other.
    TKxParameter* value = AddItem(std::make_unique<TKxFieldListItem>(
        source->Name(), source->Description(), source->DataType(), source->ObjectLink(), source->ClassID()));
    value->Assign(source->Value());
  }
}

void TKxFieldList::Clear() {
  // The items are deleted before the entries are removed, because afterwards nothing would lead to
  // their pointers any more.
  for (int i = 0; i < fItems.Count(); ++i) delete GetItems(i);
  fItems.Clear();
}

// Besides the fields it exposes the evaluator's object cache by address, so objects the resolver
// adds there survive the single variable. The evaluator must outlive the adapter.
class TKxFieldListEvaluator::TKxFieldListAdapter : public TKxInterfacedObject, public IKxFieldListAdapter {
  KX_IMPLEMENTS(TKxInterfacedObject, IKxFieldListAdapter, IKxAdapter)
 public:
  explicit TKxFieldListAdapter(TKxFieldListEvaluator* AEvaluator) : fEvaluator(AEvaluator) {}
  String ClassName() const override { return u"TKxFieldListAdapter"; }
  bool GetDateAsString() override { return fEvaluator->DateAsString(); }
  TKxFieldList* GetVariables() override { return fEvaluator->fVariables; }
  TKxSortedInterfaceList* GetObjects() override { return &fEvaluator->fObjects; }
  Ref<IKxObjectSpace> ObjectSpace() override { return fEvaluator->GetChannelObjectSpace(); }
  bool LoadCaching() override { return fEvaluator->fLoadCaching; }

 private:
  TKxFieldListEvaluator* fEvaluator;
};

class TKxFieldListEvaluator::TKxFieldListCalculateVariable : public TKxCalculateVariable {
 public:
  using TKxCalculateVariable::TKxCalculateVariable;
  String ClassName() const override { return u"TKxFieldListCalculateVariable"; }

  bool CalculateVariable(const String& AName, TQREvResult& AResult) override {
    auto adapter = As<IKxFieldListAdapter>(fAdapter);
    TKxFieldList* fields = adapter->GetVariables();
    if (fields == nullptr) return false;
    const std::size_t dot = AName.find(u'.');
    // A name without a dot, or with one at the start, is looked up as a whole. Otherwise the part
    // before the first dot names the link field and all the rest names the field in the linked
    // object: "Customer.Name" splits into "Customer" and "Name".
    if (dot == String::npos || dot == 0) {
      const int index = fields->IndexOfName(AName);
      if (index < 0) return false;
      AResult = ParameterToResult(*fields->GetItems(index)->Value());
      return true;
    }
    const int index = fields->IndexOfName(AName.substr(0, dot));
    const String rest = AName.substr(dot + 1);
    // A name ending with the dot, such as "Customer.", is rejected before any object is created or
    // loaded.
    if (index < 0 || Trim(rest).empty()) return false;
    const TKxFieldListItem* item = fields->GetItems(index);
    // The id is read from the field's current value at each evaluation, so a changed link leads to
    // the other object.
    Ref<IKxBusinessData> data = GetLinkedObject(item->ClassID(), item->Value()->GetAsString());
    std::unique_ptr<TKxParameter> owned;
    TKxParameter* param = data ? ReadBusinessField(data.get(), rest, owned) : nullptr;
    if (param == nullptr) return false;
    AResult = ParameterToResult(*param);
    return true;
  }

  // Returns the linked object with the data for AOID. One object per class is kept and reloaded as
  // needed, so its data is valid only until the next request for the same class; the caller takes
  // the value out at once.
  Ref<IKxBusinessData> GetLinkedObject(const TGUID& AClassID, const String& AOID) {
    auto adapter = As<IKxFieldListAdapter>(fAdapter);
    TKxSortedInterfaceList* objects = adapter->GetObjects();
    const String key = KRLGuid::Pack(AClassID);
    Ref<IKxBusinessObject> object;
    if (auto found = objects->FindObject(key)) {
      object = As<IKxBusinessObject>(found);
    } else {
      // The object space is requested only for the first object of a class. Expressions without
      // links therefore need no report channel.
      object = adapter->ObjectSpace()->CreateObject(AClassID);
      objects->Add(key, Ref<IInterface>(static_cast<IInterface*>(object.get())));
    }
    // The load is skipped only if caching is on and the object holds this very id. Two links to
    // the same class with ids A and B, used in the order A, B, A, load three times even with
    // caching, because each load replaces the one before.
    if (!(adapter->LoadCaching() && object->GetOID() == AOID)) object->Load(AOID, nullptr);
    return As<IKxBusinessData>(object);
  }
};

TKxFieldListEvaluator::TKxFieldListEvaluator() {
  AddResolver(MakeRef<TKxFieldListCalculateVariable>(
      Ref<IKxAdapter>(static_cast<IKxFieldListAdapter*>(MakeRef<TKxFieldListAdapter>(this).get()))));
}

TKxFieldListEvaluator::~TKxFieldListEvaluator() {
  // A list bound for one call belongs to its caller; only a copy made by Assign is deleted here.
  if (fOwnsVariables) delete fVariables;
}

// Both steps must succeed: the evaluator's channel has to be registered and has to provide an
// object space. Otherwise the assertion stops the evaluation before an object is created.
Ref<IKxObjectSpace> TKxFieldListEvaluator::GetChannelObjectSpace() {
  const TKxReportChannel channel = FindReportChannel(ReportChannel());
  Assert(channel.Assigned(), kEvalObjUnit, __LINE__);
  auto objectSpace = channel.GetObjectSpace();
  Assert(static_cast<bool>(objectSpace), kEvalObjUnit, __LINE__);
  return objectSpace;
}

void TKxFieldListEvaluator::SetVariables(TKxFieldList* Value) {
  // Without this test an owned list that is set again would be deleted and then kept as a dangling
  // pointer.
  if (Value == fVariables) return;
  // The flag still describes the old list here, so callers change fOwnsVariables only after this
  // call. The method itself leaves the flag alone.
  if (fOwnsVariables) delete fVariables;
  fVariables = Value;
}

void TKxFieldListEvaluator::Assign(const TQREvaluator& Source) {
  TKxQREvaluator::Assign(Source);
  auto* source = dynamic_cast<const TKxFieldListEvaluator*>(&Source);
  if (source == nullptr) return;
  fLoadCaching = source->fLoadCaching;
  // An owned list is copied because the source will delete its own; a list that is not owned is
  // shared as a pointer. In both branches the flag is set after SetVariables, which still needs
  // the old value to free the previous list.
  if (source->fOwnsVariables) {
    auto list = std::make_unique<TKxFieldList>();
    list->Assign(source->fVariables);
    SetVariables(list.release());
    fOwnsVariables = true;
  } else {
    SetVariables(source->fVariables);
    fOwnsVariables = false;
  }
  // The cached objects are added by reference, not duplicated, so both evaluators read from the
  // same business objects.
  for (int i = 0; i < source->fObjects.Count(); ++i)
    fObjects.Add(source->fObjects.GetItem(i), source->fObjects.GetObject(i));
}

// Binds AFields, runs AWork and unbinds again, also after an exception. The return type is deduced
// from AWork, so this definition has to stand above the methods that use it.
template <typename F>
auto TKxFieldListEvaluator::WithFields(TKxFieldList* AFields, F&& AWork) {
  // The caller's list stays the caller's: it is bound without ownership.
  SetVariables(AFields);
  // Read after SetVariables, which needs the old flag to free a list owned so far. The flag must
  // be off from here on, otherwise unbinding would delete the caller's list.
  const bool owned = fOwnsVariables;
  fOwnsVariables = false;
  struct TUnbind {
    TKxFieldListEvaluator& e;
    bool owned;
    ~TUnbind() {
      // Unbinding comes before the flag is restored, for the same reason. Afterwards no list is
      // bound; an earlier one does not come back.
      e.SetVariables(nullptr);
      e.fOwnsVariables = owned;
    }
  } unbind{*this, owned};
  return AWork();
}

TKxEvalConditionResult TKxFieldListEvaluator::EvalCondition(TKxFieldList* AFields, const String& ACondition) {
  // With a null list the resolver knows no name, so each variable in the condition becomes an
  // unknown-variable error, while a condition made of constants still works.
  return WithFields(AFields, [&] { return TQREvaluator::EvalCondition(ACondition); });
}
TKxEvalDisplayResult TKxFieldListEvaluator::EvalDisplay(TKxFieldList* AFields, const String& AExpression,
                                                        const String& AFloatMask) {
  return WithFields(AFields, [&] { return TQREvaluator::EvalDisplay(AExpression, AFloatMask); });
}
TKxEvalDisplayResult TKxFieldListEvaluator::EvalDisplayWithDateTimeOption(TKxFieldList* AFields,
                                                                          const String& AExpression,
                                                                          const String& AFloatMask) {
  // Same order as in the object evaluator: the guard saves the flag before it is switched to text
  // dates.
  struct TRestore {
    TKxFieldListEvaluator& e;
    bool saved;
    ~TRestore() { e.SetDateAsString(saved); }
  } back{*this, DateAsString()};
  SetDateAsString(true);
  return EvalDisplay(AFields, AExpression, AFloatMask);
}
TQREvResult TKxFieldListEvaluator::EvalFields(TKxFieldList* AFields, const String& AExpr) {
  return WithFields(AFields, [&] { return Eval(AExpr); });
}
TQREvResult TKxFieldListEvaluator::EvalFieldsExcept(TKxFieldList* AFields, const String& AExpr) {
  // A data protection error leaves through WithFields, whose guard still releases the caller's
  // list.
  return WithFields(AFields, [&] { return EvalExcept(AExpr); });
}
String TKxFieldListEvaluator::EvalFieldsAsString(TKxFieldList* AFields, const String& AExpr, const String& AFloatMask) {
  // Failures raise with the expression in the message; an empty mask leaves numbers in their plain
  // form.
  return WithFields(AFields, [&] { return EvalAsString(AExpr, AFloatMask); });
}
String TKxFieldListEvaluator::EvalFieldsAsStringDef(TKxFieldList* AFields, const String& AExpr, const String& ADefault,
                                                    const String& AFloatMask) {
  return WithFields(AFields, [&] { return EvalAsStringDef(AExpr, ADefault, AFloatMask); });
}
std::int64_t TKxFieldListEvaluator::EvalFieldsAsInteger(TKxFieldList* AFields, const String& AExpr) {
  return WithFields(AFields, [&] { return EvalAsInteger(AExpr); });
}
std::int64_t TKxFieldListEvaluator::EvalFieldsAsIntegerDef(TKxFieldList* AFields, const String& AExpr,
                                                           std::int64_t ADefault) {
  // A failed evaluation gives ADefault, a blank expression 0.
  return WithFields(AFields, [&] { return EvalAsIntegerDef(AExpr, ADefault); });
}
double TKxFieldListEvaluator::EvalFieldsAsFloat(TKxFieldList* AFields, const String& AExpr) {
  return WithFields(AFields, [&] { return EvalAsFloat(AExpr); });
}
double TKxFieldListEvaluator::EvalFieldsAsFloatDef(TKxFieldList* AFields, const String& AExpr, double ADefault) {
  return WithFields(AFields, [&] { return EvalAsFloatDef(AExpr, ADefault); });
}
bool TKxFieldListEvaluator::EvalFieldsAsBoolean(TKxFieldList* AFields, const String& AExpr) {
  return WithFields(AFields, [&] { return EvalAsBoolean(AExpr); });
}
bool TKxFieldListEvaluator::EvalFieldsAsBooleanDef(TKxFieldList* AFields, const String& AExpr, bool ADefault) {
  // A blank expression gives true, whatever ADefault is.
  return WithFields(AFields, [&] { return EvalAsBooleanDef(AExpr, ADefault); });
}
TDateTime TKxFieldListEvaluator::EvalFieldsAsDateTime(TKxFieldList* AFields, const String& AExpr) {
  return WithFields(AFields, [&] { return EvalAsDateTime(AExpr); });
}
TDateTime TKxFieldListEvaluator::EvalFieldsAsDateTimeDef(TKxFieldList* AFields, const String& AExpr,
                                                         TDateTime ADefault) {
  return WithFields(AFields, [&] { return EvalAsDateTimeDef(AExpr, ADefault); });
}
bool TKxFieldListEvaluator::TryEvalFieldsAsString(TKxFieldList* AFields, const String& AExpr, String& AResult,
                                                  String& AError, const String& AFloatMask) {
  AResult.clear();
  AError.clear();
  // The lambda captures by reference, so the outputs are written directly to the caller's
  // variables while the list is bound.
  return WithFields(AFields, [&] { return TryEvalAsString(AExpr, AResult, AError, AFloatMask); });
}
bool TKxFieldListEvaluator::TryEvalFieldsAsInteger(TKxFieldList* AFields, const String& AExpr, std::int64_t& AResult,
                                                   String& AError) {
  AResult = 0;
  AError.clear();
  return WithFields(AFields, [&] { return TryEvalAsInteger(AExpr, AResult, AError); });
}
bool TKxFieldListEvaluator::TryEvalFieldsAsFloat(TKxFieldList* AFields, const String& AExpr, double& AResult,
                                                 String& AError) {
  AResult = 0;
  AError.clear();
  return WithFields(AFields, [&] { return TryEvalAsFloat(AExpr, AResult, AError); });
}
bool TKxFieldListEvaluator::TryEvalFieldsAsBoolean(TKxFieldList* AFields, const String& AExpr, bool& AResult,
                                                   String& AError) {
  // Overwritten with true as soon as TryEvalAsBoolean starts, so a blank expression succeeds with
  // true.
  AResult = false;
  AError.clear();
  return WithFields(AFields, [&] { return TryEvalAsBoolean(AExpr, AResult, AError); });
}
bool TKxFieldListEvaluator::TryEvalFieldsAsDateTime(TKxFieldList* AFields, const String& AExpr, TDateTime& AResult,
                                                    String& AError) {
  AResult = 0;
  AError.clear();
  // As with the other Try methods, False covers errors in the expression, while a lost connection
  // is raised to the caller.
  return WithFields(AFields, [&] { return TryEvalAsDateTime(AExpr, AResult, AError); });
}

}  // namespace kx
