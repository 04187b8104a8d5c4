/*
 * Converts between text and integers, floating-point numbers, currency amounts and Booleans, and
 * writes doubles through picture formats such as "#,##0.00". Integers go through ParseInteger.
 * Floats and currency share ParseDecimal, which reduces the text to a DecimalText, and then
 * DecimalToDouble or DecimalToCurrency turns that into the value, so currency text is not rounded
 * through a double. The Try functions report failure by returning false; the StrTo functions built
 * on them raise EConvertError, and the Def functions return the given default. FormatFloat chooses
 * a section of the picture, scans it, rounds the digits to its places and lets ApplyPicture write
 * the result. Overloads without settings use FormatSettings().
 */
#include "platform/rtl/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FloatDigits.h"

namespace kx {

namespace numbertext {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A non-digit gives -1, so the result must be tested for a negative value before it is used.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The platform's integer reader: blanks, a sign, then decimal digits or hexadecimal after one of
// its prefixes. Decimal text must fit the signed range; hexadecimal text may use every bit of
// the width (so "$FFFFFFFF" is -1 for a 32-bit integer), as the platform reads it.
bool ParseInteger(StringView s, int bits, std::int64_t& result) {
  // Only leading blanks are skipped. A trailing blank reaches the digit loops and makes the text
  // invalid, whereas ParseDecimal trims both ends.
  std::size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
    negative = s[i] == u'-';
    ++i;
  }
  bool hex = false;
  // A bare "x" is a prefix too, so "x1F" reads as 31 just as "$1F" and "0x1F" do.
  if (i < s.size() && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }
  // Empty text, a lone sign and a prefix without digits all end here; the loops below would
  // otherwise accept them as 0.
  if (i >= s.size()) return false;
  // Width 64 has its own case because shifting a 64-bit value by 64 is undefined.
  const std::uint64_t unsignedMax = bits == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << bits) - 1;
  const std::uint64_t signedMax = unsignedMax >> 1;
  std::uint64_t magnitude = 0;
  if (hex) {
    for (; i < s.size(); ++i) {
      const int d = HexDigit(s[i]);
      if (d < 0) return false;
      // Another digit shifts the value left by four bits, so the top four bits of the width must
      // still be clear. Leading zeros do no harm, but a ninth significant digit fails for 32 bits.
      if (magnitude > (unsignedMax >> 4)) return false;
      magnitude = (magnitude << 4) | static_cast<std::uint64_t>(d);
    }
    // A minus sign before hexadecimal takes the two's complement within the width: "-$1" at 32
    // bits becomes $FFFFFFFF, which the sign extension below turns into -1.
    std::uint64_t bitsValue = negative ? (0 - magnitude) & unsignedMax : magnitude;
    // Sign-extend the chosen width.
    if (bits < 64 && (bitsValue >> (bits - 1)) != 0) bitsValue |= ~unsignedMax;
    result = static_cast<std::int64_t>(bitsValue);
    return true;
  }
  // The negative range reaches one further than the positive one: at 32 bits "-2147483648" is
  // accepted and "2147483648" is not.
  const std::uint64_t limit = negative ? signedMax + 1 : signedMax;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return false;
    const auto d = static_cast<std::uint64_t>(s[i] - u'0');
    // Tests magnitude * 10 + d against the limit without computing it, since the product could
    // wrap at 64 bits. With limit 2147483647 and 214748364 read so far, a 7 passes (2147483640 /
    // 10 = 214748364), but an 8 fails (2147483639 / 10 = 214748363).
    if (magnitude > (limit - d) / 10) return false;
    magnitude = magnitude * 10 + d;
  }
  // The negation is done unsigned because the lowest value's magnitude, 2^63 for 64 bits, has no
  // positive signed form.
  result = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

// A number read from text, before it becomes a double or a currency value: the significant
// digits without leading zeros and the power of ten of the digit after the last one.
struct DecimalText {
  // ParseDecimal strips trailing zeros as well, so "12,50" under a comma separator becomes digits
  // "125" with scale -1. For zero the scale carries no meaning ("0,00" leaves -2), so the
  // converters test for empty digits before they use it.
  std::string digits;    // '0'..'9', no leading zeros; empty for zero
  long long scale = 0;   // value = digits × 10^scale
  bool negative = false;
  enum class Special { None, Infinity, NaN } special = Special::None;
};

