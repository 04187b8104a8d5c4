#include "grids/KxGridsStartup.h"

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
}

}  // namespace kx
