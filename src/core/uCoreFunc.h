// The business layer's everyday toolbox: short free functions for texts, paths, numbers, Boolean
// texts, dates and object identifiers, most of them one short name for a run-time library helper,
// and the static helpers CFxString (texts), CFxFloat (floats) and CFxDate (calendar and date texts).
//
// Choices of this build, and where it computes soundly what a literal reading would get wrong:
// - File-system paths use '/': IncludeBackslash, ExcludeBackslash, TrimPath and JoinPath keep
//   their names but add and remove the platform's path delimiter.
// - EasterDate is the general Gregorian computus; Gauss's rule with the fixed constants 24 and 5
//   holds only for 1900-2099 (inside that range the dates are the same). The year is taken as given, never
//   completed to another century.
// - BeginOfWeekDate starts week 1 where WeekNumber puts it (the week of 1 January when that is a
//   Monday to Thursday), so the two agree; WeekNumber counts the day of its argument, so a time of
//   day never moves a date into another week.
// - OIDToInt reads only the characters a text has: one too short for its digits (8, or 10 with a
//   leading "~" or "#") is a programming error (assertion failure), never read past its end.
// - CheckIntervalsState compares each start with the furthest end so far, so an interval lying
//   inside an earlier one does not make the next adjoining interval look like a gap.
// - DateIsHoliday asks CFxLocalization::Kind (Slovak in this build); the form that takes a kind
//   reaches the Czech table too.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

#include "core/KxLocalization.h"
#include "core/iKRLFloats.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variants.h"

namespace kx {

inline constexpr StringView SCoreFuncUnit = u"base/lib/Core/uCoreFunc";

// The digit alphabet of object identifiers (base 36), their markers and special suffixes.
inline constexpr StringView OIDDigits = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr char16_t OIDTildeMarker = u'~';
inline constexpr char16_t OIDHashMarker = u'#';
inline constexpr StringView OIDTildeSuffix = u"~~";
inline constexpr StringView OIDHashSuffix = u"##";
inline constexpr StringView SSiteConstraints = u"Site constraints ";

// Code points an XML text must not carry: U+0000-U+001F except line feed and carriage return
// (tab is banned), and U+0081, U+0083, U+0088, U+0090, U+0098.
bool IsXmlBannedChar(char16_t c);

// A rounding specification in 32 bits: byte 0 the rounding kind, bytes 1-2 a signed 16-bit
// mantissa, byte 3 a signed 8-bit decimal exponent; the step is mantissa × 10^exponent.
struct TKxRoundSpec {
  std::uint32_t Value = 0;

  static constexpr TKxRoundSpec Make(std::uint8_t AKind, std::int16_t AMantissa, std::int8_t AExponent) {
    return TKxRoundSpec{static_cast<std::uint32_t>(AKind) |
                        (static_cast<std::uint32_t>(static_cast<std::uint16_t>(AMantissa)) << 8) |
                        (static_cast<std::uint32_t>(static_cast<std::uint8_t>(AExponent)) << 24)};
  }
  constexpr std::uint8_t Kind() const { return static_cast<std::uint8_t>(Value & 0xFFu); }
  constexpr std::int16_t Mantissa() const { return static_cast<std::int16_t>((Value >> 8) & 0xFFFFu); }
  constexpr std::int8_t Exponent() const { return static_cast<std::int8_t>((Value >> 24) & 0xFFu); }
};

// Rounding areas 0 to 3: arithmetic rounding to 0.01, 0.001, 0.0001 and 0.00001.
inline constexpr std::array<TKxRoundSpec, 4> AreaRoundSpecs = {
    TKxRoundSpec::Make(ctArithmetic, 1, -2), TKxRoundSpec::Make(ctArithmetic, 1, -3),
    TKxRoundSpec::Make(ctArithmetic, 1, -4), TKxRoundSpec::Make(ctArithmetic, 1, -5)};

enum TKxIntervalsState : std::uint8_t {
  tistContinuous = 0,
  tistDiscontinuous = 1,
  tistOverlapped = 2,
  tistNone = 3,
  tistReverted = 4,
};

// A set of interval states; bit n stands for the state of ordinal n.
class TkxIntervalsStates {
 public:
  constexpr TkxIntervalsStates() = default;
  constexpr TkxIntervalsStates(std::initializer_list<TKxIntervalsState> states) {
    for (TKxIntervalsState s : states) Include(s);
  }
  constexpr bool Contains(TKxIntervalsState state) const { return (bits_ & Bit(state)) != 0; }
  constexpr TkxIntervalsStates& Include(TKxIntervalsState state) {
    bits_ = static_cast<std::uint8_t>(bits_ | Bit(state));
    return *this;
  }
  constexpr TkxIntervalsStates& Exclude(TKxIntervalsState state) {
    bits_ = static_cast<std::uint8_t>(bits_ & ~Bit(state));
    return *this;
  }
  constexpr std::uint8_t Bits() const { return bits_; }
  constexpr bool Empty() const { return bits_ == 0; }
  friend constexpr bool operator==(TkxIntervalsStates a, TkxIntervalsStates b) { return a.bits_ == b.bits_; }

