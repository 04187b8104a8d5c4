// The framework's regular expressions: Perl-style patterns over UTF-16 text, repeated matching
// through a subject, sub-expression access and Perl-style replacement templates (TKxRegEx), and
// four one-shot functions over it (KRLRegEx).
//
// Matching is done by PCRE2's 16-bit library ("libpcre2-16.so.0"), loaded at run time through
// KRLDllFunc as the dynamic loader finds it (not from the host executable's folder) and bound
// once for the process. Patterns and subjects are sequences of 16-bit code units, not UTF-16
// (a surrogate pair counts as two); positions are 1-based code-unit positions. PCRE2 studies a
// pattern while compiling it, so no separate study step runs, and no callout is ever installed.
// Choices of this build:
// - A pattern the engine rejects is reported when it is compiled, as EKxRegex with the usual
//   "Chyba pri uskutočňovaní regulárneho výrazu (%s)" and the engine's own message.
// - Match errors of PCRE2 are numbered as the framework has always numbered them (-1 "No match"
//   … -30, -996 … -999), so the texts stay the same; an error without such a number keeps
//   PCRE2's number and reads "Unknown error".
// - "$'" and "\'" in a template insert the text after the match.
// - The options in force are those of the last compilation, for the search flags too.
// - Setting the subject forgets the last match, so nothing is replaced at stale positions.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SPcreLibraryName = u"libpcre2-16.so.0";

inline constexpr StringView SKxRegExEmpty = u"Nie je zadaný regulárny výraz";
inline constexpr StringView SKxRegExExecError = u"Chyba pri uskutočňovaní regulárneho výrazu (%s)";
inline constexpr StringView SKxRegExCountWithoutMatch =
    u"Zistenie počtu nájdených skupín je možné po predchádzajúcom nájdení zhody";
inline constexpr StringView SKxRegExReplaceWithoutMatch = u"Pre nahradenie je vyžadované predchádzajúce nájdenie zhody";
inline constexpr StringView SPcreLibraryNotLoaded = u"PCRE library not loaded";

// The framework's regular-expression error.
KX_EXCEPTION_CLASS(EKxRegex, Exception);

// The engine's error: ErrorCode is the engine's error number, 0 when the library is not loaded.
class EPCREError : public Exception {
 public:
  EPCREError(StringView message, int errorCode) : Exception(message), errorCode_(errorCode) {}
  String ClassName() const override { return u"EPCREError"; }
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<EPCREError>(*this); }
  [[noreturn]] void Raise() const override { throw *this; }
  int ErrorCode() const { return errorCode_; }

 private:
  int errorCode_;
};

// The engine's text for an error number of a search ("No match", "Required value is null" …);
// "Unknown error" for a number it does not know.
String PcreErrorText(int AErrorCode);

using TKxRegExFuncFindResult = std::vector<String>;

class TKxRegEx {
 public:
  enum TKxPerlRegExOptions : std::uint8_t {
    preCaseLess = 0,
    preMultiLine = 1,
    preSingleLine = 2,
    preExtended = 3,
    preAnchored = 4,
    preUnGreedy = 5,
    preNoAutoCapture = 6,
  };
  // A set of options; bit n stands for the option of ordinal n.
  class TKxPerlRegExOption {
   public:
    constexpr TKxPerlRegExOption() = default;
    constexpr TKxPerlRegExOption(std::initializer_list<TKxPerlRegExOptions> options) {
      for (TKxPerlRegExOptions o : options) bits_ = static_cast<std::uint8_t>(bits_ | (1u << o));
    }
    static constexpr TKxPerlRegExOption FromBits(std::uint8_t bits) {
      TKxPerlRegExOption r;
      r.bits_ = bits;
      return r;
    }
    constexpr bool Contains(TKxPerlRegExOptions option) const { return (bits_ & (1u << option)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr std::uint8_t Bits() const { return bits_; }
    friend constexpr bool operator==(TKxPerlRegExOption a, TKxPerlRegExOption b) { return a.bits_ == b.bits_; }

   private:
    std::uint8_t bits_ = 0;
  };

  TKxRegEx();
  ~TKxRegEx();
  TKxRegEx(const TKxRegEx&) = delete;
  TKxRegEx& operator=(const TKxRegEx&) = delete;

  const String& GetSubject() const { return fSubject; }
  // Also sets Start to 1.
  void SetSubject(StringView AValue);
  const String& GetRegEx() const { return fRegEx; }
  // A different pattern drops the compiled form; the same one changes nothing.
  void SetRegEx(StringView AValue);
  TKxPerlRegExOption GetOptions() const;
  // Takes effect at the next compilation (a new pattern, or after Replace).
  void SetOptions(TKxPerlRegExOption AValue);
  int GetStart() const { return fStart; }
  // Values below 1 are stored as 1.
  void SetStart(int AValue);
  const String& GetReplacement() const { return fReplacement; }
  void SetReplacement(StringView AValue) { fReplacement = String(AValue); }

  // True exactly when the pattern is compiled and the last search found a match.
  bool GetFoundMatch() const;
  String GetMatchedExpression() const;
  int GetMatchedOffset() const;
  int GetMatchedLength() const;
  // The highest group that took part in the last match.
  int GetSubExpressionCount() const;

  void Study();
  bool Match();
  bool MatchAgain();
  String Replace();
  bool ReplaceAll();
  // Group Index of the last match (0 = the whole match); empty for a group that did not take
  // part. An index outside 0 to SubExpressionCount is the engine's error -7.
  String GetSubExpressions(int Index) const;
  // 1-based start of group Index; 0 for a group that did not take part.
  int GetSubExpressionOffsets(int Index) const;

  static String EscapeRegExChars(StringView S);

 private:
  struct TEngine;

  void Compile();
  bool Search(int AStart);
  String ExpandTemplate() const;
  String GroupText(int Index) const;

  std::unique_ptr<TEngine> fRE;
  String fRegEx;
  String fSubject;
  std::uint32_t fOptions = 0;
  bool fCompiled = false;
  int fStart = 1;
  String fReplacement;
};

class KRLRegEx {
 public:
  KRLRegEx() = delete;

  static bool Match(StringView ASubject, StringView ARegExpression);
  // Group 1 of the first match; empty when there is no match or no group.
  static String FindFirst(StringView ASubject, StringView ARegEx);
  // Groups 1 to SubExpressionCount of the first match (not of later ones).
  static TKxRegExFuncFindResult FindAll(StringView ASubject, StringView ARegEx);
  // Replaces every match; ASubject changes only when something was found.
  static bool Replace(String& ASubject, StringView AFrom, StringView ATo,
                      TKxRegEx::TKxPerlRegExOption AOptions = TKxRegEx::TKxPerlRegExOption());
};

// Binds the engine library (once for the process; it stays loaded until the process ends).
void InitializeKxRegEx();

namespace regex_internal {
// Binds the named library instead, for tests of a missing library; the previous one stays loaded.
void BindEngineLibrary(StringView AFileName);
}  // namespace regex_internal

}  // namespace kx
