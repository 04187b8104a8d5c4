/*
 * Builds the list of a selection dialog from a row-selecting grid and a navigator bar, and
 * forwards the dialog's calls to them. Both controls get the same data source, so the bar and the
 * grid work on one data set. A double click in the grid goes through GridDblClick, which decides
 * from the mouse position whether it reaches the list's own OnDblClick. The initialize function
 * installs a factory that creates such lists, and the finalize function clears it.
 */
#include "bizgrids/uKxDBGridSelectionList.h"

#include <algorithm>

#include "bizgrids/uKxDBGrid.h"
#include "bizgrids/uKxDBNavigator.h"
#include "platform/ui/Input.h"

namespace kx {

// AOwner owns both controls and this object keeps plain pointers to them, so it must not delete
// them, nor be used once AOwner has destroyed them.
TKxDBGridSelectionList::TKxDBGridSelectionList(TComponent* AOwner, TWinControl* AParent) {
  fGrid = new TKxDBGrid(AOwner);
  fGrid->SetParent(AParent);
  fGrid->SetBounds(5, 5, 430, 187);
  fGrid->SetAlign(alClient);
  fGrid->SetOptions(TDBGridOptions{dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgRowSelect,
                                   dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit});
  fGrid->TitleFont().SetName(u"MS Shell Dlg 2");
  fGrid->TitleFont().SetHeight(-11);
  fGrid->OnDblClick = TNotifyEvent::Of<&TKxDBGridSelectionList::GridDblClick>(this);

  fNavigator = new TKxDBNavigator(AOwner);
  fNavigator->SetParent(AParent);
  fNavigator->SetBounds(5, 192, 120, 28);
  fNavigator->SetAlign(alBottom);
  fNavigator->SetVisibleButtons(TKxButtonSet{kxnbFirst, kxnbPrior, kxnbNext, kxnbLast, kxnbFind});
  fNavigator->SetShowHint(true);
  fNavigator->SetKxDBGrid(fGrid);
  fNavigator->SetBtnCaptionType(kxnbtText);
  fNavigator->SetBtnMoveCaptionType(kxnbtGlypth);
  fNavigator->SetBtnWidth(50);
  fNavigator->SetBtnMoveWidth(24);
  fNavigator->SetReadOnly(false);
}

void TKxDBGridSelectionList::SetDataSource(TDataSource* ADataSource) {
  fGrid->SetDataSource(ADataSource);
  fNavigator->SetDataSource(ADataSource);
}

void TKxDBGridSelectionList::SetReadOnly(bool AValue) { fGrid->SetReadOnly(AValue); }

void TKxDBGridSelectionList::SetTitleButtons(bool AValue) { fGrid->SetTitleButtons(AValue); }

int TKxDBGridSelectionList::ColumnCount() const { return fGrid->Columns().Count(); }

bool TKxDBGridSelectionList::ColumnVisible(int AIndex) const { return fGrid->Columns()[AIndex]->Visible(); }

void TKxDBGridSelectionList::SetColumnVisible(int AIndex, bool AValue) { fGrid->Columns()[AIndex]->SetVisible(AValue); }

int TKxDBGridSelectionList::ColumnWidth(int AIndex) const { return fGrid->Columns()[AIndex]->Width(); }

void TKxDBGridSelectionList::SetColumnWidth(int AIndex, int AValue) { fGrid->Columns()[AIndex]->SetWidth(AValue); }

// Gives the last visible column the width left over by the indicator, the earlier visible columns
// and one grid line for each. With a client width of 430, an indicator of 11, lines of 1 and one
// earlier column of 100, used is 12 + 101 = 113 and the last column gets 430 - 113 - 1 = 316.
// AMinWidth wins when less is left, and the columns then exceed the client width.
void TKxDBGridSelectionList::FitLastColumn(int AMinWidth) {
  TKxDBGridColumns& columns = fGrid->Columns();
  int last = -1;
  for (int i = 0; i < columns.Count(); ++i)
    if (columns[i]->Visible()) last = i;
  // With no visible column, last is still -1 and must not be used as an index below.
  if (last < 0) return;
  int used = fGrid->Options().Contains(dgIndicator) ? fGrid->IndicatorWidth() + fGrid->GridLineWidth() : 0;
  for (int i = 0; i < last; ++i)
    if (columns[i]->Visible()) used += columns[i]->Width() + fGrid->GridLineWidth();
  columns[last]->SetWidth(std::max(AMinWidth, fGrid->ClientWidth() - used - fGrid->GridLineWidth()));
}

void TKxDBGridSelectionList::GridDblClick(void*) {
  // The grid hears a double click on its titles, below its last row and on its scroll bars as
  // well: only one on the current row chooses that record.
  const TPoint at = fGrid->ScreenToClient(TMouseInjector::CursorPos());
  if (!Rect(0, 0, fGrid->ClientWidth(), fGrid->ClientHeight()).Contains(at)) return;
  const TGridCoord cell = fGrid->MouseCoord(at.X, at.Y);
  if (cell.Y < fGrid->FixedRows() || cell.Y != fGrid->Row()) return;
  if (OnDblClick) OnDblClick();
}

void InitializeKxDBGridSelectionList() {
  SetSelectionListFactory([](TComponent* AOwner, TWinControl* AParent) -> std::unique_ptr<TKxSelectionList> {
    return std::make_unique<TKxDBGridSelectionList>(AOwner, AParent);
  });
}

void FinalizeKxDBGridSelectionList() { SetSelectionListFactory(nullptr); }

}  // namespace kx