 private:
  static constexpr std::uint8_t Bit(TKxIntervalsState s) { return static_cast<std::uint8_t>(1u << s); }
  std::uint8_t bits_ = 0;
};

// ---- Texts and paths

// Empty AText gives AAdd, empty AAdd gives AText; otherwise AText, the separator, a blank when
// asked for, and AAdd.
String AddWithSeparator(StringView AText, StringView AAdd, StringView ASeparator, bool AAddBlank = false);
String AddWithComma(StringView AText, StringView AAdd);
String GetToken(String& AStr, StringView ASeparators);
String GetTokenR(String& AStr, StringView ASeparators);
void TokenToStrings(StringView AStr, char16_t ASeparator, TStrings& AList, bool AIgnoreBlank);
String TrimChars(StringView Str, StringView Chars);
String TrimCharsL(StringView Str, StringView Chars);
String TrimCharsR(StringView Str, StringView Chars);
int CharPos(StringView Chars, StringView Str);
int PosStr(StringView SubStr, StringView Str);
String StrRest(StringView Str, int Pos);
int CharCount(char16_t ACh, StringView AStr);
bool IsBlank(StringView Str);
String PadL(StringView Str, int Len, char16_t Ch = u' ');
String PadR(StringView Str, int Len, char16_t Ch = u' ');
String LeftStr(StringView S, int N);
String RightStr(StringView S, int N);
// A character of AFrom at position i becomes the character at position i of ATo, or is dropped
// when ATo is shorter.
String TranslateChars(StringView AText, StringView AFrom, StringView ATo);
// The trimmed text from APos up to the next ADelimiter; APos moves behind that delimiter.
String NextDelimited(StringView AText, StringView ADelimiter, int& APos);
String IncludeBackslash(StringView S);
String IncludeBackslash2(StringView S);
String ExcludeBackslash(StringView S);
// Trimmed of blanks and control characters; a non-empty result ends with the path delimiter.
String TrimPath(StringView S);
// The non-blank parts, each after the first one put behind a path delimiter.
String JoinPath(std::initializer_list<StringView> AParts);
bool CreateTempFileName(String& AFileName);

// ---- Numbers, Booleans, choices

String FloatToStrDot(double AValue);
// Never raises: blank or unreadable text gives 0.
double StrToFloatDot(StringView AText);
double RoundByArea(double AValue, int AArea);
double RoundBySpec(double AValue, TKxRoundSpec ASpec);
double RoundSpecFactor(std::int16_t AMantissa, std::int8_t AExponent);
String BoolToAN(bool AValue);
bool ANToBool(StringView AText);
String BoolToText(bool AValue);
bool TextToBool(StringView AText);
std::int32_t MinInteger(std::int32_t A, std::int32_t B);
std::int32_t MaxInteger(std::int32_t A, std::int32_t B);
void SwapInt(std::int32_t& A, std::int32_t& B);
std::int32_t IfThenInt(bool ACondition, std::int32_t ATrue, std::int32_t AFalse);
String IfThenStr(bool ACondition, StringView ATrue, StringView AFalse);
Variant IfThenVar(bool ACondition, const Variant& ATrue, const Variant& AFalse);

// ---- Dates and object identifiers

int YearOfDate(TDateTime ADate);
int MonthOfDate(TDateTime ADate);
int DayOfDate(TDateTime ADate);
// Year for 0, month for 1, day for 2, 0 for any other selector.
int DecodeDatePart(TDateTime ADate, int APart);
// A year below 100 becomes the full year of that ending nearest to the current year (ties go to
// the later century). An invalid date raises EConvertError.
TDateTime EncodeDateSmart(int AYear, int AMonth, int ADay);
// Empty text for date 0.
String DateToYYYYMMDD(TDateTime ADate);
// Exactly eight digits, the year as written; anything else gives date 0. Never raises.
TDateTime YYYYMMDDToDate(StringView AText);
bool IsEmptyOID(StringView AText);
bool IsSystemOID(StringView AText);
String IntToOID(std::int64_t AValue, StringView ASuffix);
std::int64_t OIDToInt(StringView AText);

class CFxString {
 public:
  CFxString() = delete;

