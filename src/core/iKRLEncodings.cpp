/*
 * Creates text encodings by code page or name, converts bytes and text between them, and cleans
 * text by normalising it or removing accents. A table-driven single-byte encoding is supplied
 * here, while other pages come from the platform, and failures to create one are reported as one
 * exception type. Start-up switches the process's default code page to the national one and
 * creates the shared national encoding; shutdown undoes both. NationalAnsiEncoding and
 * CorrectToAnsiCharacters work only between those two calls, and the state is shared by the
 * process without a lock.
 */
#include "core/iKRLEncodings.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <algorithm>

#include "platform/rtl/Format.h"

namespace kx {

namespace krl_encodings {

// Kamenický, bytes 0x80-0xFF.
constexpr TKxCustomEncoding::TTable kCP895Table = {
    0x010C, 0x00FC, 0x00E9, 0x010F, 0x00E4, 0x010E, 0x0164, 0x010D,
    0x011B, 0x011A, 0x0139, 0x00CD, 0x013E, 0x013A, 0x00C4, 0x00C1,  // 8x
    0x00C9, 0x017E, 0x017D, 0x00F4, 0x00F6, 0x00D3, 0x016F, 0x00DA,
    0x00FD, 0x00D6, 0x00DC, 0x0160, 0x013D, 0x00DD, 0x0158, 0x0165,  // 9x
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0148, 0x0147, 0x016E, 0x00D4,
    0x0161, 0x0159, 0x0155, 0x0154, 0x00BC, 0x00A7, 0x00AB, 0x00BB,  // Ax
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // Bx
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // Cx
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // Dx
    0x03B1, 0x03B2, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x03BC, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x2205, 0x03B5, 0x2229,  // Ex
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x2218, 0x00B7, 0x2219, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // Fx
};

// What start-up changed and shutdown has to put back. The national encoding is owned here, and
// callers only borrow it.
struct State {
  bool initialized = false;
  int previousDefaultCodePage = 0;
  int nationalCodePage = 0;
  std::unique_ptr<TEncoding> nationalEncoding;
};

State& GlobalState() {
  // A local static is built on first use, so the state exists even when it is asked for while
  // other static objects are still being set up.
  static State state;
  return state;
}

}  // namespace krl_encodings

// ---------------------------------------------------------------------------------------------
// Table encodings

int TKxCustomEncoding::GetByteCountCore(const char16_t*, int charCount) const { return charCount; }

int TKxCustomEncoding::GetBytesCore(const char16_t* chars, int charCount, std::uint8_t* bytes, int byteCount) const {
  TTable table;
  GetTable(table);
  // Never past the room the caller gave, whatever count it asked for.
  const int n = std::min(charCount, byteCount);
  for (int i = 0; i < n; ++i) {
    const char16_t ch = chars[i];
    if (ch < 0x80) {
      bytes[i] = static_cast<std::uint8_t>(ch);
      continue;
    }
    // The position in the table gives the byte: U+010D stands at index 7 and is written as 0x87. A
    // character missing from the table is replaced by the low byte of its substitute. Each half of
    // a surrogate pair is handled alone, which keeps one byte per UTF-16 unit, as GetByteCountCore
    // promises.
    const auto hit = std::find(table.begin(), table.end(), ch);
    if (hit != table.end())
      bytes[i] = static_cast<std::uint8_t>(0x80 + (hit - table.begin()));
    else
      bytes[i] = static_cast<std::uint8_t>(Substitute(ch) & 0xFF);
  }
  return n;
}

int TKxCustomEncoding::GetCharCountCore(const std::uint8_t*, int byteCount) const { return byteCount; }

int TKxCustomEncoding::GetCharsCore(const std::uint8_t* bytes, int byteCount, char16_t* chars, int charCount) const {
  TTable table;
  GetTable(table);
  const int n = std::min(charCount, byteCount);
  // The reverse of the lookup above: byte 0x87 reads index 7 and gives U+010D. The subtraction is
  // reached only for bytes from 0x80 up, so the index stays within 0 to 127.
  for (int i = 0; i < n; ++i) chars[i] = bytes[i] < 0x80 ? char16_t(bytes[i]) : table[bytes[i] - 0x80u];
  return n;
}

void TKxEncodingCP895::GetTable(TTable& table) const { table = krl_encodings::kCP895Table; }

// ---------------------------------------------------------------------------------------------
// KRLEncoding

std::unique_ptr<TEncoding> KRLEncoding::NewEncoding(int ACodePage) {
  try {
    switch (ACodePage) {
      case TKxEncodingCP895::CodePageNumber:
        return std::make_unique<TKxEncodingCP895>();
      case CP_USASCII:
        return std::make_unique<TMBCSEncoding>(CP_USASCII);
      default:
        return TEncoding::GetEncoding(ACodePage);
    }
  } catch (const EKRLEncoding&) {
    // An error that already has this type goes on unchanged instead of having its message wrapped
    // a second time by the next handler.
    throw;
  } catch (const Exception& e) {
    throw EKRLEncoding(SKRLEncodingCodePageError, {ACodePage, e.Message()});
  }
}

std::unique_ptr<TEncoding> KRLEncoding::NewEncoding(StringView AEncodingName) {
  // The table encoding is caught by name before the platform is asked, and goes through its number
  // so that both overloads create the same class.
  if (AEncodingName == TKxEncodingCP895::Name) return NewEncoding(TKxEncodingCP895::CodePageNumber);
  try {
    return TEncoding::GetEncoding(AEncodingName);
  } catch (const Exception& e) {
    throw EKRLEncoding(SKRLEncodingNameError, {AEncodingName, e.Message()});
  }
}

TBytes KRLEncoding::Convert(const TBytes& ABytes, const TEncoding& ASourceEncoding,
                            const TEncoding& ADestinationEncoding) {
  return TEncoding::Convert(ASourceEncoding, ADestinationEncoding, ABytes);
}

TBytes KRLEncoding::Convert(const TBytes& ABytes, int ASourceCodePage, int ADestinationCodePage) {
  // Both encodings are owned locally and released when the conversion ends, also when creating the
  // second one or converting throws.
  const std::unique_ptr<TEncoding> source = NewEncoding(ASourceCodePage);
  const std::unique_ptr<TEncoding> destination = NewEncoding(ADestinationCodePage);
  return Convert(ABytes, *source, *destination);
}

TBytes KRLEncoding::Convert(StringView AString, int ADestinationCodePage) {
  Assert(ADestinationCodePage != -1, SKRLEncodingsUnit, 169);
  const TBytes utf16 = TEncoding::Unicode().GetBytes(AString);
  // The text's own bytes are already in the wanted form, so no encoding objects are created for
  // this page.
  if (ADestinationCodePage == CP_UTF16LE) return utf16;
  return Convert(utf16, CP_UTF16LE, ADestinationCodePage);
}

TBytes KRLEncoding::Convert(StringView AString, const TEncoding& AEncoding) {
  return Convert(TEncoding::Unicode().GetBytes(AString), TEncoding::Unicode(), AEncoding);
}

TBytes KRLEncoding::PreambleOf(int ACodePage) { return NewEncoding(ACodePage)->GetPreamble(); }

int KRLEncoding::ConsoleCodePage() { return CP_UTF8; }

String KRLEncoding::CorrectToAnsiCharacters(StringView AString) {
  // Composing comes first: "c" followed by the combining caron U+030C becomes the single U+010D,
  // which a code page can hold, while a separate mark would be encoded on its own. The round trip
  // then shows the text as the national page can keep it.
  return TEncodingHelper::ReEncode(NationalAnsiEncoding(), TEncodingHelper::NormalizeNFC(AString));
}

// Decomposes the text so that accents become separate marks, then copies everything except those
// marks: U+010D splits into "c" and U+030C and leaves "c". A letter without a decomposition, such
// as U+0142, stays as it is, and the kept characters are not composed again.
String KRLEncoding::RemoveDiacritics(StringView AString) {
  if (AString.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
  String decomposed;
  if (U_SUCCESS(status)) {
    const auto length = static_cast<int32_t>(AString.size());
    // Ask for the length first, then decompose into a buffer of that length.
    const int32_t needed = unorm2_normalize(nfd, AString.data(), length, nullptr, 0, &status);
    // Overflow is the expected answer to a length query with no buffer. It must be cleared,
    // because ICU functions return at once when they are handed a failing status.
    if (status == U_BUFFER_OVERFLOW_ERROR) status = U_ZERO_ERROR;
    if (U_SUCCESS(status)) {
      decomposed.resize(static_cast<std::size_t>(needed));
      unorm2_normalize(nfd, AString.data(), length, decomposed.data(), needed, &status);
    }
  }
  if (U_FAILURE(status)) {
    EOSError error(SOSError, {static_cast<int>(status), Utf8ToString(u_errorName(status))});
    error.ErrorCode = static_cast<int>(status);
    throw error;
  }
  String result;
  result.reserve(decomposed.size());
  const auto length = static_cast<int32_t>(decomposed.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U16_NEXT(decomposed.data(), i, length, c);
    // U16_NEXT has moved i by one unit or by two for a surrogate pair, so start to i spans the
    // whole character and pairs are copied undivided.
    if (u_charType(c) != U_NON_SPACING_MARK) result.append(decomposed, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
  }
  return result;
}

const TEncoding& KRLEncoding::NationalAnsiEncoding() {
  const krl_encodings::State& state = krl_encodings::GlobalState();
  // Only start-up creates it: asking before is a programming error.
  Assert(state.nationalEncoding != nullptr, SKRLEncodingsUnit, __LINE__);
  // The reference is valid until FinalizeKRLEncodings destroys the encoding, so it should not be
  // kept beyond shutdown.
  return *state.nationalEncoding;
}

// ---------------------------------------------------------------------------------------------
// TEncodingHelper

String TEncodingHelper::ReEncode(const TEncoding& AEncoding, StringView S) {
  if (S.empty()) return {};
  // Characters the encoding cannot represent come back as whatever it wrote in their place; the
  // others survive unchanged.
  return AEncoding.GetString(AEncoding.GetBytes(S));
}

String TEncodingHelper::NormalizeNFC(StringView S) {
  if (S.empty()) return {};
  const auto length = static_cast<int32_t>(S.size());
  // U16_NEXT returns the surrogate itself when its partner is missing, so this pass finds broken
  // UTF-16 before ICU sees the text. The error carries the negated index of the unit: one at index
  // 3 reports -3.
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U16_NEXT(S.data(), i, length, c);
    if (U_IS_SURROGATE(c)) throw Exception(SKRLNormalizeError, {-start});
  }
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  String result;
  if (U_SUCCESS(status)) {
    const int32_t needed = unorm2_normalize(nfc, S.data(), length, nullptr, 0, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) status = U_ZERO_ERROR;
    if (U_SUCCESS(status)) {
      result.resize(static_cast<std::size_t>(needed));
      unorm2_normalize(nfc, S.data(), length, result.data(), needed, &status);
    }
  }
  // Here the number in the message is the negated ICU status, not a position as in the check
  // above.
  if (U_FAILURE(status)) throw Exception(SKRLNormalizeError, {-static_cast<int>(status)});
  return result;
}

// ---------------------------------------------------------------------------------------------
// Start-up

int NationalAnsiCodePage() { return krl_encodings::GlobalState().nationalCodePage; }

void InitializeKRLEncodings() {
  krl_encodings::State& state = krl_encodings::GlobalState();
  // A repeated call must stop here; otherwise the national page would be saved as the previous
  // default and shutdown could no longer restore the real one.
  if (state.initialized) return;
  // The old default has to be read before the next line replaces it.
  state.previousDefaultCodePage = DefaultSystemCodePage();
  SetDefaultSystemCodePage(CFxLocalization::DefaultAnsiCodePage());
  state.nationalEncoding = KRLEncoding::NewEncoding(CFxLocalization::DefaultAnsiCodePage());
  state.nationalCodePage = CFxLocalization::DefaultAnsiCodePage();
  state.initialized = true;
}

void FinalizeKRLEncodings() {
  krl_encodings::State& state = krl_encodings::GlobalState();
  // Without a completed start-up there is no saved page, and the 0 in previousDefaultCodePage
  // would be set as the default.
  if (!state.initialized) return;
  state.nationalCodePage = 0;
  state.nationalEncoding.reset();
  SetDefaultSystemCodePage(state.previousDefaultCodePage);
  // Clearing the flag lets start-up run again, which saves the then current default and creates a
  // new encoding.
  state.initialized = false;
}

}  // namespace kx
