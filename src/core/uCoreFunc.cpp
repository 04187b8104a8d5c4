/*
 * Text, path, number, date and object identifier helpers, written as free functions and as the
 * static members of CFxString and CFxDate. The class methods often build on the free functions:
 * CFxString::Append goes through AddWithSeparator, CFxDate::EncodeDate through EncodeDateSmart.
 * Nothing is kept between calls; the clock, the format settings and the localization are asked
 * anew when needed. Text positions count from 1, with 0 for "not found". Functions that share a
 * name can differ in how they fail: the free YYYYMMDDToDate gives 0, while the one in CFxDate
 * raises.
 */
#include "core/uCoreFunc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

#include "core/KALJclUtils.h"
#include "core/KRLTempFunc.h"
#include "core/iDateTime.h"
#include "core/iFormatSettings.h"
#include "core/iKRLEncodings.h"
#include "core/iKRLStrings.h"
#include "core/iKRLTypeCast.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/NumberText.h"

namespace kx {

namespace kx_core_func {

constexpr char16_t kPathDelim = u'/';
// A TDateTime counts days, so a millisecond is one part in 24 * 60 * 60 * 1000 = 86400000.
constexpr TDateTime kOneMillisecond = 1.0 / 86400000.0;

bool Contains(StringView chars, char16_t c) { return chars.find(c) != StringView::npos; }

// The value of an identifier digit: its place in the alphabet, -1 outside it.
int OIDDigitValue(char16_t c) {
  // The alphabet has capital letters only: 'A' gives 10, 'a' gives -1.
  const std::size_t at = OIDDigits.find(c);
  return at == StringView::npos ? -1 : static_cast<int>(at);
}

// Today's year, from the injectable clock.
int CurrentYear() { return YearOfDate(Date()); }

// The word of a count: singular, plural of two to four, counted plural.
String CountWord(int ANumber, StringView ALocalization, StringView ASingular, StringView APlural,
                 StringView ACountedPlural) {
  // Codes are compared exactly, so "cz" falls through to the empty text at the end. Under "CZ" 1
  // takes the singular, 3 the plural, and 0, 5 or a negative count the counted plural; "EN" never
  // uses the counted plural.
  if (ALocalization == u"CZ") {
    if (ANumber == 1) return String(ASingular);
    if (ANumber >= 2 && ANumber <= 4) return String(APlural);
    return String(ACountedPlural);
  }
  if (ALocalization == u"EN") return String(ANumber == 1 ? ASingular : APlural);
  return String();
}

// The framework settings with a short date format and a date separator put in their place.
TFormatSettings SettingsWithDateFormat(StringView AShortDateFormat, StringView ADateSeparator) {
  TFormatSettings settings = KRLFormatSettings::New();
  if (!AShortDateFormat.empty()) settings.ShortDateFormat = String(AShortDateFormat);
  if (!ADateSeparator.empty()) settings.DateSeparator = ADateSeparator[0];
  return settings;
}

// Fixed-day holidays as month * 100 + day.
constexpr int kSlovakFixed[] = {101, 106, 501, 508, 705, 829, 901, 915, 1101, 1117, 1224, 1225, 1226};
// 705 is 5 July and 1224 is 24 December. The days that move with Easter are in neither table;
// DateIsHoliday works them out.
constexpr int kCzechFixed[] = {101, 501, 508, 705, 706, 928, 1028, 1117, 1224, 1225, 1226};
// The first year in which Good Friday is a Czech holiday.
constexpr int kCzechGoodFridayFrom = 2016;

bool InTable(std::span<const int> table, int monthDay) {
  for (int d : table)
    if (d == monthDay) return true;
  return false;
}

}  // namespace kx_core_func

bool IsXmlBannedChar(char16_t c) {
  if (c < 0x20) return c != 0x0A && c != 0x0D;
  return c == 0x81 || c == 0x83 || c == 0x88 || c == 0x90 || c == 0x98;
}

// ---- Texts and paths

String AddWithSeparator(StringView AText, StringView AAdd, StringView ASeparator, bool AAddBlank) {
  // These two exits keep a separator from standing at either end, so a list can be grown from an
  // empty text: "" and "a" give "a", then "a" and "b" with a comma and a blank give "a, b".
  if (AText.empty()) return String(AAdd);
  if (AAdd.empty()) return String(AText);
  String r(AText);
  r += ASeparator;
  if (AAddBlank) r += u' ';
  r += AAdd;
  return r;
}

String AddWithComma(StringView AText, StringView AAdd) { return AddWithSeparator(AText, AAdd, u",", true); }
String GetToken(String& AStr, StringView ASeparators) { return KRLToken::GetToken(AStr, ASeparators); }
String GetTokenR(String& AStr, StringView ASeparators) { return KRLToken::GetTokenR(AStr, ASeparators); }
void TokenToStrings(StringView AStr, char16_t ASeparator, TStrings& AList, bool AIgnoreBlank) {
  KRLToken::TokenToStrings(AStr, ASeparator, AList, AIgnoreBlank);
}
String TrimChars(StringView Str, StringView Chars) { return KRLString::Trim(Str, Chars); }
String TrimCharsL(StringView Str, StringView Chars) { return KRLString::TrimL(Str, Chars); }
String TrimCharsR(StringView Str, StringView Chars) { return KRLString::TrimR(Str, Chars); }
int CharPos(StringView Chars, StringView Str) { return KRLString::CharPos(Chars, Str); }
int PosStr(StringView SubStr, StringView Str) { return KRLString::Pos(SubStr, Str); }
String StrRest(StringView Str, int Pos) { return KRLString::Rest(Str, Pos); }
int CharCount(char16_t ACh, StringView AStr) { return KRLString::CharCount(ACh, AStr); }
bool IsBlank(StringView Str) { return KRLString::IsBlank(Str); }
String PadL(StringView Str, int Len, char16_t Ch) { return KRLString::PadL(Str, Len, Ch); }
String PadR(StringView Str, int Len, char16_t Ch) { return KRLString::PadR(Str, Len, Ch); }
String LeftStr(StringView S, int N) { return KRLString::Left(S, N); }
String RightStr(StringView S, int N) { return KRLString::Right(S, N); }

String TranslateChars(StringView AText, StringView AFrom, StringView ATo) {
  String r;
  r.reserve(AText.size());
  for (char16_t c : AText) {
    // The first match counts, so a character repeated in AFrom follows its earliest position. With
    // AFrom "ab" and ATo "x", "abc" becomes "xc": 'a' is replaced, 'b' has no partner and is
    // dropped, 'c' is not listed and stays.
    const std::size_t at = AFrom.find(c);
    if (at == StringView::npos)
      r += c;
    else if (at < ATo.size())
      r += ATo[at];
  }
  return r;
}

String NextDelimited(StringView AText, StringView ADelimiter, int& APos) {
  const int hit = Pos(ADelimiter, AText, APos < 1 ? 1 : APos);
  // Without a further delimiter the part runs to the end of the text, and APos then lands beyond
  // it, which tells a caller's loop to stop. For "a; b" and ";" the first call gives "a" and sets
  // APos to 3; the second finds no hit, takes end = 5, gives "b" and sets APos to 6.
  const int end = hit == 0 ? static_cast<int>(AText.size()) + 1 : hit;
  String part = kx::Trim(Copy(AText, APos, end - APos));
  APos = end + static_cast<int>(ADelimiter.size());
  return part;
}

String IncludeBackslash(StringView S) {
  String r(S);
  // An empty text also gets the delimiter and so becomes "/", the root. TrimPath and JoinPath keep
  // empty input away from here for that reason.
  if (r.empty() || r.back() != kx_core_func::kPathDelim) r += kx_core_func::kPathDelim;
  return r;
}

String IncludeBackslash2(StringView S) { return IncludeBackslash(S); }

String ExcludeBackslash(StringView S) {
  // One delimiter at most is removed: "a//" becomes "a/", and "/" becomes empty.
  if (!S.empty() && S.back() == kx_core_func::kPathDelim) S.remove_suffix(1);
  return String(S);
}

String TrimPath(StringView S) {
  const String trimmed = kx::Trim(S);
  return trimmed.empty() ? trimmed : IncludeBackslash(trimmed);
}

String JoinPath(std::initializer_list<StringView> AParts) {
  String r;
  bool first = true;
  for (StringView part : AParts) {
    if (IsBlank(part)) continue;
    // Just the end of the text joined so far is checked, so "a/" and "b" give "a/b", but a
    // delimiter at the start of a later part is kept: "a" and "/b" give "a//b". Blank parts leave
    // first untouched, so a leading blank part does not turn the result into an absolute path.
    if (!first) r = IncludeBackslash(r);
    r += part;
    first = false;
  }
  return r;
}

bool CreateTempFileName(String& AFileName) { return KRLTempFunc::CreateTempFile(AFileName); }

// ---- Numbers, Booleans, choices

String FloatToStrDot(double AValue) { return CFxFloat::FloatToStr(AValue, u"."); }

double StrToFloatDot(StringView AText) {
  if (IsBlank(AText)) return 0;
  double value = 0;
  // The dot reading goes first; a text it refuses gets a second chance below with the default
  // separator of KRLFloat::StrToFloat, and only a failure there gives 0. A result of 0 therefore
  // does not tell a real zero from unreadable text.
  if (CFxFloat::TryStrToFloat(AText, value, u".")) return value;
  try {
    return KRLFloat::StrToFloat(AText);
  } catch (const Exception&) {
    return 0;
  }
}

double RoundByArea(double AValue, int AArea) {
  // Any area outside 0 to 2, negative ones included, takes the finest entry, 3, so the index stays
  // inside the table.
  const std::size_t entry = AArea >= 0 && AArea <= 2 ? static_cast<std::size_t>(AArea) : 3;
  return RoundBySpec(AValue, AreaRoundSpecs[entry]);
}

double RoundBySpec(double AValue, TKxRoundSpec ASpec) {
  // Kind 0 means no rounding, which is also what a default-made TKxRoundSpec holds; its mantissa
  // of 0 never becomes a rounding step.
  if (ASpec.Kind() == 0) return AValue;
  return KRLFloat::RoundByValue(AValue, static_cast<TKxRoundTypes>(ASpec.Kind()),
                                RoundSpecFactor(ASpec.Mantissa(), ASpec.Exponent()));
}

double RoundSpecFactor(std::int16_t AMantissa, std::int8_t AExponent) {
  // Mantissa 5 with exponent -2 gives a step of 0.05.
  return AMantissa * KRLFloat::IntPower(10, AExponent);
}

String BoolToAN(bool AValue) { return KRLBool::ToStr(AValue); }
bool ANToBool(StringView AText) { return KRLBool::ToBool(AText); }
String BoolToText(bool AValue) { return AValue ? u"True" : u"False"; }
// Any text other than "True" in some letter case is false, "1" and the empty text included.
bool TextToBool(StringView AText) { return AnsiUpperCase(AText) == AnsiUpperCase(u"True"); }
std::int32_t MinInteger(std::int32_t A, std::int32_t B) { return A < B ? A : B; }
std::int32_t MaxInteger(std::int32_t A, std::int32_t B) { return A > B ? A : B; }
void SwapInt(std::int32_t& A, std::int32_t& B) { std::swap(A, B); }
std::int32_t IfThenInt(bool ACondition, std::int32_t ATrue, std::int32_t AFalse) { return ACondition ? ATrue : AFalse; }
String IfThenStr(bool ACondition, StringView ATrue, StringView AFalse) { return String(ACondition ? ATrue : AFalse); }
Variant IfThenVar(bool ACondition, const Variant& ATrue, const Variant& AFalse) { return ACondition ? ATrue : AFalse; }

// ---- Dates and object identifiers

int YearOfDate(TDateTime ADate) { return DecodeDatePart(ADate, 0); }
int MonthOfDate(TDateTime ADate) { return DecodeDatePart(ADate, 1); }
int DayOfDate(TDateTime ADate) { return DecodeDatePart(ADate, 2); }

int DecodeDatePart(TDateTime ADate, int APart) {
  int year = 0, month = 0, day = 0;
  DecodeDate(ADate, year, month, day);
  switch (APart) {
    case 0:
      return year;
    case 1:
      return month;
    case 2:
      return day;
    default:
      return 0;
  }
}

TDateTime EncodeDateSmart(int AYear, int AMonth, int ADay) {
  int year = AYear;
  // Only 0 to 99 are completed; a negative year or one from 100 up goes to EncodeDate as it is.
  if (AYear >= 0 && AYear < 100) {
    const int current = kx_core_func::CurrentYear();
    const int century = current / 100 * 100;
    // The same ending in the century before, the current one and the next. With 2024 as the
    // current year, 80 gives 1980, 2080 and 2180 at distances 44, 56 and 156, so 1980 wins; 74
    // lies 50 years from both 1974 and 2074, and the tie goes to 2074. The third candidate matters
    // late in a century: in 2090, 10 means 2110.
    const int candidates[3] = {century + AYear - 100, century + AYear, century + AYear + 100};
    int distance[3];
    for (int i = 0; i < 3; ++i) distance[i] = std::abs(current - candidates[i]);
    // Ties go to the later candidate.
    if (distance[0] < distance[1])
      year = distance[0] < distance[2] ? candidates[0] : candidates[2];
    else
      year = distance[1] < distance[2] ? candidates[1] : candidates[2];
  }
  return kx::EncodeDate(year, AMonth, ADay);
}

String DateToYYYYMMDD(TDateTime ADate) {
  // Date 0 stands for "no date" here, and YYYYMMDDToDate turns the empty text back into 0, so the
  // pair agrees.
  if (ADate == 0) return String();
  return CFxDateTime::FormatDateTime(u"yyyymmdd", ADate);
}

TDateTime YYYYMMDDToDate(StringView AText) {
  if (AText.size() != 8) return 0;
  // Digits only: the integer reading would also take a sign, blanks or a hexadecimal prefix
  // ("2024x315" would be 15 March 2024).
  if (!std::all_of(AText.begin(), AText.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) return 0;
  int year = 0, month = 0, day = 0;
  TDateTime value = 0;
  // TryEncodeDate refuses days the calendar lacks, so "20240230" gives 0. The year is not
  // completed: "00240101" stays in year 24, unlike in CFxDate::YYYYMMDDToDate.
  if (!KRLString::TryStrToInt(AText.substr(0, 4), year) || !KRLString::TryStrToInt(AText.substr(4, 2), month) ||
      !KRLString::TryStrToInt(AText.substr(6, 2), day) || !TryEncodeDate(year, month, day, value))
    return 0;
  return value;
}

// A text of any length other than ten counts as empty, as do ten zeros and ten blanks.
bool IsEmptyOID(StringView AText) { return !(AText.size() == 10 && AText != u"0000000000" && !IsBlank(AText)); }

// In an unmarked identifier the digits run from least to most significant, so the eighth character
// is the highest digit; a '0' there means a number below 36^7. Marked identifiers are excluded
// because their digits run the other way and this place holds a middle digit.
bool IsSystemOID(StringView AText) {
  return AText.size() > 7 && AText[7] == u'0' && AText[0] != OIDTildeMarker && AText[0] != OIDHashMarker;
}

// Builds ten characters in one of two layouts that OIDToInt tells apart by the first character.
// With suffix "~~" or "##" the marker leads and nine digits follow, highest first: 46 = 1 * 36 +
// 10 with "~~" gives "~00000001A". With any other suffix the digits come lowest first, filled up
// with zeros, and the suffix ends the text: 46 with "AB" gives "A1000000AB". For 0 the loops write
// no digit and the padding supplies them all.
String IntToOID(std::int64_t AValue, StringView ASuffix) {
  String digits;
  if (ASuffix == OIDTildeSuffix || ASuffix == OIDHashSuffix) {
    for (std::int64_t v = AValue; v > 0; v /= 36)
      digits.insert(digits.begin(), OIDDigits[static_cast<std::size_t>(v % 36)]);
    // A number with more digits than the identifier holds would be cut to another identifier.
    if (digits.size() > 9) throw ERangeError(SRangeError);
    const char16_t marker = ASuffix == OIDTildeSuffix ? OIDTildeMarker : OIDHashMarker;
    return marker + PadL(digits, 9, u'0');
  }
  // A marker is accepted only as part of the exact suffixes handled above; elsewhere in a suffix
  // it is reported as a failed assertion.
  if (kx_core_func::Contains(ASuffix, OIDTildeMarker))
    AssertionFailure(String(SSiteConstraints) + OIDTildeMarker, SCoreFuncUnit, __LINE__);
  if (kx_core_func::Contains(ASuffix, OIDHashMarker))
    AssertionFailure(String(SSiteConstraints) + OIDHashMarker, SCoreFuncUnit, __LINE__);
  for (std::int64_t v = AValue; v > 0; v /= 36) digits += OIDDigits[static_cast<std::size_t>(v % 36)];
  // Signed arithmetic matters here: with a suffix longer than ten characters the limit is negative
  // and even an empty digit text exceeds it, where an unsigned difference would wrap to a huge
  // limit. A suffix of two leaves eight digits, the number OIDToInt reads back.
  if (static_cast<std::ptrdiff_t>(digits.size()) > 10 - static_cast<std::ptrdiff_t>(ASuffix.size()))
    throw ERangeError(SRangeError);
  return PadR(digits, 10 - static_cast<int>(ASuffix.size()), u'0') + String(ASuffix);
}

std::int64_t OIDToInt(StringView AText) {
  const bool marked = !AText.empty() && (AText[0] == OIDTildeMarker || AText[0] == OIDHashMarker);
  Assert(AText.size() >= (marked ? 10u : 8u), SCoreFuncUnit, __LINE__);
  std::int64_t result = 0;
  if (marked) {
    // Highest digit first: each step shifts the result by one base 36 place. Nine digits stay
    // below 36^9, about 1.0e14, well inside 64 bits.
    for (std::size_t i = 1; i < 10; ++i) result = result * 36 + kx_core_func::OIDDigitValue(AText[i]);
  } else {
    std::int64_t weight = 1;
    // Lowest digit first, so the weight grows with the position: "A1000000AB" gives 10 * 1 + 1 *
    // 36 = 46. The characters after the eighth are the suffix and are not read.
    for (std::size_t i = 0; i < 8; ++i, weight *= 36) result += kx_core_func::OIDDigitValue(AText[i]) * weight;
  }
  return result;
}

// ---- CFxString

int CFxString::AnsiCompareStrWithStringSort(StringView S1, StringView S2, bool AUseLocale) {
  return KRLString::CompareStrWithStringSort(S1, S2, AUseLocale);
}

int CFxString::AnsiCompareTextWithStringSort(StringView S1, StringView S2, bool AUseLocale) {
  return KRLString::CompareTextWithStringSort(S1, S2, AUseLocale);
}

bool CFxString::AnsiSame(StringView AStr1, StringView AStr2) {
  return KALJclUtils::StrCompare(AStr1, AStr2, false) == 0;
}

bool CFxString::IsBlank(StringView AStr) { return KRLString::IsBlank(AStr); }

String CFxString::Append(String& ATo, StringView AWhat, StringView ADelimiter) {
  // The joined text is complete before ATo is assigned, so AWhat may be a view into ATo itself.
  // The caller gets the result twice, in ATo and as the return value.
  ATo = AddWithSeparator(ATo, AWhat, ADelimiter, false);
  return ATo;
}

String CFxString::AppendLines(String& ATo, StringView AWhat) { return Append(ATo, AWhat, sLineBreak); }

String CFxString::Prepend(String& ATo, StringView AWhat, StringView ADelimiter) {
  // The arguments change places, so the new text leads: "a" put before "b" with "," gives "a,b",
  // and an empty ATo gets no delimiter.
  ATo = AddWithSeparator(AWhat, ATo, ADelimiter, false);
  return ATo;
}

String CFxString::PrependLines(String& ATo, StringView AWhat) { return Prepend(ATo, AWhat, sLineBreak); }

bool CFxString::AnsiSearchTokensInText(StringView ASearching, StringView ASearched) {
  // The searched text is normalized once, outside the loop, and each word in the same way inside
  // it; both sides need the same treatment to match.
  const String searched = KRLEncoding::RemoveDiacritics(AnsiLowerCase(ASearched));
  String rest(ASearching);
  while (!rest.empty()) {
    const String word = KRLToken::GetToken(rest, u" ");
    // Repeated blanks yield empty words, which are passed over. The loop relies on GetToken taking
    // each word off rest. Words match as parts of longer words and in any order, and a search text
    // without words matches everything.
    if (word.empty()) continue;
    if (PosStr(KRLEncoding::RemoveDiacritics(AnsiLowerCase(word)), searched) == 0) return false;
  }
  return true;
}

String CFxString::ExcludeChars(StringView AText, StringView AChars, StringView AReplacement) {
  String r;
  r.reserve(AText.size());
  for (char16_t c : AText) {
    // Characters are replaced one by one, runs are not merged: "a--b" with "-" replaced by "_"
    // gives "a__b".
    if (kx_core_func::Contains(AChars, c))
      r += AReplacement;
    else
      r += c;
  }
  return r;
}

String CFxString::GetBefore(StringView AText, StringView ASeparators) {
  String r(AText);
  // Each round cuts what the round before it left: "a;b,c" with separators ",;" becomes "a;b" and
  // then "a".
  for (char16_t separator : ASeparators) r = KALJclUtils::StrBefore(StringView(&separator, 1), r);
  return r;
}

String CFxString::IndentLines(StringView AWhat, StringView AIndentStr) {
  TStringList lines;
  lines.SetTextStr(AWhat);
  String r;
  for (int i = 0; i < lines.Count(); ++i) {
    r += AIndentStr;
    r += lines[i];
    // The last line also gets a line break, even when AWhat ended without one.
    r += sLineBreak;
  }
  return r;
}

int CFxString::PosRight(StringView ASubStr, StringView AStr) {
  // An empty ASubStr must leave here, since rfind would report it as found at the end of the text.
  if (ASubStr.empty() || ASubStr.size() > AStr.size()) return 0;
  const std::size_t at = AStr.rfind(ASubStr);
  return at == StringView::npos ? 0 : static_cast<int>(at) + 1;
}

String CFxString::RemoveXmlBannedChars(StringView AText) {
  String r;
  r.reserve(AText.size());
  for (char16_t c : AText)
    if (!IsXmlBannedChar(c)) r += c;
  return r;
}

void CFxString::TokensToList(StringView AStr, StringView ASeparators, TStrings* AList, bool AClear) {
  Assert(AList != nullptr, SCoreFuncUnit, __LINE__);
  KRLToken::TokenToStringsX(AStr, ASeparators, *AList, AClear);
}

String CFxString::Upper(StringView AText) { return KALJclUtils::StrUpper(AText); }
String CFxString::Lower(StringView AText) { return AnsiLowerCase(AText); }

// ---- CFxDate

bool CFxDate::IsNullDate(TDateTime AValue) { return std::fabs(AValue - NullDate()) < kx_core_func::kOneMillisecond; }

int CFxDate::CompareDateTime(TDateTime A, TDateTime B) {
  // The tolerance is tested before the order, so equality does not carry over: of three values 0.6
  // ms apart, neighbours are equal while the first is less than the third. That makes this unfit
  // as the ordering of a sort.
  if (std::fabs(A - B) < kx_core_func::kOneMillisecond) return 0;
  return A < B ? -1 : 1;
}

bool CFxDate::Equal(TDateTime A, TDateTime B) { return CompareDateTime(A, B) == 0; }

// Inside this class the unqualified EncodeDate is this method, so the month, quarter and half-year
// functions complete years below 100. Code that must take the year literally, such as WeekNumber
// and EasterDate, calls kx::EncodeDate instead.
TDateTime CFxDate::EncodeDate(int AYear, int AMonth, int ADay) { return EncodeDateSmart(AYear, AMonth, ADay); }
int CFxDate::DecodeDate(TDateTime ADate, int WhatToReturn) { return DecodeDatePart(ADate, WhatToReturn); }
int CFxDate::GetYear(TDateTime ADate) { return YearOfDate(ADate); }
int CFxDate::GetMonth(TDateTime ADate) { return MonthOfDate(ADate); }
int CFxDate::GetDay(TDateTime ADate) { return DayOfDate(ADate); }

TDateTime CFxDate::StartOfMonth(int AYear, int AMonth) { return EncodeDate(AYear, AMonth, 1); }
TDateTime CFxDate::StartOfMonth(TDateTime ADate) { return StartOfMonth(GetYear(ADate), GetMonth(ADate)); }
// One day before the first of the next month, which takes care of month lengths and leap years:
// for February 2024, 1 March less a day is 29 February.
TDateTime CFxDate::EndOfMonth(int AYear, int AMonth) { return IncMonth(EncodeDate(AYear, AMonth, 1), 1) - 1; }
TDateTime CFxDate::EndOfMonth(TDateTime ADate) { return EndOfMonth(GetYear(ADate), GetMonth(ADate)); }

std::uint16_t CFxDate::QuarterForMonth(std::uint16_t AMonth) {
  if (AMonth >= 1 && AMonth <= 3) return 1;
  if (AMonth >= 4 && AMonth <= 6) return 2;
  if (AMonth >= 7 && AMonth <= 9) return 3;
  return 4;
}

std::uint16_t CFxDate::HalfYearForMonth(std::uint16_t AMonth) { return AMonth > 6 ? 2 : 1; }

// Quarter q starts in month 3q - 2 and ends in month 3q: May is in quarter 2, which runs from
// month 4 to month 6.
TDateTime CFxDate::StartOfQuarter(TDateTime ADate) {
  return StartOfMonth(GetYear(ADate), 3 * QuarterForMonth(static_cast<std::uint16_t>(GetMonth(ADate))) - 2);
}

TDateTime CFxDate::EndOfQuarter(TDateTime ADate) {
  return EndOfMonth(GetYear(ADate), 3 * QuarterForMonth(static_cast<std::uint16_t>(GetMonth(ADate))));
}

// Half-year h starts in month 6h - 5 and ends in month 6h: August is in half 2, which runs from
// month 7 to month 12.
TDateTime CFxDate::StartOfHalfYear(TDateTime ADate) {
  return StartOfMonth(GetYear(ADate), 6 * HalfYearForMonth(static_cast<std::uint16_t>(GetMonth(ADate))) - 5);
}

TDateTime CFxDate::EndOfHalfYear(TDateTime ADate) {
  return EndOfMonth(GetYear(ADate), 6 * HalfYearForMonth(static_cast<std::uint16_t>(GetMonth(ADate))));
}

int CFxDate::CountOfCalendarMonths(TDateTime ADateFrom, TDateTime ADateTo) {
  TDateTime start = StartOfMonth(ADateFrom);
  // A time of day on the first is enough to skip that month: from 1 January 08:00 the count starts
  // in February.
  if (ADateFrom > start) start = IncMonth(start, 1);
  int count = 0;
  // A month counts once ADateTo reaches midnight at the start of its last day. From 15 January to
  // 31 March 2024 the start moves to 1 February, then February and March count, giving 2. An
  // ADateTo before the first whole month ends gives 0.
  while (ADateTo >= IncMonth(start, 1) - 1) {
    ++count;
    start = IncMonth(start, 1);
  }
  return count;
}

bool CFxDate::DateIsInPreviousMonths(TDateTime AFirstDate, TDateTime ASecondDate) {
  // Comparing month edges leaves the day out of it: 31 January against 1 February is true, 1
  // January against 31 January is false.
  return CompareDateTime(EndOfMonth(AFirstDate), StartOfMonth(ASecondDate)) < 0;
}

// DayOfWeek counts from 1 = Sunday; the shift makes Monday 1: Sunday gives (1 + 5) % 7 + 1 = 7,
// Monday (2 + 5) % 7 + 1 = 1.
int CFxDate::DayOfTheWeek(TDateTime ADate) { return (DayOfWeek(ADate) + 5) % 7 + 1; }

int CFxDate::WeekNumber(TDateTime ADate) {
  const TDateTime day = std::floor(ADate);
  const TDateTime first = kx::EncodeDate(GetYear(day), 1, 1);
  const int w = DayOfTheWeek(first);
  // first + 8 - w is the first Monday after 1 January, and n counts the weeks begun since then, 0
  // for the days before it. For 10 January 2024, w is 1 and the sum is 9 - 7 + 1 = 3, so n is 1;
  // as w <= 4 the opening days are week 1 and the result is 2.
  const int n = static_cast<int>(std::ceil((day - (8 - w) - first + 1) / 7));
  if (w <= 4) return n + 1;
  return n == 0 ? 53 : n;
}

TDateTime CFxDate::BeginOfWeekDate(int AYear, int AWeekNr) {
  const TDateTime first = kx::EncodeDate(AYear, 1, 1);
  const int w = DayOfTheWeek(first);
  // Either the Monday of the week that holds 1 January or the one after it. 1 January 2021 is a
  // Friday, w = 5, so week 1 starts on 4 January. AWeekNr is not checked against the year's
  // length; it just steps by seven days.
  const TDateTime week1 = w <= 4 ? first - w + 1 : first - w + 8;
  return week1 + 7 * (AWeekNr - 1);
}

TDateTime CFxDate::EasterDate(int AYear) {
  const int a = AYear % 19;
  const int b = AYear / 100;
  const int c = AYear % 100;
  // The integer divisions must stay truncating. Traced for 2024: a = 10, b = 20, c = 24, h = 214 %
  // 30 = 4, l = 40 % 7 = 5, m = 0 and monthDay = 123, which reads as month 123 / 31 = 3 and day
  // 123 % 31 + 1 = 31, so 31 March.
  const int h = (19 * a + b - b / 4 - (b - (b + 8) / 25 + 1) / 3 + 15) % 30;
  const int l = (32 + 2 * (b % 4) + 2 * (c / 4) - h - c % 4) % 7;
  const int m = (a + 11 * h + 22 * l) / 451;
  const int monthDay = h + l - 7 * m + 114;
  return kx::EncodeDate(AYear, monthDay / 31, monthDay % 31 + 1);
}

bool CFxDate::DateIsHoliday(TDateTime ADate) { return DateIsHoliday(ADate, CFxLocalization::Kind()); }

bool CFxDate::DateIsHoliday(TDateTime ADate, CFxLocalization::TKind AKind) {
  // lkSwitzer shares the Czech table and the Czech Good Friday rule; a kind other than these two
  // and lkSlovak is reported as a failed assertion.
  const bool czech = AKind == CFxLocalization::lkCzech || AKind == CFxLocalization::lkSwitzer;
  if (!czech && AKind != CFxLocalization::lkSlovak)
    AssertionFailure(CFxLocalization::UnknownLocalizationText(), SCoreFuncUnit, __LINE__);
  if (ADate != std::floor(ADate)) return false;
  int year = 0, month = 0, day = 0;
  kx::DecodeDate(ADate, year, month, day);
  const std::span<const int> fixed =
      czech ? std::span<const int>(kx_core_func::kCzechFixed) : std::span<const int>(kx_core_func::kSlovakFixed);
  if (kx_core_func::InTable(fixed, month * 100 + day)) return true;
  // Easter falls between 22 March and 25 April, so Good Friday and Easter Monday can only lie in
  // March or April, and other months need no computation.
  if (month < 3 || month > 4) return false;
  const TDateTime easter = EasterDate(year);
  if (ADate == easter + 1) return true;
  // Good Friday is two days before Easter Sunday. 3 April 2015 is a holiday under the Slovak kind
  // only, 25 March 2016 under the Czech one too. Easter Sunday itself is not reported unless it
  // matches a fixed day.
  return ADate == easter - 2 && (!czech || year >= kx_core_func::kCzechGoodFridayFrom);
}

String CFxDate::DayDescription(int ANumber, StringView ALocalization) {
  return kx_core_func::CountWord(ANumber, ALocalization, u"deň", u"dni", u"dní");
}

String CFxDate::MonthDescription(int ANumber, StringView ALocalization) {
  return kx_core_func::CountWord(ANumber, ALocalization, u"mesiac", u"mesiace", u"mesiacov");
}

String CFxDate::YearDescription(int ANumber, StringView ALocalization) {
  return kx_core_func::CountWord(ANumber, ALocalization, u"rok", u"roky", u"let");
}

String CFxDate::LongDateStr(TDateTime ADate) {
  // The comparison is exact, without the millisecond tolerance of IsNullDate, so a bare time of
  // day on the null date is still formatted.
  return ADate == NullDate() ? String() : CFxDateTime::FormatDateTime(u"dddddd", ADate);
}

String CFxDate::ShortDateStr(TDateTime ADate) {
  return ADate == NullDate() ? String() : CFxDateTime::FormatDateTime(u"ddddd", ADate);
}

String CFxDate::ShortDateTimeFormat() {
  const TFormatSettings settings = KRLFormatSettings::New();
  return settings.ShortDateFormat + u' ' + settings.ShortTimeFormat;
}

String CFxDate::ShortDateTimeStr(TDateTime ADate) { return CFxDateTime::FormatDateTime(ShortDateTimeFormat(), ADate); }

String CFxDate::DateToStr(TDateTime ADate, StringView AShortDateFormat, StringView ADateSeparator) {
  const TFormatSettings settings = kx_core_func::SettingsWithDateFormat(AShortDateFormat, ADateSeparator);
  return FormatDateTime(settings.ShortDateFormat, ADate, settings);
}

TDateTime CFxDate::StrToDateEx(StringView AStr, StringView AShortDateFormat, StringView ADateSeparator) {
  return kx::StrToDate(AStr, kx_core_func::SettingsWithDateFormat(AShortDateFormat, ADateSeparator));
}

// Every exception, whatever its type, becomes false, so StrToDate has a single failure path and
// raises the same message for any cause.
bool CFxDate::TryStrToDate(StringView AStrDate, TDateTime& ADate) {
  try {
    return CFxDateTime::TryStrToDateFmt(KRLFormatSettings::New().ShortDateFormat, AStrDate, ADate);
  } catch (...) {
    return false;
  }
}

bool CFxDate::TryStrToDateTime(StringView AStrDate, TDateTime& ADate) {
  try {
    return CFxDateTime::TryStrToDateFmt(ShortDateTimeFormat(), AStrDate, ADate);
  } catch (...) {
    return false;
  }
}

TDateTime CFxDate::StrToDate(StringView AStrDate) {
  TDateTime value = 0;
  if (!TryStrToDate(AStrDate, value)) throw EConvertError(SInvalidDate, {AStrDate});
  return value;
}

TDateTime CFxDate::StrToDateTime(StringView AStrDate) {
  TDateTime value = 0;
  if (!TryStrToDateTime(AStrDate, value)) throw EConvertError(SInvalidDate, {AStrDate});
  return value;
}

String CFxDate::DateToYYYYMMDD(TDateTime ADate) { return CFxDateTime::FormatDateTime(u"YYYYMMDD", ADate); }

TDateTime CFxDate::YYYYMMDDToDate(StringView AYYYYMMDD) {
  // Digits only: the platform's integer reading would also take a sign, blanks or a hexadecimal
  // prefix ("2024x315" would be 15 March 2024).
  auto number = [](const String& APiece) {
    // An empty piece passes this test and is left for StrToInt to refuse; that is how a text that
    // is too short raises.
    if (!std::all_of(APiece.begin(), APiece.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
      throw EConvertError(SInvalidInteger, {APiece});
    return kx::StrToInt(APiece);
  };
  // Characters after the eighth are not read. EncodeDate here completes small years, so "0024"
  // becomes the year ending in 24 nearest to today.
  return EncodeDate(number(Copy(AYYYYMMDD, 1, 4)), number(Copy(AYYYYMMDD, 5, 2)), number(Copy(AYYYYMMDD, 7, 2)));
}

String CFxDate::DateToDayAndHours(StringView AFormat, TDateTime ADate, StringView ADayText, StringView AHourText) {
  // Upper case lets the keywords match in any letter case; the plain formatting branch receives
  // this upper-case format as well.
  const String format = AnsiUpperCase(AFormat);
  if (Pos(u"NULL", format) > 0 && ADate == NullDate()) return String();
  const bool days = Pos(u"DAYS", format) > 0;
  const bool time = Pos(u"TIME", format) > 0;
  if (!days && !time) return CFxDateTime::FormatDateTime(format, ADate);
  String result = days ? kx::IntToStr(static_cast<std::int64_t>(std::trunc(ADate))) : String();
  if (!ADayText.empty()) result += u' ' + String(ADayText);
  if (time) {
    String timePart = CFxDateTime::FormatDateTime(u"T", ADate);
    // A colon in second place means a one-digit hour: "9:05" becomes "09:05".
    if (Pos(u":", timePart) == 2) timePart.insert(timePart.begin(), u'0');
    result += u' ' + timePart;
    if (!AHourText.empty()) result += u' ' + String(AHourText);
  }
  // With "TIME" alone the result starts with the blank put before the time, which is cut off here.
  // With both keywords, 2.5 and the words "d" and "h" give "2 d 12:00 h" when the short time
  // format is hours and minutes.
  return KRLString::Trim(result, u" ");
}

TDateTime CFxDate::AddHours(TDateTime ADate, double AHours) {
  const double h = std::floor(AHours);
  const std::uint16_t days = static_cast<std::uint16_t>(static_cast<std::int64_t>(std::trunc(h / 24)));
  const int hour = static_cast<int>(std::fmod(h, 24));
  // What is left after whole days and hours, with parts of a minute cut off. For 30.5 hours, days
  // is 1, hour is 6 and minutes is (30.5 - 24 - 6) * 60 = 30.
  const int minutes = static_cast<int>(std::trunc((AHours - 24.0 * days - hour) * 60));
  return ADate + days + EncodeTime(hour, minutes, 0, 0);
}

TkxIntervalsStates CFxDate::CheckIntervalsState(TStringList& AIntervals) {
  // Year, month and day have fixed widths, so sorting as text sorts by start date, and the
  // comparison with earlier intervals below depends on that order.
  AIntervals.Sort();
  TkxIntervalsStates states;
  TDateTime previousEnd = 0;
  for (int i = 0; i < AIntervals.Count(); ++i) {
    const String line = AIntervals[i];
    const int bar = Pos(u"|", line);
    // A line without a bar keeps -1 for both ends, so it is not reverted; after the first line it
    // counts as overlapped. A line with a bar goes through this class's YYYYMMDDToDate, so an
    // unreadable date raises.
    TDateTime start = -1, end = -1;
    if (bar > 0) {
      start = YYYYMMDDToDate(Copy(line, 1, bar - 1));
      end = YYYYMMDDToDate(Copy(line, bar + 1, 8));
    }
    if (start > end) {
      states.Include(tistReverted).Exclude(tistContinuous);
    } else if (i == 0) {
      states = {tistContinuous};
    } else if (start == previousEnd + 1) {
      if (states.Empty()) states.Include(tistContinuous);
    } else {
      // Overlaps and gaps can both end up in the set, but either one removes tistContinuous, which
      // a later adjoining interval does not bring back.
      states.Include(start < previousEnd + 1 ? tistOverlapped : tistDiscontinuous).Exclude(tistContinuous);
    }
    // The furthest end so far: an interval inside an earlier one must not open a gap.
    previousEnd = std::max({previousEnd, start, end});
  }
  return states;
}

}  // namespace kx
