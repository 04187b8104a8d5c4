/*
 * Turns numbers into text and runs the Format language on top of that. A double or a scaled
 * currency integer first becomes a TDecimalDigits, a string of decimal digits with an exponent.
 * FormatDecimal rounds that digit text, and the form helpers lay it out with the separators of the
 * settings passed. FormatParser walks a format string once, copies the literal text and takes
 * arguments through one shared position, which an index such as "%1:s" moves. FloatToText and the
 * parser meet in FormatDecimal, so the same digits, precision and settings give the same text from
 * either side.
 */
#include "platform/rtl/Format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FloatDigits.h"
#include "platform/rtl/FormatInto.h"

namespace kx {

namespace float_digits {

// Prints the magnitude in scientific form and takes that text apart. 1234.5 at precision 17 prints
// as "1.2345000000000000e+03", which becomes digits "12345" and exponent 4. The value must be
// finite, because "nan" and "inf" have no 'e' to split at; FloatToText answers those before it
// calls here.
TDecimalDigits ToDecimal(double value, int precision) {
  TDecimalDigits d;
  d.negative = std::signbit(value);
  // Negative zero leaves with its sign set and no digits, so callers test for digits before they
  // write a minus.
  if (value == 0) return d;
  if (precision < 1) precision = 1;
  if (precision > 17) precision = 17;
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, precision - 1);
  const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  const auto e = text.find('e');
  for (std::size_t i = 0; i < e; ++i)
    if (text[i] != '.') d.digits.push_back(text[i]);
  int exp10 = 0;
  // from_chars accepts a leading '-' but not a '+', so only the plus is stepped over.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exp10);
  // The printed form has one digit before the point, while TDecimalDigits has none: 1.2345 × 10^3
  // is 0.12345 × 10^4.
  d.exponent = exp10 + 1;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

void RoundDigits(TDecimalDigits& d, int count) {
  // A negative count puts the rounding place at least one zero ahead of the first digit, so
  // nothing can round up. 0.0004 (exponent -3) at two decimals asks for -1 digits and becomes
  // zero.
  if (count < 0) {
    d.digits.clear();
    d.exponent = 0;
    return;
  }
  if (static_cast<std::size_t>(count) >= d.digits.size()) return;
  // Only the first dropped digit decides. A count of 0 is valid here: 0.6 has its '6' at index 0,
  // rounds up and becomes 1.
  const bool up = d.digits[static_cast<std::size_t>(count)] >= '5';
  d.digits.resize(static_cast<std::size_t>(count));
  if (up) {
    int i = count - 1;
    // A carry turns trailing nines into zeros, and trailing zeros are not stored, so the nines are
    // simply removed.
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
      d.digits.pop_back();
      --i;
    }
    // The carry ran past the first digit: "9996" with exponent 0 kept to three digits loses all
    // its nines and becomes "1" with exponent 1, that is 0.9996 to 1.
    if (i < 0) {
      d.digits.assign(1, '1');
      ++d.exponent;
    } else {
      ++d.digits[static_cast<std::size_t>(i)];
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  // Rounding down to nothing must give the same form as zero, exponent included.
  if (d.digits.empty()) d.exponent = 0;
}

}  // namespace float_digits

namespace {

using float_digits::RoundDigits;
using float_digits::TDecimalDigits;
using float_digits::ToDecimal;

// Seventeen significant digits are enough to tell any two doubles apart.
constexpr int kMaxDoubleDigits = 17;

// Builds the digits from the integer itself, with no floating point in between. 12345 stands for
// 1.2345 and gives "12345" with exponent 1; 5 stands for 0.0005 and gives "5" with exponent -3.
TDecimalDigits CurrencyToDecimal(std::int64_t scaled) {
  TDecimalDigits d;
  d.negative = scaled < 0;
  // The negation is done unsigned, since the lowest 64-bit value has no positive counterpart in
  // the signed type.
  std::uint64_t magnitude = d.negative ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
  if (magnitude == 0) return d;
  d.digits = std::to_string(magnitude);
  // Must be worked out before the trailing zeros go, because it counts all the digits of the
  // scaled integer.
  d.exponent = static_cast<int>(d.digits.size()) - 4;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

char16_t DigitChar(const TDecimalDigits& d, int i) { return char16_t(float_digits::DigitAt(d, i)); }

// The minimum digit count is capped at 4 and pads with zeros: exponent 5 with a minimum of 3 and a
// forced sign gives "+005". A longer exponent is written in full.
String ExponentText(int exponent, int minDigits, bool alwaysSign) {
  String r;
  if (exponent < 0) {
    r.push_back(u'-');
    exponent = -exponent;
  } else if (alwaysSign) {
    r.push_back(u'+');
  }
  String digits = UIntToStr(static_cast<std::uint64_t>(exponent));
  if (minDigits > 4) minDigits = 4;
  if (static_cast<int>(digits.size()) < minDigits) digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), u'0');
  return r + digits;
}

// "d.ddd" with Count significant digits (padded with zeros when Pad), then "E" and the exponent.
String ExponentForm(const TDecimalDigits& d, int count, bool pad, int minDigits, bool alwaysSign,
                    const TFormatSettings& s) {
  String r;
  r.push_back(DigitChar(d, 0));
  // Without padding only the digits kept are shown, and a single digit gets no separator: "1E-5".
  const int shown = pad ? count : static_cast<int>(d.digits.size());
  if (shown > 1) {
    r.push_back(s.DecimalSeparator);
    for (int i = 1; i < shown; ++i) r.push_back(DigitChar(d, i));
  }
  r.push_back(u'E');
  // One digit moves in front of the separator, so the exponent drops by one. Zero has no first
  // digit and shows exponent 0.
  r += ExponentText(d.digits.empty() ? 0 : d.exponent - 1, minDigits, alwaysSign);
  return r;
}

// Integer part with optional grouping, then Decimals fraction digits.
String FixedForm(const TDecimalDigits& d, int decimals, bool group, const TFormatSettings& s) {
  String r;
  const int intDigits = d.digits.empty() ? 0 : d.exponent;
  if (intDigits <= 0) {
    r.push_back(u'0');
  } else {
    for (int i = 0; i < intDigits; ++i) {
      // The separator goes where a multiple of three digits remains: with seven integer digits,
      // before index 1 and index 4, as in 1 234 567. A zero ThousandSeparator turns grouping off.
      if (group && s.ThousandSeparator != 0 && i > 0 && (intDigits - i) % 3 == 0) r.push_back(s.ThousandSeparator);
      r.push_back(DigitChar(d, i));
    }
  }
  if (decimals > 0) {
    r.push_back(s.DecimalSeparator);
    // The index may be negative for small values, and DigitAt then answers '0'. 0.05 has exponent
    // -1, so its decimals read indexes -1 and 0 and give "05".
    for (int i = 0; i < decimals; ++i) r.push_back(DigitChar(d, intDigits + i));
  }
  return r;
}

// Chooses plain notation for exponents from -3 up to the precision and scientific notation outside
// that. 0.0001 (exponent -3) stays plain, while 0.00001 (exponent -4) becomes "1E-5". The digits
// must already be rounded to the precision.
String GeneralForm(const TDecimalDigits& d, int precision, int minDigits, const TFormatSettings& s) {
  if (d.digits.empty()) return u"0";
  if (d.exponent > precision || d.exponent < -3) return ExponentForm(d, precision, false, minDigits, false, s);
  // Shows just the decimals that exist. 1200 is "12" with exponent 4, so the difference is -2 and
  // no decimals are written.
  const int fraction = static_cast<int>(d.digits.size()) - d.exponent;
  return FixedForm(d, fraction > 0 ? fraction : 0, false, s);
}

// Places the symbol and the minus or brackets around an unsigned number. With "€", positive layout
// 3 gives "1,50 €" and negative layout 8 gives "-1,50 €". Values above the listed cases take the
// last layout.
String CurrencyForm(const String& number, bool negative, const TFormatSettings& s) {
  const String& c = s.CurrencyString;
  if (!negative) {
    switch (s.CurrencyFormat) {
      case 0: return c + number;
      case 1: return number + c;
      case 2: return c + u" " + number;
      default: return number + u" " + c;
    }
  }
  switch (s.NegCurrFormat) {
    case 0: return u"(" + c + number + u")";
    case 1: return u"-" + c + number;
    case 2: return c + u"-" + number;
    case 3: return c + number + u"-";
    case 4: return u"(" + number + c + u")";
    case 5: return u"-" + number + c;
    case 6: return number + u"-" + c;
    case 7: return number + c + u"-";
    case 8: return u"-" + number + u" " + c;
    case 9: return u"-" + c + u" " + number;
    case 10: return number + u" " + c + u"-";
    case 11: return c + u" " + number + u"-";
    case 12: return c + u" -" + number;
    case 13: return number + u"- " + c;
    case 14: return u"(" + c + u" " + number + u")";
    default: return u"(" + number + u" " + c + u")";
  }
}

// Takes the digits by value because rounding changes them. The meaning of the digits parameter
// depends on the format: minimum exponent digits for general and exponent, decimals for the other
// three.
String FormatDecimal(TDecimalDigits d, TFloatFormat format, int precision, int digits, const TFormatSettings& s) {
  // A currency value carries 19 exact digits; a double never reaches them.
  if (precision < 1) precision = 1;
  if (precision > 19) precision = 19;
  switch (format) {
    case TFloatFormat::ffGeneral: {
      RoundDigits(d, precision);
      String r = GeneralForm(d, precision, digits, s);
      return (d.negative && !d.digits.empty()) ? u"-" + r : r;
    }
    case TFloatFormat::ffExponent: {
      RoundDigits(d, precision);
      String r = ExponentForm(d, precision, true, digits, true, s);
      return (d.negative && !d.digits.empty()) ? u"-" + r : r;
    }
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber:
    case TFloatFormat::ffCurrency: {
      if (digits < 0) digits = 0;
      if (digits > 18) digits = 18;
      // This return comes before the currency layout, so such a value has neither symbol nor
      // grouping: 1e20 at precision 18 has exponent 21 and gives "1E20" even for ffCurrency.
      if (!d.digits.empty() && d.exponent > precision) {
        // More integer digits than the precision holds: the platform falls back to the
        // general form rather than inventing digits.
        RoundDigits(d, precision);
        String r = GeneralForm(d, precision, 0, s);
        return d.negative ? u"-" + r : r;
      }
      // Significant digits first, then decimals: each step rounds halves away from zero.
      RoundDigits(d, precision);
      // The count of digits to keep is the integer digits plus the decimals. Because of the first
      // step, 2.675 (17 digits: 2.6749999999999998) at two decimals gives 2,67 with precision 18
      // but 2,68 with precision 15.
      RoundDigits(d, std::min(precision, d.exponent + digits));
      // Read after rounding, so that -0.004 at two decimals shows "0,00" and not "-0,00".
      const bool negative = d.negative && !d.digits.empty();
      String r = FixedForm(d, digits, format != TFloatFormat::ffFixed, s);
      if (format == TFloatFormat::ffCurrency) return CurrencyForm(r, negative, s);
      return negative ? u"-" + r : r;
    }
  }
  return String();
}

}  // namespace

String FloatToText(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& settings) {
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value < 0 ? u"-INF" : u"INF";
  // Digits are taken from the exact binary value at the double's full precision first; the
  // requested rounding then works on that digit text, halves away from zero.
  return FormatDecimal(ToDecimal(value, kMaxDoubleDigits), format, precision > 18 ? 18 : precision, digits, settings);
}

// Every 64-bit magnitude fits in 19 digits, so the precision step drops nothing and only the
// decimals asked for can round the value.
String CurrToText(std::int64_t scaled, TFloatFormat format, int digits, const TFormatSettings& settings) {
  return FormatDecimal(CurrencyToDecimal(scaled), format, 19, digits, settings);
}

namespace {

// Reads one format text from start to end. It holds views and references to the caller's format,
// arguments and settings, so it must not outlive the call that made it, and it serves a single run
// because the argument position is not reset.
class FormatParser {
 public:
  FormatParser(StringView format, const FormatArg* args, std::size_t count, const TFormatSettings& s)
      : format_(format), args_(args), count_(count), settings_(s) {}

