/*
 * Checks the CRC-32 functions against known values and against each other, for bytes, text and
 * data split into blocks. Calc returns the finished checksum, while CalcEx returns the raw
 * register, which has to be inverted at the end.
 */
#include "core/KALCRC32.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

std::uint32_t CrcOf(const std::string& s) { return KALCRC32::Calc(s.data(), static_cast<std::uint32_t>(s.size())); }

TEST(KALCRC32, StandardCheckValues) {
  struct Case {
    std::string bytes;
    std::uint32_t crc;
  };
  const Case cases[] = {
      {"", 0x00000000u},
      {"123456789", 0xCBF43926u},
      {"a", 0xE8B7BE43u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string("\x41\x00", 2), 0xA8BB6CBBu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(CrcOf(c.bytes), c.crc);
    EXPECT_EQ(KALCRC32::Calc(TBytes(c.bytes.begin(), c.bytes.end())), c.crc);
  }
}

TEST(KALCRC32, TextIsHashedAsItsUtf16LittleEndianBytes) {
  EXPECT_EQ(KALCRC32::Calc(u"A"), CrcOf(std::string("\x41\x00", 2)));
  // The second letter is U+010D, stored low byte first as 0D 01. The explicit length keeps the
  // zero byte from ending the string.
  EXPECT_EQ(KALCRC32::Calc(u"Ač"), CrcOf(std::string("\x41\x00\x0D\x01", 4)));
  EXPECT_EQ(KALCRC32::Calc(u""), 0u);
}

TEST(KALCRC32, ChainedRegistersGiveTheCrcOfTheConcatenation) {
  const std::string whole = "The quick brown fox jumps over the lazy dog";
  // Both ends are included, so an empty first block and an empty second block are tried too.
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    // The register comes back without the final inversion, so it can serve as the start value of
    // the next block.
    const std::uint32_t first = KALCRC32::CalcEx(whole.data(), static_cast<std::uint32_t>(cut), 0xFFFFFFFFu);
    const std::uint32_t both =
        KALCRC32::CalcEx(whole.data() + cut, static_cast<std::uint32_t>(whole.size() - cut), first);
    EXPECT_EQ(~both, CrcOf(whole)) << cut;
    EXPECT_EQ(KALCRC32::CalcSameAsPHP(whole.data() + cut, static_cast<std::uint32_t>(whole.size() - cut), first),
              CrcOf(whole))
        << cut;
  }
  // Length zero returns the register unchanged and accepts a null pointer.
  EXPECT_EQ(KALCRC32::CalcEx(nullptr, 0, 0x12345678u), 0x12345678u);
}

TEST(KALCRC32, CalcSameAsPhpTakesBuffersOfAnyLength) {
  // Longer than the 32,768 bytes the original read through, and not a multiple of it.
  std::string big(100003, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + 3);
  const auto size = static_cast<std::uint32_t>(big.size());
  EXPECT_EQ(KALCRC32::CalcSameAsPHP(big.data(), size, 0xFFFFFFFFu), KALCRC32::Calc(big.data(), size));
  // Starting from 0 shows that the start value is really used, not replaced by all ones.
  EXPECT_EQ(KALCRC32::CalcSameAsPHP(big.data(), size, 0), ~KALCRC32::CalcEx(big.data(), size, 0));
}

}  // namespace
}  // namespace kx
