/*
 * Prepares condition and display text for the expression parser by dropping brace comments,
 * cutting off one statement and squeezing out its blanks. Normalizing takes two passes: the first
 * finds the statement's end and overwrites each keyword with marker characters, the second removes
 * blanks and then turns the markers back into spaced words. Both passes must agree on where
 * apostrophe strings begin and end.
 */
#include "script/qrexprText.h"

#include <algorithm>

namespace kx {

namespace {

// One mark per keyword, repeated to the keyword's length, so marking never shifts a position and
// adjacent keywords such as "and not" stay distinguishable.
constexpr char16_t kNotMark = 1;
constexpr char16_t kAndMark = 2;
constexpr char16_t kOrMark = 3;

// Dot, underscore and digits are not delimiters, so the "or" in "T.or" stays part of a name.
bool IsDelimiter(char16_t c) {
  static constexpr StringView kDelimiters = u",:;!?-+*/=%\u00A7~|\\'\"<>(){}[] \t\r\n";
  return kDelimiters.find(c) != StringView::npos;
}

char16_t LowerAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// AWord must be lower case, and the caller must have checked that the text is long enough.
bool SameWordAt(const String& AText, std::size_t APos, StringView AWord) {
  for (std::size_t i = 0; i < AWord.size(); ++i)
    if (LowerAscii(AText[APos + i]) != AWord[i]) return false;
  return true;
}

// A keyword of ALength characters at APos (0-based) stands between delimiters or the text's ends.
bool IsKeywordSpan(const String& AText, std::size_t APos, std::size_t ALength) {
  // APos must not exceed the text size, or this unsigned difference wraps.
  if (AText.size() - APos < ALength) return false;
  if (APos > 0 && !IsDelimiter(AText[APos - 1])) return false;
  const std::size_t after = APos + ALength;
  return after >= AText.size() || IsDelimiter(AText[after]);
}

bool IsOuterBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Cuts off the first statement with the keywords replaced by marker characters.
String SplitConditionText(String& AText, char16_t ASeparator) {
  // The loop reads text[0] before any length check, so empty text must leave here.
  if (AText.empty()) return String();
  String text = AText;
  bool inString = false;
  std::size_t pos = 0;
  for (;;) {
    if (!inString) {
      if (text[pos] == u'\r' && pos + 1 < text.size() && text[pos + 1] == u'\n') {
        text[pos] = u' ';
        text[pos + 1] = u' ';
      } else if (text[pos] == u'\t') {
        text[pos] = u' ';
      }
    }
    if (text[pos] == u'\'' && pos + 1 < text.size() && text[pos + 1] == u'\'') {
      // The pair is passed over and the step repeats at the new position (at most the last one).
      pos = std::min(pos + 2, text.size() - 1);
      continue;
    }
    if (text[pos] == u'\'') inString = !inString;
    if (!inString) {
      if (IsKeywordSpan(text, pos, 3)) {
        if (SameWordAt(text, pos, u"and"))
          text.replace(pos, 3, 3, kAndMark);
        else if (SameWordAt(text, pos, u"not"))
          text.replace(pos, 3, 3, kNotMark);
      }
      if (IsKeywordSpan(text, pos, 2) && SameWordAt(text, pos, u"or")) text.replace(pos, 2, 2, kOrMark);
    }
    if (pos + 1 >= text.size()) break;
    // Only apostrophes shield a separator; one inside parentheses ends the statement too.
    if (!inString && text[pos] == ASeparator) break;
    ++pos;
  }
  String statement = text.substr(0, pos + 1);
  if (!statement.empty() && statement.back() == ASeparator) statement.pop_back();
  std::size_t first = 0;
  while (first < statement.size() && IsOuterBlank(statement[first])) ++first;
  std::size_t last = statement.size();
  while (last > first && IsOuterBlank(statement[last - 1])) --last;
  // Cut from the unmarked original, so the next call sees its keywords intact; pos fits both texts
  // because marking kept the length.
  AText = AText.substr(pos + 1);
  return statement.substr(first, last - first);
}

void ReplaceAll(String& AText, StringView AFrom, StringView ATo) {
  std::size_t pos = 0;
  while ((pos = AText.find(AFrom, pos)) != String::npos) {
    AText.replace(pos, AFrom.size(), ATo);
    // Skips the inserted text so it is not searched again. AFrom must not be empty, or the search
    // would never end.
    pos += ATo.size();
  }
}

}  // namespace

int PosAfterSecondDot(StringView AText) {
  int dots = 0;
  // For "A.B.C" this gives 4, which is also the 0-based index of "C".
  for (std::size_t i = 0; i < AText.size(); ++i)
    if (AText[i] == u'.' && ++dots == 2) return static_cast<int>(i) + 1;
  return 0;
}

void RemoveBraceComments(String& AText) {
  String kept;
  kept.reserve(AText.size());
  bool inComment = false;
  bool inString = false;
  for (char16_t c : AText) {
    if (inComment) {
      if (c == u'}') inComment = false;
      continue;
    }
    // A doubled apostrophe toggles twice and leaves the state as it was; apostrophes within a
    // comment never get here.
    if (c == u'\'') inString = !inString;
    if (c == u'{' && !inString) {
      inComment = true;
      continue;
    }
    kept.push_back(c);
  }
  AText = std::move(kept);
}

String NormalizeConditionText(String& AText, char16_t ASeparator) {
  const String statement = SplitConditionText(AText, ASeparator);
  String squeezed;
  squeezed.reserve(statement.size());
  bool inString = false;
  for (std::size_t i = 0; i < statement.size(); ++i) {
    const char16_t c = statement[i];
    if (c == u'\'' && i + 1 < statement.size() && statement[i + 1] == u'\'') {
      squeezed.append(2, u'\'');
      ++i;
      continue;
    }
    if (c == u'\'') inString = !inString;
    if (c == u' ' && !inString) continue;
    squeezed.push_back(c);
  }
  // Runs after the squeeze, which would otherwise strip these blanks: "x > 1 or y" becomes "x>1",
  // two marks, "y", then "x>1 or y".
  ReplaceAll(squeezed, String(3, kNotMark), u" not ");
  ReplaceAll(squeezed, String(3, kAndMark), u" and ");
  ReplaceAll(squeezed, String(2, kOrMark), u" or ");
  return squeezed;
}

}  // namespace kx