// Only s is converted to upper case, so word must be given in capitals. The whole of s has to
// match: "INFO" is not "INF".
bool SameAscii(StringView s, const char* word) {
  std::size_t i = 0;
  for (; word[i] != 0; ++i) {
    if (i >= s.size()) return false;
    char16_t c = s[i];
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
    if (c != static_cast<char16_t>(word[i])) return false;
  }
  return i == s.size();
}

// The platform's TextToFloat syntax: blanks, a sign, digits with one decimal separator, an
// optional exponent "E"/"e" with a sign, blanks. Either side of the separator may be empty,
// so "," alone reads as 0 under a comma separator. Thousands separators are not accepted.
bool ParseDecimal(StringView s, char16_t decimalSeparator, DecimalText& out) {
  std::size_t i = 0;
  std::size_t end = s.size();
  while (i < end && s[i] == u' ') ++i;
  while (end > i && s[end - 1] == u' ') --end;
  // Clears whatever the caller's structure held. It is also filled step by step, so its content
  // means nothing after a false result.
  out = DecimalText();
  if (i < end && (s[i] == u'-' || s[i] == u'+')) {
    out.negative = s[i] == u'-';
    ++i;
  }
  const StringView rest = s.substr(i, end - i);
  if (SameAscii(rest, "INF")) {
    out.special = DecimalText::Special::Infinity;
    return true;
  }
  if (SameAscii(rest, "NAN")) {
    out.special = DecimalText::Special::NaN;
    return true;
  }
  bool any = false;
  long long fractionDigits = 0;
  // Adds one digit while keeping fractionDigits equal to the number of places the stored digits
  // lie behind the decimal separator. Leading zeros are not stored, but in the fraction they still
  // move the point: "0,05" stores "5" with fractionDigits 2, giving 5 × 10^-2.
  auto take = [&](char16_t c, bool fraction) {
    if (!(out.digits.empty() && c == u'0')) {
      // Caps the stored digits, however long the text is. Fraction digits past the cap are dropped
      // without changing the scale.
      if (out.digits.size() < 800) {
        out.digits.push_back(static_cast<char>(c));
        if (fraction) ++fractionDigits;
      } else if (!fraction) {
        --fractionDigits;  // an integer digit beyond what can matter still counts as a power of ten
      }
    } else if (fraction) {
      ++fractionDigits;
    }
  };
  for (; i < end && IsDigit(s[i]); ++i) {
    take(s[i], false);
    any = true;
  }
  if (i < end && s[i] == decimalSeparator) {
    any = true;
    ++i;
    for (; i < end && IsDigit(s[i]); ++i) take(s[i], true);
  }
  // At least a digit or the separator is needed, so blank text, a lone sign and "E5" are refused.
  if (!any) return false;
  long long exponent = 0;
  if (i < end && (s[i] == u'E' || s[i] == u'e')) {
    ++i;
    bool negativeExponent = false;
    if (i < end && (s[i] == u'-' || s[i] == u'+')) {
      negativeExponent = s[i] == u'-';
      ++i;
    }
    // An exponent mark must be followed by a digit; "1E" and "1E+" are errors, not 1.
    if (i >= end || !IsDigit(s[i])) return false;
    // The exponent stops growing once it reaches 100000, so it cannot overflow and ends at 999999
    // at most. The remaining digits are still consumed, or the end check below would refuse the
    // text.
    for (; i < end && IsDigit(s[i]); ++i)
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - u'0');
    if (negativeExponent) exponent = -exponent;
  }
  if (i != end) return false;
  // Each zero removed raises the scale by one, so the value stays the same: "1500" ends as "15"
  // with scale 2.
  while (!out.digits.empty() && out.digits.back() == '0') {
    out.digits.pop_back();
    --fractionDigits;
  }
  out.scale = exponent - fractionDigits;
  return true;
}

