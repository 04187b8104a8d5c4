// The character-level scanner of script source. It knows no script language: a language grammar
// sets its comment delimiters, string quote, hexadecimal prefix, identifier characters, keywords
// and line-end handling, and the grammar-driven parser asks it for one kind of token at a time.
// A request either consumes a token and returns its text or returns an empty text and leaves the
// position where it was; the caller saves and restores Position to backtrack. Positions are
// 1-based; the tokenizer also turns a position into "line:column" and back.
//
// Choices of this build: a block-comment setting with an opener and no closer makes the rest of
// the text a comment (it never loops); with the line table off (UseY false) the position
// conversions count the line feeds of the text on each call and answer as with the table; an
// empty hexadecimal prefix means the language has none (it never matches).
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "platform/gfx/Types.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace kx {

// The characters allowed inside words, by the low eight bits of their code.
using TfsIdentifierCharset = std::bitset<256>;

class TfsParser : public TObject {
 public:
  TfsParser();
  ~TfsParser() override;
  String ClassName() const override { return u"TfsParser"; }

  // The default settings (keywords none, "//", "{,}", "(*,*)", "$", identifier characters
  // _ 0-9 a-z A-Z, no continuation character, SkipEOL, "'", SkipSpace, no escapes).
  // CaseSensitive, CommentLine2 and UseY keep their values.
  void Clear();

  void SkipSpaces();
  bool GetEOL();
  String GetWord();
  String GetIdent();
  bool IsKeyWord(StringView AWord) const;
  String GetChar();
  String GetString();
  String GetNumber();
  // The text of a bracketed report expression whose opening bracket was just consumed; the
  // position is left on the closing bracket.
  String GetFRString();
  // The identifier set becomes exactly the characters of AText.
  void ConstructCharset(StringView AText);

  // "line:column" of the current position.
  String GetXYPosition() const;
  // The position of column X on line Y; -1 when the line is not in the text.
  std::int32_t GetPlainPosition(const TPoint& APoint) const;

  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool AValue) { FCaseSensitive = AValue; }
  const String& CommentBlock1() const { return FCommentBlock1; }
  void SetCommentBlock1(StringView AValue);
  const String& CommentBlock2() const { return FCommentBlock2; }
  void SetCommentBlock2(StringView AValue);
  const String& CommentLine1() const { return FCommentLine1; }
  void SetCommentLine1(StringView AValue) { FCommentLine1 = String(AValue); }
  const String& CommentLine2() const { return FCommentLine2; }
  void SetCommentLine2(StringView AValue) { FCommentLine2 = String(AValue); }
  const String& HexSequence() const { return FHexSequence; }
  void SetHexSequence(StringView AValue) { FHexSequence = String(AValue); }
  const TfsIdentifierCharset& IdentifierCharset() const { return FIdentifierCharset; }
  void SetIdentifierCharset(const TfsIdentifierCharset& AValue) { FIdentifierCharset = AValue; }
  TStringList& Keywords() { return FKeywords; }
  const String& SkiPChar() const { return FSkiPChar; }
  void SetSkiPChar(StringView AValue) { FSkiPChar = String(AValue); }
  bool SkipEOL() const { return FSkipEOL; }
  void SetSkipEOL(bool AValue) { FSkipEOL = AValue; }
  bool SkipSpace() const { return FSkipSpace; }
  void SetSkipSpace(bool AValue) { FSkipSpace = AValue; }
  const String& StringQuotes() const { return FStringQuotes; }
  void SetStringQuotes(StringView AValue) { FStringQuotes = String(AValue); }
  bool SpecStrChar() const { return FSpecStrChar; }
  void SetSpecStrChar(bool AValue) { FSpecStrChar = AValue; }
  bool UseY() const { return FUseY; }
  void SetUseY(bool AValue) { FUseY = AValue; }
  std::int32_t Position() const { return FPosition; }
  // Sets both the position and the token start, kept within 1 and the length + 1.
  void SetPosition(std::int32_t AValue);
  // The token start: where the last skipping of blanks ended.
  std::int32_t LastPosition() const { return FLastPosition; }
  // The source without its terminating character.
  String Text() const;
  void SetText(StringView AValue);

 private:
  char16_t At(std::int32_t APos) const;
  bool StartsAt(std::int32_t APos, StringView AText) const;
  bool IsWordChar(char16_t AChar) const;
  bool ReadInteger();
  bool ReadReal();
  bool ReadQuotedPart(String& AValue);
  bool ReadCodePart(String& AValue);
  void BuildLineTable(std::vector<std::int32_t>& ATable) const;
  const std::vector<std::int32_t>& LineTable(std::vector<std::int32_t>& AScratch) const;

  bool FCaseSensitive = false;
  String FCommentBlock1;
  String FCommentBlock11;
  String FCommentBlock12;
  String FCommentBlock2;
  String FCommentBlock21;
  String FCommentBlock22;
  String FCommentLine1;
  String FCommentLine2;
  String FHexSequence;
  TfsIdentifierCharset FIdentifierCharset;
  TStringList FKeywords;
  std::int32_t FLastPosition = 1;
  std::int32_t FPosition = 1;
  std::int32_t FSize = 0;
  String FSkiPChar;
  bool FSkipEOL = true;
  bool FSkipSpace = true;
  String FStringQuotes;
  String FText;
  bool FUseY = true;
  std::vector<std::int32_t> FYList;
  bool FSpecStrChar = false;
};

}  // namespace kx
