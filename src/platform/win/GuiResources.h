// The count of graphics objects a process holds, as the original asked its window system for.
// Linux has no such count for a process: the answer is always 0, so no difference is ever seen.
#pragma once

#include <cstdint>

namespace kx {

inline std::uint32_t GetGDIObjectCount() { return 0; }

}  // namespace kx
