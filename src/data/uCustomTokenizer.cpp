/*
 * Reads a text token by token: Next asks FindToken for a table index and a value, drops skipped
 * tokens, and remembers the last result for push-back and error messages. FindToken alone advances
 * the read position, from which line, column and remaining text are worked out on demand.
 */
#include "data/uCustomTokenizer.h"

#include "platform/rtl/Format.h"

namespace kx {

TKxCustomTokenizer::TKxCustomTokenizer(StringView AText) : fText(AText) {
  // A virtual call here would not reach a descendant's RegExOptions, so FindToken sets the options
  // again before matching.
  fRegEx.SetOptions(TKxRegEx::TKxPerlRegExOption::FromBits(17));
  fRegEx.SetSubject(fText);
}

TKxCustomTokenizer::~TKxCustomTokenizer() = default;

bool TKxCustomTokenizer::IsSkipToken(int) const { return false; }

TKxRegEx::TKxPerlRegExOption TKxCustomTokenizer::RegExOptions() const {
  return TKxRegEx::TKxPerlRegExOption::FromBits(17);
}

// Entries are tried in table order and the first match wins, even if a later one would match more
// text, so put the more specific patterns first.
int TKxCustomTokenizer::FindToken(String& AValue) {
  AValue.clear();
  fRegEx.SetOptions(RegExOptions());
  const int count = static_cast<int>(fTokens.size());
  // The position just past the last character is still tried, so a pattern that matches empty text
  // can win there over entry 0.
  if (fPosition <= static_cast<int>(fText.size()) + 1) {
    for (int i = 0; i < count; ++i) {
      if (fTokens[i].RegEx.empty()) continue;
      fRegEx.SetRegEx(fTokens[i].RegEx);
      fRegEx.SetStart(fPosition);
      if (fRegEx.MatchAgain()) {
        fActualOffset = fRegEx.GetMatchedOffset();
        AValue = fRegEx.GetMatchedExpression();
        fPosition = fActualOffset + fRegEx.GetMatchedLength();
        return i;
      }
    }
  }
  if (fPosition > static_cast<int>(fText.size())) return 0;
  // The position stays put when nothing matches, so another read meets the same text.
  return count - 1;
}

int TKxCustomTokenizer::Next(String& AValue) {
  if (fReturnLastToken) {
    fReturnLastToken = false;
    AValue = fLastValue;
    return fLastToken;
  }
  int token;
  do {
    token = FindToken(AValue);
  } while (IsSkipToken(token) && !AValue.empty());
  fLastToken = token;
  fLastValue = AValue;
  return token;
}

void TKxCustomTokenizer::CheckNext(int AToken, String& AValue) {
  if (Next(AValue) != AToken) UnexpectedToken(AToken);
}

void TKxCustomTokenizer::PushLastTokenBack() {
  Assert(!fReturnLastToken, u"uCustomTokenizer", __LINE__);
  fReturnLastToken = true;
}

int TKxCustomTokenizer::Line() const {
  int line = 1;
  for (int i = 0; i + 1 < static_cast<int>(fText.size()) && i + 1 < fPosition; ++i)
    if (fText[i] == u'\r' && fText[i + 1] == u'\n') ++line;
  return line;
}

int TKxCustomTokenizer::Column() const {
  int lf = 0;  // 1-based position of the LF of the last pair ending at or before the position
  for (int i = 0; i + 1 < static_cast<int>(fText.size()) && i + 2 <= fPosition; ++i)
    if (fText[i] == u'\r' && fText[i + 1] == u'\n') lf = i + 2;
  return fPosition - lf;
}

String TKxCustomTokenizer::RemainingText() const {
  // The position already lies behind a pushed-back token, so the start of the last match is used
  // to include it.
  const int from = fReturnLastToken ? fActualOffset : fPosition;
  if (from < 1 || from > static_cast<int>(fText.size())) return from < 1 ? fText : String();
  return fText.substr(from - 1);
}

void TKxCustomTokenizer::UnexpectedToken(int AExpectedToken) const {
  // The table needs an entry for the index, as at() throws its own exception otherwise.
  const String& expected = fTokens.at(AExpectedToken).Name;
  const String& last = fTokens.at(fLastToken).Name;
  throw EKxTokenError(SKxTokenExpected, {expected, last, fLastValue, Line(), Column(), fText});
}

void TKxCustomTokenizer::UnexpectedToken() const {
  throw EKxTokenError(SKxTokenUnexpected, {fTokens.at(fLastToken).Name, fLastValue, Line(), Column(), fText});
}

void TKxCustomTokenizer::UnknownToken() const {
  throw EKxTokenError(SKxTokenUnknown, {fLastValue, Line(), Column(), fText});
}

}  // namespace kx