// Leaves value untouched when it returns false. Overflow is a failure, while a number too small
// for a double becomes zero with its sign kept.
bool DecimalToDouble(const DecimalText& d, double& value) {
  if (d.special == DecimalText::Special::NaN) {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (d.special == DecimalText::Special::Infinity) {
    value = d.negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  if (d.digits.empty()) {
    value = d.negative ? -0.0 : 0.0;
    return true;
  }
  // The value lies in [10^(magnitudeExponent-1), 10^magnitudeExponent): "125" with scale -1 gives
  // 2, for 12.5. Doubles end near 1.8 × 10^308 and 4.9 × 10^-324, so beyond 400 either way the
  // answer is known without a conversion.
  const long long magnitudeExponent = d.scale + static_cast<long long>(d.digits.size());
  if (magnitudeExponent > 400) return false;
  double v = 0;
  if (magnitudeExponent < -400) {
    v = 0;
  } else {
    // Builds text such as "125e-1" for from_chars, which ignores the C locale and expects no
    // separator here.
    const std::string text = d.digits + "e" + std::to_string(d.scale);
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars reports overflow and underflow with the same code and leaves v unset, so the sign
    // of the magnitude's exponent tells them apart.
    if (res.ec == std::errc::result_out_of_range) {
      if (magnitudeExponent > 0) return false;  // too large for a double
      v = 0;                                    // below the smallest double
    } else if (res.ec != std::errc()) {
      return false;
    }
  }
  if (std::isinf(v)) return false;
  value = d.negative ? -v : v;
  return true;
}

// Ten-thousandths with the remainder rounded half to even, as the platform's currency
// conversion does; false when the value leaves the 64-bit range.
bool DecimalToCurrency(const DecimalText& d, std::int64_t& scaled) {
  // Currency has no infinity or NaN, so "INF" and "NAN" are refused here although they are valid
  // floats.
  if (d.special != DecimalText::Special::None) return false;
  if (d.digits.empty()) {
    scaled = 0;
    return true;
  }
  const long long shift = d.scale + 4;  // value × 10^4 = digits × 10^shift
  std::string whole = d.digits;
  std::string dropped;
  if (shift >= 0) {
    // The digits are not zero, so a larger shift means at least 10^20, beyond 64 bits. Leaving
    // here also keeps the append below short.
    if (shift > 19) return false;
    whole.append(static_cast<std::size_t>(shift), '0');
  } else if (static_cast<long long>(whole.size()) + shift <= 0) {
    // Every digit falls below the last kept place. The zeros put in front keep dropped[0] the
    // first digit after that place: 0.000009 has digits "9" and shift -2, giving "09", which
    // rounds down.
    dropped = std::string(static_cast<std::size_t>(-shift) - whole.size(), '0') + whole;
    whole.clear();
  } else {
    dropped = whole.substr(whole.size() - static_cast<std::size_t>(-shift));
    whole.resize(whole.size() - static_cast<std::size_t>(-shift));
  }
  // There are no leading zeros, so 20 digits mean at least 10^19, above the limit of about 9.22 ×
  // 10^18.
  if (whole.size() > 19) return false;
  std::uint64_t magnitude = 0;
  for (char c : whole) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  if (!dropped.empty()) {
    bool up = false;
    if (dropped[0] > '5') {
      up = true;
    } else if (dropped[0] == '5') {
      // Only a 5 followed by nothing but zeros is a tie, and a tie goes to the even neighbour:
      // 1.00005 stays at 10000 ten-thousandths, while 1.00015 goes from 10001 to 10002.
      const bool exactHalf = dropped.find_first_not_of('0', 1) == std::string::npos;
      up = !exactHalf || (magnitude & 1) != 0;
    }
    if (up) ++magnitude;
  }
  // Tested after the rounding, so a value that is rounded up past the top of the range is refused
  // too.
  const std::uint64_t limit = d.negative ? std::uint64_t(1) << 63 : (std::uint64_t(1) << 63) - 1;
  if (magnitude > limit) return false;
  scaled = d.negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

// ---- picture formats ----

using float_digits::DigitAt;
using float_digits::RoundDigits;
using float_digits::TDecimalDigits;

// The digits of a magnitude as the float engine writes them with Precision significant digits.
TDecimalDigits DigitsOf(double magnitude, int precision) {
  // Works in two steps: 17 digits are requested first and then rounded to the clamped precision.
  // The sign is not handled here; FormatFloat passes the absolute value.
  TDecimalDigits d = float_digits::ToDecimal(magnitude, 17);
  RoundDigits(d, std::clamp(precision, 1, 18));
  return d;
}

// Splits a picture format into its ";" sections, quotes respected.
std::vector<StringView> Sections(StringView format) {
  // The result has at least one element, even for empty text, so sections[0] is valid. The views
  // point into format, which must outlive them; FormatFloat also relies on this to recognise a
  // section by its address.
  std::vector<StringView> result;
  std::size_t start = 0;
  char16_t quote = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char16_t c = format[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u';') {
      result.push_back(format.substr(start, i - start));
      start = i + 1;
    }
  }
  result.push_back(format.substr(start));
  return result;
}

// What Scan finds in one section. The two "Zero" fields are positions counted from the left within
// their own side, -1 when that side has no "0". "#,##0.0#" gives 4 integer places with
// firstIntegerZero 3, and 2 fraction places with lastFractionZero 0.
struct Picture {
  int integerPlaces = 0;    // "0"/"#" before the decimal point
  int fractionPlaces = 0;   // "0"/"#" after it
  int firstIntegerZero = -1;
  int lastFractionZero = -1;
  bool grouping = false;
  bool scientific = false;
  int exponentDigits = 0;
};

// An "E" without a sign after it is ordinary text and is copied. The index i must lie inside f.
bool IsExponentAt(StringView f, std::size_t i) {
  return (f[i] == u'E' || f[i] == u'e') && i + 1 < f.size() && (f[i + 1] == u'+' || f[i + 1] == u'-');
}

// Must treat quotes, the point and the exponent as ApplyPicture does, since that function walks
// the same text again and relies on these counts.
Picture Scan(StringView f) {
  Picture p;
  bool point = false;
  char16_t quote = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    const char16_t c = f[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'0' || c == u'#') {
      if (point) {
        if (c == u'0') p.lastFractionZero = p.fractionPlaces;
        ++p.fractionPlaces;
      } else {
        if (c == u'0' && p.firstIntegerZero < 0) p.firstIntegerZero = p.integerPlaces;
        ++p.integerPlaces;
      }
    } else if (c == u'.') {
      point = true;
    } else if (c == u',') {
      p.grouping = true;
    } else if (IsExponentAt(f, i)) {
      p.scientific = true;
      // Steps over the letter and its sign, so the loop counts only the exponent's zeros.
      i += 2;
      while (i < f.size() && f[i] == u'0') {
        ++p.exponentDigits;
        ++i;
      }
      break;  // the rest is copied literally
    }
  }
  return p;
}

// Expects d already rounded to the places of p. Works out the integer and fraction digits first,
// then walks the picture and puts them in its places. The exponent is written as given and used
// only for a scientific picture.
String ApplyPicture(StringView f, const Picture& p, const TDecimalDigits& d, int exponent, bool minus,
                    const TFormatSettings& s) {
  // Integer digits: the value's own, padded with zeros to the forced "0" places.
  std::string integerDigits;
  // d.exponent is the number of digits before the decimal point, so 1234.5 has 4. A scientific
  // picture instead fills all its integer places from the first digits.
  const int valueIntegerDigits = p.scientific ? p.integerPlaces : (d.digits.empty() ? 0 : std::max(d.exponent, 0));
  for (int k = 0; k < valueIntegerDigits; ++k) integerDigits.push_back(DigitAt(d, k));
  // Leading zeros go, so a value below 1 has no integer digits of its own; only a "0" place brings
  // one back. 0.5 gives "0,5" with "0.0" but ",5" with "#.0" under a comma separator.
  const std::size_t firstNonZero = integerDigits.find_first_not_of('0');
  integerDigits = firstNonZero == std::string::npos ? std::string() : integerDigits.substr(firstNonZero);
  // Every place from the first "0" rightwards is forced, even a "#": "#0##" always shows at least
  // three digits.
  const int forced = p.firstIntegerZero < 0 ? 0 : p.integerPlaces - p.firstIntegerZero;
  if (static_cast<int>(integerDigits.size()) < forced)
    integerDigits.insert(0, static_cast<std::size_t>(forced) - integerDigits.size(), '0');
  // Fraction digits: up to the places, trailing zeros dropped beyond the last "0".
  const int fractionStart = p.scientific ? p.integerPlaces : (d.digits.empty() ? 0 : d.exponent);
  std::string fractionDigits;
  // The position can be negative: 0.05 has exponent -1, so its first fraction place asks for digit
  // -1, ahead of the stored ones.
  for (int k = 0; k < p.fractionPlaces; ++k) fractionDigits.push_back(DigitAt(d, fractionStart + k));
  // With "0.0#" the value 1.5 has fraction digits "50"; the last "0" is at position 0, so one
  // digit must stay and the final zero is dropped.
  while (static_cast<int>(fractionDigits.size()) > p.lastFractionZero + 1 && !fractionDigits.empty() &&
         fractionDigits.back() == '0')
    fractionDigits.pop_back();

  String out;
  if (minus) out.push_back(u'-');
  const int integerCount = static_cast<int>(integerDigits.size());
  int integerPlace = 0;
  int fractionPlace = 0;
  int nextIntegerDigit = 0;
  bool point = false;
  char16_t quote = 0;
  auto putIntegerDigit = [&]() {
    out.push_back(static_cast<char16_t>(integerDigits[static_cast<std::size_t>(nextIntegerDigit)]));
    // Groups are counted from the right, wherever the comma stands in the picture. In 1234567 a
    // separator follows the 1, with 6 digits remaining, and the 4, with 3 remaining.
    const int remaining = integerCount - 1 - nextIntegerDigit;
    if (p.grouping && remaining > 0 && remaining % 3 == 0 && s.ThousandSeparator != 0) out.push_back(s.ThousandSeparator);
    ++nextIntegerDigit;
  };
  for (std::size_t i = 0; i < f.size(); ++i) {
    const char16_t c = f[i];
    if (quote != 0) {
      if (c == quote)
        quote = 0;
      else
        out.push_back(c);
      continue;
    }
    if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'0' || c == u'#') {
      if (!point) {
        // The first place takes every digit the places cannot hold; then one digit per place,
        // right-aligned.
        const int placesLeft = p.integerPlaces - integerPlace;
        // "00-00" with 12345 shows the effect: the first place writes 1 and 2, the second 3, and
        // after the hyphen come 4 and 5, giving "123-45".
        if (integerPlace == 0)
          while (integerCount - nextIntegerDigit > placesLeft) putIntegerDigit();
        // While fewer digits remain than places, the place writes nothing, so "###" with 5 leaves
        // its first two places empty.
        if (integerCount - nextIntegerDigit == placesLeft && nextIntegerDigit < integerCount) putIntegerDigit();
        ++integerPlace;
      } else {
        if (fractionPlace < static_cast<int>(fractionDigits.size()))
          out.push_back(static_cast<char16_t>(fractionDigits[static_cast<std::size_t>(fractionPlace)]));
        ++fractionPlace;
      }
    } else if (c == u'.') {
      if (!point) {
        point = true;
        while (nextIntegerDigit < integerCount) putIntegerDigit();  // no integer places at all
        // The separator appears only when fraction digits survive, so "0.##" writes 3 as "3". It
        // comes from the settings, not from the picture's ".".
        if (!fractionDigits.empty()) out.push_back(s.DecimalSeparator);
      }
    } else if (c == u',') {
      // Grouping is a property of the whole section, not a character to copy.
    } else if (p.scientific && IsExponentAt(f, i)) {
      while (nextIntegerDigit < integerCount) putIntegerDigit();
      out.push_back(c);
      const bool alwaysSign = f[i + 1] == u'+';
      int e = exponent;
      if (e < 0) {
        out.push_back(u'-');
        e = -e;
      } else if (alwaysSign) {
        out.push_back(u'+');
      }
      String digits = UIntToStr(static_cast<std::uint64_t>(e));
      // The exponent is padded to the number of zeros in the picture, four at most: "E+00" writes
      // 5 as "E+05". Longer exponents are not cut.
      const int minDigits = std::min(p.exponentDigits, 4);
      if (static_cast<int>(digits.size()) < minDigits) digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), u'0');
      out += digits;
      i += 2;
      while (i < f.size() && f[i] == u'0') ++i;
      // The loop above stops on the first character after the exponent; stepping back lets the for
      // loop's own increment land on it.
      --i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Significant digits a picture format works with for a double, as FloatToStr shows them.
constexpr int kPictureDigits = 15;

}  // namespace numbertext

