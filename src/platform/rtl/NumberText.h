// The platform's text forms of numbers and Booleans. Writing uses the float engine of Format;
// reading accepts what the platform accepts and raises EConvertError with the platform's text
// otherwise. The Def and Try forms never raise.
#pragma once

#include <cstdint>

#include "platform/rtl/Currency.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"

namespace kx {

// Integers: leading blanks, a sign, decimal digits or hexadecimal after "$", "x", "X", "0x"
// or "0X"; out of range is an error ("'%s' is not a valid integer value").
int StrToInt(StringView s);
std::int64_t StrToInt64(StringView s);
int StrToIntDef(StringView s, int defaultValue);
std::int64_t StrToInt64Def(StringView s, std::int64_t defaultValue);
bool TryStrToInt(StringView s, int& value);
bool TryStrToInt64(StringView s, std::int64_t& value);

// Floats: general form with 15 significant digits. Below 0.0001 the general form switches to
// the exponent form (0.00001 gives "1E-5", 0.0001 stays "0,0001"); so does a value of more
// than 15 integer digits (1E15 gives "1E15").
// A negative value that rounds to zero prints without a minus sign; in FormatFloat it takes
// the zero section when the format has one ("0.0;-0.0;'zero'" gives "zero" for -0.01).
String FloatToStr(double value);
String FloatToStr(double value, const TFormatSettings& settings);
String FloatToStrF(double value, TFloatFormat format, int precision, int digits);
String FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& settings);
// Picture formats: "0", "#", ".", ",", "E+", "E-", quoted literals and ";" sections.
String FormatFloat(StringView format, double value);
String FormatFloat(StringView format, double value, const TFormatSettings& settings);
double StrToFloat(StringView s);
double StrToFloat(StringView s, const TFormatSettings& settings);
double StrToFloatDef(StringView s, double defaultValue);
double StrToFloatDef(StringView s, double defaultValue, const TFormatSettings& settings);
bool TryStrToFloat(StringView s, double& value);
bool TryStrToFloat(StringView s, double& value, const TFormatSettings& settings);

// Currency.
String CurrToStr(Currency value);
String CurrToStr(Currency value, const TFormatSettings& settings);
String CurrToStrF(Currency value, TFloatFormat format, int digits);
String CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& settings);
Currency StrToCurr(StringView s);
Currency StrToCurr(StringView s, const TFormatSettings& settings);
Currency StrToCurrDef(StringView s, Currency defaultValue);
bool TryStrToCurr(StringView s, Currency& value);
bool TryStrToCurr(StringView s, Currency& value, const TFormatSettings& settings);

// Booleans: a number (0 is false, anything else true) or "True"/"False" in any case.
bool StrToBool(StringView s);
bool StrToBoolDef(StringView s, bool defaultValue);
bool TryStrToBool(StringView s, bool& value);
// UseBoolStrs: "True"/"False"; otherwise "-1"/"0".
String BoolToStr(bool value, bool useBoolStrs = false);

}  // namespace kx
