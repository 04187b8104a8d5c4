/*
 * Turns the outcome of an evaluation, held in result records, into what callers need: a status, a
 * message, a display text, a number, a colour or an exception. The choice depends on
 * ExceptionType, where data protection is kept apart from an ordinary exception. Most accessors
 * write to an out parameter and return a copy of the record, so calls can be chained. MessageOf
 * and StatusOf hold the rules shared by the record types.
 */
#include "script/uEvalObjResultTypes.h"

#include <cmath>

#include "core/uKxError.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"

namespace kx {

namespace {

// An exception always gives its text. A data protection error gives it only when
// APassDataProtection is false; with true it passes as no message. Success gives an empty string,
// so the caller's earlier text is overwritten.
String MessageOf(TKxEvalErrorType AType, const String& AError, bool APassDataProtection) {
  if (AType == KxEvETException) return AError;
  if (AType == KxEvETDataProtection && !APassDataProtection) return AError;
  return String();
}

// KxECRTrue here means only that the evaluation succeeded, whatever value it produced.
TKxEvaluationConditionResult StatusOf(TKxEvalErrorType AType) {
  switch (AType) {
    case KxEvETNone: return KxECRTrue;
    case KxEvETDataProtection: return KxECRDataProtection;
    default: return KxECRError;
  }
}

}  // namespace

TKxEvalConditionResult TKxEvalConditionResult::Result(TKxEvaluationConditionResult& AValue) const {
  // Success is handled before StatusOf, which would report KxECRTrue even for a condition that
  // came out false: Data = false must give KxECRFalse.
  AValue = ExceptionType == KxEvETNone ? (Data ? KxECRTrue : KxECRFalse) : StatusOf(ExceptionType);
  return *this;
}
TKxEvalConditionResult TKxEvalConditionResult::ErrorMessage(String& AErrorMessage) const {
  AErrorMessage = MessageOf(ExceptionType, ExceptionError, false);
  return *this;
}
TKxEvalConditionResult TKxEvalConditionResult::ErrorMessagePassDataProtection(String& AErrorMessage) const {
  AErrorMessage = MessageOf(ExceptionType, ExceptionError, true);
  return *this;
}

TKxEvalDisplayResult TKxEvalDisplayResult::ErrorMessage(String& AErrorMessage) const {
  AErrorMessage = MessageOf(ExceptionType, ExceptionError, false);
  return *this;
}
TKxEvalDisplayResult TKxEvalDisplayResult::ErrorMessagePassDataProtection(String& AErrorMessage) const {
  AErrorMessage = MessageOf(ExceptionType, ExceptionError, true);
  return *this;
}
// Returns the changed copy and not the original, so a chained call sees the mask or error text in
// Data. DataExt is left as it was, even after an error.
TKxEvalDisplayResult TKxEvalDisplayResult::Result(TKxEvalDisplayResult& AValue) const {
  AValue = *this;
  if (ExceptionType == KxEvETDataProtection) AValue.Data = String(SKxDataProtectionMask);
  if (ExceptionType == KxEvETException) AValue.Data = ExceptionError;
  return AValue;
}
TKxEvalDisplayResult TKxEvalDisplayResult::ResultString(String& AValue) const {
  switch (ExceptionType) {
    case KxEvETNone: AValue = Data; break;
    case KxEvETDataProtection: AValue = String(SKxDataProtectionMask); break;
    default: AValue = ExceptionError; break;
  }
  return *this;
}
TKxEvalDisplayResult TKxEvalDisplayResult::ResultExtend(double& AValue) const {
  // A failure also yields 0, so the number alone does not show whether the evaluation succeeded.
  AValue = ExceptionType == KxEvETNone ? DataExt : 0;
  return *this;
}
// Formats DataExt and ignores the text already in Data. On failure DataExt is cleared, so no stale
// date stays beside the mask or error text.
TKxEvalDisplayResult TKxEvalDisplayResult::ResultDateTime(TKxEvalDisplayResult& AValue, StringView ADisplayMask) const {
  AValue = *this;
  switch (ExceptionType) {
    case KxEvETNone: AValue.Data = FormatDateTime(ADisplayMask, DataExt, FormatSettings()); break;
    case KxEvETDataProtection:
      AValue.DataExt = 0;
      AValue.Data = String(SKxDataProtectionMask);
      break;
    default:
      AValue.DataExt = 0;
      AValue.Data = ExceptionError;
      break;
  }
  return AValue;
}
TKxEvalDisplayResult TKxEvalDisplayResult::ResultPercent(TKxEvalDisplayResult& AValue) const {
  AValue = *this;
  switch (ExceptionType) {
    // DataExt is a ratio: 0.256 becomes 25.6, is rounded to a right-aligned 26% and trimmed to
    // "26%". DataExt itself keeps 0.256.
    case KxEvETNone: AValue.Data = Trim(Format(u"%10.0f%%", {DataExt * 100}, FormatSettings())); break;
    case KxEvETDataProtection:
      AValue.DataExt = 0;
      AValue.Data = String(SKxDataProtectionMask);
      break;
    default:
      AValue.DataExt = 0;
      AValue.Data = ExceptionError;
      break;
  }
  return AValue;
}
TKxEvalDisplayResult TKxEvalDisplayResult::ResultBackColor(std::int32_t& AValue) const {
  // The colour is the value's integer part; a value outside the colour range is no colour.
  if (ExceptionType == KxEvETNone && std::isfinite(DataExt) && std::fabs(DataExt) < 2147483648.0)
    AValue = static_cast<std::int32_t>(std::trunc(DataExt));
  else
    AValue = 0xFFFFFF;
  return *this;
}
TKxEvalDisplayResult TKxEvalDisplayResult::EvaluateResult(TKxEvaluationConditionResult& AValue) const {
  AValue = StatusOf(ExceptionType);
  return *this;
}
// Throws for data protection as well; use the next method where a protected value should not
// interrupt the caller.
void TKxEvalDisplayResult::RaiseError() const {
  if (ExceptionType != KxEvETNone) throw KxError(ExceptionError);
}
// Returns normally for protected data, so the caller still has to check for it before using the
// value.
void TKxEvalDisplayResult::RaiseErrorExceptDataProtection() const {
  if (ExceptionType == KxEvETException) throw KxError(ExceptionError);
}

TKxEvalQRAExecutiveResult TKxEvalQRAExecutiveResult::ErrorMessage(String& AErrorMessage) const {
  AErrorMessage = MessageOf(ExceptionType, ExceptionError, false);
  return *this;
}
TKxEvalQRAExecutiveResult TKxEvalQRAExecutiveResult::ErrorMessagePassDataProtection(String& AErrorMessage) const {
  AErrorMessage = MessageOf(ExceptionType, ExceptionError, true);
  return *this;
}
TKxEvaluationConditionResult TKxEvalQRAExecutiveResult::Status() const { return StatusOf(ExceptionType); }

TKxEvalAmountResult TKxEvalAmountResult::ErrorMessage(String& AErrorMessage) const {
  AErrorMessage = MessageOf(ExceptionType, ExceptionError, false);
  return *this;
}
TKxEvalAmountResult TKxEvalAmountResult::ErrorMessagePassDataProtection(String& AErrorMessage) const {
  AErrorMessage = MessageOf(ExceptionType, ExceptionError, true);
  return *this;
}
TKxEvaluationConditionResult TKxEvalAmountResult::Status() const { return StatusOf(ExceptionType); }
TKxEvalAmountResult TKxEvalAmountResult::Result(double& AValue) const {
  // A failed evaluation gives 0; ask Status to tell it from a computed 0.
  AValue = ExceptionType == KxEvETNone ? Data : 0;
  return *this;
}

}  // namespace kx
