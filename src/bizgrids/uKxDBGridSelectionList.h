// The list of the selection dialogs: a business data grid with a navigator bar beneath it, made
// for the dialogs' selection-list factory, which this unit fills at start-up.
#pragma once

#include <memory>

#include "dialogs/fCustomSelectionDialog.h"

namespace kx {

class TKxDBGrid;
class TKxDBNavigator;

class TKxDBGridSelectionList : public TKxSelectionList {
 public:
  // The grid and the bar inside AParent, owned by AOwner.
  TKxDBGridSelectionList(TComponent* AOwner, TWinControl* AParent);

  void SetDataSource(TDataSource* ADataSource) override;
  void SetReadOnly(bool AValue) override;
  void SetTitleButtons(bool AValue) override;
  int ColumnCount() const override;
  bool ColumnVisible(int AIndex) const override;
  void SetColumnVisible(int AIndex, bool AValue) override;
  int ColumnWidth(int AIndex) const override;
  void SetColumnWidth(int AIndex, int AValue) override;
  void FitLastColumn(int AMinWidth) override;

  TKxDBGrid* Grid() const { return fGrid; }
  TKxDBNavigator* Navigator() const { return fNavigator; }

 private:
  void GridDblClick(void* Sender);

  TKxDBGrid* fGrid;
  TKxDBNavigator* fNavigator;
};

// Fills the dialogs' selection-list factory with this list, and empties it again.
void InitializeKxDBGridSelectionList();
void FinalizeKxDBGridSelectionList();

}  // namespace kx
