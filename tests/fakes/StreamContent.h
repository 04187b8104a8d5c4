// Test helper: the bytes a memory stream holds, whatever its position.
#pragma once

#include <cstdint>

#include "platform/rtl/Streams.h"

namespace kx {

inline TBytes ContentOf(TCustomMemoryStream& stream) {
  const auto* p = static_cast<const std::uint8_t*>(stream.Memory());
  return p == nullptr ? TBytes{} : TBytes(p, p + stream.Size());
}

}  // namespace kx
