/*
 * Scrambles bytes by XOR with the high byte of a running 16-bit key, and wraps that for passwords
 * as hexadecimal text. The key is stepped with the scrambled byte, which both directions have at
 * hand, so Decrypt retraces the keys of Encrypt. Scramble and Unscramble must agree on the layout:
 * prefix byte, password, four tail bytes.
 */
#include "core/KALCrypt.h"

#include <cstdint>

#include "core/iKRLBuffers.h"
#include "core/iKRLEncodings.h"
#include "core/iKRLStrings.h"

namespace kx {

namespace {

// The scrambler's three constants, the same for both directions. Changing any of them makes every
// stored scrambled password unreadable.
struct TScramblerKey {
  static constexpr std::uint16_t StartValue = 0x4B58;
  static constexpr std::uint16_t Multiplier = 0x8C35;
  static constexpr std::uint16_t Addend = 0x2F1D;
};

// Computed in unsigned 32 bits because the product can pass the signed range; the low 16 bits are
// kept.
constexpr std::uint16_t NextKey(std::uint16_t key, std::uint8_t scrambled) {
  return static_cast<std::uint16_t>((static_cast<std::uint32_t>(scrambled) + key) * TScramblerKey::Multiplier +
                                    TScramblerKey::Addend);
}

}  // namespace

TBytes KALCrypt::Encrypt(const TBytes& AData) {
  TBytes buffer = KRLEncoding::Convert(KRLString::Random(1), 1250);
  buffer.insert(buffer.end(), AData.begin(), AData.end());
  std::uint16_t key = TScramblerKey::StartValue;
  for (std::uint8_t& b : buffer) {
    b = static_cast<std::uint8_t>(b ^ (key >> 8));
    // Must follow the XOR: a prefix 'A' (41) becomes 0A under key 4B58, and the next key is then
    // 6267.
    key = NextKey(key, b);
  }
  return buffer;
}

TBytes KALCrypt::Decrypt(const TBytes& AData) {
  if (AData.empty()) return {};
  TBytes out;
  out.reserve(AData.size() - 1);
  std::uint16_t key = TScramblerKey::StartValue;
  for (std::size_t i = 0; i < AData.size(); ++i) {
    const std::uint8_t c = AData[i];
    // The prefix is left out of the result but still steps the key.
    if (i > 0) out.push_back(static_cast<std::uint8_t>(c ^ (key >> 8)));
    key = NextKey(key, c);
  }
  return out;
}

String KALPassword::Scramble(StringView APassword) {
  TBytes data = KALCrypt::Encrypt(KRLEncoding::Convert(APassword, 1250));
  const TBytes tail = KRLEncoding::Convert(KRLString::Random(4), 1250);
  data.insert(data.end(), tail.begin(), tail.end());
  return KRLBuffer::BinToHex(data);
}

String KALPassword::Unscramble(StringView AHexPassword) {
  TBytes data;
  KRLBuffer::HexToBin(AHexPassword, data);
  // The last four bytes are the plain random tail.
  data.resize(data.size() > 4 ? data.size() - 4 : 0);
  return TEncoding::Shared(1250).GetString(KALCrypt::Decrypt(data));
}

bool KALPassword::Verify(StringView AScrambledPwd1, StringView AScrambledPwd2) {
  // Compares the plain passwords, since the random prefix and tail can make two scrambles of one
  // password differ.
  return Unscramble(AScrambledPwd1) == Unscramble(AScrambledPwd2);
}

}  // namespace kx
