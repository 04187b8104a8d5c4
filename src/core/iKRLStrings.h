// The framework's text operations, used by every subsystem: comparison, searching and replacing
// with options, padding, trimming, quoting, splitting and joining, classification, number and
// byte conversions (KRLString), with two small companions for 8-bit strings and UTF-16 buffers;
// tokens cut from separated text (KRLToken) and Base64 (KRLBase64).
// Locale-dependent work (upper-casing, string-sort collation) is the fixed sk_SK locale of the
// run-time stand-in with simple 1:1 case mapping, so positions found in an upper-cased copy are
// valid in the original text.
// Choices of this build: the platform's wide string and the framework string are one type here,
// so one SetLength serves both; the operating system's ANSI code page is the process default
// (1250); Base64 decoding skips every character outside printable ASCII, which is what the
// US-ASCII conversion ('?' for anything it cannot hold) leads to.
// Multi-choice items (KALToken) are cut off through the end of their match, and a quoted item
// preceded by white space is unquoted too, so malformed or spaced texts never repeat or keep
// apostrophes.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <span>

#include "core/KRLStringList.h"
#include "core/KxCollections.h"
#include "core/KxList.h"
#include "core/KxLocalization.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variants.h"

namespace kx {

inline constexpr StringView SKRLStringsUnit = u"kx/krl/iKRLStrings";

enum TKRLSROption : std::uint8_t { srWord = 0, srCase = 1, srAll = 2 };

// A set of search options; bit n stands for the option of ordinal n (srWord 1, srCase 2, srAll 4).
class TKRLSROptions {
 public:
  constexpr TKRLSROptions() = default;
  constexpr TKRLSROptions(std::initializer_list<TKRLSROption> options) {
    for (TKRLSROption o : options) bits_ = static_cast<std::uint8_t>(bits_ | (1u << o));
  }
  constexpr bool Contains(TKRLSROption option) const { return (bits_ & (1u << option)) != 0; }
  constexpr std::uint8_t Bits() const { return bits_; }
  friend constexpr bool operator==(TKRLSROptions a, TKRLSROptions b) { return a.bits_ == b.bits_; }

 private:
  std::uint8_t bits_ = 0;
};

// A set of 8-bit character codes.
using TKxCharPattern = std::bitset<256>;

// The framework list of texts that the string helpers hand out.
class IKxListString : public virtual IKxList<String> {
 public:
  KX_INTERFACE(IKxList<String>, "{0020383E-D762-4E14-8812-1D8B29EC3922}");
};

class TKxListString : public TKxList<String>, public IKxListString {
  KX_IMPLEMENTS(TKxList<String>, IKxListString)
 public:
  String ClassName() const override { return u"TKxListString"; }
};

class KRLString {
 public:
  KRLString() = delete;

  // ---- Comparison and case
  // Case-sensitive: ordinal equality; otherwise only a-z/A-Z are folded.
  static bool Same(StringView AText1, StringView AText2, bool ACaseSensitive = false);
  // String-sort collation of the user's locale (or the invariant one): -1, 0 or 1; -2 when the
  // comparison fails.
  static int CompareStrWithStringSort(StringView S1, StringView S2, bool AUseLocale = true);
  static int CompareTextWithStringSort(StringView S1, StringView S2, bool AUseLocale = true);
  static String AnsiUpperCase(StringView S);
  static String AnsiLowerCase(StringView S);
  static String UpperFirstCharacter(StringView AText);

  // ---- Searching and positions (1-based, 0 when not found)
  static int Pos(StringView SubStr, StringView Str);
  static int PosEx(StringView SubStr, StringView S, int Offset = 1);
  static int PosAtR(StringView SubStr, StringView Str);
  static int CharPos(StringView Chars, StringView Str);
  static int CharPosR(StringView Chars, StringView Str);
  static int CharPosInv(StringView Chars, StringView Str);
  static int CharPosInvR(StringView Chars, StringView Str);
  // The position of the first accepted match, counted from FirstSearchChar.
  static int Search(StringView Str, StringView SearchStr, TKRLSROptions Options, int FirstSearchChar = 1);
  static String SearchReplace(StringView Str, StringView SearchStr, StringView ReplaceStr, TKRLSROptions Options,
                              int& ACount);
  static String SearchReplace(StringView Str, StringView SearchStr, StringView ReplaceStr, TKRLSROptions Options);
  static int CharCount(char16_t ACh, StringView AStr);
  static int DigitCount(StringView AStr);
  static int CapsLetterCount(StringView AStr);
  static int LowLetterCount(StringView AStr);
  static int SpecCharCount(StringView AStr);

