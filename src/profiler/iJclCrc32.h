// The CRC-32 from which the profiler makes its method ids and grouping hashes: polynomial
// 04C11DB7 MSB first, the augmented register form started at all ones, four extra rounds for the
// extra value, no reflection and no final xor. Ids stored in profiler files depend on it staying
// bit for bit the same.
#pragma once

#include <cstdint>

#include "platform/rtl/Strings.h"

namespace kx {

std::uint32_t Crc32(const void* AData, std::int32_t ACount, std::uint32_t AExtra);
// The CRC of the text's UTF-16LE bytes (two a character, no terminator), extra value 0.
std::uint32_t Crc32OfText(StringView AText);

}  // namespace kx
