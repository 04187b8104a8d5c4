// The one national localization the module is built for (Slovak, code page 1250), and the
// 8-bit string type that is always in that code page whatever the process default is.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Strings.h"

namespace kx {

struct CFxLocalization {
  enum TKind : std::uint8_t { lkCzech, lkSlovak, lkSwitzer };

  // A set of localizations; bit n stands for the kind of ordinal n.
  class TKindSet {
   public:
    constexpr TKindSet() = default;
    constexpr TKindSet(std::initializer_list<TKind> kinds) {
      for (TKind k : kinds) bits_ = static_cast<std::uint8_t>(bits_ | Bit(k));
    }
    constexpr bool Contains(TKind kind) const { return (bits_ & Bit(kind)) != 0; }
    constexpr TKindSet& Include(TKind kind) {
      bits_ = static_cast<std::uint8_t>(bits_ | Bit(kind));
      return *this;
    }
    constexpr TKindSet& Exclude(TKind kind) {
      bits_ = static_cast<std::uint8_t>(bits_ & ~Bit(kind));
      return *this;
    }
    constexpr std::uint8_t Bits() const { return bits_; }
    friend constexpr bool operator==(TKindSet a, TKindSet b) { return a.bits_ == b.bits_; }

   private:
    static constexpr std::uint8_t Bit(TKind kind) { return static_cast<std::uint8_t>(1u << kind); }
    std::uint8_t bits_ = 0;
  };

  // "CZ", "SK", "CH".
  static StringView Codes(TKind kind);
  static TKind Kind() { return lkSlovak; }
  static StringView Code() { return Codes(Kind()); }
  static int DefaultAnsiCodePage() { return 1250; }
  // "Unknown national localization <code>": raised by the branches for localizations this
  // build was not made for.
  static String UnknownLocalizationText();
};

// 8-bit text always in code page 1250, independent of the process default.
class TKxAnsiString : public AnsiString {
 public:
  static constexpr int FixedCodePage = 1250;
  TKxAnsiString() : AnsiString(FixedCodePage, std::string()) {}
  explicit TKxAnsiString(std::string bytes) : AnsiString(FixedCodePage, std::move(bytes)) {}
};

}  // namespace kx
