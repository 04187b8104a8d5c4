/*
 * Converts bytes to and from hexadecimal text, cuts, joins and searches byte arrays, and turns
 * GUIDs into a 26-character text and back. The hexadecimal overloads funnel into one encoder and
 * one strict decoder, so their checks and errors are the same whatever the argument types. The
 * GUID part goes through a 16-byte memory image: packing reads it as a bit stream from the highest
 * bit of the first byte, and unpacking fills the same stream again. The functions keep no state
 * between calls.
 */
#include "core/iKRLBuffers.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/Format.h"
#include "platform/rtl/Random.h"

namespace kx {

// ---------------------------------------------------------------------------------------------
// KRLBuffer

namespace {

String HexOf(const std::uint8_t* data, std::size_t size) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  String r;
  r.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    r.push_back(kDigits[data[i] >> 4]);
    r.push_back(kDigits[data[i] & 0x0F]);
  }
  return r;
}

// Only ASCII letters are lowered before the digits are read, so nothing above 'f' can pass.
int HexValue(std::uint32_t c) {
  if (c >= 'A' && c <= 'Z') c += 32;
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return -1;
}

template <typename CharT>
void DecodeStrict(const CharT* text, std::size_t length, std::uint8_t* dest, int size) {
  const int expected = static_cast<int>(length / 2);
  // The size is checked before anything is written, so a mismatch leaves the destination
  // untouched.
  if (size != expected) throw KRLBuffer::EHexadecimalConversion(SKRLHexBufferSize, {expected, size});
  int produced = 0;
  for (; produced < size; ++produced) {
    const std::size_t at = static_cast<std::size_t>(produced) * 2;
    using Unsigned = std::make_unsigned_t<CharT>;
    const int hi = HexValue(static_cast<Unsigned>(text[at]));
    const int lo = HexValue(static_cast<Unsigned>(text[at + 1]));
    if (hi < 0 || lo < 0) break;
    // The pair "3F" gives hi 3 and lo 15, which join to 3 * 16 + 15 = 63.
    dest[produced] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  if (produced < size) throw KRLBuffer::EHexadecimalConversion(SKRLHexInvalidChars);
}

}  // namespace

String KRLBuffer::BinToHex(const TBytes& AData) { return HexOf(AData.data(), AData.size()); }

// The text "A" becomes the bytes 41 00 and so the digits "4100".
String KRLBuffer::BinToHex(StringView AData) { return BinToHex(TEncoding::Unicode().GetBytes(AData)); }

String KRLBuffer::BinToHex(const AnsiString& AData) {
  return HexOf(reinterpret_cast<const std::uint8_t*>(AData.Bytes().data()), AData.Bytes().size());
}

String KRLBuffer::BinToHex(const void* AData, int ASize) {
  if (AData == nullptr || ASize <= 0) return String();
  return HexOf(static_cast<const std::uint8_t*>(AData), static_cast<std::size_t>(ASize));
}

void KRLBuffer::HexToBin(StringView AHexStr, void* ADestData, int ASize) {
  DecodeStrict(AHexStr.data(), AHexStr.size(), static_cast<std::uint8_t*>(ADestData), ASize);
}

void KRLBuffer::HexToBin(const AnsiString& AHexStr, void* ADestData, int ASize) {
  const std::string& text = AHexStr.Bytes();
  DecodeStrict(text.data(), text.size(), static_cast<std::uint8_t*>(ADestData), ASize);
}

void KRLBuffer::HexToBin(StringView AHexStr, TBytes& AData) {
  // The array is sized from the text, so the decoder's size check passes. The old content is gone
  // even when decoding fails: the array then holds the bytes before the bad pair, followed by
  // zeros.
  AData.assign(AHexStr.size() / 2, 0);
  HexToBin(AHexStr, AData.data(), static_cast<int>(AData.size()));
}

void KRLBuffer::HexToBin(const AnsiString& AHexStr, AnsiString& ADestData) {
  std::string bytes(AHexStr.Bytes().size() / 2, '\0');
  try {
    HexToBin(AHexStr, bytes.data(), static_cast<int>(bytes.size()));
  } catch (...) {
    // On a bad pair the destination still receives the bytes decoded so far, padded with zeros,
    // before the error goes on to the caller. The destination keeps its own code page here as well
    // as on success.
    ADestData = AnsiString(std::move(bytes), ADestData.CodePage());
    throw;
  }
  ADestData = AnsiString(std::move(bytes), ADestData.CodePage());
}

