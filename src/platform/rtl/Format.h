// The platform's Format language: "%" [index ":"] ["-"] [width] ["." precision] type, with the
// types d u x e f g n m s p and "%%". Index, width and precision may be "*" (taken from the
// next argument). A specifier whose argument is missing or of the wrong kind raises
// EConvertError naming the whole format, as the platform does; nothing is silently dropped.
// Numbers use the decimal and thousands separators of the settings passed (or of the
// process-wide defaults), never the C library's locale.
//
// What a reader meets in data:
// - "%f", "%n" and "%m" round a double from its 17 significant digits, while FloatToStrF and
//   FormatFloat round from 15: 1.005 (stored as 1.00499999999999989...) gives "1,00" through
//   Format("%.2f") but "1,01" through FloatToStrF(ffFixed, 15, 2) and FormatFloat("0.00").
// - A negative width taken from "*" is ignored (no padding, no left alignment).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <type_traits>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"

namespace kx {

// One argument of Format: the kinds the platform's argument records carry. A text argument
// keeps a view of the caller's string, not a copy: a stored list of arguments (a vector of
// FormatArg) must not outlive the strings it was made from.
class FormatArg {
 public:
  enum class Kind { Integer, Int64, UInt64, Float, Currency, Boolean, Char, Text, Pointer };

  FormatArg(int v) : kind_(Kind::Integer) { int_ = v; }
  FormatArg(unsigned v) : kind_(Kind::Int64) { int_ = v; }
  FormatArg(long v) : kind_(Kind::Int64) { int_ = v; }
  FormatArg(long long v) : kind_(Kind::Int64) { int_ = v; }
  FormatArg(unsigned long v) : kind_(Kind::UInt64) { int_ = static_cast<std::int64_t>(v); }
  FormatArg(unsigned long long v) : kind_(Kind::UInt64) { int_ = static_cast<std::int64_t>(v); }
  FormatArg(short v) : kind_(Kind::Integer) { int_ = v; }
  FormatArg(unsigned short v) : kind_(Kind::Integer) { int_ = v; }
  FormatArg(double v) : kind_(Kind::Float) { float_ = v; }
  FormatArg(float v) : kind_(Kind::Float) { float_ = v; }
  FormatArg(bool v) : kind_(Kind::Boolean) { int_ = v ? 1 : 0; }
  FormatArg(char16_t v) : kind_(Kind::Char) { int_ = v; }
  FormatArg(const char16_t* v) : kind_(Kind::Text), text_(v ? StringView(v) : StringView()) {}
  FormatArg(const String& v) : kind_(Kind::Text), text_(v) {}
  FormatArg(StringView v) : kind_(Kind::Text), text_(v) {}
  FormatArg(const void* v) : kind_(Kind::Pointer) { pointer_ = v; }
  FormatArg(std::nullptr_t) : kind_(Kind::Pointer) { pointer_ = nullptr; }
  // Narrow text has no code page; say which one it is by converting first.
  FormatArg(const char*) = delete;
  FormatArg(char) = delete;

  // A currency value given by its scaled integer (value × 10,000).
  static FormatArg FromCurrency(std::int64_t scaled) {
    FormatArg a(0);
    a.kind_ = Kind::Currency;
    a.int_ = scaled;
    return a;
  }

  Kind kind() const { return kind_; }
  std::int64_t AsInt() const { return int_; }
  double AsFloat() const { return float_; }
  StringView AsText() const { return text_; }
  const void* AsPointer() const { return pointer_; }

 private:
  Kind kind_;
  std::int64_t int_ = 0;
  double float_ = 0;
  StringView text_;
  const void* pointer_ = nullptr;
};

using FormatArgs = std::initializer_list<FormatArg>;

String Format(StringView format, FormatArgs args);
String Format(StringView format, FormatArgs args, const TFormatSettings& settings);
String Format(StringView format, const FormatArg* args, std::size_t count, const TFormatSettings& settings);

// The platform's float-to-text engine, shared by Format and the number text routines.
enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Precision: significant digits (at most 18, though a double carries 17); Digits: for
// ffExponent/ffGeneral the minimum exponent digits (0..4), for the others the decimals.
// NaN and infinities give "NAN", "INF" and "-INF".
String FloatToText(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& settings);
// The same for a currency value (scaled by 10,000), whose digits are exact.
String CurrToText(std::int64_t scaled, TFloatFormat format, int digits, const TFormatSettings& settings);

}  // namespace kx