// ---- integers ----

bool TryStrToInt(StringView s, int& value) {
  // The narrowing below loses nothing, because width 32 makes the reader refuse or sign-extend
  // anything outside int. The caller's value changes only on success.
  std::int64_t v = 0;
  if (!numbertext::ParseInteger(s, 32, v)) return false;
  value = static_cast<int>(v);
  return true;
}

bool TryStrToInt64(StringView s, std::int64_t& value) { return numbertext::ParseInteger(s, 64, value); }

int StrToInt(StringView s) {
  int v = 0;
  if (!TryStrToInt(s, v)) throw EConvertError(SInvalidInteger, {s});
  return v;
}

std::int64_t StrToInt64(StringView s) {
  std::int64_t v = 0;
  if (!TryStrToInt64(s, v)) throw EConvertError(SInvalidInteger, {s});
  return v;
}

// The default stands in for any failure, a number out of range as well as malformed text.
int StrToIntDef(StringView s, int defaultValue) {
  int v = 0;
  return TryStrToInt(s, v) ? v : defaultValue;
}

std::int64_t StrToInt64Def(StringView s, std::int64_t defaultValue) {
  std::int64_t v = 0;
  return TryStrToInt64(s, v) ? v : defaultValue;
}

// ---- floats ----

String FloatToStr(double value) { return FloatToStr(value, FormatSettings()); }

