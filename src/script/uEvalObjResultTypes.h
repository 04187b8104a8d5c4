// The result records of the evaluation operations, and the methods by which the grids turn one
// into a cell's text, colour or state. Data protection (a field the user may not see) is kept
// apart from other errors so that a cell shows "*****" instead of an error text.
#pragma once

#include <cstdint>

#include "platform/rtl/Strings.h"

namespace kx {

enum TKxEvalErrorType : std::uint8_t { KxEvETNone = 0, KxEvETDataProtection = 1, KxEvETException = 2 };
enum TKxEvaluationConditionResult : std::uint8_t { KxECRFalse = 0, KxECRTrue = 1, KxECRError = 2, KxECRDataProtection = 3 };

// What a cell shows for a value data protection hides.
inline constexpr StringView SKxDataProtectionMask = u"*****";

struct TKxEvalConditionResult {
  bool Data = false;
  TKxEvalErrorType ExceptionType = KxEvETNone;
  String ExceptionError;

  TKxEvalConditionResult Result(TKxEvaluationConditionResult& AValue) const;
  TKxEvalConditionResult ErrorMessage(String& AErrorMessage) const;
  TKxEvalConditionResult ErrorMessagePassDataProtection(String& AErrorMessage) const;
};

struct TKxEvalDisplayResult {
  String Data;
  bool DataBool = false;
  double DataExt = 0;
  TKxEvalErrorType ExceptionType = KxEvETNone;
  String ExceptionError;
  std::int32_t ExceptionCode = 0;
  bool DataIsString = false;

  TKxEvalDisplayResult ErrorMessage(String& AErrorMessage) const;
  TKxEvalDisplayResult ErrorMessagePassDataProtection(String& AErrorMessage) const;
  TKxEvalDisplayResult Result(TKxEvalDisplayResult& AValue) const;
  TKxEvalDisplayResult ResultString(String& AValue) const;
  TKxEvalDisplayResult ResultExtend(double& AValue) const;
  TKxEvalDisplayResult ResultDateTime(TKxEvalDisplayResult& AValue, StringView ADisplayMask) const;
  TKxEvalDisplayResult ResultPercent(TKxEvalDisplayResult& AValue) const;
  TKxEvalDisplayResult ResultBackColor(std::int32_t& AValue) const;
  TKxEvalDisplayResult EvaluateResult(TKxEvaluationConditionResult& AValue) const;
  bool IsError() const { return ExceptionType != KxEvETNone; }
  // A KxError with ExceptionError for a data-protection or exception error.
  void RaiseError() const;
  void RaiseErrorExceptDataProtection() const;
};

struct TKxEvalQRAExecutiveResult {
  TKxEvalErrorType ExceptionType = KxEvETNone;
  String ExceptionError;

  TKxEvalQRAExecutiveResult ErrorMessage(String& AErrorMessage) const;
  TKxEvalQRAExecutiveResult ErrorMessagePassDataProtection(String& AErrorMessage) const;
  TKxEvaluationConditionResult Status() const;
};

struct TKxEvalAmountResult {
  double Data = 0;
  TKxEvalErrorType ExceptionType = KxEvETNone;
  String ExceptionError;

  TKxEvalAmountResult ErrorMessage(String& AErrorMessage) const;
  TKxEvalAmountResult ErrorMessagePassDataProtection(String& AErrorMessage) const;
  TKxEvaluationConditionResult Status() const;
  TKxEvalAmountResult Result(double& AValue) const;
};

}  // namespace kx
