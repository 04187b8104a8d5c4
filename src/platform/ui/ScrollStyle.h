// The scroll bars a control asks for: one type for the memo, the grids and every other control
// that offers the choice.
#pragma once

#include <cstdint>

namespace kx {

// Scoped: the shift state has an ssHorizontal of its own.
enum class TScrollStyle : std::uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

}  // namespace kx
