/*
 * Allocates, reads, fills and frees UTF-16 buffers, with capacities counted in characters, not
 * bytes.
 */
#include "hbd/iKRLPCharBuffers.h"

#include <cstring>

namespace kx {

char16_t* KRLPCharStringBuff::MakeBuffer(std::int32_t ACharSize) {
  const std::size_t chars = ACharSize > 0 ? static_cast<std::size_t>(ACharSize) : 0;
  return new char16_t[chars + 1]();
}

String KRLPCharStringBuff::GetStringFormBuffer(const char16_t* ABufferDest) {
  if (ABufferDest == nullptr) return String();
  return String(ABufferDest);
}

std::int32_t KRLPCharStringBuff::CopyStringToBuffer(StringView AStringSrc, char16_t* ABufferDest,
                                                    std::int32_t ABufferCharSize) {
  // Compared in 64 bits, so a very long string is not cut to a small number before the check.
  const auto length = static_cast<std::int64_t>(AStringSrc.size());
  if (length > ABufferCharSize)
    throw EKRLTooSmallBuffer(SKRLTooSmallBuffer, {ABufferCharSize, static_cast<std::int32_t>(length)});
  // Five characters copy 10 bytes; an empty string does not touch the buffer, which may then be
  // null.
  if (length > 0) std::memcpy(ABufferDest, AStringSrc.data(), static_cast<std::size_t>(length) * sizeof(char16_t));
  return static_cast<std::int32_t>(length);
}

void KRLPCharStringBuff::FreeBuffer(char16_t*& ABuffer) {
  delete[] ABuffer;
  ABuffer = nullptr;
}

}  // namespace kx
