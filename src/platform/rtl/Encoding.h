// The platform's encoding objects: conversions between the framework's UTF-16 text and the bytes
// of a code page, and the byte-order marks that announce an encoding. Code pages are numbered
// as Windows numbers them, because files, settings and bank formats name them so.
//
// What the Linux build answers:
// - Single-byte code pages (1250, 1252, 852, 28592, ...) use ICU's tables, read once into a
//   256-entry table. Bytes 0x00-0x7F are always ASCII, as Windows has them (ICU's IBM PC tables
//   swap 0x1A, 0x1C and 0x7F); a byte that ICU leaves undefined but Windows maps is completed
//   (852: 0xAA is U+00AC).
// - ICU finds a code page by its "windows-<n>" alias, else by the "cp<n>" alias of the IBM code
//   page of that number, else by the converter's own name (28591 is ISO-8859-1). A name
//   ("ISO-8859-1", "latin1", "cp852") opens ICU's converter for it, whose aliases tell the code page.
// - 20127 is 7-bit US-ASCII: bytes 0x80-0xFF decode to U+FFFD.
// - A character that a code page cannot hold becomes '?', never a "best fit" letter; every
//   conversion of the framework uses this one rule.
// - 65001, 1200 and 1201 are UTF-8, UTF-16LE and UTF-16BE; malformed input decodes to U+FFFD.
// - Code page 0 means the process default ANSI code page (DefaultSystemCodePage), which
//   starts as 1250 here: the system is built for one national localization.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace kx {

using TBytes = std::vector<std::uint8_t>;

inline constexpr StringView SInvalidCodePage = u"Invalid code page";
inline constexpr StringView SInvalidEncodingName = u"Invalid encoding name";

KX_EXCEPTION_CLASS(EEncodingError, Exception);

// Well-known code page numbers.
inline constexpr int CP_ACP = 0;
inline constexpr int CP_UTF8 = 65001;
inline constexpr int CP_UTF16LE = 1200;
inline constexpr int CP_UTF16BE = 1201;
inline constexpr int CP_USASCII = 20127;

// The process default ANSI code page: the code page of 8-bit text that names none.
int DefaultSystemCodePage();
void SetDefaultSystemCodePage(int codePage);

class TEncoding {
 public:
  virtual ~TEncoding() = default;
  TEncoding(const TEncoding&) = delete;
  TEncoding& operator=(const TEncoding&) = delete;

  virtual String ClassName() const { return u"TEncoding"; }

  int CodePage() const { return codePage_; }
  const String& EncodingName() const { return encodingName_; }
  bool IsSingleByte() const { return isSingleByte_; }

  TBytes GetBytes(StringView chars) const;
  int GetByteCount(StringView chars) const;
  String GetString(const TBytes& bytes) const;
  // Count bytes from the 0-based Index; a range outside the buffer raises
  // EArgumentOutOfRangeException.
  String GetString(const TBytes& bytes, int index, int count) const;
  String GetString(const std::uint8_t* bytes, int count) const;
  int GetCharCount(const TBytes& bytes) const;

  virtual int GetMaxByteCount(int charCount) const = 0;
  virtual int GetMaxCharCount(int byteCount) const = 0;
  virtual TBytes GetPreamble() const = 0;
  virtual std::unique_ptr<TEncoding> Clone() const = 0;

  // Decodes with Source and encodes with Destination; byte-order marks are neither added nor removed.
  static TBytes Convert(const TEncoding& source, const TEncoding& destination, const TBytes& bytes);

  // A new encoding the caller owns. An unknown code page or name raises EEncodingError.
  static std::unique_ptr<TEncoding> GetEncoding(int codePage);
  static std::unique_ptr<TEncoding> GetEncoding(StringView encodingName);

  // Process-wide instances, never freed by callers. Default and ANSI follow the process default
  // code page at the time of the call.
  static const TEncoding& UTF8();
  static const TEncoding& Unicode();
  static const TEncoding& BigEndianUnicode();
  static const TEncoding& ASCII();
  static const TEncoding& Default();
  static const TEncoding& ANSI();
  // The shared instance for a code page (0 = the process default).
  static const TEncoding& Shared(int codePage);
  static bool IsStandardEncoding(const TEncoding* encoding);

  // Detects a byte-order mark at the start of Buffer. With Encoding null on entry it is set to the
  // encoding whose preamble the buffer starts with (UTF-8, UTF-16LE, UTF-16BE) or else to
  // DefaultEncoding (Default() when that is null). With Encoding given, only its own preamble is
  // looked for. Returns the length of the preamble found, 0 when none.
  static int GetBufferEncoding(const TBytes& buffer, const TEncoding*& encoding,
                               const TEncoding* defaultEncoding = nullptr);

