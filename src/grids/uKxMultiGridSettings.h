// The module-wide grid settings that the business grids and the styled string grid read. Nothing
// in the module changes them: each keeps its value at load for the module's life.
#pragma once

#include <cstdint>

namespace kx {

// The grids paint with their own styled drawing (False) rather than the system's.
bool GetGridUseSystemDrawing();
// The grid size mode: 0 stands for title height 30 and row height 25, 1 for 25 and 20, any
// other value for each grid's own sizes.
std::uint8_t GetGridRowHeightMode();

}  // namespace kx