  // ---- Prefixes, suffixes and parts
  static String Left(StringView AText, int ALen);
  static String Right(StringView AText, int ALen);
  static String Rest(StringView Str, int Pos);
  static String EnsureNoPrefix(StringView APrefix, StringView AText);
  static String EnsureNoSuffix(StringView ASuffix, StringView AText);
  static String RemovePrefix(StringView APrefix, StringView AText);
  static String RemoveSufix(StringView ASufix, StringView AText);
  static String AddSuffix(StringView ASuffix, StringView AText);
  static String GetDelimitedSubstr(StringView AStr, StringView ALeftDelimiter, StringView ARightDelimiter,
                                   bool AAlowOpenEnd = false);
  static String TrapStr(String& Str, StringView Separator);
  static String TrapStrTrim(String& Str, StringView Separator);
  static void TrapStrToStrings(StringView AStr, StringView ASeparator, TStrings& AList);

  // ---- Classification
  static bool IsBlank(StringView Str);
  static bool IsBlankEx(StringView Str);
  static bool IsNumeric(StringView Str);
  static bool IsInteger(StringView Str);
  static bool IsHexString(StringView AStr);
  static bool IsWideHexString(StringView AStr);
  static bool ValidateThruPattern(StringView AText, const TKxCharPattern& APattern);

  // ---- Padding, trimming and building
  static String PadL(StringView Str, int Len, char16_t Ch = u' ');
  static String PadR(StringView Str, int Len, char16_t Ch = u' ');
  static String PadC(StringView Str, int Len, char16_t Ch = u' ');
  static String Trim(StringView Str, StringView Chars);
  static String TrimL(StringView Str, StringView Chars);
  static String TrimR(StringView Str, StringView Chars);
  static String StripNonAlphaNumeric(StringView Str);
  static String RemoveDuplicateCharacters(StringView Str, StringView Chars);
  // AIndex below 1 is a programming error.
  static String FillChar(StringView AStr, int AIndex, int ACount, char16_t AChar);
  static String Replicate(char16_t Ch, int Len);
  static String StringOfChar(char16_t Ch, int Count);
  static String DupeString(StringView AText, int ACount);
  static String LineBreak();
  static String LineBreak(int ACount);
  static String Random(int Len);
  static String SortChars(StringView AString);
  // New characters of a longer text are U+0000 (bytes 0x00).
  static void SetLength(String& S, int NewLength);
  static void SetLength(AnsiString& S, int NewLength);

  // ---- Quoting
  static String QuotedStr(StringView AValue);
  static String DoubleQuotedStr(StringView AValue);
  static String QuotedStrIfNeed(StringView AValue);
  static String DeQuotedStr(StringView AValue);
  static String SysQuotedStrWhenContainsChars(StringView AStr, StringView AChars);
  static String EncodeNotAsciiAsHex(StringView AString, StringView AHexPrefix);

  // ---- Splitting and joining
  // A missing list is a programming error.
  static void Split(StringView AText, StringView ADelimiter, TStrings* AList);
  static Ref<IKxListString> Split(StringView AText, StringView ADelimiter);
  static String Join(const TStrings* AList, StringView ADelimiter);
  static String Join(const Ref<IKxList<String>>& AList, StringView ADelimiter, bool AAddApostrophe = false);
  static String Join(const Ref<IKxHashSet<String>>& AList, StringView ADelimiter,
                     const std::function<String(const String&)>& AModifyValue = nullptr);

