// The word splitter of full-text search expressions: it finds the delimiter words (operators,
// parentheses, blanks) in a text, honours an escape character before a delimiter and phrases
// between two phrase characters, and walks the resulting points with the text that follows each.
// Choice of this build: a token's text loses only the escape and phrase characters at the
// recorded positions; the same characters elsewhere are the user's and stay.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "platform/rtl/Lists.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SWordParserUnit = u"data/uWordParser";

// A split point: the 1-based position in the text and what starts there.
struct TKxDelimPoint {
  // A plain word boundary.
  static constexpr std::int32_t PlainWord = -1;
  // A phrase character.
  static constexpr std::int32_t Phrase = -2;

  std::int32_t fPos = 0;
  // The index of a delimiter word in the parser's word list, or PlainWord or Phrase.
  std::int32_t DelimIndex = PlainWord;
};

// Copies of points, each in a block of its own that the list frees.
class TKxDelimPointList : public TList {
 public:
  TKxDelimPointList() = default;
  ~TKxDelimPointList() override { Clear(); }
  String ClassName() const override { return u"TKxDelimPointList"; }

  int AddValue(const TKxDelimPoint& APoint);
  void InsertValue(int AIndex, const TKxDelimPoint& APoint);
  const TKxDelimPoint& Point(int AIndex) const;
  // An index outside the list is an assertion failure.
  void DeleteAndFree(int AIndex);
  // Sorted by position, then by index.
  void SortPoints();

 protected:
  void Notify(void* AItem, TListNotification AAction) override;
};

// A delimiter word's flag: it counts only at the text start or after a blank character.
class TDelimWordExt : public TObject {
 public:
  explicit TDelimWordExt(bool AWhiteBefore) : FWhiteBefore(AWhiteBefore) {}
  String ClassName() const override { return u"TDelimWordExt"; }
  bool FWhiteBefore;
};

class TKxWordParser : public TObject {
 public:
  TKxWordParser() = default;
  String ClassName() const override { return u"TKxWordParser"; }

  // Not added when the list holds the word already (compared without case).
  void AddDelimWord(const String& ADelimWord, bool AWhiteSpaceBeforeWord);
  void ClearDelimWords();
  int DelimWordCount() const { return static_cast<int>(fDelimWords.size()); }
  const String& DelimWord(int AIndex) const { return fDelimWords.at(static_cast<std::size_t>(AIndex)).Word; }

  char16_t EscapeChar() const { return fEscapeChar; }
  void SetEscapeChar(char16_t AValue) { fEscapeChar = AValue; }
  char16_t PhraseChar() const { return fPhraseChar; }
  void SetPhraseChar(char16_t AValue) { fPhraseChar = AValue; }

  // Computes the points of the text and stands on the first.
  void Parse(const String& AText);
  // Whether the last text parsed left a phrase character without its partner; every point after
  // it is then gone.
  bool PhraseOpen() const { return fPhraseOpen; }

  void First() { fPointPos = fPoints.Count() > 0 ? 0 : -1; }
  void Last() { fPointPos = fPoints.Count() - 1; }
  void Next() { ++fPointPos; }
  void Previous() { --fPointPos; }
  // No current point.
  bool Bof() const { return fPointPos < 0; }
  // The current point is the last (the end of the text) or beyond it.
  bool Eof() const { return fPointPos >= fPoints.Count() - 1; }

  // The delimiter word of the current point; empty for a word boundary and at either end.
  String Token() const;
  // The text from the end of the current point's delimiter word up to the next point, without
  // the escape and phrase characters; empty at either end.
  String TokenText() const;
  std::int32_t TokenPos() const;

  const TKxDelimPointList& Points() const { return fPoints; }

 private:
  struct TDelimWord {
    String Word;
    std::unique_ptr<TDelimWordExt> Ext;
  };

  void Examine(int APos, const String& AWord, std::int32_t AIndex, bool AWhiteBefore);
  int WordLength(std::int32_t AIndex) const;

  TKxDelimPointList fPoints;
  std::vector<TDelimWord> fDelimWords;
  char16_t fEscapeChar = 0;
  char16_t fPhraseChar = 0;
  // 1-based positions of the characters dropped from token texts.
  std::set<std::int32_t> fEscPoss;
  String fText;
  int fPointPos = -1;
  bool fPhraseOpen = false;
};

}  // namespace kx