  static int AnsiCompareStrWithStringSort(StringView S1, StringView S2, bool AUseLocale = true);
  static int AnsiCompareTextWithStringSort(StringView S1, StringView S2, bool AUseLocale = true);
  static bool AnsiSame(StringView AStr1, StringView AStr2);
  static bool IsBlank(StringView AStr);
  static String Append(String& ATo, StringView AWhat, StringView ADelimiter);
  static String AppendLines(String& ATo, StringView AWhat);
  static String Prepend(String& ATo, StringView AWhat, StringView ADelimiter);
  static String PrependLines(String& ATo, StringView AWhat);
  // Every blank-separated word of ASearching occurs in ASearched, both compared in lower case and
  // without diacritics.
  static bool AnsiSearchTokensInText(StringView ASearching, StringView ASearched);
  static String ExcludeChars(StringView AText, StringView AChars, StringView AReplacement);
  static String GetBefore(StringView AText, StringView ASeparators);
  static String IndentLines(StringView AWhat, StringView AIndentStr);
  static int PosRight(StringView ASubStr, StringView AStr);
  static String RemoveXmlBannedChars(StringView AText);
  // A missing list is a programming error.
  static void TokensToList(StringView AStr, StringView ASeparators, TStrings* AList, bool AClear = true);
  static String Upper(StringView AText);
  static String Lower(StringView AText);
};

#define KX_CFXFLOAT_FAMILY(Name) \
  using KRLFloat::Name;          \
  using KRLFloat::Name##2;       \
  using KRLFloat::Name##3;       \
  using KRLFloat::Name##4;       \
  using KRLFloat::Name##5;       \
  using KRLFloat::Name##6;

// The float helpers under the core functions' name; each is the KRLFloat operation itself.
class CFxFloat : private KRLFloat {
 public:
  CFxFloat() = delete;

  using KRLFloat::Round;
  using KRLFloat::RoundArithmetic;
  using KRLFloat::RoundByValue;
  using KRLFloat::RoundDown;
  using KRLFloat::RoundUp;
  KX_CFXFLOAT_FAMILY(Compare)
  KX_CFXFLOAT_FAMILY(LessThan)
  KX_CFXFLOAT_FAMILY(LessOrEqual)
  KX_CFXFLOAT_FAMILY(Equal)
  KX_CFXFLOAT_FAMILY(GreaterOrEqual)
  KX_CFXFLOAT_FAMILY(GreaterThan)
  KX_CFXFLOAT_FAMILY(IsZero)
  KX_CFXFLOAT_FAMILY(DivideDef)
  KX_CFXFLOAT_FAMILY(Min)
  KX_CFXFLOAT_FAMILY(Max)
  KX_CFXFLOAT_FAMILY(Between)
  using KRLFloat::DecimalPlacesCount;
  using KRLFloat::FloatToStr;
  using KRLFloat::FloatToStrF;
  using KRLFloat::Format;
  using KRLFloat::FormatFloat;
  using KRLFloat::StrToFloat;
  using KRLFloat::StrToFloatDef;
  using KRLFloat::TextToFloat;
  using KRLFloat::TryStrToFloat;
};

#undef KX_CFXFLOAT_FAMILY

class CFxDate {
 public:
  CFxDate() = delete;

  static constexpr TDateTime NullDate() { return 0; }
  // Within a millisecond of the null date.
  static bool IsNullDate(TDateTime AValue);
  // -1, 0 or 1; values closer than a millisecond are equal.
  static int CompareDateTime(TDateTime A, TDateTime B);
  static bool Equal(TDateTime A, TDateTime B);

