/*
 * Splits a text at delimiter words and keeps the result as a sorted list of points, which the
 * cursor methods then walk. Parse collects candidates through Examine, sorts them, adds a point at
 * each end where needed, and removes those that lie inside a phrase or overlap an earlier word. A
 * token's text is not stored: TokenText cuts it from the kept copy of the text, between two
 * neighbouring points, leaving out the positions in fEscPoss. Parse must therefore run before the
 * cursor is used.
 */
#include "data/uWordParser.h"

#include <algorithm>

#include "platform/rtl/Exceptions.h"

namespace kx {

namespace {

bool IsBlankChar(char16_t AChar) { return AChar == u'\t' || AChar == u'\n' || AChar == u'\r' || AChar == u' '; }

// These delimiters need no blank after them, so "(a" still splits at the parenthesis.
bool IsSpecialChar(char16_t AChar) { return AChar == u'(' || AChar == u')' || AChar == u'+' || AChar == u'-'; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TKxDelimPointList

int TKxDelimPointList::AddValue(const TKxDelimPoint& APoint) { return Add(new TKxDelimPoint(APoint)); }

void TKxDelimPointList::InsertValue(int AIndex, const TKxDelimPoint& APoint) {
  Insert(AIndex, new TKxDelimPoint(APoint));
}

const TKxDelimPoint& TKxDelimPointList::Point(int AIndex) const { return *static_cast<TKxDelimPoint*>(Get(AIndex)); }

void TKxDelimPointList::DeleteAndFree(int AIndex) {
  Assert(AIndex >= 0 && AIndex < Count(), SWordParserUnit, __LINE__);
  Delete(AIndex);
}

// Clear frees the blocks, so the values are copied out first and added again as new blocks.
// References obtained from Point do not survive this.
void TKxDelimPointList::SortPoints() {
  std::vector<TKxDelimPoint> points;
  points.reserve(static_cast<std::size_t>(Count()));
  for (int i = 0; i < Count(); ++i) points.push_back(Point(i));
  std::stable_sort(points.begin(), points.end(), [](const TKxDelimPoint& A, const TKxDelimPoint& B) {
    // On equal positions Phrase (-2) comes before PlainWord (-1), and both before the words.
    return A.fPos != B.fPos ? A.fPos < B.fPos : A.DelimIndex < B.DelimIndex;
  });
  Clear();
  for (const TKxDelimPoint& point : points) AddValue(point);
}

// Frees the point's block whenever the list drops an entry. The destructor calls Clear itself,
// because the base destructor could no longer reach this override.
void TKxDelimPointList::Notify(void* AItem, TListNotification AAction) {
  if (AAction == lnDeleted) delete static_cast<TKxDelimPoint*>(AItem);
  TList::Notify(AItem, AAction);
}

// ---------------------------------------------------------------------------------------------
// TKxWordParser

void TKxWordParser::AddDelimWord(const String& ADelimWord, bool AWhiteSpaceBeforeWord) {
  // The first entry keeps its spelling and its flag; adding the word again with another flag
  // changes nothing.
  for (const TDelimWord& word : fDelimWords)
    if (SameText(word.Word, ADelimWord)) return;
  fDelimWords.push_back({ADelimWord, std::make_unique<TDelimWordExt>(AWhiteSpaceBeforeWord)});
}

// Points hold indexes into this list, so Token and TokenText need a new Parse afterwards.
void TKxWordParser::ClearDelimWords() { fDelimWords.clear(); }

// PlainWord and Phrase are negative and cover no delimiter text, hence 0.
int TKxWordParser::WordLength(std::int32_t AIndex) const {
  return AIndex >= 0 ? static_cast<int>(fDelimWords.at(static_cast<std::size_t>(AIndex)).Word.size()) : 0;
}

void TKxWordParser::Examine(int APos, const String& AWord, std::int32_t AIndex, bool AWhiteBefore) {
  const int length = static_cast<int>(fText.size());
  const int after = APos + static_cast<int>(AWord.size());  // 1-based position after the occurrence
  const bool isPhrase = AIndex == TKxDelimPoint::Phrase;
  // A word that starts with a letter-like character counts only where a blank (or the end) follows.
  if (!IsBlankChar(AWord[0]) && !IsSpecialChar(AWord[0]) && !isPhrase && after <= length &&
      !IsBlankChar(fText[static_cast<std::size_t>(after - 1)]))
    return;
  // Tested after the check above, so an escape character before something that is no delimiter
  // stays in the text. Otherwise only the escape character is dropped and the delimiter becomes
  // ordinary text.
  if (APos > 1 && fEscapeChar != 0 && fText[static_cast<std::size_t>(APos - 2)] == fEscapeChar) {
    fEscPoss.insert(APos - 1);
    return;
  }
  if (APos == 1 || !AWhiteBefore || IsBlankChar(fText[static_cast<std::size_t>(APos - 2)]))
    fPoints.AddValue({APos, AIndex});
}

void TKxWordParser::Parse(const String& AText) {
  fText = AText;
  fPhraseOpen = false;
  // Longest first gives longer words the lower index, which SortPoints uses to break ties. It must
  // precede the search, since points store these indexes.
  std::stable_sort(fDelimWords.begin(), fDelimWords.end(),
                   [](const TDelimWord& A, const TDelimWord& B) { return A.Word.size() > B.Word.size(); });
  fPoints.Clear();
  fEscPoss.clear();

  for (std::size_t i = 0; i < fDelimWords.size(); ++i) {
    const String& word = fDelimWords[i].Word;
    if (word.empty()) continue;
    // Resuming at p + 1 also finds overlapping occurrences; the loop below removes them.
    for (int p = Pos(word, fText); p > 0; p = Pos(word, fText, p + 1))
      Examine(p, word, static_cast<std::int32_t>(i), fDelimWords[i].Ext->FWhiteBefore);
  }
  if (fPhraseChar != 0) {
    const String phrase(1, fPhraseChar);
    for (int p = Pos(phrase, fText); p > 0; p = Pos(phrase, fText, p + 1))
      Examine(p, phrase, TKxDelimPoint::Phrase, false);
  }
  fPoints.SortPoints();

  // Guarantees a first point at position 1 that is not a phrase character, so the loop can start
  // at 1 and look back. For "a AND b" split at AND the points become 1, 3 and 8.
  if (fPoints.Count() == 0 || fPoints.Point(0).fPos > 1 || fPoints.Point(0).DelimIndex == TKxDelimPoint::Phrase)
    fPoints.InsertValue(0, {1, TKxDelimPoint::PlainWord});
  // The end point gives the last token its exclusive end; a phrase left open removes it too.
  fPoints.AddValue({static_cast<std::int32_t>(fText.size()) + 1, TKxDelimPoint::PlainWord});

  bool inPhrase = false;
  int i = 1;
  while (i < fPoints.Count()) {
    const TKxDelimPoint point = fPoints.Point(i);
    if (point.DelimIndex == TKxDelimPoint::Phrase) {
      fEscPoss.insert(point.fPos);
      fPoints.DeleteAndFree(i);
      inPhrase = !inPhrase;
      continue;
    }
    // With the words "++" and "+", the text "++x" has points at 1, 1 and 2; the last two start
    // before 1 + 2 and go, leaving "x" as the token's text.
    const TKxDelimPoint& previous = fPoints.Point(i - 1);
    // Inside a phrase nothing splits; at one position the longer word (sorted first) wins.
    if (inPhrase || (previous.DelimIndex >= 0 && point.fPos < previous.fPos + WordLength(previous.DelimIndex))) {
      // The next point moves into index i, so i must not advance.
      fPoints.DeleteAndFree(i);
      continue;
    }
    ++i;
  }
  fPhraseOpen = inPhrase;
  First();
}

String TKxWordParser::Token() const {
  if (Bof() || Eof()) return String();
  const std::int32_t index = fPoints.Point(fPointPos).DelimIndex;
  return index >= 0 ? fDelimWords[static_cast<std::size_t>(index)].Word : String();
}

String TKxWordParser::TokenText() const {
  if (Bof() || Eof()) return String();
  const TKxDelimPoint& point = fPoints.Point(fPointPos);
  const int from = point.fPos + WordLength(point.DelimIndex);
  // The next point exists, because Eof is already true on the last one.
  const int to = fPoints.Point(fPointPos + 1).fPos;  // exclusive
  String result;
  for (int p = from; p < to && p <= static_cast<int>(fText.size()); ++p)
    if (fEscPoss.count(p) == 0) result.push_back(fText[static_cast<std::size_t>(p - 1)]);
  return result;
}

// Unlike Token, this also answers on the end point, with the text length plus one; 0 means no
// point.
std::int32_t TKxWordParser::TokenPos() const {
  if (fPointPos < 0 || fPointPos >= fPoints.Count()) return 0;
  return fPoints.Point(fPointPos).fPos;
}

}  // namespace kx
