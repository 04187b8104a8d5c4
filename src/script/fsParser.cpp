/*
 * Cuts source text into words, numbers, strings and punctuation by moving one cursor, FPosition,
 * which counts from 1. SetText loads the text and must come before reading; Clear sets the
 * comment, quote and character rules. The Get methods for words, numbers and strings first pass
 * blanks and comments when FSkipSpace is on, then answer the token, or an empty text when none of
 * that kind starts there. The Read methods try one form and put the cursor back when it does not
 * fit. A table of line feeds turns positions into line and column and back.
 */
#include "script/fsParser.h"

#include <algorithm>

#include "platform/rtl/NumberText.h"

namespace kx {

namespace fs_parser {

// Stands after the last character and is also what At answers outside the text. It is no digit, so
// the digit loops stop at the end without a bounds check.
constexpr char16_t kTerminator = 0;

bool IsDecimalDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsHexadecimalDigit(char16_t c) { return IsDecimalDigit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }
// The character must already have passed IsHexadecimalDigit; u'b' gives 11.
int HexDigitValue(char16_t c) {
  if (IsDecimalDigit(c)) return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return c - u'a' + 10;
}
bool IsLineEndChar(char16_t c) { return c == u'\r' || c == u'\n'; }
bool IsPunctuationChar(char16_t c) {
  return (c >= u'!' && c <= u'/') || (c >= u':' && c <= u'@') || (c >= u'[' && c <= u'`') || (c >= u'{' && c <= u'~');
}
// Every control character but the tab ends a string.
bool IsStringStop(char16_t c) { return c <= 8 || (c >= 10 && c <= 31); }

// "opener,closer"; without a comma the whole text is the opener and there is no closer.
void SplitBlock(StringView AValue, String& AOpener, String& ACloser) {
  // Only the first comma divides, so "(*,*)" gives the opener "(*" and the closer "*)".
  const std::size_t comma = AValue.find(u',');
  if (comma == StringView::npos) {
    AOpener = String(AValue);
    ACloser.clear();
  } else {
    AOpener = String(AValue.substr(0, comma));
    ACloser = String(AValue.substr(comma + 1));
  }
}

}  // namespace fs_parser

using namespace fs_parser;

// The keyword list must be sorted because IsKeyWord searches it with Find. The empty text puts the
// terminator in place and the cursor at 1.
TfsParser::TfsParser() {
  FKeywords.SetSorted(true);
  SetText(u"");
  Clear();
}

TfsParser::~TfsParser() = default;

// Resets the keywords and lexical rules only; the loaded text and the cursor stay as they are.
void TfsParser::Clear() {
  FKeywords.Clear();
  FCommentLine1 = u"//";
  SetCommentBlock1(u"{,}");
  SetCommentBlock2(u"(*,*)");
  FHexSequence = u"$";
  FIdentifierCharset.reset();
  FIdentifierCharset.set(u'_');
  for (char16_t c = u'0'; c <= u'9'; ++c) FIdentifierCharset.set(c);
  for (char16_t c = u'a'; c <= u'z'; ++c) FIdentifierCharset.set(c);
  for (char16_t c = u'A'; c <= u'Z'; ++c) FIdentifierCharset.set(c);
  FSkiPChar.clear();
  FSkipEOL = true;
  FStringQuotes = u"'";
  FSkipSpace = true;
  FSpecStrChar = false;
}

void TfsParser::SetCommentBlock1(StringView AValue) {
  FCommentBlock1 = String(AValue);
  SplitBlock(AValue, FCommentBlock11, FCommentBlock12);
}

void TfsParser::SetCommentBlock2(StringView AValue) {
  FCommentBlock2 = String(AValue);
  SplitBlock(AValue, FCommentBlock21, FCommentBlock22);
}

// Moves FLastPosition as well, so the last token start never points to a place left behind by a
// jump.
void TfsParser::SetPosition(std::int32_t AValue) {
  // Kept within the text and its terminator, so no request reads outside the source.
  FPosition = std::clamp(AValue, 1, FSize + 1);
  FLastPosition = FPosition;
}

String TfsParser::Text() const { return FText.substr(0, static_cast<std::size_t>(FSize)); }

// FSize leaves out the terminator and has to be set before the line table is built, since
// BuildLineTable runs up to it.
void TfsParser::SetText(StringView AValue) {
  FText = String(AValue);
  FText.push_back(kTerminator);
  FSize = static_cast<std::int32_t>(AValue.size());
  FPosition = 1;
  FLastPosition = 1;
  FYList.clear();
  if (FUseY) BuildLineTable(FYList);
}

// Replaces the whole set: digits, letters and the underscore stay word characters only if AText
// lists them. Codes from 127 up count as word characters in any case, through IsWordChar.
void TfsParser::ConstructCharset(StringView AText) {
  FIdentifierCharset.reset();
  for (char16_t c : AText) FIdentifierCharset.set(c & 0xFF);
}

char16_t TfsParser::At(std::int32_t APos) const {
  if (APos < 1 || APos > FSize) return kTerminator;
  return FText[static_cast<std::size_t>(APos - 1)];
}

// An empty AText never matches; otherwise an unset comment mark would seem to start at every
// position. The length check keeps the comparison off the terminator: with 5 characters, a
// two-character mark at position 5 needs 4 + 2 = 6 and fails.
bool TfsParser::StartsAt(std::int32_t APos, StringView AText) const {
  if (AText.empty() || APos < 1) return false;
  if (static_cast<std::size_t>(APos - 1) + AText.size() > static_cast<std::size_t>(FSize)) return false;
  return StringView(FText).substr(static_cast<std::size_t>(APos - 1), AText.size()) == AText;
}

// The comparison comes first, so the set is asked only about codes below 127.
bool TfsParser::IsWordChar(char16_t AChar) const { return AChar >= 127 || FIdentifierCharset.test(AChar); }

// Repeats until a pass finds neither a skip character nor a comment, because blanks and further
// comments may follow each one. FLastPosition then marks where the next token starts.
void TfsParser::SkipSpaces() {
  for (;;) {
    while (FPosition <= FSize) {
      const char16_t c = At(FPosition);
      // Every code up to 32 is a blank, a line feed included; only a CR can stop the skipping, and
      // only with FSkipEOL off.
      if (c > 32 || (c == u'\r' && !FSkipEOL)) break;
      ++FPosition;
    }
    // The skip character joins lines: GetEOL takes the blanks and the line end after it, even when
    // line ends are otherwise kept as tokens.
    if (!FSkiPChar.empty() && FPosition <= FSize && At(FPosition) == FSkiPChar[0]) {
      ++FPosition;
      GetEOL();
      continue;
    }
    if (FPosition < FSize) {
      if (StartsAt(FPosition, FCommentLine1) || StartsAt(FPosition, FCommentLine2)) {
        // Without SkipEOL a comment after code leaves the line's CR for GetEOL to find; one that
        // starts a line runs to the LF.
        const bool stopAtCR = !FSkipEOL && !(FPosition == 1 || At(FPosition - 1) == u'\n');
        while (FPosition <= FSize) {
          const char16_t c = At(FPosition);
          if (c == u'\n' || (stopAtCR && c == u'\r')) break;
          ++FPosition;
        }
        continue;
      }
      const String* closer = nullptr;
      if (!FCommentBlock1.empty() && StartsAt(FPosition, FCommentBlock11)) {
        closer = &FCommentBlock12;
      } else if (!FCommentBlock2.empty() && StartsAt(FPosition, FCommentBlock21)) {
        closer = &FCommentBlock22;
      }
      if (closer != nullptr) {
        if (closer->empty()) {
          // An opener without a closer: nothing could end the comment, so the rest of the text is one.
          FPosition = FSize + 1;
          continue;
        }
        const auto length = static_cast<std::int32_t>(closer->size());
        FPosition += length;
        while (FPosition <= FSize && !StartsAt(FPosition, *closer)) ++FPosition;
        // Steps past the closer. When none was found the cursor is already at FSize + 1, and the
        // limit holds it there.
        FPosition = std::min(FPosition + length, FSize + 1);
        continue;
      }
    }
    break;
  }
  FLastPosition = FPosition;
}

// Can answer true only with FSkipEOL off and a CR ahead, since SkipSpaces passes everything else.
// A run of CR and LF counts as one line end. Blanks and comments stay skipped even when the answer
// is false.
bool TfsParser::GetEOL() {
  SkipSpaces();
  if (FPosition > FSize || !IsLineEndChar(At(FPosition))) return false;
  while (FPosition <= FSize && IsLineEndChar(At(FPosition))) ++FPosition;
  return true;
}

String TfsParser::GetWord() {
  if (FSkipSpace) SkipSpaces();
  const std::int32_t start = FPosition;
  const char16_t first = At(FPosition);
  // A digit may continue a word but not start one, so "a1" is a word and "1a" is not. On failure
  // only the blanks have been passed.
  if (FPosition > FSize || !((IsWordChar(first) && !IsDecimalDigit(first)) || first >= 127)) return String();
  while (FPosition <= FSize && IsWordChar(At(FPosition))) ++FPosition;
  return FText.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(FPosition - start));
}

