#include "grids/KxGridsStartup.h"

#include "grids/uKCLStringGrid.h"
#include "grids/uKxStringGrid.h"

namespace kx {

void InitializeKxGrids() {
  InitializeKCLStringGrid();
  InitializeKxStringGrid();
}

void FinalizeKxGrids() {
  FinalizeKxStringGrid();
  FinalizeKCLStringGrid();
}

}  // namespace kx