  static TDateTime EncodeDate(int AYear, int AMonth, int ADay);
  static int DecodeDate(TDateTime ADate, int WhatToReturn);
  static int GetYear(TDateTime ADate);
  static int GetMonth(TDateTime ADate);
  static int GetDay(TDateTime ADate);

  static TDateTime StartOfMonth(int AYear, int AMonth);
  static TDateTime StartOfMonth(TDateTime ADate);
  // The last day of the month, at midnight.
  static TDateTime EndOfMonth(int AYear, int AMonth);
  static TDateTime EndOfMonth(TDateTime ADate);
  // 4 for every month above 9, out-of-range numbers too.
  static std::uint16_t QuarterForMonth(std::uint16_t AMonth);
  static std::uint16_t HalfYearForMonth(std::uint16_t AMonth);
  static TDateTime StartOfQuarter(TDateTime ADate);
  static TDateTime EndOfQuarter(TDateTime ADate);
  static TDateTime StartOfHalfYear(TDateTime ADate);
  static TDateTime EndOfHalfYear(TDateTime ADate);
  // Whole calendar months from ADateFrom (the next month's first day when it is not a first)
  // through ADateTo.
  static int CountOfCalendarMonths(TDateTime ADateFrom, TDateTime ADateTo);
  // AFirstDate lies in a month before ASecondDate's.
  static bool DateIsInPreviousMonths(TDateTime AFirstDate, TDateTime ASecondDate);

  // 1 = Monday … 7 = Sunday.
  static int DayOfTheWeek(TDateTime ADate);
  // Week 1 holds 1 January when that is a Monday to Thursday; earlier days of January are
  // week 53 (of the year before).
  static int WeekNumber(TDateTime ADate);
  static TDateTime BeginOfWeekDate(int AYear, int AWeekNr);
  static TDateTime EasterDate(int AYear);
  // Only a date at midnight can be a holiday.
  static bool DateIsHoliday(TDateTime ADate);
  static bool DateIsHoliday(TDateTime ADate, CFxLocalization::TKind AKind);

  // The word for a count of days, months or years under "CZ" or "EN"; empty for any other code.
  static String DayDescription(int ANumber, StringView ALocalization);
  static String MonthDescription(int ANumber, StringView ALocalization);
  static String YearDescription(int ANumber, StringView ALocalization);

  // Empty text for the null date.
  static String LongDateStr(TDateTime ADate);
  static String ShortDateStr(TDateTime ADate);
  static String ShortDateTimeFormat();
  static String ShortDateTimeStr(TDateTime ADate);
  // The framework settings with a non-empty short date format and the first character of a
  // non-empty date separator put in their place.
  static String DateToStr(TDateTime ADate, StringView AShortDateFormat = u"", StringView ADateSeparator = u"");
  static TDateTime StrToDateEx(StringView AStr, StringView AShortDateFormat = u"", StringView ADateSeparator = u"");
  static bool TryStrToDate(StringView AStrDate, TDateTime& ADate);
  static bool TryStrToDateTime(StringView AStrDate, TDateTime& ADate);
  // EConvertError "'<text>' is not a valid date", for both.
  static TDateTime StrToDate(StringView AStrDate);
  static TDateTime StrToDateTime(StringView AStrDate);
  // Date 0 gives its own digits.
  static String DateToYYYYMMDD(TDateTime ADate);
  // No length test; years below 100 are completed; failures raise EConvertError.
  static TDateTime YYYYMMDDToDate(StringView AYYYYMMDD);
  // A format with "DAYS" and/or "TIME" gives the whole days and/or the short time with the words
  // given; "NULL" makes the null date empty text; any other format formats the date.
  static String DateToDayAndHours(StringView AFormat, TDateTime ADate, StringView ADayText, StringView AHourText);
  // Whole minutes only; a negative AHours raises EConvertError.
  static TDateTime AddHours(TDateTime ADate, double AHours);
  // Lines "yyyymmdd|yyyymmdd", sorted in place; the set describes how the intervals follow
  // each other.
  static TkxIntervalsStates CheckIntervalsState(TStringList& AIntervals);
};

}  // namespace kx
