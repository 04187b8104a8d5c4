// Test helper: the bytes of a plain ASCII text, for byte-level expectations written as text.
#pragma once

#include <string_view>

#include "platform/rtl/Encoding.h"

namespace kx {

inline TBytes Ascii(std::string_view s) {
  return TBytes(s.begin(), s.end());
}

}  // namespace kx
