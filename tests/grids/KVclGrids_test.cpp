#include "grids/KVclGrids.h"

#include <gtest/gtest.h>

#include "GridsTestSupport.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {

TEST_F(GridsTest, RendersToPng) {
  TTextGrid& grid = MakeGridOf<TTextGrid>(360, 220);
  grid.SetBorderStyle(bsSingle);
  grid.SetColCount(12);
  grid.SetRowCount(30);
  grid.SetFixedCols(2);
  grid.SetFixedRows(1);
  TGridOptions options = grid.Options();
  options.Include(goDrawFocusSelected);
  grid.SetOptions(options);
  grid.SetColWidths(3, 90);
  grid.SetLeftCol(4);
  grid.SetTopRow(6);
  grid.SetSelection(GridRect(5, 8, 7, 10));
  grid.SetFocus();
  RenderFormToPng(*fForm, u"/tmp/grid-render.png");
}

}  // namespace kx::test
