// Start-up and shut-down of the grid foundations, in their units' order: the styled string
// grids register the grids' scrolling style hook for their classes. The controls layer must be
// started first.
#pragma once

namespace kx {

void InitializeKxGrids();
void FinalizeKxGrids();

}  // namespace kx
