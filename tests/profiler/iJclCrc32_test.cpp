#include "profiler/iJclCrc32.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

TEST(ProfilerCrc32, CheckValues) {
  const std::string digits = "123456789";
  EXPECT_EQ(Crc32(digits.data(), 9, 0), 0x373C5870u);
  EXPECT_EQ(Crc32OfText(u"abc"), 0xA6E8C2EFu);
  // The method id of thread 1234, area BO, class TFoo, method Load.
  EXPECT_EQ(Crc32OfText(u"1234BOTFooLoad"), 0x581A2FD9u);
}

// With no extra value the augmented form equals the common direct MSB-first CRC started at
// C704DD7B; a bitwise direct CRC checks the table and the rounds on texts of every length.
TEST(ProfilerCrc32, EqualsTheDirectFormStartedAtC704DD7B) {
  auto direct = [](const std::string& data) {
    std::uint32_t r = 0xC704DD7Bu;
    for (unsigned char b : data) {
      r ^= static_cast<std::uint32_t>(b) << 24;
      for (int i = 0; i < 8; ++i) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : (r << 1);
    }
    return r;
  };
  std::string data;
  for (int n = 0; n < 40; ++n) {
    EXPECT_EQ(Crc32(data.data(), static_cast<std::int32_t>(data.size()), 0), direct(data)) << n;
    data.push_back(static_cast<char>(n * 37 + 11));
  }
  const std::string digits = "123456789";
  EXPECT_NE(Crc32(digits.data(), 9, 1), Crc32(digits.data(), 9, 0));
}

}  // namespace
}  // namespace kx
