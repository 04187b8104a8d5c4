#include "grids/KxGridsStartup.h"

#include "grids/KVclDBGrids.h"
#include "grids/uKCLDBGrid.h"
#include "grids/uKCLStringGrid.h"
#include "grids/uKxStringGrid.h"

namespace kx {

void InitializeKxGrids() {
  InitializeKCLStringGrid();
  InitializeKxStringGrid();
  InitializeKCLDBGrid();
}

void FinalizeKxGrids() {
  FinalizeKCLDBGrid();
  FinalizeKxStringGrid();
  FinalizeKCLStringGrid();
  // The data-aware grid's shared indicator images, the first unit's: released last.
  FinalizeDBGrids();
}

}  // namespace kx
