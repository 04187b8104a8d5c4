// Helpers of the multi-column grid's editor tests: columns owned by the test and attached to a
// grid, and the edit cell chosen the way the data set asks for a field.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bizgrids/uKxMultiGrid.h"
#include "bizgrids/uKxMultiGridEditor.h"
#include "platform/db/DB.h"

namespace kx::test {

using TOwnedColumns = std::vector<std::unique_ptr<TKxMultiGridCustomColumn>>;

// A column of type T over AField at AOrder and AWidth, attached to AGrid and owned by AColumns.
template <class T>
T& AddMultiGridColumn(TKxMultiGrid* AGrid, TOwnedColumns& AColumns, const String& AField, int AOrder, int AWidth) {
  auto column = std::make_unique<T>(nullptr);
  T& result = *column;
  result.SetOrder(AOrder);
  result.SetWidth(AWidth);
  result.SetFieldName(AField);
  result.SetParentComponent(AGrid);
  result.UpdateDataLink();
  AColumns.push_back(std::move(column));
  return result;
}

// The columns still attached to a grid go with it: the grid frees the columns nobody else owns.
// Called before the grid is freed.
inline void HandColumnsToTheirGrid(TOwnedColumns& AColumns) {
  for (auto& column : AColumns)
    if (column && column->Grid() != nullptr) (void)column.release();
  AColumns.clear();
}

// Makes AColumn the edit cell as the data set's request for its field does; the grid's editor.
inline TKxInplaceEdit& EditMultiGridCell(TKxMultiGrid* AGrid, TKxMultiGridCustomColumn* AColumn) {
  TField* field = AColumn->Field();
  AGrid->FocusField(field);
  EXPECT_EQ(field, nullptr);
  EXPECT_EQ(AGrid->SelectedColumn(), AColumn);
  TKxInplaceEdit* editor = AGrid->InplaceEdit();
  EXPECT_NE(editor, nullptr);
  return *editor;
}

}  // namespace kx::test
