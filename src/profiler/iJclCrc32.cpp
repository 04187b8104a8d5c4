/*
 * Computes a table-driven CRC-32 over a byte block or a text; the table is built at compile time,
 * and text is laid out as bytes first.
 */
#include "profiler/iJclCrc32.h"

#include <array>
#include <vector>

namespace kx {

namespace {

constexpr std::uint32_t kPolynomial = 0x04C11DB7u;

constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t r = i << 24;
    // For i = 1, seven shifts give 80000000 and the eighth gives 04C11DB7.
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ kPolynomial : (r << 1);
    table[i] = r;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kTable = MakeTable();

// The new byte enters at the low end and needs four more rounds to reach the table index.
inline std::uint32_t Round(std::uint32_t r, std::uint8_t b) { return kTable[r >> 24] ^ (r << 8) ^ b; }

}  // namespace

std::uint32_t Crc32(const void* AData, std::int32_t ACount, std::uint32_t AExtra) {
  std::uint32_t r = 0xFFFFFFFFu;
  const auto* p = static_cast<const std::uint8_t*>(AData);
  for (std::int32_t i = 0; i < ACount; ++i) r = Round(r, p[i]);
  // Highest byte first; these rounds also push the last data bytes through the table.
  for (int i = 0; i < 4; ++i) {
    r = Round(r, static_cast<std::uint8_t>(AExtra >> 24));
    AExtra <<= 8;
  }
  return r;
}

std::uint32_t Crc32OfText(StringView AText) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(AText.size() * 2);
  for (char16_t c : AText) {
    // Splitting by hand keeps the result independent of the host's byte order: U+0041 gives 41 00.
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return Crc32(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0);
}

}  // namespace kx