// Fifteen significant digits hide binary noise, so 0.1 + 0.2 shows as 0.3. Some doubles need 17
// digits, so the text does not always read back as the same value.
String FloatToStr(double value, const TFormatSettings& settings) {
  return FloatToText(value, TFloatFormat::ffGeneral, 15, 0, settings);
}

String FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  return FloatToStrF(value, format, precision, digits, FormatSettings());
}

String FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& settings) {
  return FloatToText(value, format, precision, digits, settings);
}

String FormatFloat(StringView format, double value) { return FormatFloat(format, value, FormatSettings()); }

String FormatFloat(StringView format, double value, const TFormatSettings& settings) {
  using namespace numbertext;
  // These have no digits to place, or no picture to place them in.
  if (format.empty() || std::isnan(value) || std::isinf(value)) return FloatToStr(value, settings);
  const std::vector<StringView> sections = Sections(format);
  // A section that is missing or empty falls back to the first one.
  auto sectionFor = [&](std::size_t index) -> StringView {
    return index < sections.size() && !sections[index].empty() ? sections[index] : sections[0];
  };
  // Negative zero compares equal to 0, so it counts as zero here and gets no minus sign.
  const bool negative = value < 0;
  std::size_t index = value == 0 ? 2 : (negative ? 1 : 0);
  StringView section = sectionFor(index);
  // The fallback is recognised by address, and index then names the section really used. The minus
  // sign depends on this: -1.5 gives "-1,50" with "0.00", but "(1,50)" with "0.00;(0.00)", whose
  // second section writes its own mark.
  if (section.data() == sections[0].data()) index = 0;

  // The second pass runs only after a switch to the zero section, whose places may differ, so the
  // digits are made and rounded afresh.
  for (int pass = 0; pass < 2; ++pass) {
    const Picture p = Scan(section);
    TDecimalDigits d = DigitsOf(std::fabs(value), kPictureDigits);
    int exponent = 0;
    if (p.scientific) {
      // The places on both sides together set the significant digits: 12345 with "0.00E+00" keeps
      // 123, and the exponent becomes 5 - 1 = 4, giving "1,23E+04". The exponent is read after
      // rounding because a carry, as from 9.996 to 10.0, can change it.
      RoundDigits(d, std::max(p.integerPlaces + p.fractionPlaces, 1));
      exponent = d.digits.empty() ? 0 : d.exponent - p.integerPlaces;
    } else {
      // From 10^18 upwards a picture without an exponent is given up and the general format is
      // used.
      if (!d.digits.empty() && d.exponent > 18) return FloatToStr(value, settings);
      // Counts the digits to keep from the first significant one: 1234.567 with two fraction
      // places keeps 4 + 2 = 6, giving 1234.57. For small values the count can be zero or
      // negative.
      RoundDigits(d, d.exponent + p.fractionPlaces);
    }
    // A value that rounds to nothing is written by the zero section when there is one, and
    // never with a minus sign.
    if (d.digits.empty() && index != 2 && pass == 0 && sections.size() > 2 && !sections[2].empty()) {
      // With "0.00;-0.00;none" the value 0.001 has no digits left after rounding and so takes the
      // third section.
      section = sections[2];
      index = 2;
      continue;
    }
    // Only the first section gets an automatic sign.
    const bool minus = negative && index == 0 && !d.digits.empty();
    return ApplyPicture(section, p, d, exponent, minus, settings);
  }
  return String();
}

