// Start-up and shut-down of the business grids, in their units' order: the business data grid's
// unit (classes, sort-arrow images, scrolling style hook, the user-defined columns cache), the
// multi-column grid's (its stored classes and the focus flash the data sets ask for), and the
// selection dialogs' list (a business data grid with its navigator bar). The grid foundations and
// the dialogs layer must be started first. A grid made before this start starts its own unit on
// first use; that start is not counted again here.
#pragma once

namespace kx {

void InitializeKxBizGrids();
void FinalizeKxBizGrids();

}  // namespace kx
