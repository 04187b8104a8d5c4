/*
 * Computes the 32-bit lookup3 hash of a byte block. HashLittle feeds twelve bytes at a time into
 * three words, mixes after each block and closes with a stronger final step. The result depends on
 * the bytes, the length and the start value, and not on the machine's byte order.
 */
#include "platform/rtl/Hash.h"

namespace kx {

namespace {

constexpr std::uint32_t Lookup3Rot(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

// The steps and rotation counts define the hash; reordering any of them changes the results.
void Lookup3Mix(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) {
  a -= c;
  a ^= Lookup3Rot(c, 4);
  c += b;
  b -= a;
  b ^= Lookup3Rot(a, 6);
  a += c;
  c -= b;
  c ^= Lookup3Rot(b, 8);
  b += a;
  a -= c;
  a ^= Lookup3Rot(c, 16);
  c += b;
  b -= a;
  b ^= Lookup3Rot(a, 19);
  a += c;
  c -= b;
  c ^= Lookup3Rot(b, 4);
  b += a;
}

void Lookup3Final(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) {
  c ^= b;
  c -= Lookup3Rot(b, 14);
  a ^= c;
  a -= Lookup3Rot(c, 11);
  b ^= a;
  b -= Lookup3Rot(a, 25);
  c ^= b;
  c -= Lookup3Rot(b, 16);
  a ^= c;
  a -= Lookup3Rot(c, 4);
  b ^= a;
  b -= Lookup3Rot(a, 14);
  c ^= b;
  c -= Lookup3Rot(b, 24);
}

// Puts the first byte lowest and leaves absent bytes zero, reading at most four.
std::uint32_t Lookup3Word(const std::uint8_t* k, std::size_t n) {
  std::uint32_t w = 0;
  for (std::size_t i = 0; i < n && i < 4; ++i) w |= std::uint32_t(k[i]) << (8 * i);
  return w;
}

}  // namespace

std::uint32_t HashLittle(const void* AData, std::size_t ALength, std::uint32_t AInitVal) {
  const auto* k = static_cast<const std::uint8_t*>(AData);
  std::uint32_t a, b, c;
  a = b = c = 0xdeadbeefu + static_cast<std::uint32_t>(ALength) + AInitVal;
  std::size_t length = ALength;
  // Strictly greater, so a full last block of twelve bytes goes to the final step: 24 bytes mix
  // once, 25 twice.
  while (length > 12) {
    a += Lookup3Word(k, 4);
    b += Lookup3Word(k + 4, 4);
    c += Lookup3Word(k + 8, 4);
    Lookup3Mix(a, b, c);
    length -= 12;
    k += 12;
  }
  // Only empty input gets here with nothing left.
  if (length == 0) return c;
  // The last block, zero-padded; lookup3 reads the same bytes whatever the alignment.
  a += Lookup3Word(k, length);
  if (length > 4) b += Lookup3Word(k + 4, length - 4);
  if (length > 8) c += Lookup3Word(k + 8, length - 8);
  Lookup3Final(a, b, c);
  return c;
}

}  // namespace kx
