/*
 * Computes CRC-32 values a byte at a time through a table of 256 remainders built at compile time.
 * CalcEx carries the register over a buffer without complementing it; CalcSameAsPHP and the buffer
 * forms of Calc wrap it, while the text form steps the register itself.
 */
#include "core/KALCRC32.h"

#include <array>

namespace kx {

namespace {

constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    // Eight steps, one for each bit of n, low bit first: n = 128 shifts down to 1 in seven steps,
    // and the eighth leaves EDB88320 in table[128].
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kTable = MakeTable();

constexpr std::uint32_t Update(std::uint32_t crc, std::uint8_t byte) {
  return (crc >> 8) ^ kTable[(crc ^ byte) & 0xFF];
}

}  // namespace

std::uint32_t KALCRC32::CalcEx(const void* ABuffer, std::uint32_t ABufSize, std::uint32_t AStart) {
  const auto* p = static_cast<const std::uint8_t*>(ABuffer);
  std::uint32_t crc = AStart;
  for (std::uint32_t i = 0; i < ABufSize; ++i) crc = Update(crc, p[i]);
  return crc;
}

std::uint32_t KALCRC32::CalcSameAsPHP(const void* ABuffer, std::uint32_t ABufSize, std::uint32_t AStart) {
  return ~CalcEx(ABuffer, ABufSize, AStart);
}

std::uint32_t KALCRC32::Calc(const void* ABuffer, std::uint32_t ABufSize) {
  return ~CalcEx(ABuffer, ABufSize, 0xFFFFFFFFu);
}

std::uint32_t KALCRC32::Calc(const TBytes& ABuffer) {
  return Calc(ABuffer.data(), static_cast<std::uint32_t>(ABuffer.size()));
}

std::uint32_t KALCRC32::Calc(StringView ABuffer) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char16_t c : ABuffer) {
    // Low byte first: U+0041 feeds 41, then 00.
    crc = Update(crc, static_cast<std::uint8_t>(c & 0xFF));
    crc = Update(crc, static_cast<std::uint8_t>(c >> 8));
  }
  return ~crc;
}

}  // namespace kx
