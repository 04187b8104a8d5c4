// 8-bit text of the platform: bytes together with the code page they are written in, so that
// every conversion to or from the framework's UTF-16 text says which code page it means.
// A string made without a code page takes the process default ANSI code page of that moment
// (DefaultSystemCodePage), as the platform stamps its 8-bit strings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Strings.h"

namespace kx {

class AnsiString {
 public:
  // Empty text in the process default code page.
  AnsiString() : codePage_(DefaultSystemCodePage()) {}
  // Code page 0 stands for the process default at the time of the call.
  explicit AnsiString(std::string bytes, int codePage = CP_ACP)
      : bytes_(std::move(bytes)), codePage_(codePage == CP_ACP ? DefaultSystemCodePage() : codePage) {}

  const std::string& Bytes() const { return bytes_; }
  int CodePage() const { return codePage_; }
  int Length() const { return static_cast<int>(bytes_.size()); }
  bool IsEmpty() const { return bytes_.empty(); }
  const char* c_str() const { return bytes_.c_str(); }

  // Byte-wise equality; two texts in different code pages are different values.
  friend bool operator==(const AnsiString& a, const AnsiString& b) {
    return a.codePage_ == b.codePage_ && a.bytes_ == b.bytes_;
  }

 protected:
  AnsiString(int fixedCodePage, std::string bytes) : bytes_(std::move(bytes)), codePage_(fixedCodePage) {}

 private:
  std::string bytes_;
  int codePage_;
};

// The platform's UTF-8 string: 8-bit text always in code page 65001.
class UTF8String : public AnsiString {
 public:
  UTF8String() : AnsiString(CP_UTF8, std::string()) {}
  explicit UTF8String(std::string bytes) : AnsiString(CP_UTF8, std::move(bytes)) {}
};

// The platform's short string: a length byte and up to 255 bytes in the process default code page.
class ShortString {
 public:
  static constexpr int MaxLength = 255;
  ShortString() = default;
  // Longer input is cut to 255 bytes.
  explicit ShortString(std::string_view bytes);
  int Length() const { return data_[0]; }
  std::string Bytes() const { return std::string(reinterpret_cast<const char*>(data_.data() + 1), data_[0]); }
  // The raw record: the length byte, then the bytes.
  const std::array<std::uint8_t, 256>& Raw() const { return data_; }

 private:
  std::array<std::uint8_t, 256> data_{};
};

// Text to 8-bit text in CodePage (0 = the process default); characters the code page cannot
// hold become '?'.
AnsiString StringToAnsi(StringView text, int codePage = CP_ACP);
// 8-bit text to text, decoded with its own code page.
String AnsiToString(const AnsiString& text);
// Bytes of a given code page to text.
String AnsiBytesToString(std::string_view bytes, int codePage);

}  // namespace kx