bool TryStrToFloat(StringView s, double& value) { return TryStrToFloat(s, value, FormatSettings()); }

bool TryStrToFloat(StringView s, double& value, const TFormatSettings& settings) {
  numbertext::DecimalText d;
  double v = 0;
  if (!numbertext::ParseDecimal(s, settings.DecimalSeparator, d) || !numbertext::DecimalToDouble(d, v)) return false;
  value = v;
  return true;
}

double StrToFloat(StringView s) { return StrToFloat(s, FormatSettings()); }

double StrToFloat(StringView s, const TFormatSettings& settings) {
  double v = 0;
  if (!TryStrToFloat(s, v, settings)) throw EConvertError(SInvalidFloat, {s});
  return v;
}

double StrToFloatDef(StringView s, double defaultValue) { return StrToFloatDef(s, defaultValue, FormatSettings()); }

double StrToFloatDef(StringView s, double defaultValue, const TFormatSettings& settings) {
  double v = 0;
  return TryStrToFloat(s, v, settings) ? v : defaultValue;
}

// ---- currency ----

String CurrToStr(Currency value) { return CurrToStr(value, FormatSettings()); }

String CurrToStr(Currency value, const TFormatSettings& settings) {
  // Scaled holds ten-thousandths as an integer, so the text is made without passing through a
  // double.
  return CurrToText(value.Scaled, TFloatFormat::ffGeneral, 0, settings);
}

