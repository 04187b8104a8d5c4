// The framework's string grid as the business layer places it: the styled string grid whose
// standard title and row heights follow the module-wide grid size mode and whose vertical lines
// follow the module-wide system-drawing setting.
#pragma once

#include <cstdint>

#include "grids/uKCLStringGrid.h"

namespace kx {

class TKxStringGrid : public TKCLStringGrid {
  KX_PUBLISHED(TKxStringGrid)
 public:
  explicit TKxStringGrid(TComponent* AOwner) : TKCLStringGrid(AOwner) {}
  // Mode 0: 30 and 25; mode 1: 25 and 20; any other mode the styled grid's own.
  int GetStandardHeaderHeight() override;
  int GetStandardRowHeight() override;

 protected:
  bool ShowVertLines() override;
  // Where the grid reads the module-wide size mode.
  virtual std::uint8_t RowHeightMode() const;
};

// Registers the grids' scrolling style hook for TKxStringGrid (once; counted).
void InitializeKxStringGrid();
void FinalizeKxStringGrid();

}  // namespace kx
