// The framework's encoding services: encoding objects by code page or name (with the Czech
// Kamenický code page 895, which the platform lacks), conversions between encodings, byte-order
// marks, the console code page, and two clean-ups of text (to the characters of code page 1250,
// and without diacritics). Start-up fixes the process default ANSI code page at 1250 and creates
// the shared national encoding.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/KxLocalization.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SKRLEncodingCodePageError = u"Nie je možné vytvoriť triedu pre kódovú stránku %d. [%s]";
inline constexpr StringView SKRLEncodingNameError = u"Nie je možné vytvoriť triedu pre kódovanie %s. [%s]";
inline constexpr StringView SKRLEncodingNoStream = u"Nie je možné zapísať preamble do nevytvoreného streamu.";
inline constexpr StringView SKRLEncodingStreamPosition = u"Pre zápis preamble musí byť stream nastavený na pozíciu 0.";
inline constexpr StringView SKRLNormalizeError = u"Chyba pri normalizácii reťazca, kód: %d";
inline constexpr StringView SKRLEncodingsUnit = u"kx/krl/iKRLEncodings";

KX_EXCEPTION_CLASS(EKRLEncoding, Exception);

// A single-byte encoding given by the characters of bytes 0x80-0xFF; bytes 0x00-0x7F are
// U+0000-U+007F. It never fails: a character without a byte is written as the low 8 bits of
// what Substitute answers for it.
class TKxCustomEncoding : public TEncoding {
 public:
  using TTable = std::array<char16_t, 128>;

  String ClassName() const override { return u"TKxCustomEncoding"; }
  int GetMaxByteCount(int charCount) const override { return charCount; }
  int GetMaxCharCount(int byteCount) const override { return byteCount; }
  TBytes GetPreamble() const override { return {}; }

  // Fills Table with the characters of bytes 0x80-0xFF.
  virtual void GetTable(TTable& table) const = 0;
  // The value to write for a character that has no byte; the low 8 bits are written.
  virtual int Substitute(int charCode) const { return charCode; }

 protected:
  TKxCustomEncoding(int codePage, String encodingName) : TEncoding(codePage, std::move(encodingName), true) {}

  int GetByteCountCore(const char16_t* chars, int charCount) const override;
  int GetBytesCore(const char16_t* chars, int charCount, std::uint8_t* bytes, int byteCount) const override;
  int GetCharCountCore(const std::uint8_t* bytes, int byteCount) const override;
  int GetCharsCore(const std::uint8_t* bytes, int byteCount, char16_t* chars, int charCount) const override;
};

// Code page 895, the Czech Kamenický code page.
class TKxEncodingCP895 : public TKxCustomEncoding {
 public:
  static constexpr int CodePageNumber = 895;
  static constexpr StringView Name = u"895   (Kamenicky)";

  TKxEncodingCP895() : TKxCustomEncoding(CodePageNumber, String(Name)) {}
  String ClassName() const override { return u"TKxEncodingCP895"; }
  std::unique_ptr<TEncoding> Clone() const override { return std::make_unique<TKxEncodingCP895>(); }
  void GetTable(TTable& table) const override;
};

class KRLEncoding {
 public:
  KRLEncoding() = delete;

  // A new encoding the caller owns: 895 the framework's own table, 20127 US-ASCII, 1200/1201
  // UTF-16LE/BE, 65001 UTF-8, 0 the process default, any other a code-page encoding.
  // A failure raises EKRLEncoding carrying the platform's text.
  static std::unique_ptr<TEncoding> NewEncoding(int ACodePage);
  // "895   (Kamenicky)" exactly gives code page 895; other names ("utf-8", "windows-1250") are
  // the platform's.
  static std::unique_ptr<TEncoding> NewEncoding(StringView AEncodingName);

  // Decodes with the source and encodes with the destination; byte-order marks are neither
  // added nor removed. The platform's conversion errors pass through unchanged.
  static TBytes Convert(const TBytes& ABytes, const TEncoding& ASourceEncoding, const TEncoding& ADestinationEncoding);
  static TBytes Convert(const TBytes& ABytes, int ASourceCodePage, int ADestinationCodePage);
  // The text's bytes in the code page (1200: its UTF-16LE bytes). Code page -1 is a programming error.
  static TBytes Convert(StringView AString, int ADestinationCodePage);
  static TBytes Convert(StringView AString, const TEncoding& AEncoding);

  // Writes the byte-order mark of the code page's encoding (none for most code pages) at the start
  // of a stream. The stream must exist and stand at position 0. Any stream with Position() and
  // WriteBuffer(const void*, count) serves.
  template <class TStreamT>
  static void WritePreamble(TStreamT* AStream, int ACodePage) {
    if (AStream == nullptr) throw EKRLEncoding(SKRLEncodingNoStream);
    if (AStream->Position() != 0) throw EKRLEncoding(SKRLEncodingStreamPosition);
    const TBytes preamble = PreambleOf(ACodePage);
    if (!preamble.empty()) AStream->WriteBuffer(preamble.data(), static_cast<std::int64_t>(preamble.size()));
  }
  // The byte-order mark of the encoding of a code page.
  static TBytes PreambleOf(int ACodePage);

  // The console's code page. Linux consoles are UTF-8, so this answers 65001.
  static int ConsoleCodePage();

  // The text as code page 1250 can hold it: normalised to form C, then through the national
  // encoding and back, so a character that code page lacks becomes '?' as in every conversion.
  static String CorrectToAnsiCharacters(StringView AString);
  // The text without combining marks: decomposed, then every non-spacing mark dropped.
  static String RemoveDiacritics(StringView AString);

  // The shared code page 1250 encoding made at start-up; callers never free it. Asked for
  // before start-up (or after shutdown) it is an assertion failure.
  static const TEncoding& NationalAnsiEncoding();
};

class TEncodingHelper {
 public:
  TEncodingHelper() = delete;
  // The text through Encoding to bytes and back.
  static String ReEncode(const TEncoding& AEncoding, StringView S);
  // Unicode normalisation form C. Ill-formed UTF-16 (an unpaired surrogate) fails as the
  // platform's normaliser does: the code is minus the index of the offending character.
  static String NormalizeNFC(StringView S);
};

// The national ANSI code page that other subsystems read: 1250 after start-up, 0 before.
int NationalAnsiCodePage();

// Start-up: the process default ANSI code page becomes 1250, the national encoding is created
// and the national code page set. Finalize frees the encoding and restores the default code page
// found at start-up, so the framework can be started again.
void InitializeKRLEncodings();
void FinalizeKRLEncodings();

}  // namespace kx