void KRLBuffer::HexToBin(StringView AHexStr, String& AData) {
  TBytes bytes;
  // Decoding goes into a local array, so an error leaves AData as it was.
  HexToBin(AHexStr, bytes);
  AData = TEncoding::Unicode().GetString(bytes);
}

void KRLBuffer::HexToBin(StringView AHexStr, std::uint32_t& ADestData) {
  TBytes bytes;
  HexToBin(AHexStr, bytes);
  if (bytes.size() > 4) throw EHexadecimalConversion(SKRLHexCardinalRange);
  std::uint32_t value = 0;
  // Walking from the last byte down puts the first byte lowest: "0102" gives 0x02, then 0x0201 =
  // 513. Empty text gives 0, and the length check above keeps bits from being shifted out of the
  // 32.
  for (std::size_t i = bytes.size(); i > 0; --i) value = value << 8 | bytes[i - 1];
  ADestData = value;
}

// ---------------------------------------------------------------------------------------------
// KRLBytes

TBytes KRLBytes::Add(const TBytes& ASourceBytes, const TBytes& ABytes) {
  TBytes r(ASourceBytes);
  r.insert(r.end(), ABytes.begin(), ABytes.end());
  return r;
}

TBytes KRLBytes::AdRange(std::initializer_list<TBytes> AArrays) {
  return AdRange(std::span<const TBytes>(AArrays.begin(), AArrays.size()));
}

TBytes KRLBytes::AdRange(std::span<const TBytes> AArrays) {
  TBytes r;
  for (const TBytes& a : AArrays) r.insert(r.end(), a.begin(), a.end());
  return r;
}

bool KRLBytes::Compare(std::span<const std::uint8_t> ABuffer1, std::span<const std::uint8_t> ABuffer2) {
  // The form of std::equal with both ends compares lengths too, so a shorter second buffer is not
  // read past its end and two empty buffers are equal.
  return std::equal(ABuffer1.begin(), ABuffer1.end(), ABuffer2.begin(), ABuffer2.end());
}

int KRLBytes::Length(std::span<const std::uint8_t> ABytes) { return static_cast<int>(ABytes.size()); }

void KRLBytes::SetLength(TBytes& ABytes, int NewLength) {
  // A negative length empties the array; growing it appends zero bytes.
  ABytes.resize(static_cast<std::size_t>(std::max(NewLength, 0)));
}

TBytes KRLBytes::Copy(const TBytes& ABytes) { return ABytes; }

TBytes KRLBytes::Copy(const TBytes& ABytes, int AStart, int ALength) {
  const int length = static_cast<int>(ABytes.size());
  const int start = std::clamp(AStart, 0, length);
  // The count depends on the start already being clamped. For 10 bytes, start 8 and length 5 leave
  // a count of 2; a start of 20 becomes 10 and leaves nothing.
  const int count = std::clamp(ALength, 0, length - start);
  return TBytes(ABytes.begin() + start, ABytes.begin() + start + count);
}

TBytes KRLBytes::Copy(const void* AData, int ASize) {
  // The size is tested before the pointer, so a null pointer with size 0 gives an empty array
  // instead of an error.
  if (ASize <= 0) return TBytes();
  if (AData == nullptr) throw EKRLBytes(SKRLBytesNilData);
  const auto* p = static_cast<const std::uint8_t*>(AData);
  return TBytes(p, p + ASize);
}

TBytes KRLBytes::Left(const TBytes& ABytes, int ALength) { return Copy(ABytes, 0, ALength); }

TBytes KRLBytes::Right(const TBytes& ABytes, int ALength) {
  const int length = static_cast<int>(ABytes.size());
  // The count is clamped first so that length - count cannot go below 0: asking for 5 of 3 bytes
  // returns all 3.
  const int count = std::clamp(ALength, 0, length);
  return Copy(ABytes, length - count, count);
}

TBytes KRLBytes::Dupe(const TBytes& ABytes, int ACount) {
  TBytes r;
  for (int i = 0; i < ACount; ++i) r.insert(r.end(), ABytes.begin(), ABytes.end());
  return r;
}

