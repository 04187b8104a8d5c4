// Sorting by a click on a column title, the sort markers the titles show, and the small sorting
// companions of the business data grid: the sorter manager, the typed string list and the
// cell object's title sort state.
//
// Choices of this build where the behaviour is left open:
// - The business layer's field definitions answer IKxBOFieldDefs through the dummy object of the
//   data set's class (the object space's shared template object of that class).
#include <algorithm>
#include <vector>

#include "app/KxDialogs.h"
#include "backend/iBusinessKeys.h"
#include "bizgrids/uKxDBGrid.h"
#include "bo/uKRLDataSetSorter.h"
#include "data/uFxDataset.h"
#include "data/uKxCustomObjectDataSet.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"

namespace kx {

inline constexpr StringView SKxSortInfoCaption = u"Informačný oznam";
inline constexpr StringView SKxCannotSortBy = u"Za \"%s\" nie je momentálne triediť.";

// ---- Sorter manager ----

String TKxDBGrid::TKxSorterManager::GetFieldFromColumn(TColumn* AColumn) {
  // The column's own field name takes precedence; an active extender is asked only when that name
  // is empty. An empty result means that the column names nothing to sort by.
  if (AColumn == nullptr) return String();
  if (!AColumn->FieldName().empty()) return AColumn->FieldName();
  if (auto* column = dynamic_cast<TKxColumn*>(AColumn); column != nullptr && column->ColExtender()->GetActive())
    return column->ColExtender()->GetProperDBMeaning();
  return String();
}

// The result is empty without a data source, without a data set, or when the data set does not
// support the sorting interface, so callers test it before use.
Ref<IKRLDataSetSort> TKxDBGrid::TKxSorterManager::Sorter() const {
  Ref<IKRLDataSetSort> sorter;
  TDataSource* source = fGrid->DataSource();
  if (source == nullptr || source->DataSet() == nullptr) return sorter;
  Supports<IKRLDataSetSort>(static_cast<IInterface*>(source->DataSet()), sorter);
  return sorter;
}

TKxDBGrid::TKxSorterManager& TKxDBGrid::GetSorterManager() {
  if (!fSorterManager) fSorterManager = std::make_unique<TKxSorterManager>(this);
  return *fSorterManager;
}

// ---- Typed string list ----

void TKxDBGrid::TKxTypedStringList::Sort() {
  // The lambda captures a copy of the type, so the comparison does not depend on this object;
  // entries are compared as keys of that type.
  const TKxKeyDataType type = fDataType;
  CustomSort([type](TStringList& AList, int AIndex1, int AIndex2) {
    return CfxBusinessKey::Compare(type, AList.Get(AIndex1), AList.Get(AIndex2));
  });
}

// ---- Title sort state ----

void TKxDBGrid::TKxCell::GetSortProperties(TColumn* ADrawColumn, bool ADown, bool& AShowSortMarker,
                                           TKxSortState& ASortState, TSortMarker& ASortMarker, TField* AField,
                                           TGridDrawState& AState, int ACol, int ARow) {
  // smNA stands for "no marker" and is the value that survives unless the cell is a title cell of
  // a grid with title buttons and sorting enabled.
  ASortMarker = smNA;
  AShowSortMarker = AState.Contains(gdFixed) && ARow < GetFixedRows() && ACol >= GetFixedCols();
  auto* grid = static_cast<TKxDBGrid*>(fGrid);
  if (AShowSortMarker && GetTitleButtons() && !grid->Options().Contains(dgDisableSorting) && ADrawColumn != nullptr) {
    TCanvas& canvas = GetCanvas();
    TColor background = canvas.Brush().Color();
    // The grid sets the marker first and the event handler runs after it, so the handler has the
    // last word. Font changes act on the canvas directly, while the background is a local copy
    // that reaches the brush only through SetColor.
    grid->GetBtnParams(ADrawColumn, &canvas.Font(), background, ASortMarker, ADown);
    if (AField != nullptr && grid->OnGetBtnParams)
      grid->OnGetBtnParams(this, AField, &canvas.Font(), background, ASortMarker, ADown);
    canvas.Brush().SetColor(background);
  }
  // smNone still counts as shown: a sortable but unsorted column keeps gdSortMarker in its state
  // and gets sstKxNone.
  AShowSortMarker = AShowSortMarker && ASortMarker != smNA;
  if (AShowSortMarker)
    AState.Include(gdSortMarker);
  else
    ASortMarker = smNA;
  if (ASortMarker == smDown)
    ASortState = TKxSortState{sstKxDown};
  else if (ASortMarker == smUp)
    ASortState = TKxSortState{sstKxUp};
  else
    ASortState = TKxSortState{sstKxNone};
}

std::unique_ptr<TKCLDBGrid::TKCLCell> TKxDBGrid::CreateCell() { return std::make_unique<TKxCell>(this); }

// ---- Data link ----

const TClassInfo& TKxDBGridDataLink::StaticClassInfo() {
  static const TClassInfo info(u"TKxDBGridDataLink", &TGridDataLink::StaticClassInfo());
  return info;
}

namespace {

// dsSetKey counts as editing too, so typing search keys neither refreshes the selection nor clears
// cached cells.
bool EditingState(TDataSet* ADataSet) {
  const TDataSetState state = ADataSet->State();
  return state == dsEdit || state == dsInsert || state == dsSetKey;
}

}  // namespace

void TKxDBGridDataLink::DataSetChanged() {
  TGridDataLink::DataSetChanged();
  auto* grid = dynamic_cast<TKxDBGrid*>(FGrid);
  TDataSet* dataSet = DataSet();
  if (grid == nullptr || dataSet == nullptr || EditingState(dataSet) || grid->SelectedRows().Count() == 0) return;
  // The selection handler is detached while the selected rows are refreshed, so that the refresh
  // does not reach it as a selection change. Both the normal and the exception path must put it
  // back, or the grid would stay silent afterwards.
  const auto saved = grid->AfterSelectionChanged;
  grid->AfterSelectionChanged = nullptr;
  try {
    if (!grid->IsPagingDataSet()) grid->SelectedRows().Refresh();
  } catch (...) {
    grid->AfterSelectionChanged = saved;
    throw;
  }
  grid->AfterSelectionChanged = saved;
}

void TKxDBGridDataLink::EditingChanged() {
  TGridDataLink::EditingChanged();
  auto* grid = dynamic_cast<TKxDBGrid*>(FGrid);
  TDataSet* dataSet = DataSet();
  // The current row's cached cells are dropped only once the data set is out of its editing
  // states, when the row may hold other values than those cached.
  if (grid == nullptr || dataSet == nullptr || EditingState(dataSet)) return;
  grid->Columns().ClearCacheOnCurrentRow();
}

void TKxDBGridDataLink::FocusControl(TField** AField) {
  if (IsModified()) TGridDataLink::FocusControl(AField);
}

std::unique_ptr<TGridDataLink> TKxDBGrid::CreateDataLink() { return std::make_unique<TKxDBGridDataLink>(this); }

// ---- Matching sort items ----

bool TKxDBGrid::IsBusinessFieldOrderID(const String& ASortingField, const String& AOrderID) {
  // Only a data set of business objects with an object space can translate a field into its order
  // ID; for others the answer is false and the remaining comparisons in ItemMatches decide.
  auto* dataSet = dynamic_cast<TKxCustomObjectDataSet*>(GetDataSet());
  if (dataSet == nullptr) return false;
  const Ref<IKxObjectSpace> space = dataSet->GetObjectSpace();
  if (!space) return false;
  const Ref<IKxBOFieldDefs> defs = As<IKxBOFieldDefs>(space->GetDummyObject(dataSet->GetBusinessObjectCLSIDGuid()));
  String orderID;
  return defs && defs->FindFieldOrderID(ASortingField, orderID) && SameText(orderID, AOrderID);
}

namespace {

bool ItemMatches(TKxDBGrid& AGrid, const String& AField, const String& AItemName) {
  return SameText(AItemName, AField) || AGrid.IsBusinessFieldOrderID(AField, AItemName) ||
         CKRLSorterLegacy::CompareField(AField, AItemName);
}

}  // namespace

// Picks the order for the next click: the first matching sort item is reversed, and a field that
// is not sorted yet starts ascending. A field now sorted by dssAscending thus yields
// dssDescending, and one sorted by dssDescending yields dssAscending.
TKRLDatasetSorting TKxDBGrid::GetSortDescendingForField(const Ref<IKRLSort>& ASorter, const String& AField) {
  for (int i = 0; i < ASorter->GetSortingItemsCount(); ++i) {
    const Ref<IKRLFldSortProps> item = ASorter->GetSortingItems(i);
    if (ItemMatches(*this, AField, item->GetName()))
      return item->GetSortingType() == dssAscending ? dssDescending : dssAscending;
  }
  return dssAscending;
}

void TKxDBGrid::CheckTitleButton(int ACol, bool& Enabled) {
  const Ref<IKRLDataSetSort> sorter = GetSorterManager().Sorter();
  // Cleared before the checks, so a missing sorter or a column index out of range leaves the title
  // disabled.
  Enabled = false;
  if (!sorter || ACol < 0 || ACol >= Columns().Count()) return;
  Enabled = sorter->CanSortField(TKxSorterManager::GetFieldFromColumn(Columns()[ACol]));
}

// ---- Title click and markers ----

void TKxDBGrid::TitleClick(TColumn* AColumn) {
  // Pending edits are posted before anything else, even when the click ends up not sorting, so the
  // sort does not run over a record still being edited.
  if (DataSource() != nullptr && DataSource()->DataSet() != nullptr)
    CFxDataset::PostIfInEditModes(DataSource()->DataSet());
  // Sorting needs the clicked column to be the one recorded as pressed; otherwise the click gets
  // only the inherited handling.
  if (AColumn == nullptr || fPressedColIndex != AColumn->Index() || Options().Contains(dgDisableSorting)) {
    TKCLDBGrid::TitleClick(AColumn);
    return;
  }
  const Ref<IKRLDataSetSort> sorter = GetSorterManager().Sorter();
  if (!sorter) {
    TKCLDBGrid::TitleClick(AColumn);
    return;
  }
  const String field = TKxSorterManager::GetFieldFromColumn(AColumn);
  // Unlike the other early exits, a field that cannot be sorted ends the click without the
  // inherited handling.
  if (!sorter->CanSortField(field)) return;
  const TKRLDatasetSorting order = GetSortDescendingForField(Ref<IKRLSort>(sorter.get()), field);
  // The horizontal scroll position is remembered here and set again after SortData, whether or not
  // the sort succeeded, so the clicked title stays in place.
  const int leftCol = LeftCol();
  DisablePaint();
  try {
    const Ref<TKRLFieldsSortCrate> crate = MakeRef<TKRLFieldsSortCrate>();
    const String caption = AColumn->Title()->Caption();
    crate->Add(field, order, caption);
    // A refused sort only informs the user, naming the column by its caption; the method then
    // continues as after a successful one.
    if (!sorter->SortData(Ref<IKRLFieldsSortCrate>(crate.get())))
      ShowMessageEx(String(SKxSortInfoCaption), Format(SKxCannotSortBy, {caption}), mdInformation,
                    GetParentForm(this), false, 0);
    // The grid core's own scroll, not the lock-only SetLeftCol of this grid.
    TKCLDBGrid::SetLeftCol(leftCol);
  } catch (...) {
    // Balances DisablePaint before the exception leaves; otherwise the grid would remain
    // unpainted.
    EnablePaint();
    throw;
  }
  EnablePaint();
  TKCLDBGrid::TitleClick(AColumn);
}

void TKxDBGrid::GetBtnParams(TColumn* AColumn, TFont* AFont, TColor& ABackground, TSortMarker& ASortMarker,
                             bool AIsDown) {
  // At design time the marker stays as the caller set it, and the inherited method is not called
  // either.
  if (ComponentState().Contains(csDesigning)) return;
  const Ref<IKRLDataSetSort> sorter = GetSorterManager().Sorter();
  const String field = TKxSorterManager::GetFieldFromColumn(AColumn);
  if (sorter && sorter->CanSortField(field)) {
    // A sortable field starts as smNone, and its first matching sort item turns that into smDown
    // for descending or smUp otherwise. For a field that cannot be sorted the caller's value
    // stays, which is smNA when the call comes from GetSortProperties.
    ASortMarker = smNone;
    for (int i = 0; i < sorter->GetSortingItemsCount(); ++i) {
      const Ref<IKRLFldSortProps> item = sorter->GetSortingItems(i);
      if (ItemMatches(*this, field, item->GetName())) {
        ASortMarker = item->GetSortingType() == dssDescending ? smDown : smUp;
        break;
      }
    }
  }
  TKCLDBGrid::GetBtnParams(AColumn, AFont, ABackground, ASortMarker, AIsDown);
}

}  // namespace kx