// A keyword gives an empty text, yet the cursor has already moved past it; a caller that wants to
// read it again must set the position back.
String TfsParser::GetIdent() {
  String word = GetWord();
  if (IsKeyWord(word)) word.clear();
  return word;
}

// Find relies on the sorted order set in the constructor. The case-sensitive search compares each
// keyword exactly instead.
bool TfsParser::IsKeyWord(StringView AWord) const {
  if (FCaseSensitive) {
    for (int i = 0; i < FKeywords.Count(); ++i) {
      if (FKeywords[i] == AWord) return true;
    }
    return false;
  }
  int index = 0;
  return FKeywords.Find(AWord, index);
}

// Does not skip blanks itself: a blank at the cursor gives an empty text and the cursor stays.
String TfsParser::GetChar() {
  const char16_t c = At(FPosition);
  if (FPosition > FSize || !IsPunctuationChar(c)) return String();
  ++FPosition;
  return String(1, c);
}

bool TfsParser::ReadInteger() {
  const std::int32_t start = FPosition;
  // The prefix counts only with a hexadecimal digit after it: "$1F" is read whole, while for "$G"
  // the cursor returns to the "$".
  if (!FHexSequence.empty() && StartsAt(FPosition, FHexSequence)) {
    FPosition += static_cast<std::int32_t>(FHexSequence.size());
    if (!IsHexadecimalDigit(At(FPosition))) {
      FPosition = start;
      return false;
    }
    while (IsHexadecimalDigit(At(FPosition))) ++FPosition;
    return true;
  }
  if (!IsDecimalDigit(At(FPosition))) return false;
  while (IsDecimalDigit(At(FPosition))) ++FPosition;
  return true;
}