  String Run() {
    String out;
    out.reserve(format_.size() + 16);
    RunInto(out);
    return out;
  }

  void RunInto(String& out) {
    std::size_t i = 0;
    while (i < format_.size()) {
      // The text up to the next specifier in one piece.
      const std::size_t percent = FindPercent(i);
      out.append(format_.data() + i, percent - i);
      i = percent;
      // No further "%" was found and the tail is already copied.
      if (i >= format_.size()) break;
      ++i;
      if (i < format_.size() && format_[i] == u'%') {
        out.push_back(u'%');
        ++i;
        continue;
      }
      // A "%" at the very end is declined by AppendPlain and then raises in Specifier, which finds
      // no type letter.
      if (!AppendPlain(i, out)) out += Specifier(i);
    }
  }

 private:
  // The position of the next "%" from AFrom, or the format's length. Logs and messages format
  // long texts with a specifier or two: eight units are compared at a time where the processor
  // has 128-bit vectors (every x86-64 has them), and only the rest unit by unit.
  std::size_t FindPercent(std::size_t AFrom) const {
    const char16_t* begin = format_.data();
    const char16_t* p = begin + AFrom;
    const char16_t* end = begin + format_.size();
#if defined(__SSE2__)
    const __m128i percent = _mm_set1_epi16(u'%');
    // Loads only while eight whole units remain, so it does not read past the view; the load needs
    // no alignment.
    for (; end - p >= 8; p += 8) {
      const int found = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), percent));
      // The mask has two bits for each 16-bit unit, hence the halving. A "%" in unit 3 sets bits 6
      // and 7, the lowest set bit is 6, and 6 / 2 is 3.
      if (found != 0) return static_cast<std::size_t>(p - begin) + static_cast<std::size_t>(__builtin_ctz(found)) / 2;
    }
#endif
    for (; p < end; ++p)
      if (*p == u'%') break;
    return static_cast<std::size_t>(p - begin);
  }

  // "%d" and "%s" without index, width or precision, the forms nearly every message uses, appended
  // in place; false for any other specifier, which Specifier reads from the same position.
  bool AppendPlain(std::size_t& i, String& out) {
    if (i >= format_.size()) return false;
    const char16_t type = format_[i];
    using K = FormatArg::Kind;
    // An argument is taken only once the type letter has matched. Returning false therefore leaves
    // both the argument position and the text position untouched for Specifier.
    if (type == u'd' || type == u'D') {
      const FormatArg& a = Next();
      const K k = a.kind();
      if (k != K::Integer && k != K::Int64 && k != K::UInt64) Invalid();
      std::uint64_t magnitude = static_cast<std::uint64_t>(a.AsInt());
      // An unsigned value above the signed range looks negative through AsInt, so the kind is
      // tested before the sign.
      if (k != K::UInt64 && a.AsInt() < 0) {
        out.push_back(u'-');
        magnitude = 0 - magnitude;
      }
      // Twenty units hold the longest case, 18446744073709551615; the minus has already gone
      // straight to the output.
      char16_t digits[20];
      char16_t* first = digits + 20;
      // The body runs at least once so that zero writes "0".
      do {
        *--first = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
      } while (magnitude != 0);
      out.append(first, static_cast<std::size_t>(digits + 20 - first));
    } else if (type == u's' || type == u'S') {
      const FormatArg& a = Next();
      if (a.kind() == K::Text)
        out.append(a.AsText());
      else if (a.kind() == K::Char)
        out.push_back(static_cast<char16_t>(a.AsInt()));
      else
        Invalid();
    } else {
      return false;
    }
    ++i;
    return true;
  }

  [[noreturn]] void Invalid() const { throw EConvertError(SInvalidFormat, {format_}); }
  [[noreturn]] void Missing() const { throw EConvertError(SArgumentMissing, {format_}); }

  // The bounds test comes first, so a null argument pointer with a count of zero is not read.
  const FormatArg& Next() {
    if (next_ >= count_) Missing();
    return args_[next_++];
  }

  // A number of the specifier or "*" (an Integer argument); -1 when neither is there.
  int Number(std::size_t& i) {
    if (i < format_.size() && format_[i] == u'*') {
      ++i;
      const FormatArg& a = Next();
      // Only the Integer kind will do for "*"; a long or unsigned argument has another kind and
      // raises.
      if (a.kind() != FormatArg::Kind::Integer) Invalid();
      return static_cast<int>(a.AsInt());
    }
    if (i >= format_.size() || format_[i] < u'0' || format_[i] > u'9') return -1;
    long long n = 0;
    while (i < format_.size() && format_[i] >= u'0' && format_[i] <= u'9') {
      n = n * 10 + (format_[i] - u'0');
      // Tested after every digit, which keeps the sum far below the limit of long long and the
      // final cast within int.
      if (n > 0x7FFFFFFF) Invalid();
      ++i;
    }
    return static_cast<int>(n);
  }

  // Reads the parts strictly in order. In "%1:-8.3f" the 1 is the index, "-" asks for left
  // alignment, 8 is the width and 3 the precision.
  String Specifier(std::size_t& i) {
    // This first number may be an index or a width; only a following ':' tells which.
    int number = Number(i);
    // The index moves the shared position, so later specifiers go on from there: "%1:s %s" uses
    // arguments 1 and 2. The number is then cleared so that a width can still be read.
    if (i < format_.size() && format_[i] == u':') {
      // An empty index counts as 0, as the platform reads "%:0d".
      next_ = static_cast<std::size_t>(number < 0 ? 0 : number);
      ++i;
      number = -1;
    }
    bool left = false;
    // A minus counts only before the width. In "%5-d" it is taken as the type letter and raises.
    if (number < 0 && i < format_.size() && format_[i] == u'-') {
      left = true;
      ++i;
    }
    int width = number >= 0 ? number : Number(i);
    int precision = -1;
    if (i < format_.size() && format_[i] == u'.') {
      ++i;
      precision = Number(i);
      // A point with no number after it means precision 0, as does a negative "*".
      if (precision < 0) precision = 0;
    }
    if (i >= format_.size()) Invalid();
    const char16_t type = format_[i] >= u'a' && format_[i] <= u'z' ? char16_t(format_[i] - 32) : format_[i];
    ++i;
    String text = Convert(type, Next(), precision);
    // The width is a minimum: longer text is kept whole, and only the precision of "%s" cuts.
    if (width > 0 && static_cast<int>(text.size()) < width) {
      const String pad(static_cast<std::size_t>(width) - text.size(), u' ');
      text = left ? text + pad : pad + text;
    }
    return text;
  }

  // Works on digits without their sign, so the zeros land after the minus: -5 with "%.3d" gives
  // "-005".
  static String ZeroPad(String digits, int precision) {
    if (precision > 0 && static_cast<int>(digits.size()) < precision)
      digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), u'0');
    return digits;
  }

  // Checks the argument's kind against the upper-case type letter and converts it without padding
  // to the width. No kind is turned into another: an integer given to "%f" raises, and a Boolean
  // argument fits no type at all.
  String Convert(char16_t type, const FormatArg& a, int precision) {
    using K = FormatArg::Kind;
    const K k = a.kind();
    const bool integer = k == K::Integer || k == K::Int64 || k == K::UInt64;
    switch (type) {
      case u'D': {
        if (!integer) Invalid();
        if (k == K::UInt64) return ZeroPad(UIntToStr(static_cast<std::uint64_t>(a.AsInt())), precision);
        const std::int64_t v = a.AsInt();
        const std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        String r = ZeroPad(UIntToStr(mag), precision);
        return v < 0 ? u"-" + r : r;
      }
      case u'U': {
        if (!integer) Invalid();
        // An Integer argument is read as 32 bits, the wider kinds as 64: -1 as int gives
        // 4294967295, as long long 18446744073709551615.
        const std::uint64_t v = k == K::Integer ? static_cast<std::uint32_t>(a.AsInt()) : static_cast<std::uint64_t>(a.AsInt());
        return ZeroPad(UIntToStr(v), precision);
      }
      case u'X': {
        if (!integer) Invalid();
        const std::uint64_t v = k == K::Integer ? static_cast<std::uint32_t>(a.AsInt()) : static_cast<std::uint64_t>(a.AsInt());
        return ZeroPad(IntToHex(v, 0), precision);
      }
      case u'E':
      case u'F':
      case u'G':
      case u'N':
      case u'M': {
        if (k != K::Float && k != K::Currency) Invalid();
        TFloatFormat f;
        int prec;
        int digits;
        switch (type) {
          case u'E': f = TFloatFormat::ffExponent, prec = precision < 0 ? 15 : precision, digits = 3; break;
          case u'G': f = TFloatFormat::ffGeneral, prec = precision < 0 ? 15 : precision, digits = 0; break;
          case u'F': f = TFloatFormat::ffFixed, prec = 18, digits = precision < 0 ? 2 : precision; break;
          case u'N': f = TFloatFormat::ffNumber, prec = 18, digits = precision < 0 ? 2 : precision; break;
          default:
            f = TFloatFormat::ffCurrency, prec = 18;
            // "%m" without a precision is the one case whose decimals come from the settings; "%f"
            // and "%n" use 2.
            digits = precision < 0 ? settings_.CurrencyDecimals : precision;
            break;
        }
        if (k == K::Currency) {
          // Fixed forms show every digit of a currency value; E and G keep the asked precision.
          const bool fixed = f != TFloatFormat::ffExponent && f != TFloatFormat::ffGeneral;
          return FormatDecimal(CurrencyToDecimal(a.AsInt()), f, fixed ? 19 : std::min(prec, 18), digits, settings_);
        }
        return FloatToText(a.AsFloat(), f, prec, digits, settings_);
      }
      case u'S': {
        String r;
        if (k == K::Text)
          r = String(a.AsText());
        else if (k == K::Char)
          r = String(1, static_cast<char16_t>(a.AsInt()));
        else
          Invalid();
        // For text the precision is a maximum length in UTF-16 units: "%.3s" cuts "abcdef" to
        // "abc". The -1 of an absent precision leaves it whole.
        if (precision >= 0 && static_cast<int>(r.size()) > precision) r.resize(static_cast<std::size_t>(precision));
        return r;
      }
      case u'P': {
        if (k != K::Pointer) Invalid();
        return IntToHex(reinterpret_cast<std::uintptr_t>(a.AsPointer()), 16);
      }
      default:
        Invalid();
    }
  }

  StringView format_;
  const FormatArg* args_;
  std::size_t count_;
  const TFormatSettings& settings_;
  // The argument the next specifier takes; Next moves it on by one and an index sets it outright.
  std::size_t next_ = 0;
};

}  // namespace

String Format(StringView format, const FormatArg* args, std::size_t count, const TFormatSettings& settings) {
  return FormatParser(format, args, count, settings).Run();
}

// The string must not be the one that the format or a text argument views, since appending can
// move its memory.
void FormatInto(String& out, StringView format, const FormatArg* args, std::size_t count,
                const TFormatSettings& settings) {
  FormatParser(format, args, count, settings).RunInto(out);
}

String Format(StringView format, FormatArgs args, const TFormatSettings& settings) {
  return Format(format, args.begin(), args.size(), settings);
}

String Format(StringView format, FormatArgs args) { return Format(format, args.begin(), args.size(), FormatSettings()); }

}  // namespace kx
