/*
 * Starts three business grid units in a fixed order and finalizes them in exactly the reverse
 * order, selection list first.
 */
#include "bizgrids/KxBizGridsStartup.h"

#include "bizgrids/uKxDBGrid.h"
#include "bizgrids/uKxDBGridSelectionList.h"
#include "bizgrids/uKxMultiGrid.h"

namespace kx {

void InitializeKxBizGrids() {
  InitializeKxDBGrid();
  InitializeKxMultiGrid();
  InitializeKxDBGridSelectionList();
}

void FinalizeKxBizGrids() {
  FinalizeKxDBGridSelectionList();
  FinalizeKxMultiGrid();
  FinalizeKxDBGrid();
}

}  // namespace kx
