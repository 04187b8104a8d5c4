// Bytes in text and in arrays: hexadecimal text with strict checks (KRLBuffer), byte-array
// helpers (KRLBytes), and GUIDs with their braced text and the framework's 26-character packed
// form, which object identifiers and keys in stored data use (KRLGuid).
// GUIDs keep the Windows memory layout: the three integer fields little-endian, then 8 bytes.
// Choices of this build: BinToHex of a missing buffer gives an empty text; Pos of an empty
// pattern finds nothing, so ReplaceBytes with one returns a copy of the source.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variants.h"

namespace kx {

inline constexpr StringView SKRLHexBufferSize =
    u"Výstupný buffer nie je kompatibilný. Očakáva sa %d bajtov, ale je %d.";
inline constexpr StringView SKRLHexInvalidChars = u"Reťazec obsahuje neplatné hexadecimálne znaky.";
inline constexpr StringView SKRLHexCardinalRange = u"Zakódované číslo má väčší rozsah ako cardinal.";
inline constexpr StringView SKRLBytesNilData = u"Cannot copy nil data!";

class KRLBuffer {
 public:
  KRLBuffer() = delete;
  KX_EXCEPTION_CLASS(EHexadecimalConversion, Exception);

  // Two upper-case digits a byte, high nibble first.
  static String BinToHex(const TBytes& AData);
  // The text's UTF-16LE bytes: four digits a character, low byte first.
  static String BinToHex(StringView AData);
  static String BinToHex(const AnsiString& AData);
  static String BinToHex(const void* AData, int ASize);

  // Strict: ASize must be half the text length, and every pair must be two hexadecimal digits
  // (either case). The bytes before a bad pair are written before the error is raised.
  static void HexToBin(StringView AHexStr, void* ADestData, int ASize);
  static void HexToBin(const AnsiString& AHexStr, void* ADestData, int ASize);
  static void HexToBin(StringView AHexStr, TBytes& AData);
  static void HexToBin(const AnsiString& AHexStr, AnsiString& ADestData);
  // The bytes read as UTF-16LE text.
  static void HexToBin(StringView AHexStr, String& AData);
  // Up to four bytes, the first the least significant.
  static void HexToBin(StringView AHexStr, std::uint32_t& ADestData);
};

class KRLBytes {
 public:
  KRLBytes() = delete;
  KX_EXCEPTION_CLASS(EKRLBytes, Exception);

  static TBytes Add(const TBytes& ASourceBytes, const TBytes& ABytes);
  static TBytes AdRange(std::initializer_list<TBytes> AArrays);
  static TBytes AdRange(std::span<const TBytes> AArrays);
  // Equal length and content. A byte array and an open array of bytes both pass as spans.
  static bool Compare(std::span<const std::uint8_t> ABuffer1, std::span<const std::uint8_t> ABuffer2);
  static int Length(std::span<const std::uint8_t> ABytes);
  static void SetLength(TBytes& ABytes, int NewLength);
  static TBytes Copy(const TBytes& ABytes);
  // AStart is clamped to 0..length and ALength to what remains after it.
  static TBytes Copy(const TBytes& ABytes, int AStart, int ALength);
  // A negative size counts as 0; a missing pointer with bytes to copy raises EKRLBytes.
  static TBytes Copy(const void* AData, int ASize);
  static TBytes Left(const TBytes& ABytes, int ALength);
  static TBytes Right(const TBytes& ABytes, int ALength);
  static TBytes Dupe(const TBytes& ABytes, int ACount);
  // 0-based index of the first occurrence; -1 when none.
  static int Pos(const TBytes& ASubBytes, const TBytes& ABytes);
  static TBytes ReplaceBytes(const TBytes& ASourceBytes, const TBytes& AFromBytes, const TBytes& AToBytes);
  // The pointer value's 8 bytes, least significant first; empty for a missing pointer.
  static TBytes PointerToBytes(const void* APointer);
  // Bytes 0-254 from the process's pseudo-random generator; 255 never occurs.
  static TBytes Random(int ACount);
  // A variant array of bytes, bounds 0 to length - 1.
  static Variant ToVariant(const TBytes& AData);
};

class KRLGuid {
 public:
  KRLGuid() = delete;

  static TGUID CreateNew();
  static String CreateNewPacked();
  // 26 characters: the 16 bytes in memory order and two zero bits, 5 bits a character,
  // 0-5 as digits and 6-31 as the letters A-Z.
  static String Pack(const TGUID& AGuid);
  // Any text whose length is not 26 gives the null GUID; other characters are not rejected,
  // their values cut to 5 bits.
  static TGUID Unpack(StringView APackedGuid);
  // Braced text when it starts with "{", packed otherwise.
  static TGUID UnpackEx(StringView AGuidStr);
  static String ToString(const TGUID& AGuid);
  static TGUID ToGuid(StringView AGuid);
  static String NullPacked();
  static String FullPacked();
  static bool IsNull(const TGUID& AGuid);
  static bool IsFull(const TGUID& AGuid);
  static bool IsNull(StringView APackedGuid);
  static bool IsFull(StringView APackedGuid);
  static bool IsNullOrFull(const TGUID& AGuid);
  static bool Compare(const TGUID& A, const TGUID& B);
  static bool Compare(const TGUID& A, StringView B);
  static bool IsValidGUID(StringView AGuid);
  static bool IsValidPackedGUID(StringView APackedGuid);
};

}  // namespace kx
