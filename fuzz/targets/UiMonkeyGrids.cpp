// The grids' scenes of the visual layer's fuzz target.
#include <memory>

#include "UiMonkey.h"
#include "grids/uKxStringGrid.h"
#include "platform/rtl/Format.h"

namespace kx::fuzz::ui {

void StringGridScene(TStage& AStage) {
  TFuzzInput& input = AStage.Input();
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(100, 100, 420, 300);
  auto* grid = new TKxStringGrid(form.get());
  grid->SetParent(form.get());
  grid->SetAlign(alClient);
  grid->SetColCount(2 + input.Byte() % 8);
  grid->SetRowCount(2 + input.Byte() % 40);
  TGridOptions options = grid->Options();
  if (input.Byte() & 1) options.Include(goEditing);
  if (input.Byte() & 1) options.Include(goRowSelect);
  if (input.Byte() & 1) options.Include(goColSizing);
  grid->SetOptions(options);
  for (int row = 0; row < grid->RowCount(); ++row)
    for (int col = 0; col < grid->ColCount(); ++col) grid->SetCells(col, row, Format(u"%d.%d", {row, col}));
  AStage.RunShown(*form);
}

}  // namespace kx::fuzz::ui
