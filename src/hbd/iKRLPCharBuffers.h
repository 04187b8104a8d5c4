// Moving strings between the driver and UTF-16 buffers that the host owns: the host hands in
// zero-terminated wide strings and receives texts written without a terminating zero into a
// buffer whose capacity it names in characters.
#pragma once

#include <cstdint>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SKRLTooSmallBuffer =
    u"Buffer pre zápis reťazca je príliš malý. Veľkosť buffera je %d znakov. Pokus o zápis %d znakov";

KX_EXCEPTION_CLASS(EKRLTooSmallBuffer, Exception);

class KRLPCharStringBuff {
 public:
  KRLPCharStringBuff() = delete;

  // A zero-filled block with room for ACharSize characters and a terminating zero; a negative
  // size counts as 0.
  static char16_t* MakeBuffer(std::int32_t ACharSize);
  // The zero-terminated string at ABufferDest, copied; a null pointer gives the empty string.
  static String GetStringFormBuffer(const char16_t* ABufferDest);
  // Writes the string's characters without a terminating zero and answers their count; raises
  // EKRLTooSmallBuffer, writing nothing, when they do not fit into ABufferCharSize characters.
  static std::int32_t CopyStringToBuffer(StringView AStringSrc, char16_t* ABufferDest, std::int32_t ABufferCharSize);
  // Frees a block made by MakeBuffer and clears the pointer.
  static void FreeBuffer(char16_t*& ABuffer);
};

}  // namespace kx
