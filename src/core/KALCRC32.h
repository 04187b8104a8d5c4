// CRC-32 checksums of buffers, byte arrays and texts: the CRC of zlib and PKZIP (reflected
// polynomial EDB88320), which row buffers and object data sets use to notice changed data.
// CalcSameAsPHP takes a buffer of any length here.
#pragma once

#include <cstdint>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Strings.h"

namespace kx {

class KALCRC32 {
 public:
  KALCRC32() = delete;

  // The CRC-32 of the bytes: the register starts at all ones and is complemented at the end,
  // so "123456789" gives CBF43926 and no bytes give 0.
  static std::uint32_t Calc(const void* ABuffer, std::uint32_t ABufSize);
  static std::uint32_t Calc(const TBytes& ABuffer);
  // The CRC-32 of the text's UTF-16LE bytes (two a character, no terminator).
  static std::uint32_t Calc(StringView ABuffer);
  // The register after the bytes, from AStart, without the final complement: a CRC over several
  // buffers is the complement of chained calls that start from all ones.
  static std::uint32_t CalcEx(const void* ABuffer, std::uint32_t ABufSize, std::uint32_t AStart);
  // CalcEx, then complemented; equals Calc when AStart is all ones.
  static std::uint32_t CalcSameAsPHP(const void* ABuffer, std::uint32_t ABufSize, std::uint32_t AStart);
};

}  // namespace kx