// Accepts plain integers too, as both the fraction and the exponent are optional.
bool TfsParser::ReadReal() {
  const std::int32_t start = FPosition;
  if (!ReadInteger()) return false;
  if (At(FPosition) == u'.') {
    ++FPosition;
    if (!IsDecimalDigit(At(FPosition))) {
      // "1..2" and "1." are integers followed by points.
      FPosition = start;
      return false;
    }
    while (IsDecimalDigit(At(FPosition))) ++FPosition;
  }
  const char16_t e = At(FPosition);
  if (e == u'E' || e == u'e') {
    std::int32_t p = FPosition + 1;
    if (At(p) == u'+' || At(p) == u'-') ++p;
    // The exponent is looked at through p first, so in "2em" the number ends after "2" and the "e"
    // remains for the next token.
    if (IsDecimalDigit(At(p))) {
      while (IsDecimalDigit(At(p))) ++p;
      FPosition = p;
    }
  }
  return true;
}

String TfsParser::GetNumber() {
  if (FSkipSpace) SkipSpaces();
  const std::int32_t start = FPosition;
  // The real form is tried first because ReadInteger would stop at the point of "1.5". For "1..2"
  // ReadReal fails and puts the cursor back, and ReadInteger then takes the "1".
  if (!ReadReal() && !ReadInteger()) {
    FPosition = start;
    return String();
  }
  String result = FText.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(FPosition - start));
  // Brings another hexadecimal prefix to the "$" form: with "0x" as the sequence, "0x1F" is
  // answered as "$1F".
  if (!FHexSequence.empty() && FHexSequence != u"$") {
    std::size_t at = 0;
    while ((at = result.find(FHexSequence, at)) != String::npos) {
      result.replace(at, FHexSequence.size(), u"$");
      at += 1;
    }
  }
  return result;
}

// Only the first character of FStringQuotes serves as the quote. AValue grows only when the
// closing quote is found; otherwise the cursor returns to the opening quote.
bool TfsParser::ReadQuotedPart(String& AValue) {
  if (FStringQuotes.empty() || FPosition > FSize || At(FPosition) != FStringQuotes[0]) return false;
  const char16_t quote = FStringQuotes[0];
  const std::int32_t start = FPosition;
  String value;
  for (;;) {
    ++FPosition;
    char16_t c = At(FPosition);
    if (FSpecStrChar && c == u'\\') {
      ++FPosition;
      c = At(FPosition);
      const char16_t lower = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
      if (lower == u'n') {
        value += u'\n';
      } else if (lower == u'r') {
        value += u'\r';
      } else if (lower == u'x') {
        std::uint32_t code = 0;
        bool any = false;
        // Takes as many hexadecimal digits as follow, so "\x41" gives "A" but "\x41B" is the
        // single code 41B. Without a digit nothing is added.
        while (IsHexadecimalDigit(At(FPosition + 1))) {
          ++FPosition;
          code = code * 16 + static_cast<std::uint32_t>(HexDigitValue(At(FPosition)));
          any = true;
        }
        if (any) value += static_cast<char16_t>(code);
        c = At(FPosition);
      } else {
        value += c;
      }
    } else if (c == quote) {
      // Without escapes a doubled quote stands for one quote: 'it''s' reads as it's. With
      // FSpecStrChar on, the first quote of the pair ends this part.
      if (FSpecStrChar || At(FPosition + 1) != quote) {
        ++FPosition;
        AValue += value;
        return true;
      }
      value += quote;
      ++FPosition;
    } else {
      value += c;
    }
    // Tests the source character and not the one produced, so the escape "\n" does not end the
    // string while a real line break does. The terminator stops an unclosed string at the end of
    // the text.
    if (IsStringStop(c)) break;
  }
  FPosition = start;
  return false;
}

