/*
 * Works on UTF-16 text: comparing, searching, replacing, cutting, padding, classifying, splitting,
 * joining and quoting, with number and byte conversions, character buffers, tokens and Base64.
 * Positions in the public methods are 1-based with 0 for not found, while the string views inside
 * count from 0, so many lines add or subtract 1. The methods that take a token cut it off a text
 * passed by reference, and list-building methods call them until nothing is left. Much of the rest
 * is a thin layer over platform functions of the same name in kx.
 */
#include "core/iKRLStrings.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "core/iKRLEncodings.h"
#include "core/uRegex.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/Random.h"

namespace kx {

namespace {

// Characters that end a word for srWord; the start and the end of a text count as well.
constexpr StringView kWordDelimiters = u".,:;!?-+*/=%$\u00A7~|\\'\"<>(){}[] \t\r\n";
static_assert(kWordDelimiters.size() == 31);

// The characters SpecCharCount counts; the quotation marks are the typographic right ones.
constexpr StringView kSpecialCharacters = u" \u201D#$%&\u2019()*+,-./:;<=>?@[\\]^_`{|!}~";
static_assert(kSpecialCharacters.size() == 33);

bool IsWordDelimiter(char16_t c) { return kWordDelimiters.find(c) != StringView::npos; }

bool Contains(StringView chars, char16_t c) { return chars.find(c) != StringView::npos; }

// Letters outside a to z stay as they are, so UpperFirstCharacter leaves "élan" unchanged.
char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

bool IsAsciiAlphaNumeric(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Counts from 0, unlike Copy; the size test avoids the exception that substr raises for a start
// beyond the end.
String Mid(StringView s, std::size_t from) { return from >= s.size() ? String() : String(s.substr(from)); }

template <typename Pred>
int CountWhere(StringView s, Pred pred) {
  return static_cast<int>(std::count_if(s.begin(), s.end(), pred));
}

// Moves the platform's answer so that 2 becomes 0 for equal texts; 1 becomes -1 and 3 becomes 1.
int FromIcuCompare(int platformAnswer) { return platformAnswer - 2; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Comparison and case

bool KRLString::Same(StringView AText1, StringView AText2, bool ACaseSensitive) {
  return ACaseSensitive ? AText1 == AText2 : SameText(AText1, AText2);
}

int KRLString::CompareStrWithStringSort(StringView S1, StringView S2, bool AUseLocale) {
  return FromIcuCompare(CompareStringSort(S1, S2, AUseLocale, false));
}

int KRLString::CompareTextWithStringSort(StringView S1, StringView S2, bool AUseLocale) {
  return FromIcuCompare(CompareStringSort(S1, S2, AUseLocale, true));
}

String KRLString::AnsiUpperCase(StringView S) { return kx::AnsiUpperCase(S); }

String KRLString::AnsiLowerCase(StringView S) { return kx::AnsiLowerCase(S); }

String KRLString::UpperFirstCharacter(StringView AText) {
  String r(AText);
  if (!r.empty()) r[0] = AsciiUpper(r[0]);
  return r;
}

// ---------------------------------------------------------------------------------------------
// Searching and positions

int KRLString::Pos(StringView SubStr, StringView Str) { return kx::Pos(SubStr, Str); }

int KRLString::PosEx(StringView SubStr, StringView S, int Offset) { return kx::Pos(SubStr, S, Offset); }

// Gives the 1-based position of the last occurrence, 0 for none. Each hit cuts the text just
// behind its first character, so overlapping hits count: "aa" in "aaa" is found at 1, then at 1 of
// the remaining "aa", and the sum is 2.
int KRLString::PosAtR(StringView SubStr, StringView Str) {
  int sum = 0;
  StringView rest = Str;
  for (;;) {
    const int p = kx::Pos(SubStr, rest);
    if (p == 0) break;
    rest.remove_prefix(static_cast<std::size_t>(p));
    sum += p;
    if (rest.empty()) break;
  }
  return sum;
}

int KRLString::CharPos(StringView Chars, StringView Str) {
  // Both ways give the same position; a text shorter than the set is scanned once, a longer one is
  // searched for each character of the set.
  if (Str.size() < Chars.size()) {
    for (std::size_t i = 0; i < Str.size(); ++i)
      if (Contains(Chars, Str[i])) return static_cast<int>(i) + 1;
    return 0;
  }
  std::size_t best = StringView::npos;
  // npos is the largest value, so a character that is not there loses against a real hit. For ",;"
  // in "a;b,c" the hits are 3 and 1, and the result is 2.
  for (char16_t c : Chars) best = std::min(best, Str.find(c));
  return best == StringView::npos ? 0 : static_cast<int>(best) + 1;
}

int KRLString::CharPosR(StringView Chars, StringView Str) {
  if (Str.size() < Chars.size()) {
    for (std::size_t i = Str.size(); i > 0; --i)
      if (Contains(Chars, Str[i - 1])) return static_cast<int>(i);
    return 0;
  }
  int best = 0;
  for (char16_t c : Chars) {
    const std::size_t hit = Str.rfind(c);
    if (hit != StringView::npos) best = std::max(best, static_cast<int>(hit) + 1);
  }
  return best;
}

// First position holding a character outside Chars; 0 when the text is empty or made of Chars
// alone.
int KRLString::CharPosInv(StringView Chars, StringView Str) {
  for (std::size_t i = 0; i < Str.size(); ++i)
    if (!Contains(Chars, Str[i])) return static_cast<int>(i) + 1;
  return 0;
}

int KRLString::CharPosInvR(StringView Chars, StringView Str) {
  for (std::size_t i = Str.size(); i > 0; --i)
    if (!Contains(Chars, Str[i - 1])) return static_cast<int>(i);
  return 0;
}

int KRLString::Search(StringView Str, StringView SearchStr, TKRLSROptions Options, int FirstSearchChar) {
  const bool caseSensitive = Options.Contains(srCase);
  const String text = caseSensitive ? String(Str) : kx::AnsiUpperCase(Str);
  const String sought = caseSensitive ? String(SearchStr) : kx::AnsiUpperCase(SearchStr);
  String rest = Copy(text, FirstSearchChar, static_cast<int>(text.size()));
  // Counts the characters already cut from rest, so that the position found in the shortened text
  // can be turned into one in the text searched. It starts at 0 whatever FirstSearchChar is, so
  // the result counts from that character.
  std::size_t prefixLength = 0;
  for (;;) {
    if (rest.empty()) return 0;
    const int p = kx::Pos(sought, rest);
    if (p == 0) return 0;
    const std::size_t before = static_cast<std::size_t>(p - 1);
    // Must be read before the erase, which removes the character in front of the match.
    const bool boundaryBefore = before == 0 || IsWordDelimiter(rest[before - 1]);
    rest.erase(0, before + sought.size());
    prefixLength += before;
    const bool boundaryAfter = rest.empty() || IsWordDelimiter(rest[0]);
    if (!Options.Contains(srWord) || (boundaryBefore && boundaryAfter)) return static_cast<int>(prefixLength) + 1;
    prefixLength += sought.size();
  }
}

String KRLString::SearchReplace(StringView Str, StringView SearchStr, StringView ReplaceStr, TKRLSROptions Options,
                                int& ACount) {
  ACount = 0;
  const bool caseSensitive = Options.Contains(srCase);
  const String sought = caseSensitive ? String(SearchStr) : kx::AnsiUpperCase(SearchStr);
  // The comparison copy has the length of the source (1:1 case mapping), so one position serves both.
  String source(Str);
  String compared = caseSensitive ? String(Str) : kx::AnsiUpperCase(Str);
  String result;
  for (;;) {
    // compared is searched while source supplies the text; both lose the same characters, so the
    // result keeps the original case. The replacement goes to result alone and is not searched
    // again, so replacing "a" by "aa" ends.
    const int p = kx::Pos(sought, compared);
    if (p == 0) break;
    const std::size_t before = static_cast<std::size_t>(p - 1);
    result.append(source, 0, before);
    const String match = source.substr(before, sought.size());
    source.erase(0, before + sought.size());
    compared.erase(0, before + sought.size());
    bool counts = true;
    if (Options.Contains(srWord)) {
      const bool boundaryBefore = p == 1 || (!result.empty() && IsWordDelimiter(result.back()));
      const bool boundaryAfter = source.empty() || IsWordDelimiter(source[0]);
      counts = boundaryBefore && boundaryAfter;
    }
    if (counts) {
      result.append(ReplaceStr);
      ++ACount;
    } else {
      result.append(match);
    }
    if (!Options.Contains(srAll)) break;
  }
  result.append(source);
  return result;
}

String KRLString::SearchReplace(StringView Str, StringView SearchStr, StringView ReplaceStr, TKRLSROptions Options) {
  int count = 0;
  return SearchReplace(Str, SearchStr, ReplaceStr, Options, count);
}

int KRLString::CharCount(char16_t ACh, StringView AStr) {
  return CountWhere(AStr, [ACh](char16_t c) { return c == ACh; });
}

int KRLString::DigitCount(StringView AStr) {
  // Counts decimal digits of any script, one UTF-16 unit at a time; characters stored as surrogate
  // pairs are not counted.
  return CountWhere(AStr, [](char16_t c) { return u_charType(c) == U_DECIMAL_DIGIT_NUMBER; });
}

int KRLString::CapsLetterCount(StringView AStr) {
  // Title-case letters such as U+01C5 count neither here nor in LowLetterCount.
  return CountWhere(AStr, [](char16_t c) { return u_charType(c) == U_UPPERCASE_LETTER; });
}

int KRLString::LowLetterCount(StringView AStr) {
  return CountWhere(AStr, [](char16_t c) { return u_charType(c) == U_LOWERCASE_LETTER; });
}

int KRLString::SpecCharCount(StringView AStr) {
  return CountWhere(AStr, [](char16_t c) { return Contains(kSpecialCharacters, c); });
}

// ---------------------------------------------------------------------------------------------
// Prefixes, suffixes and parts

String KRLString::Left(StringView AText, int ALen) {
  // A negative length would become a huge unsigned one and return the whole text.
  if (ALen <= 0) return String();
  return String(AText.substr(0, static_cast<std::size_t>(ALen)));
}

String KRLString::Right(StringView AText, int ALen) {
  if (ALen <= 0) return String();
  const std::size_t n = std::min(AText.size(), static_cast<std::size_t>(ALen));
  return String(AText.substr(AText.size() - n));
}

String KRLString::Rest(StringView Str, int Pos) {
  // Pos 3 of "abcd" gives "cd"; a position beyond the end gives an empty text.
  return Pos < 1 ? String(Str) : Mid(Str, static_cast<std::size_t>(Pos - 1));
}

String KRLString::EnsureNoPrefix(StringView APrefix, StringView AText) {
  if (APrefix.size() > AText.size()) return String(AText);
  // Both sides are upper-cased, so case does not matter; a single occurrence is removed: "ab" from
  // "ABabc" leaves "abc".
  if (kx::AnsiUpperCase(AText.substr(0, APrefix.size())) != kx::AnsiUpperCase(APrefix)) return String(AText);
  return String(AText.substr(APrefix.size()));
}

String KRLString::EnsureNoSuffix(StringView ASuffix, StringView AText) {
  if (ASuffix.size() > AText.size()) return String(AText);
  const std::size_t start = AText.size() - ASuffix.size();
  if (kx::AnsiUpperCase(AText.substr(start)) != kx::AnsiUpperCase(ASuffix)) return String(AText);
  return String(AText.substr(0, start));
}

String KRLString::RemovePrefix(StringView APrefix, StringView AText) {
  // Here just the text is upper-cased, so APrefix must come in upper case: "AB" is cut from "abc",
  // while "ab" matches nothing.
  if (APrefix.size() > AText.size() || UpperCase(AText.substr(0, APrefix.size())) != APrefix) return String(AText);
  return String(AText.substr(APrefix.size()));
}

String KRLString::RemoveSufix(StringView ASufix, StringView AText) {
  if (ASufix.size() > AText.size()) return String(AText);
  const std::size_t start = AText.size() - ASufix.size();
  if (UpperCase(AText.substr(start)) != ASufix) return String(AText);
  return String(AText.substr(0, start));
}

String KRLString::AddSuffix(StringView ASuffix, StringView AText) {
  if (AText.ends_with(ASuffix)) return String(AText);
  return String(AText) + String(ASuffix);
}

String KRLString::GetDelimitedSubstr(StringView AStr, StringView ALeftDelimiter, StringView ARightDelimiter,
                                     bool AAlowOpenEnd) {
  const int left = kx::Pos(ALeftDelimiter, AStr);
  if (left == 0) return String();
  // The closing delimiter is sought behind the opening one, so both may be the same text: "|"
  // around "a|b|c" gives "b".
  const StringView after = AStr.substr(static_cast<std::size_t>(left - 1) + ALeftDelimiter.size());
  const int right = kx::Pos(ARightDelimiter, after);
  if (right == 0) return AAlowOpenEnd ? String(after) : String();
  return String(after.substr(0, static_cast<std::size_t>(right - 1)));
}

// Cuts the text before the first separator off Str: "a;b;c" returns "a" and leaves "b;c".
String KRLString::TrapStr(String& Str, StringView Separator) {
  const int p = kx::Pos(Separator, Str);
  // The last token: Str becomes empty, which is how callers see the end.
  if (p == 0) return std::exchange(Str, String());
  String token = Str.substr(0, static_cast<std::size_t>(p - 1));
  Str.erase(0, static_cast<std::size_t>(p - 1) + Separator.size());
  return token;
}

String KRLString::TrapStrTrim(String& Str, StringView Separator) { return Trim(TrapStr(Str, Separator), u" \t"); }

void KRLString::TrapStrToStrings(StringView AStr, StringView ASeparator, TStrings& AList) {
  AList.Clear();
  // Empty parts in the middle are kept and one at the end is not: "a;;b;" gives "a", "" and "b".
  String rest(AStr);
  while (!rest.empty()) AList.Add(TrapStr(rest, ASeparator));
}

// ---------------------------------------------------------------------------------------------
// Classification

bool KRLString::IsBlank(StringView Str) { return kx::Trim(Str).empty(); }

bool KRLString::IsBlankEx(StringView Str) {
  return std::all_of(Str.begin(), Str.end(), [](char16_t c) { return Contains(u" \t\r\n", c); });
}

bool KRLString::IsNumeric(StringView Str) {
  // True for an empty text, which is why IsInteger tests for that first.
  return std::all_of(Str.begin(), Str.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

bool KRLString::IsInteger(StringView Str) {
  if (Str.empty()) return false;
  // A sign needs at least one digit behind it; a lone "+" falls through to IsNumeric and fails
  // there. The size of the number is not tested.
  if (Str.size() >= 2 && (Str[0] == u'+' || Str[0] == u'-')) return IsNumeric(Str.substr(1));
  return IsNumeric(Str);
}

bool KRLString::IsHexString(StringView AStr) {
  const String lowered = kx::AnsiLowerCase(AStr);
  return std::all_of(lowered.begin(), lowered.end(),
                     [](char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

bool KRLString::IsWideHexString(StringView AStr) {
  // Expects groups of four hex digits whose last two are 00, the little-endian UTF-16 form of
  // characters below U+0100: "41004200" stands for "AB".
  if (!IsHexString(AStr) || AStr.size() % 4 != 0) return false;
  for (std::size_t i = 0; i < AStr.size(); i += 4)
    if (AStr.substr(i + 2, 2) != u"00") return false;
  return true;
}

bool KRLString::ValidateThruPattern(StringView AText, const TKxCharPattern& APattern) {
  // Characters from U+0100 up fail here before the pattern is asked about them.
  return std::all_of(AText.begin(), AText.end(), [&](char16_t c) { return c < 0x100 && APattern.test(c); });
}

// ---------------------------------------------------------------------------------------------
// Padding, trimming and building

String KRLString::PadL(StringView Str, int Len, char16_t Ch) {
  if (static_cast<int>(Str.size()) < Len) return kx::StringOfChar(Ch, Len - static_cast<int>(Str.size())) + String(Str);
  // A text longer than Len is cut on the right although padding goes on the left.
  return Copy(Str, 1, Len);
}

String KRLString::PadR(StringView Str, int Len, char16_t Ch) {
  if (static_cast<int>(Str.size()) < Len) return String(Str) + kx::StringOfChar(Ch, Len - static_cast<int>(Str.size()));
  return Copy(Str, 1, Len);
}

String KRLString::PadC(StringView Str, int Len, char16_t Ch) {
  const int length = static_cast<int>(Str.size());
  if (length < Len) {
    // An odd gap leaves one character over, which goes to the right: "abc" to length 6 with "-"
    // gives "-abc--".
    const String side = kx::StringOfChar(Ch, (Len - length) / 2);
    String r = side + String(Str) + side;
    if (static_cast<int>(r.size()) < Len) r.push_back(Ch);
    return r;
  }
  // Keeps the middle: "abcdef" cut to 3 starts at position 2 and gives "bcd".
  return Copy(Str, (length - Len) / 2 + 1, Len);
}

String KRLString::Trim(StringView Str, StringView Chars) { return TrimL(TrimR(Str, Chars), Chars); }

String KRLString::TrimL(StringView Str, StringView Chars) {
  std::size_t b = 0;
  while (b < Str.size() && Contains(Chars, Str[b])) ++b;
  return String(Str.substr(b));
}

String KRLString::TrimR(StringView Str, StringView Chars) {
  std::size_t e = Str.size();
  while (e > 0 && Contains(Chars, Str[e - 1])) --e;
  return String(Str.substr(0, e));
}

String KRLString::StripNonAlphaNumeric(StringView Str) {
  String r;
  for (char16_t c : Str) {
    // A NUL character ends the text, even when more follows.
    if (c == 0) break;
    if (IsAsciiAlphaNumeric(c)) r.push_back(c);
  }
  return r;
}

String KRLString::RemoveDuplicateCharacters(StringView Str, StringView Chars) {
  String r(Str);
  // One pass joins pairs, so a long run needs several: five blanks become three, then two, then
  // one.
  for (char16_t c : Chars) {
    const String single(1, c);
    const String twice(2, c);
    while (r.find(twice) != String::npos) r = SearchReplace(r, twice, single, {srAll});
  }
  return r;
}

String KRLString::FillChar(StringView AStr, int AIndex, int ACount, char16_t AChar) {
  Assert(AIndex >= 1, SKRLStringsUnit, 1545);
  const int length = static_cast<int>(AStr.size());
  if (AIndex > length) return String(AStr);
  // Clamping keeps the length unchanged: ten "*" from position 5 of "abcdef" replace two
  // characters and give "abcd**"; a negative count replaces nothing.
  const int count = std::clamp(ACount, 0, length - AIndex + 1);
  const std::size_t start = static_cast<std::size_t>(AIndex - 1);
  return String(AStr.substr(0, start)) + kx::StringOfChar(AChar, count) +
         Mid(AStr, start + static_cast<std::size_t>(count));
}

String KRLString::Replicate(char16_t Ch, int Len) { return kx::StringOfChar(Ch, Len); }

String KRLString::StringOfChar(char16_t Ch, int Count) { return kx::StringOfChar(Ch, Count); }

String KRLString::DupeString(StringView AText, int ACount) {
  String r;
  for (int i = 0; i < ACount; ++i) r.append(AText);
  return r;
}

String KRLString::LineBreak() { return u"\r\n"; }

String KRLString::LineBreak(int ACount) { return DupeString(u"\r\n", ACount); }

String KRLString::Random(int Len) {
  static constexpr StringView kAlphabet = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  String r;
  // 36 must equal the length of kAlphabet, or the index could pass its end or miss characters.
  for (int i = 0; i < Len; ++i) r.push_back(kAlphabet[static_cast<std::size_t>(kx::Random(36))]);
  return r;
}

String KRLString::SortChars(StringView AString) {
  TStringList list;
  for (char16_t c : AString) list.Add(StringView(&c, 1));
  list.Sort();
  String r;
  for (int i = 0; i < list.Count(); ++i) r += list[i];
  return r;
}

void KRLString::SetLength(String& S, int NewLength) { S.resize(static_cast<std::size_t>(std::max(NewLength, 0))); }

void KRLString::SetLength(AnsiString& S, int NewLength) {
  std::string bytes = S.Bytes();
  bytes.resize(static_cast<std::size_t>(std::max(NewLength, 0)));
  S = AnsiString(std::move(bytes), S.CodePage());
}

// ---------------------------------------------------------------------------------------------
// Quoting

String KRLString::QuotedStr(StringView AValue) { return u"'" + String(AValue) + u"'"; }

String KRLString::DoubleQuotedStr(StringView AValue) { return u"\"" + String(AValue) + u"\""; }

namespace {
// Two characters are the minimum, because a lone apostrophe is both first and last.
bool IsApostropheQuoted(StringView s) { return s.size() >= 2 && s.front() == u'\'' && s.back() == u'\''; }
}  // namespace

String KRLString::QuotedStrIfNeed(StringView AValue) {
  return IsApostropheQuoted(AValue) ? String(AValue) : QuotedStr(AValue);
}

String KRLString::DeQuotedStr(StringView AValue) {
  return IsApostropheQuoted(AValue) ? String(AValue.substr(1, AValue.size() - 2)) : String(AValue);
}

String KRLString::SysQuotedStrWhenContainsChars(StringView AStr, StringView AChars) {
  return CharPos(AChars, AStr) > 0 ? kx::QuotedStr(AStr) : String(AStr);
}

String KRLString::EncodeNotAsciiAsHex(StringView AString, StringView AHexPrefix) {
  String r;
  for (char16_t c : AString) {
    // The check is on UTF-16 units: "é" gives the prefix and 00E9, and a character beyond U+FFFF
    // gives two such groups.
    if (c >= 0x80) {
      r.append(AHexPrefix);
      r += IntToHex(c, 4);
    } else {
      r.push_back(c);
    }
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// Splitting and joining

namespace {

template <typename AddFn>
void SplitInto(StringView text, StringView delimiter, AddFn add) {
  if (text.empty()) return;
  // An empty delimiter would be found at every position without moving from, and the loop below
  // would not end.
  if (delimiter.empty()) {
    add(String(text));
    return;
  }
  std::size_t from = 0;
  for (;;) {
    const std::size_t hit = text.find(delimiter, from);
    if (hit == StringView::npos) break;
    add(String(text.substr(from, hit - from)));
    from = hit + delimiter.size();
  }
  // No empty item is added behind a closing delimiter: "a,,b," gives "a", "" and "b".
  if (from < text.size()) add(String(text.substr(from)));
}

}  // namespace

void KRLString::Split(StringView AText, StringView ADelimiter, TStrings* AList) {
  Assert(AList != nullptr, SKRLStringsUnit, 1432);
  AList->Clear();
  SplitInto(AText, ADelimiter, [&](const String& item) { AList->Add(item); });
}

Ref<IKxListString> KRLString::Split(StringView AText, StringView ADelimiter) {
  Ref<IKxListString> list(new TKxListString());
  SplitInto(AText, ADelimiter, [&](const String& item) { list->Add(item); });
  return list;
}

String KRLString::Join(const TStrings* AList, StringView ADelimiter) {
  String r;
  if (AList == nullptr) return r;
  for (int i = 0; i < AList->Count(); ++i) {
    // Tests the text built so far rather than the index, so leading empty items bring no
    // delimiter: "", "a", "" joined with "," gives "a,".
    if (!IsBlank(r)) r.append(ADelimiter);
    r += AList->Get(i);
  }
  return r;
}

String KRLString::Join(const Ref<IKxList<String>>& AList, StringView ADelimiter, bool AAddApostrophe) {
  String r;
  if (!AList) return r;
  const int count = AList->GetCount();
  for (int i = 0; i < count; ++i) {
    if (!IsBlank(r)) r.append(ADelimiter);
    r += AAddApostrophe ? QuotedStr(AList->GetItem(i)) : AList->GetItem(i);
  }
  return r;
}

String KRLString::Join(const Ref<IKxHashSet<String>>& AList, StringView ADelimiter,
                       const std::function<String(const String&)>& AModifyValue) {
  String r;
  if (!AList) return r;
  Ref<IEnumerator<String>> e = AList->GetEnumerator();
  // A flag instead of the text test of the list forms, so an empty first value is still followed
  // by a delimiter.
  bool first = true;
  while (e && e->MoveNext()) {
    if (!first) r.append(ADelimiter);
    first = false;
    r += AModifyValue ? AModifyValue(e->GetCurrent()) : e->GetCurrent();
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// Numbers, variants, bytes and lengths

String KRLString::IntToStr(std::int32_t Value) { return kx::IntToStr(Value); }
String KRLString::IntToStr(std::int64_t Value) { return kx::IntToStr(Value); }
std::int32_t KRLString::StrToInt(StringView S) { return kx::StrToInt(S); }
std::int64_t KRLString::StrToInt64(StringView S) { return kx::StrToInt64(S); }
std::int32_t KRLString::StrToIntDef(StringView S, std::int32_t Default) { return kx::StrToIntDef(S, Default); }
std::int64_t KRLString::StrToInt64Def(StringView S, std::int64_t Default) { return kx::StrToInt64Def(S, Default); }
bool KRLString::TryStrToInt(StringView S, std::int32_t& Value) { return kx::TryStrToInt(S, Value); }
String KRLString::CurrToStr(Currency Value) { return kx::CurrToStr(Value); }
Currency KRLString::StrToCurr(StringView S) { return kx::StrToCurr(S); }
Currency KRLString::StrToCurrDef(StringView S, Currency Default) { return kx::StrToCurrDef(S, Default); }
bool KRLString::StrToBool(StringView S) { return kx::StrToBool(S); }
String KRLString::VarToStr(const Variant& V) { return kx::VarToStr(V); }

TBytes KRLString::BytesOf(StringView AString) { return TEncoding::Unicode().GetBytes(AString); }

TBytes KRLString::AnsiBytesOf(const AnsiString& AString) {
  const std::string& b = AString.Bytes();
  return TBytes(b.begin(), b.end());
}

String KRLString::StringOf(const TBytes& ABytes) { return TEncoding::Unicode().GetString(ABytes); }

String KRLString::UnicodeStringOf(const TBytes& ABytes) { return StringOf(ABytes); }

AnsiString KRLString::AnsiStringOf(const TBytes& ABytes) { return StringToAnsi(TEncoding::ANSI().GetString(ABytes)); }

TKxAnsiString KRLString::KxAnsiStringOf(const TBytes& ABytes) {
  const String text = KRLEncoding::NationalAnsiEncoding().GetString(ABytes);
  return TKxAnsiString(StringToAnsi(text, TKxAnsiString::FixedCodePage).Bytes());
}

int KRLString::ByteLength(const AnsiString& AText) { return AText.Length(); }

int KRLString::ByteLength(StringView AText) { return static_cast<int>(AText.size()) * 2; }

int KRLString::StrLen(const char* S) { return S == nullptr ? 0 : static_cast<int>(std::strlen(S)); }

int KRLString::StrLen(const char16_t* S) {
  return S == nullptr ? 0 : static_cast<int>(std::char_traits<char16_t>::length(S));
}

// ---------------------------------------------------------------------------------------------
// KRLAnsiString, KRLMem

AnsiString KRLAnsiString::LowerCase(const AnsiString& S) {
  // Changes the bytes A to Z alone; other bytes and the code page stay.
  std::string bytes = S.Bytes();
  for (char& b : bytes)
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
  return AnsiString(std::move(bytes), S.CodePage());
}

namespace {
[[noreturn]] void OutOfMemory() { throw EOutOfMemory(SOutOfMemory); }
std::size_t CharBytes(int length) { return static_cast<std::size_t>(length) * sizeof(char16_t); }
}  // namespace

// The buffer comes zeroed, unlike that of CharGetMem. The blocks of this class come from the C
// heap and must go back through CharFreeMem or CharReallocMem, not delete.
char16_t* KRLMem::CharAllocMem(int ASize) {
  if (ASize <= 0) return nullptr;
  void* p = std::calloc(static_cast<std::size_t>(ASize), sizeof(char16_t));
  if (p == nullptr) OutOfMemory();
  return static_cast<char16_t*>(p);
}

// Overwrites AP without freeing it, so a block it still owns must be released first.
void KRLMem::CharGetMem(char16_t*& AP, int ALength) {
  if (ALength <= 0) {
    AP = nullptr;
    return;
  }
  void* p = std::malloc(CharBytes(ALength));
  if (p == nullptr) OutOfMemory();
  AP = static_cast<char16_t*>(p);
}

void KRLMem::CharReallocMem(char16_t*& AP, int ALength) {
  // A length of zero or less means release; AP is null afterwards and may be passed in again,
  // since realloc accepts null.
  if (ALength <= 0) {
    std::free(AP);
    AP = nullptr;
    return;
  }
  // The result goes to p first: when realloc fails, AP still points to the old, valid block.
  void* p = std::realloc(AP, CharBytes(ALength));
  if (p == nullptr) OutOfMemory();
  AP = static_cast<char16_t*>(p);
}

void KRLMem::CharFreeMem(char16_t* AP) { std::free(AP); }

void KRLMem::CharFreeMem(char16_t* AP, int) { std::free(AP); }

// ---------------------------------------------------------------------------------------------
// KRLToken

namespace {

std::size_t LeadingSeparators(StringView s, StringView separators) {
  std::size_t n = 0;
  while (n < s.size() && Contains(separators, s[n])) ++n;
  return n;
}

std::size_t FirstSeparator(StringView s, StringView separators) { return s.find_first_of(separators); }

}  // namespace

String KRLToken::GetToken(String& AStr, StringView ASeparators) {
  // Separators on both sides of the token are dropped, so ";;a;,b" with ";," returns "a" and
  // leaves "b". Separators alone give an empty token and an empty rest.
  AStr.erase(0, LeadingSeparators(AStr, ASeparators));
  const std::size_t at = FirstSeparator(AStr, ASeparators);
  if (at == String::npos) return std::exchange(AStr, String());
  String token = AStr.substr(0, at);
  AStr.erase(0, at);
  AStr.erase(0, LeadingSeparators(AStr, ASeparators));
  return token;
}

bool KRLToken::GetToken(String& Str, StringView Separators, String& Token, bool IgnoreBlank) {
  // IgnoreBlank treats a run of separators as one. Without it one separator is removed per call,
  // so "a;;b" gives "a", "" and "b".
  if (IgnoreBlank) Str.erase(0, LeadingSeparators(Str, Separators));
  const std::size_t at = FirstSeparator(Str, Separators);
  if (at == String::npos) {
    // False ends the caller's loop; it means there was no text left, and Token is then empty.
    const bool taken = !Str.empty();
    Token = std::exchange(Str, String());
    return taken;
  }
  Token = Str.substr(0, at);
  Str.erase(0, at);
  if (IgnoreBlank)
    Str.erase(0, LeadingSeparators(Str, Separators));
  else
    Str.erase(0, 1);
  return true;
}

String KRLToken::GetTokenR(String& Str, StringView Separators) {
  // Takes the last token: "a,b,c," loses its closing comma, returns "c" and leaves "a,b".
  std::size_t end = Str.size();
  while (end > 0 && Contains(Separators, Str[end - 1])) --end;
  Str.resize(end);
  const std::size_t at = Str.find_last_of(Separators);
  if (at == String::npos) return std::exchange(Str, String());
  String token = Str.substr(at + 1);
  Str.resize(at + 1);
  end = Str.size();
  while (end > 0 && Contains(Separators, Str[end - 1])) --end;
  Str.resize(end);
  return token;
}

void KRLToken::TokenToStrings(StringView Str, char16_t Separator, TStrings& List, bool IgnoreBlank) {
  List.Clear();
  String rest(Str);
  String token;
  const StringView separators(&Separator, 1);
  while (GetToken(rest, separators, token, IgnoreBlank)) List.Add(token);
}

void KRLToken::TokenToStringsX(StringView Str, StringView Separators, TStrings& List, bool AClear) {
  if (AClear) List.Clear();
  String rest(Str);
  while (!rest.empty()) {
    const String token = GetToken(rest, Separators);
    if (!token.empty()) List.Add(token);
  }
}

String KRLToken::TokenFromStrings(char16_t Separator, const TStrings& List) {
  return TokenFromStringsX(StringView(&Separator, 1), List);
}

String KRLToken::TokenFromStringsX(StringView Separator, const TStrings& List) {
  String r;
  for (int i = 0; i < List.Count(); ++i) {
    // Leading empty items disappear without a separator, as r is still empty after them.
    if (r.empty()) {
      r = List.Get(i);
    } else {
      r.append(Separator);
      r += List.Get(i);
    }
  }
  return r;
}

namespace {

// Counts the tokens that TakeToken cuts off the text until only blanks are left or it takes
// nothing more, and writes them in sorted order: "a; b(2)".
template <typename TakeToken>
String CountedSummary(StringView AString, TakeToken takeToken) {
  // Token texts are the keys and their counts the data. The list is sorted so that Find can look
  // tokens up and the output comes in order: "b;a;b" gives "a; b(2)".
  Ref<IKxStrings<int>> counts = CFxCollectionsFactory<int>::NewStrings();
  counts->SetDuplicates(dupIgnore);
  counts->SetSorted(true);
  String rest(AString);
  while (!KRLString::IsBlank(rest)) {
    String token;
    // Stops when nothing was taken, since the unchanged rest would otherwise loop for ever.
    if (!takeToken(rest, token)) break;
    int index = -1;
    if (counts->Find(token, index))
      counts->SetDataValue(index, counts->GetDataValue(index) + 1);
    else
      counts->AddData(token, 1);
  }
  String r;
  for (int i = 0; i < counts->GetCount(); ++i) {
    if (i > 0) r += u"; ";
    r += counts->GetString(i);
    if (counts->GetDataValue(i) > 1) r += u"(" + kx::IntToStr(counts->GetDataValue(i)) + u")";
  }
  return r;
}

}  // namespace

String KRLToken::CompactTokenedString(StringView AString) {
  return CountedSummary(AString, [](String& rest, String& token) {
    token = GetToken(rest, u";,");
    return true;
  });
}

// ---------------------------------------------------------------------------------------------
// KALToken

namespace {

// Matches one item with the blanks around it and a comma behind it if there is one: either plain
// text up to a comma or apostrophe, or text between apostrophes in which doubled ones may occur.
constexpr StringView kMultiChoiceItem = u"\\s*((?:[^'][^,']*|'(?:[^']*(?:'')?[^']*)*'))\\s*,?";

// The text between the apostrophe at AQuote and its closing one, doubled apostrophes made one.
String Unquoted(StringView AText, std::size_t AQuote) {
  String r;
  for (std::size_t k = AQuote + 1; k < AText.size(); ++k) {
    if (AText[k] != u'\'') {
      r += AText[k];
    } else if (k + 1 < AText.size() && AText[k + 1] == u'\'') {
      // Skips the second apostrophe of the pair, so 'it''s' gives it's; a missing closing one
      // means reading to the end.
      r += u'\'';
      ++k;
    } else {
      break;
    }
  }
  return r;
}

}  // namespace

String KALToken::GetTokenFromMultiChoiceText(String& AText, TKxRegEx& ARegEx) {
  ARegEx.SetRegEx(kMultiChoiceItem);
  ARegEx.SetSubject(AText);
  // AText stays unchanged here, which CompactTokenedMultiChoiceString reads as the end.
  if (!ARegEx.Match()) return String();
  String raw = ARegEx.GetMatchedExpression();
  // Through the end of the match: a text that starts with an unclosed apostrophe matches later on.
  AText.erase(0, static_cast<std::size_t>(ARegEx.GetMatchedOffset() - 1 + ARegEx.GetMatchedLength()));
  // A rest of just blanks, commas and apostrophes holds no item and is dropped, which ends the
  // caller's loop.
  if (KRLString::Trim(AText, u" ,'").empty()) AText.clear();
  while (!raw.empty() && raw.back() == u',') raw.pop_back();
  // The match may begin with blanks, so the opening apostrophe is looked for behind them.
  std::size_t first = 0;
  while (first < raw.size() && u_isUWhiteSpace(raw[first])) ++first;
  if (first < raw.size() && raw[first] == u'\'') return Unquoted(raw, first);
  return raw;
}

String KALToken::CompactTokenedMultiChoiceString(StringView AString) {
  TKxRegEx re;
  return CountedSummary(AString, [&re](String& rest, String& token) {
    const String before = rest;
    token = GetTokenFromMultiChoiceText(rest, re);
    // A true answer means the text changed, that is, got shorter; otherwise CountedSummary breaks
    // off.
    return rest != before;
  });
}

// ---------------------------------------------------------------------------------------------
// KRLBase64

namespace {

constexpr char16_t kBase64Alphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kBase64Alphabet, with -1 for characters outside it; the padding sign is one of
// those.
int Base64Value(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+') return 62;
  if (c == u'/') return 63;
  return -1;
}

}  // namespace

String KRLBase64::EncodeBase64(const TBytes& AData) {
  const std::size_t n = AData.size();
  String r;
  // Four characters per started group of three bytes: 4 bytes need (4 + 2) / 3 * 4 = 8.
  r.reserve((n + 2) / 3 * 4);
  std::size_t i = 0;
  // Splits 24 bits into four indexes of 6 bits: the bytes 4D 61 6E give 19, 22, 5 and 46, which is
  // "TWFu".
  for (; i + 3 <= n; i += 3) {
    const std::uint8_t b0 = AData[i], b1 = AData[i + 1], b2 = AData[i + 2];
    r.push_back(kBase64Alphabet[b0 >> 2]);
    r.push_back(kBase64Alphabet[((b0 & 3) << 4) | (b1 >> 4)]);
    r.push_back(kBase64Alphabet[((b1 & 15) << 2) | (b2 >> 6)]);
    r.push_back(kBase64Alphabet[b2 & 63]);
  }
  // The missing bits are zero and "=" fills the group: 4D 61 gives "TWE=", 4D alone gives "TQ==".
  if (n - i == 2) {
    const std::uint8_t b0 = AData[i], b1 = AData[i + 1];
    r.push_back(kBase64Alphabet[b0 >> 2]);
    r.push_back(kBase64Alphabet[((b0 & 3) << 4) | (b1 >> 4)]);
    r.push_back(kBase64Alphabet[(b1 & 15) << 2]);
    r.push_back(u'=');
  } else if (n - i == 1) {
    const std::uint8_t b0 = AData[i];
    r.push_back(kBase64Alphabet[b0 >> 2]);
    r.push_back(kBase64Alphabet[(b0 & 3) << 4]);
    r += u"==";
  }
  return r;
}

String KRLBase64::EncodeBase64(TStream* AStream) {
  Assert(AStream != nullptr, SKRLStringsUnit, 1868);
  const std::int64_t saved = AStream->Position();
  TBytes data(static_cast<std::size_t>(AStream->Size()));
  // Encodes the whole stream wherever it stands; the position is put back on failure too.
  AStream->SetPosition(0);
  try {
    if (!data.empty()) AStream->ReadBuffer(data.data(), static_cast<std::int64_t>(data.size()));
  } catch (...) {
    AStream->SetPosition(saved);
    throw;
  }
  AStream->SetPosition(saved);
  return EncodeBase64(data);
}

TBytes KRLBase64::DecodeBase64(StringView AText) {
  TBytes out;
  out.reserve(AText.size());
  std::uint32_t group = 0;
  int pending = 0;
  for (char16_t c : AText) {
    // Blanks, line ends and other characters outside the alphabet are skipped, so wrapped text
    // decodes as well.
    if (c < 0x21 || c > 0x7E) continue;
    const int v = Base64Value(c);
    if (v < 0) continue;
    group = (group << 6) | static_cast<std::uint32_t>(v);
    if (++pending == 4) {
      // The casts keep the low 8 bits, so the three shifts pick the three bytes of the 24-bit
      // group.
      out.push_back(static_cast<std::uint8_t>(group >> 16));
      out.push_back(static_cast<std::uint8_t>(group >> 8));
      out.push_back(static_cast<std::uint8_t>(group));
      group = 0;
      pending = 0;
    }
  }
  // Padding is not looked at; the number of characters left decides. Three hold 18 bits, of which
  // the top 16 are bytes: "TWE" gives 79236, and the shifts by 10 and 2 give 4D and 61. Two hold
  // one byte in 12 bits, and a single one too few for a byte, so it is dropped.
  if (pending == 3) {
    out.push_back(static_cast<std::uint8_t>(group >> 10));
    out.push_back(static_cast<std::uint8_t>(group >> 2));
  } else if (pending == 2) {
    out.push_back(static_cast<std::uint8_t>(group >> 4));
  }
  return out;
}

}  // namespace kx