int KRLBytes::Pos(const TBytes& ASubBytes, const TBytes& ABytes) {
  if (ASubBytes.empty() || ASubBytes.size() > ABytes.size()) return -1;
  const auto hit = std::search(ABytes.begin(), ABytes.end(), ASubBytes.begin(), ASubBytes.end());
  return hit == ABytes.end() ? -1 : static_cast<int>(hit - ABytes.begin());
}

TBytes KRLBytes::ReplaceBytes(const TBytes& ASourceBytes, const TBytes& AFromBytes, const TBytes& AToBytes) {
  TBytes result;
  // Only the part behind the last match is searched again, so inserted bytes are not themselves
  // replaced and swapping 01 for 01 01 still ends. Each round removes at least one byte from rest,
  // because Pos answers -1 for an empty pattern.
  TBytes rest = ASourceBytes;
  for (;;) {
    const int at = Pos(AFromBytes, rest);
    if (at < 0) break;
    result.insert(result.end(), rest.begin(), rest.begin() + at);
    result.insert(result.end(), AToBytes.begin(), AToBytes.end());
    rest.erase(rest.begin(), rest.begin() + at + static_cast<std::ptrdiff_t>(AFromBytes.size()));
  }
  result.insert(result.end(), rest.begin(), rest.end());
  return result;
}

TBytes KRLBytes::PointerToBytes(const void* APointer) {
  if (APointer == nullptr) return TBytes();
  // The value is widened to 64 bits, so the result has 8 bytes whatever the pointer size, and
  // taking the low byte each time makes the order independent of the machine.
  std::uint64_t value = reinterpret_cast<std::uintptr_t>(APointer);
  TBytes r(8);
  for (auto& b : r) {
    b = static_cast<std::uint8_t>(value);
    value >>= 8;
  }
  return r;
}

TBytes KRLBytes::Random(int ACount) {
  TBytes r(static_cast<std::size_t>(std::max(ACount, 0)));
  for (auto& b : r) b = static_cast<std::uint8_t>(kx::Random(255));
  return r;
}

Variant KRLBytes::ToVariant(const TBytes& AData) {
  Variant v = VarArrayCreate({0, static_cast<int>(AData.size()) - 1}, varByte);
  // Empty data leaves an array with bounds 0 to -1, which has no elements to lock or copy.
  if (!AData.empty()) {
    void* p = VarArrayLock(v);
    std::memcpy(p, AData.data(), AData.size());
    VarArrayUnlock(v);
  }
  return v;
}

// ---------------------------------------------------------------------------------------------
// KRLGuid

namespace {

constexpr int kPackedLength = 26;

// Writes the integer fields by shifting, so the image is the same on any host byte order: D1 =
// 0x11223344 gives 44 33 22 11. FromMemory is the exact inverse, and both must change together or
// stored packed texts would unpack to other GUIDs.
void ToMemory(const TGUID& g, std::uint8_t (&out)[16]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(g.D1 >> (8 * i));
  for (int i = 0; i < 2; ++i) out[4 + i] = static_cast<std::uint8_t>(g.D2 >> (8 * i));
  for (int i = 0; i < 2; ++i) out[6 + i] = static_cast<std::uint8_t>(g.D3 >> (8 * i));
  std::memcpy(out + 8, g.D4, 8);
}

TGUID FromMemory(const std::uint8_t (&in)[16]) {
  TGUID g;
  // Each byte is widened to unsigned 32 bits before the shift; as a plain int, in[3] << 24 could
  // run into the sign bit.
  g.D1 = static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
         static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
  g.D2 = static_cast<std::uint16_t>(in[4] | in[5] << 8);
  g.D3 = static_cast<std::uint16_t>(in[6] | in[7] << 8);
  std::memcpy(g.D4, in + 8, 8);
  return g;
}

TGUID FullGuid() {
  std::uint8_t ones[16];
  std::memset(ones, 0xFF, sizeof ones);
  return FromMemory(ones);
}

bool InRange(char16_t c, char16_t low, char16_t high) { return c >= low && c <= high; }

}  // namespace

TGUID KRLGuid::CreateNew() { return CreateGUID(); }

String KRLGuid::CreateNewPacked() { return Pack(CreateNew()); }