String CurrToStrF(Currency value, TFloatFormat format, int digits) {
  return CurrToStrF(value, format, digits, FormatSettings());
}

String CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& settings) {
  return CurrToText(value.Scaled, format, digits, settings);
}

bool TryStrToCurr(StringView s, Currency& value) { return TryStrToCurr(s, value, FormatSettings()); }

bool TryStrToCurr(StringView s, Currency& value, const TFormatSettings& settings) {
  // Both steps must succeed before value is written, so a failed call leaves the caller's amount
  // as it was.
  numbertext::DecimalText d;
  std::int64_t scaled = 0;
  if (!numbertext::ParseDecimal(s, settings.DecimalSeparator, d) || !numbertext::DecimalToCurrency(d, scaled))
    return false;
  value = Currency::FromScaled(scaled);
  return true;
}

Currency StrToCurr(StringView s) { return StrToCurr(s, FormatSettings()); }

Currency StrToCurr(StringView s, const TFormatSettings& settings) {
  Currency v;
  // The platform reports bad currency text with its floating-point message.
  if (!TryStrToCurr(s, v, settings)) throw EConvertError(SInvalidFloat, {s});
  return v;
}

Currency StrToCurrDef(StringView s, Currency defaultValue) {
  Currency v;
  return TryStrToCurr(s, v) ? v : defaultValue;
}

// ---- Booleans ----

bool TryStrToBool(StringView s, bool& value) {
  double number = 0;
  // Numbers are tried first, and anything other than zero is true: "-1" and "0" read back what
  // BoolToStr writes by default. "NAN" and "INF" also parse as floats and count as true.
  if (TryStrToFloat(s, number)) {
    value = number != 0;
    return true;
  }
  if (SameText(s, u"True")) {
    value = true;
    return true;
  }
  if (SameText(s, u"False")) {
    value = false;
    return true;
  }
  return false;
}

bool StrToBool(StringView s) {
  bool v = false;
  if (!TryStrToBool(s, v)) throw EConvertError(SInvalidBoolean, {s});
  return v;
}

bool StrToBoolDef(StringView s, bool defaultValue) {
  bool v = false;
  return TryStrToBool(s, v) ? v : defaultValue;
}

String BoolToStr(bool value, bool useBoolStrs) {
  // Both spellings can be read back by TryStrToBool, the words by name and the numbers as floats.
  if (useBoolStrs) return value ? u"True" : u"False";
  return value ? u"-1" : u"0";
}

}  // namespace kx