  // ---- Numbers, variants, bytes and lengths
  static String IntToStr(std::int32_t Value);
  static String IntToStr(std::int64_t Value);
  static std::int32_t StrToInt(StringView S);
  static std::int64_t StrToInt64(StringView S);
  static std::int32_t StrToIntDef(StringView S, std::int32_t Default);
  static std::int64_t StrToInt64Def(StringView S, std::int64_t Default);
  static bool TryStrToInt(StringView S, std::int32_t& Value);
  static String CurrToStr(Currency Value);
  static Currency StrToCurr(StringView S);
  static Currency StrToCurrDef(StringView S, Currency Default);
  static bool StrToBool(StringView S);
  static String VarToStr(const Variant& V);
  static TBytes BytesOf(StringView AString);
  static TBytes AnsiBytesOf(const AnsiString& AString);
  static String StringOf(const TBytes& ABytes);
  static String UnicodeStringOf(const TBytes& ABytes);
  static AnsiString AnsiStringOf(const TBytes& ABytes);
  static TKxAnsiString KxAnsiStringOf(const TBytes& ABytes);
  static int ByteLength(const AnsiString& AText);
  static int ByteLength(StringView AText);
  // 0 for a missing text.
  static int StrLen(const char* S);
  static int StrLen(const char16_t* S);
};

class KRLAnsiString {
 public:
  KRLAnsiString() = delete;
  // Bytes A-Z lowered; the code page stays.
  static AnsiString LowerCase(const AnsiString& S);
};

// Buffers of UTF-16 characters; sizes count characters. A size of 0 or less gives no buffer
// (nil); a failed allocation raises EOutOfMemory.
class KRLMem {
 public:
  KRLMem() = delete;
  static char16_t* CharAllocMem(int ASize);
  static void CharGetMem(char16_t*& AP, int ALength);
  static void CharReallocMem(char16_t*& AP, int ALength);
  // The pointer keeps its (now dangling) value, as the platform's FreeMem leaves it.
  static void CharFreeMem(char16_t* AP);
  static void CharFreeMem(char16_t* AP, int ALength);
};

class KRLToken {
 public:
  KRLToken() = delete;

  // The first token; separator runs are skipped, so no empty token comes while text remains.
  static String GetToken(String& AStr, StringView ASeparators);
  // The first token, possibly empty; true when one was taken.
  static bool GetToken(String& Str, StringView Separators, String& Token, bool IgnoreBlank);
  static String GetTokenR(String& Str, StringView Separators);
  static void TokenToStrings(StringView Str, char16_t Separator, TStrings& List, bool IgnoreBlank);
  static void TokenToStringsX(StringView Str, StringView Separators, TStrings& List, bool AClear = true);
  static String TokenFromStrings(char16_t Separator, const TStrings& List);
  static String TokenFromStringsX(StringView Separator, const TStrings& List);
  // "a; b(2)": the distinct tokens in sorted order, each with its count when above 1.
  static String CompactTokenedString(StringView AString);
};

class TKxRegEx;

// Multi-choice texts: comma-separated items, each plain or apostrophe-quoted ('it''s').
// C++ has no virtual class methods: a descendant replaces CompactTokenedMultiChoiceString by
// declaring its own, and callers name the class whose form they want.
class KALToken : public KRLToken {
 public:
  KALToken() = delete;

  // Cuts the first item off AText and returns it unquoted; ARegEx is the caller's and is used
  // for the match. A plain item keeps the white space around it; a quoted item gives the text
  // between its apostrophes. Empty, with AText unchanged, when no item can be taken.
  static String GetTokenFromMultiChoiceText(String& AText, TKxRegEx& ARegEx);
  // As CompactTokenedString, item by item; a malformed rest (a lone apostrophe) ends the count.
  static String CompactTokenedMultiChoiceString(StringView AString);
};

class KRLBase64 {
 public:
  KRLBase64() = delete;

  static String EncodeBase64(const TBytes& AData);
  // The whole stream from position 0; the stream's position is restored afterwards. A missing
  // stream is a programming error.
  static String EncodeBase64(TStream* AStream);
  // Lenient: characters outside the alphabet (padding, blanks, line breaks included) are
  // skipped; a pending group of two or three values still yields its bytes.
  static TBytes DecodeBase64(StringView AText);
};

}  // namespace kx