String KRLGuid::Pack(const TGUID& AGuid) {
  std::uint8_t bytes[16];
  ToMemory(AGuid, bytes);
  String r;
  r.reserve(kPackedLength);
  for (int i = 0; i < kPackedLength; ++i) {
    // Character i holds bits 5i .. 5i+4 of the stream; bits past the 128th are zero.
    int value = 0;
    for (int bit = 5 * i; bit < 5 * i + 5; ++bit) {
      // Bit 0 is the highest bit of byte 0. If that byte is 0x44 (01000100), the first character
      // takes 01000 = 8 and is written as 'C'. The last character takes bits 125 to 129, so an
      // all-ones GUID ends in 11100 = 28, 'W', after 25 times 'Z'.
      const int b = bit < 128 ? (bytes[bit / 8] >> (7 - bit % 8)) & 1 : 0;
      value = value << 1 | b;
    }
    r.push_back(value < 6 ? char16_t(u'0' + value) : char16_t(u'A' + value - 6));
  }
  return r;
}

TGUID KRLGuid::Unpack(StringView APackedGuid) {
  std::uint8_t bytes[16] = {};
  if (APackedGuid.size() != kPackedLength) return TGUID{};
  for (int i = 0; i < kPackedLength; ++i) {
    const int c = APackedGuid[static_cast<std::size_t>(i)];
    // '0' to '5' give 0 to 5, 'A' (65) gives 6 and 'Z' (90) gives 31. The mask makes 'a' (97 - 59
    // = 38) come out as 6 too, so lower-case letters read like upper-case ones, and different
    // texts can mean the same GUID.
    const int value = (c <= u'@' ? c - 48 : c - 59) & 31;
    for (int k = 0; k < 5; ++k) {
      const int bit = 5 * i + k;
      // The last character carries two bits beyond the 128th; without this stop they would be
      // written to bytes[16], past the end of the array.
      if (bit >= 128) break;
      // Only one bits are set, which relies on the array starting out as zeros.
      if ((value >> (4 - k)) & 1) bytes[bit / 8] = static_cast<std::uint8_t>(bytes[bit / 8] | 0x80 >> (bit % 8));
    }
  }
  return FromMemory(bytes);
}

TGUID KRLGuid::UnpackEx(StringView AGuidStr) {
  if (!AGuidStr.empty() && AGuidStr[0] == u'{') return StringToGUID(AGuidStr);
  return Unpack(AGuidStr);
}

String KRLGuid::ToString(const TGUID& AGuid) { return AGuid.ToString(); }

TGUID KRLGuid::ToGuid(StringView AGuid) { return StringToGUID(AGuid); }

String KRLGuid::NullPacked() { return Pack(TGUID{}); }

String KRLGuid::FullPacked() { return Pack(FullGuid()); }

bool KRLGuid::IsNull(const TGUID& AGuid) { return AGuid == TGUID{}; }

bool KRLGuid::IsFull(const TGUID& AGuid) { return AGuid == FullGuid(); }

// A text of the wrong length, the empty one included, unpacks to the null GUID and therefore
// counts as null here.
bool KRLGuid::IsNull(StringView APackedGuid) { return IsNull(Unpack(APackedGuid)); }

bool KRLGuid::IsFull(StringView APackedGuid) { return IsFull(Unpack(APackedGuid)); }

bool KRLGuid::IsNullOrFull(const TGUID& AGuid) { return IsNull(AGuid) || IsFull(AGuid); }

bool KRLGuid::Compare(const TGUID& A, const TGUID& B) { return A == B; }

// The comparison is made on the unpacked value, so the letter case of B does not matter.
bool KRLGuid::Compare(const TGUID& A, StringView B) { return A == Unpack(B); }

bool KRLGuid::IsValidGUID(StringView AGuid) {
  if (AGuid.size() != 38 || AGuid.front() != u'{' || AGuid.back() != u'}') return false;
  // These positions count from 1: 10 is index 9, the dash after the brace and the first eight
  // digits.
  for (std::size_t pos : {10u, 15u, 20u, 25u})
    if (AGuid[pos - 1] != u'-') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    const char16_t c = AGuid[i];
    if (!(c == u'-' || InRange(c, u'0', u'9') || InRange(c, u'A', u'F') || InRange(c, u'a', u'f'))) return false;
  }
  return true;
}

bool KRLGuid::IsValidPackedGUID(StringView APackedGuid) {
  // Stricter than Unpack, which also takes lower-case letters and cuts other characters to 5 bits.
  return APackedGuid.size() == kPackedLength && std::all_of(APackedGuid.begin(), APackedGuid.end(), [](char16_t c) {
           return InRange(c, u'0', u'9') || InRange(c, u'A', u'Z');
         });
}

}  // namespace kx