bool TfsParser::ReadCodePart(String& AValue) {
  if (FPosition > FSize || At(FPosition) != u'#') return false;
  const std::int32_t start = FPosition;
  ++FPosition;
  const std::int32_t numberStart = FPosition;
  if (!ReadInteger()) {
    FPosition = start;
    return false;
  }
  const String number =
      FText.substr(static_cast<std::size_t>(numberStart - 1), static_cast<std::size_t>(FPosition - numberStart));
  // With the default prefix both #65 and #$41 append "A".
  AValue += static_cast<char16_t>(StrToInt(number));
  return true;
}

// Joins parts that touch: 'ab'#65'c' gives 'abAc'. The answer is wrapped in single quotes whatever
// quote the source uses, so an empty literal gives two quotes and differs from the empty text for
// no string. Quotes inside the value are not doubled again.
String TfsParser::GetString() {
  if (FSkipSpace) SkipSpaces();
  String value;
  bool any = false;
  while (ReadQuotedPart(value) || ReadCodePart(value)) any = true;
  if (!any) return String();
  return u"'" + value + u"'";
}

// Depth starts at 1 because the opening bracket must already have been read. From "a[b]c]" it
// answers "a[b]c" and leaves the cursor on the last bracket; without a closing bracket it takes
// the rest of the text. Brackets inside quotes do not count.
String TfsParser::GetFRString() {
  const std::int32_t start = FPosition;
  int depth = 1;
  bool inDouble = false;
  bool inSingle = false;
  while (FPosition <= FSize) {
    const char16_t c = At(FPosition);
    if (!inDouble && !inSingle) {
      if (c == u'<' || c == u'[') {
        ++depth;
      } else if (c == u'>' || c == u']') {
        if (--depth == 0) break;
      }
    }
    if (c == u'"' && !inSingle) {
      inDouble = !inDouble;
    } else if (c == u'\'' && !inDouble) {
      inSingle = !inSingle;
    }
    ++FPosition;
  }
  return FText.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(FPosition - start));
}

// Each entry is the position just before a line starts: "ab", a line feed and "cd" give 0 and 3.
void TfsParser::BuildLineTable(std::vector<std::int32_t>& ATable) const {
  ATable.clear();
  ATable.push_back(0);
  for (std::int32_t i = 1; i <= FSize; ++i) {
    if (At(i) == u'\n') ATable.push_back(i);
  }
}

const std::vector<std::int32_t>& TfsParser::LineTable(std::vector<std::int32_t>& AScratch) const {
  // The table is built with the text; a table switched on later is built on demand.
  if (FUseY && !FYList.empty()) return FYList;
  // The answer then refers to AScratch, so the caller must keep that vector alive while using it.
  BuildLineTable(AScratch);
  return AScratch;
}

String TfsParser::GetXYPosition() const {
  std::vector<std::int32_t> scratch;
  const std::vector<std::int32_t>& table = LineTable(scratch);
  // The first entry not less than the position: a line feed belongs to the line it ends.
  const auto it = std::lower_bound(table.begin(), table.end(), FPosition);
  const auto line = static_cast<std::int32_t>(it - table.begin());
  const std::int32_t y = std::max(line, 1);
  // With the entries 0 and 3, position 3 is "1:3", the line feed itself, and position 4 is "2:1".
  const std::int32_t x = FPosition - table[static_cast<std::size_t>(y - 1)];
  return IntToStr(y) + u":" + IntToStr(x);
}

std::int32_t TfsParser::GetPlainPosition(const TPoint& APoint) const {
  std::vector<std::int32_t> scratch;
  const std::vector<std::int32_t>& table = LineTable(scratch);
  const int index = APoint.Y - 1;
  if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return -1;
  return table[static_cast<std::size_t>(index)] + APoint.X;
}

}  // namespace kx
