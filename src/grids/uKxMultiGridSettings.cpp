/*
 * Fixes both settings as constants: styled drawing, and size mode 0.
 */
#include "grids/uKxMultiGridSettings.h"

namespace kx {

bool GetGridUseSystemDrawing() { return false; }

std::uint8_t GetGridRowHeightMode() { return 0; }

}  // namespace kx
