/*
 * Converts between character, pointer and string forms of text, packs two 16-bit coordinates into
 * one integer, and maps bool to a one-letter text. No state is kept, so the functions may be
 * called in any order. Raw characters and pointers are first wrapped in a view; the wide ones then
 * go through StringToAnsiString or StringToKxAnsiString, so each target's code page is chosen in
 * one place.
 */
#include "core/iKRLTypeCast.h"

#include <cstring>

namespace kx {

String KRLTypeCast::AnsiCharToString(char AInput) { return AnsiBytesToString(std::string_view(&AInput, 1), CP_ACP); }

String KRLTypeCast::AnsiStringToString(const AnsiString& AInput) { return AnsiToString(AInput); }

String KRLTypeCast::AnsiStringToString(const TKxAnsiString& AInput) { return AnsiToString(AInput); }

String KRLTypeCast::PAnsiCharToString(const char* AInput) {
  // Null gives empty text; strlen must not be reached with it.
  if (AInput == nullptr) return {};
  return AnsiBytesToString(std::string_view(AInput, std::strlen(AInput)), CP_ACP);
}

String KRLTypeCast::ShortStringToString(const ShortString& AInput) {
  return AnsiBytesToString(AInput.Bytes(), CP_ACP);
}

String KRLTypeCast::UTF8StringToString(const UTF8String& AInput) { return Utf8ToString(AInput.Bytes()); }

AnsiString KRLTypeCast::StringToAnsiString(StringView AInput) { return StringToAnsi(AInput, CP_ACP); }

TKxAnsiString KRLTypeCast::StringToKxAnsiString(StringView AInput) {
  // The conversion targets the fixed page of the type, not the process default, because Bytes()
  // passes on bare bytes.
  return TKxAnsiString(StringToAnsi(AInput, TKxAnsiString::FixedCodePage).Bytes());
}

UTF8String KRLTypeCast::StringToUTF8String(StringView AInput) { return UTF8String(StringToUtf8(AInput)); }

ShortString KRLTypeCast::StringToShortString(StringView AInput) {
  return ShortString(StringToAnsi(AInput, CP_ACP).Bytes());
}

AnsiString KRLTypeCast::PWideCharToAnsiString(const char16_t* AInput) {
  return StringToAnsiString(AInput ? StringView(AInput) : StringView());
}

TKxAnsiString KRLTypeCast::PWideCharToKxAnsiString(const char16_t* AInput) {
  return StringToKxAnsiString(AInput ? StringView(AInput) : StringView());
}

AnsiString KRLTypeCast::WideCharToAnsiString(char16_t AInput) { return StringToAnsiString(StringView(&AInput, 1)); }

TKxAnsiString KRLTypeCast::WideCharToKxAnsiString(char16_t AInput) {
  return StringToKxAnsiString(StringView(&AInput, 1));
}

std::int32_t KRLTypeCast::SmallPointToInteger(TSmallPoint AInput) {
  // Each half passes through uint16_t first, otherwise a negative x would sign-extend and
  // overwrite y. With x = -1 and y = 2 the bits are 0x0002FFFF, which is 196607.
  const auto bits = static_cast<std::uint32_t>(static_cast<std::uint16_t>(AInput.x)) |
                    static_cast<std::uint32_t>(static_cast<std::uint16_t>(AInput.y)) << 16;
  std::int32_t result;
  // Copying the bits keeps the sign: x = 0 and y = -1 give 0xFFFF0000, read back as -65536.
  std::memcpy(&result, &bits, sizeof result);
  return result;
}

bool KRLBool::ToBool(StringView Value) { return Value == u"A" || Value == u"a"; }

String KRLBool::ToStr(bool Value) { return Value ? u"A" : u"N"; }

}  // namespace kx
