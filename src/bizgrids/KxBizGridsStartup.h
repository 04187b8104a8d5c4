// Start-up and shut-down of the business grids, in their units' order: the selection dialogs get
// their list (a business data grid with its navigator bar). The dialogs layer must be started
// first.
#pragma once

namespace kx {

void InitializeKxBizGrids();
void FinalizeKxBizGrids();

}  // namespace kx