 protected:
  TEncoding(int codePage, String encodingName, bool isSingleByte)
      : codePage_(codePage), encodingName_(std::move(encodingName)), isSingleByte_(isSingleByte) {}

  // The conversions every kind supplies, over raw buffers. The "Get...Count" forms return what
  // the conversion would produce; GetBytesCore/GetCharsCore write at most the room given and
  // return how much they wrote.
  virtual int GetByteCountCore(const char16_t* chars, int charCount) const = 0;
  virtual int GetBytesCore(const char16_t* chars, int charCount, std::uint8_t* bytes, int byteCount) const = 0;
  virtual int GetCharCountCore(const std::uint8_t* bytes, int byteCount) const = 0;
  virtual int GetCharsCore(const std::uint8_t* bytes, int byteCount, char16_t* chars, int charCount) const = 0;

 private:
  int codePage_;
  String encodingName_;
  bool isSingleByte_;
};

// A code-page encoding through ICU: the platform's "multi-byte code-page encoding" kind.
class TMBCSEncoding : public TEncoding {
 public:
  // Code page 0 is resolved to the process default now; an unknown code page raises EEncodingError.
  explicit TMBCSEncoding(int codePage);
  ~TMBCSEncoding() override;
  String ClassName() const override { return u"TMBCSEncoding"; }
  int GetMaxByteCount(int charCount) const override;
  int GetMaxCharCount(int byteCount) const override;
  TBytes GetPreamble() const override { return {}; }
  std::unique_ptr<TEncoding> Clone() const override;

 protected:
  int GetByteCountCore(const char16_t* chars, int charCount) const override;
  int GetBytesCore(const char16_t* chars, int charCount, std::uint8_t* bytes, int byteCount) const override;
  int GetCharCountCore(const std::uint8_t* bytes, int byteCount) const override;
  int GetCharsCore(const std::uint8_t* bytes, int byteCount, char16_t* chars, int charCount) const override;

 private:
  struct Impl;
  explicit TMBCSEncoding(std::shared_ptr<const Impl> impl);
  // Tables are read from ICU once per code page and shared by every instance.
  static std::shared_ptr<const Impl> Load(int codePage);
  std::shared_ptr<const Impl> impl_;
};

class TUTF8Encoding : public TEncoding {
 public:
  TUTF8Encoding();
  String ClassName() const override { return u"TUTF8Encoding"; }
  int GetMaxByteCount(int charCount) const override { return (charCount + 1) * 3; }
  int GetMaxCharCount(int byteCount) const override { return byteCount + 1; }
  TBytes GetPreamble() const override { return {0xEF, 0xBB, 0xBF}; }
  std::unique_ptr<TEncoding> Clone() const override { return std::make_unique<TUTF8Encoding>(); }

 protected:
  int GetByteCountCore(const char16_t* chars, int charCount) const override;
  int GetBytesCore(const char16_t* chars, int charCount, std::uint8_t* bytes, int byteCount) const override;
  int GetCharCountCore(const std::uint8_t* bytes, int byteCount) const override;
  int GetCharsCore(const std::uint8_t* bytes, int byteCount, char16_t* chars, int charCount) const override;
};

// UTF-16LE, code page 1200. An odd last byte is not part of any character and is dropped.
class TUnicodeEncoding : public TEncoding {
 public:
  TUnicodeEncoding();
  String ClassName() const override { return u"TUnicodeEncoding"; }
  int GetMaxByteCount(int charCount) const override { return (charCount + 1) * 2; }
  int GetMaxCharCount(int byteCount) const override { return byteCount / 2 + byteCount % 2 + 1; }
  TBytes GetPreamble() const override { return {0xFF, 0xFE}; }
  std::unique_ptr<TEncoding> Clone() const override { return std::make_unique<TUnicodeEncoding>(); }

 protected:
  TUnicodeEncoding(int codePage, String name) : TEncoding(codePage, std::move(name), false) {}
  int GetByteCountCore(const char16_t* chars, int charCount) const override;
  int GetBytesCore(const char16_t* chars, int charCount, std::uint8_t* bytes, int byteCount) const override;
  int GetCharCountCore(const std::uint8_t* bytes, int byteCount) const override;
  int GetCharsCore(const std::uint8_t* bytes, int byteCount, char16_t* chars, int charCount) const override;
  virtual bool BigEndian() const { return false; }
};

// UTF-16BE, code page 1201.
class TBigEndianUnicodeEncoding : public TUnicodeEncoding {
 public:
  TBigEndianUnicodeEncoding();
  String ClassName() const override { return u"TBigEndianUnicodeEncoding"; }
  TBytes GetPreamble() const override { return {0xFE, 0xFF}; }
  std::unique_ptr<TEncoding> Clone() const override { return std::make_unique<TBigEndianUnicodeEncoding>(); }

 protected:
  bool BigEndian() const override { return true; }
};

}  // namespace kx
