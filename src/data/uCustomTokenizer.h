// A table-driven tokenizer over one regular-expression object: the descendant fills the token
// table (entry 0 is reported at the end of the text, the last entry when nothing matches),
// tokens are read one at a time with one level of push-back, and errors name the line and
// column of the position after the last token together with the whole text.
// Line and column count carriage-return/line-feed pairs only; a lone LF or CR starts no line.
#pragma once

#include <vector>

#include "core/uRegex.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SKxTokenExpected =
    u"Bol očakávaný symbol \"%s\", ale vrátený bol symbol \"%s\" s hodnotou \"%s\" - riadok %d, stĺpec %d.\r\n\r\n%s";
inline constexpr StringView SKxTokenUnexpected =
    u"Symbol \"%s\" s hodnotou \"%s\" nebol očakávaný - riadok %d, stĺpec %d.\r\n\r\n%s";
inline constexpr StringView SKxTokenUnknown = u"Neznámy symbol \"%s\" - riadok %d, stĺpec %d\r\n\r\n%s";

KX_EXCEPTION_CLASS(EKxTokenError, Exception);

struct TKxTokenRec {
  String Name;
  String RegEx;
};

class TKxCustomTokenizer {
 public:
  explicit TKxCustomTokenizer(StringView AText);
  virtual ~TKxCustomTokenizer();
  TKxCustomTokenizer(const TKxCustomTokenizer&) = delete;
  TKxCustomTokenizer& operator=(const TKxCustomTokenizer&) = delete;

  int Next(String& AValue);
  void CheckNext(int AToken, String& AValue);
  // One level only: a second push-back before the next Next is a programming error.
  void PushLastTokenBack();

  [[noreturn]] void UnexpectedToken(int AExpectedToken) const;
  [[noreturn]] void UnexpectedToken() const;
  [[noreturn]] void UnknownToken() const;

  const String& Text() const { return fText; }
  int Line() const;
  int Column() const;
  int ActualOffset() const { return fActualOffset; }
  String RemainingText() const;

 protected:
  // True for the tokens Next passes over (blanks, comments…).
  virtual bool IsSkipToken(int AToken) const;
  virtual TKxRegEx::TKxPerlRegExOption RegExOptions() const;

  TKxRegEx fRegEx;
  String fText;
  int fBracketLevel = 0;
  int fLastToken = 0;
  String fLastValue;
  bool fReturnLastToken = false;
  std::vector<TKxTokenRec> fTokens;

 private:
  int FindToken(String& AValue);

  int fPosition = 1;      // 1-based start of the unread text
  int fActualOffset = 0;  // start of the last match
};

}  // namespace kx
