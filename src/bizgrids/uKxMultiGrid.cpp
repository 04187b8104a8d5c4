/*
 * Keeps a grid of data records in step with its data set, from the row surfaces to the cell
 * editor. Data events arrive through the grid link and end in DataChanged, Scroll, EditingChanged
 * or RecordChanged, which mark or drop cached rows and move the edit cell. Typed text is held in
 * the grid and reaches the column when the cell's edit ends or the link asks for it. The active
 * rows cache one surface, layout and image index per visible record, and the bookmark list holds
 * the selection in data set order. Row and column geometry is computed again when size or options
 * change.
 */
#include "bizgrids/uKxMultiGrid.h"

#include <algorithm>
#include <utility>

#include "app/KxDialogs.h"
#include "app/iProfilerACe.h"
#include "bizgrids/iGridFindDialog.h"
#include "bizgrids/uKxGridLink.h"
#include "bizgrids/uKxInfoGridPanel.h"
#include "bizgrids/uKxMultiGridColors.h"
#include "bizgrids/uKxMultiGridEditor.h"
#include "bizgrids/uKxMultiGridRollColumns.h"
#include "dialogs/fConfirm.h"
#include "bizgrids/uKxMultiGridTypedColumns.h"
#include "controls/iDPIScaling.h"
#include "controls/uHelperTWinControl.h"
#include "controls/uKCLScrollingStyleHook.h"
#include "core/iFormatSettings.h"
#include "core/KxAppServices.h"
#include "data/uFieldParameters.h"
#include "data/uFxDataset.h"
#include "grids/uKxMultiGridSettings.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Forms.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"

namespace kx {

// ---- Unit start ----

namespace {

// Counts the starts that have not been finished; the registrations are made on the first and
// undone on the last.
int gKxMultiGridInits = 0;
// Set when a grid or column started the unit by itself, so that later ones add no further start.
bool gKxMultiGridStarted = false;

struct TStoredClass {
  const char16_t* Name;
  TComponentFactory Factory;
};

// The classes forms store, in the order they are registered. The column classes of the typed and
// roll column units add their rows here.
const std::vector<TStoredClass>& StoredClasses() {
  // The one list serves both the registration and its undoing, so a class added here is covered by
  // both.
  static const std::vector<TStoredClass> classes = {
      {u"TKxMultiGrid", [](TComponent* AOwner) -> TComponent* { return new TKxMultiGrid(AOwner); }},
      {u"TKxMultiGridColumn", [](TComponent* AOwner) -> TComponent* { return new TKxMultiGridColumn(AOwner); }},
      {u"TKxMultiGridBooleanColumn",
       [](TComponent* AOwner) -> TComponent* { return new TKxMultiGridBooleanColumn(AOwner); }},
      {u"TKxMultiGridLookupColumn",
       [](TComponent* AOwner) -> TComponent* { return new TKxMultiGridLookupColumn(AOwner); }},
      {u"TKxMultiGridDateColumn", [](TComponent* AOwner) -> TComponent* { return new TKxMultiGridDateColumn(AOwner); }},
      {u"TKxMultiGridNumericTimeColumn",
       [](TComponent* AOwner) -> TComponent* { return new TKxMultiGridNumericTimeColumn(AOwner); }},
      {u"TKxMultiGridRollColumn", [](TComponent* AOwner) -> TComponent* { return new TKxMultiGridRollColumn(AOwner); }},
      {u"TKxMultiGridObjectRollColumn",
       [](TComponent* AOwner) -> TComponent* { return new TKxMultiGridObjectRollColumn(AOwner); }},
  };
  return classes;
}

}  // namespace

// Runs its body for the first of several starts. The grid link's own start comes last and is
// undone first in the finish.
void InitializeKxMultiGrid() {
  if (gKxMultiGridInits++ != 0) return;
  TStyleEngine::RegisterStyleHook(u"TKxMultiGrid", TKCLScrollingStyleHook::Class());
  TStyleEngine::RegisterStyleHook(u"TKxInplaceEdit", TKxInplaceEditStyleHook::Class());
  for (const TStoredClass& stored : StoredClasses()) RegisterComponentClass(stored.Name, stored.Factory);
  InitializeKxGridLink();
}

// Undoes the start in reverse order once the last user has finished; a finish without a start is
// ignored. Clearing the started flag lets a later first grid start the unit again.
void FinalizeKxMultiGrid() {
  if (gKxMultiGridInits == 0 || --gKxMultiGridInits != 0) return;
  FinalizeKxGridLink();
  for (const TStoredClass& stored : StoredClasses()) UnRegisterComponentClass(stored.Name);
  TStyleEngine::UnRegisterStyleHook(u"TKxInplaceEdit", TKxInplaceEditStyleHook::Class());
  TStyleEngine::UnRegisterStyleHook(u"TKxMultiGrid", TKCLScrollingStyleHook::Class());
  gKxMultiGridStarted = false;
}

// The unit starts with the first grid or column, never on the driver's own road. Once the
// library's start has run, a grid adds no second count that its one finish would leave behind.
void StartKxMultiGridOnFirstUse() {
  if (gKxMultiGridStarted || gKxMultiGridInits > 0) return;
  gKxMultiGridStarted = true;
  InitializeKxMultiGrid();
}

// ---- Active rows ----

TKxActiveRow::TKxActiveRow(TKxActiveRows* AOwner, int AIndex) : FActiveRows(AOwner) {
  // A row enters the owner's list by itself: a negative index appends it and any other inserts it
  // there. Creating a row is therefore enough, and the list holds the pointer.
  if (AIndex < 0)
    FActiveRows->FRows->Add(this);
  else
    FActiveRows->FRows->Insert(AIndex, this);
}

// The row also takes itself out of the list. The loops that delete the first or last row count on
// this to come to an end.
TKxActiveRow::~TKxActiveRow() {
  DropBitmap();
  FActiveRows->FRows->Remove(this);
}

// A dirty row keeps its surface but forgets its layout and image index, since another record may
// now stand on it; both are asked for again when next read.
void TKxActiveRow::SetDirty(bool AValue) {
  FDirty = AValue;
  if (AValue) {
    FLayout = -1;
    fImageIndex = -1;
  }
}

const TSurfaceRef& TKxActiveRow::Bitmap() {
  if (!FBitmap) CreateBitmap(FActiveRows->Height(), FActiveRows->Width());
  return FBitmap;
}

void TKxActiveRow::CreateBitmap(int AHeight, int AWidth) {
  DropBitmap();
  // A surface is at least one pixel each way, even while the grid has no size. It starts without
  // content, so the row is marked for painting.
  FBitmap = TSurfaceRef::Create(std::max(AWidth, 1), std::max(AHeight, 1));
  FDirty = true;
}

void TKxActiveRow::ResetLayout() {
  DropBitmap();
  FLayout = -1;
}

template <class F>
void TKxActiveRow::WithRowRecord(F AStep) {
  // Runs the step with the link standing on this row's record. The row's place in the list is used
  // as the record's place in the link's buffer, so the two must stay in step. The former record is
  // put back on both ways out; with an inactive link the step runs as it is.
  TDataLink& link = FActiveRows->Grid()->DataLink();
  if (!link.Active()) {
    AStep();
    return;
  }
  const int saved = link.ActiveRecord();
  link.SetActiveRecord(FActiveRows->FRows->IndexOf(this));
  try {
    AStep();
  } catch (...) {
    link.SetActiveRecord(saved);
    throw;
  }
  link.SetActiveRecord(saved);
}

int TKxActiveRow::Layout() {
  if (FLayout >= 0) return FLayout;
  TKxMultiGrid* grid = FActiveRows->Grid();
  // Starts from the default layout when there is one of that number, then lets the event change
  // it. When the event raises, layout 0 is remembered first, so the same row does not ask and fail
  // again until it is marked dirty.
  if (grid->DefaultLayout() < grid->LayoutCount()) FLayout = grid->DefaultLayout();
  WithRowRecord([&] {
    if (!grid->OnLayoutIndexNeeded) return;
    try {
      grid->OnLayoutIndexNeeded(grid, FLayout);
    } catch (...) {
      FLayout = 0;
      throw;
    }
  });
  return FLayout;
}

int TKxActiveRow::ImageIndex() {
  // A negative index means not known, so a row whose field holds a negative number reads the field
  // again each time.
  if (fImageIndex >= 0) return fImageIndex;
  TKxMultiGrid* grid = FActiveRows->Grid();
  WithRowRecord([&] {
    fImageIndex = -1;
    if (TDataSet* data = grid->DataLink().DataSet())
      fImageIndex = data->FieldByName(grid->ImageFieldName())->AsInteger();
  });
  return fImageIndex;
}

TKxActiveRows::TKxActiveRows(TKxMultiGrid* AGrid)
    : FGrid(AGrid), FRows(CFxCollectionsFactory<TKxActiveRow*>::NewList()), FCanvas(std::make_unique<TCanvas>()) {
  FCanvas->Font().SetName(u"MS Shell Dlg 2");
}

TKxActiveRows::~TKxActiveRows() {
  // The device context lies on one of the surfaces, so it is let go before the rows and the header
  // surface are.
  ReleaseWorkDC();
  FCanvas.reset();
  Clear();
}

void TKxActiveRows::SetWidth(int AValue) {
  // Surfaces are made for one size, so a new width drops them all; they come back at the new size
  // when first used.
  if (AValue == FWidth) return;
  Clear();
  FWidth = AValue;
}

void TKxActiveRows::SetHeight(int AValue) {
  if (AValue == FHeight) return;
  Clear();
  FHeight = AValue;
}

void TKxActiveRows::SetCount(int AValue) {
  if (AValue == FCount) return;
  // Sets an upper limit: surplus rows are deleted from the end, while missing ones are not created
  // until EnsureRow asks for them.
  FCount = std::max(AValue, 0);
  TrimToCount();
}

void TKxActiveRows::TrimToCount() {
  while (FRows->GetCount() > FCount) delete FRows->Last();
}

TKxActiveRow* TKxActiveRows::GetRows(int AIndex) {
  EnsureRow(AIndex);
  return FRows->GetItem(AIndex);
}

// A negative index makes a fresh header surface. Otherwise rows are added up to the index: with
// two rows present, index 4 adds three.
void TKxActiveRows::EnsureRow(int AIndex) {
  if (AIndex < 0) {
    FHeaderBitmap = TSurfaceRef::Create(std::max(FWidth, 1), std::max(FHeight, 1));
    return;
  }
  while (FRows->GetCount() < AIndex + 1) new TKxActiveRow(this, -1);
}

// Directs the shared canvas to one surface: -1 for the header, 0 and up for a row. An index at or
// past the row count raises before anything changes, and the old context is released before the
// new one is made.
void TKxActiveRows::SetWorkBitmapIndex(int AValue) {
  if (AValue == FWorkBitmapIndex) return;
  if (AValue >= FCount) throw KxError(KxErrWrongParameter, SKxWrongParameter, esSerious);
  ReleaseWorkDC();
  EnsureRow(AValue);
  const TSurfaceRef& surface = AValue < 0 ? FHeaderBitmap : FRows->GetItem(AValue)->Bitmap();
  FDC = std::make_shared<TDeviceContext>(surface);
  FWorkBitmapIndex = AValue;
  FCanvas->SetContext(FDC);
}

void TKxActiveRows::ReleaseWorkDC() {
  // The value -2 stands for no surface, as -1 already means the header; the next choice of any
  // surface then counts as a change.
  FWorkBitmapIndex = -2;
  if (!FDC) return;
  if (FCanvas) FCanvas->SetContext(nullptr);
  FDC.reset();
}

void TKxActiveRows::Clear() {
  while (FRows->GetCount() > 0) delete FRows->Last();
  FHeaderBitmap = TSurfaceRef();
}

void TKxActiveRows::Refresh() {
  for (int i = 0; i < FRows->GetCount(); ++i) FRows->GetItem(i)->SetDirty(true);
}

// Moves the cached rows with the records. Of five rows, a distance of 2 deletes the first two, and
// rows 2 to 4 become 0 to 2; a distance of -2 puts two new ones in front and cuts the surplus at
// the end. All rows are then marked for painting, though the kept surfaces are used again.
void TKxActiveRows::Scroll(int ACount) {
  if (ACount > 0) {
    for (int i = 0; i < ACount && FRows->GetCount() > 0; ++i) delete FRows->First();
  } else if (ACount < 0) {
    for (int i = 0; i < -ACount; ++i) new TKxActiveRow(this, 0);
    TrimToCount();
  }
  Refresh();
}

// ---- Bookmark list ----

TKxMultiGrid::TKxBookmarkList::~TKxBookmarkList() { FList.clear(); }

TDataSet* TKxMultiGrid::TKxBookmarkList::DataSet() const { return FGrid->DataLink().DataSet(); }

void TKxMultiGrid::TKxBookmarkList::Clear() {
  if (FList.empty()) return;
  FList.clear();
  ForgetCache();
  FGrid->Invalidate();
}

// A binary search that needs the list in the data set's bookmark order. When the item is missing,
// AIndex is the place where it belongs: looking for C among A, B and D goes past B, stops before D
// and gives 2.
bool TKxMultiGrid::TKxBookmarkList::Find(const TBookmark& AItem, int& AIndex) {
  // The last answer, found or not, is kept for repeated questions about the same record. Every
  // insertion and deletion has to forget it, because it may shift the index.
  if (FCacheIndex >= 0 && FCache == AItem) {
    AIndex = FCacheIndex;
    return FCacheFind;
  }
  bool found = false;
  int low = 0;
  int high = Count() - 1;
  TDataSet* data = DataSet();
  while (low <= high) {
    const int mid = (low + high) / 2;
    const int compare = data != nullptr ? data->CompareBookmarks(FList[static_cast<std::size_t>(mid)], AItem) : 0;
    if (compare < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (compare == 0) {
        found = true;
        low = mid;
      }
    }
  }
  AIndex = low;
  FCache = AItem;
  FCacheIndex = low;
  FCacheFind = found;
  return found;
}

int TKxMultiGrid::TKxBookmarkList::IndexOf(const TBookmark& AItem) {
  int index = -1;
  return Find(AItem, index) ? index : -1;
}

void TKxMultiGrid::TKxBookmarkList::AddItem(const TBookmark& AItem) {
  // An empty bookmark names no record and is ignored. Inserting at the place Find gives keeps the
  // list sorted and without duplicates.
  if (AItem.empty()) return;
  int index = 0;
  if (!Find(AItem, index)) InsertAt(index, AItem);
}

void TKxMultiGrid::TKxBookmarkList::DeleteItem(const TBookmark& AItem) {
  if (AItem.empty()) return;
  int index = 0;
  if (Find(AItem, index)) DeleteAt(index);
}

void TKxMultiGrid::TKxBookmarkList::InvertItem(const TBookmark& AItem) {
  if (AItem.empty()) return;
  int index = 0;
  if (Find(AItem, index))
    DeleteAt(index);
  else
    InsertAt(index, AItem);
}

bool TKxMultiGrid::TKxBookmarkList::CurrentRowSelected() {
  int index = 0;
  return Find(CurrentBookmark(), index);
}

void TKxMultiGrid::TKxBookmarkList::SetCurrentRowSelected(bool AValue) {
  const TBookmark current = CurrentBookmark();
  if (current.empty()) return;
  int index = 0;
  // Find serves twice: its answer tells whether there is anything to change, and its index is the
  // place to insert at or delete from.
  if (AValue == Find(current, index)) return;
  if (AValue)
    InsertAt(index, current);
  else
    DeleteAt(index);
  FGrid->InvalidateRow(FGrid->RowIndex());
}

TBookmark TKxMultiGrid::TKxBookmarkList::CurrentBookmark() {
  // Asking for the current record of a closed data set raises here, which CurrentRowSelected and
  // its setter pass on to their callers.
  if (!FGrid->DataLink().Active()) throw KxError(KxErrDatasetClosed, SKxDatasetClosed, esSerious);
  return DataSet()->GetBookmark();
}

void TKxMultiGrid::TKxBookmarkList::Delete() {
  TDataSet* data = DataSet();
  data->DisableControls();
  try {
    // Goes from the last bookmark to the first so that the removals do not shift those still to
    // come. Each one leaves the list after its record is deleted, so after an exception the list
    // holds just the records that remain. Controls are enabled again on both ways out.
    for (int i = Count() - 1; i >= 0; --i) {
      data->GotoBookmark(FList[static_cast<std::size_t>(i)]);
      data->Delete();
      DeleteAt(i);
    }
  } catch (...) {
    data->EnableControls();
    throw;
  }
  data->EnableControls();
}

bool TKxMultiGrid::TKxBookmarkList::Refresh() {
  TDataSet* data = DataSet();
  bool removed = false;
  // A pending edit is settled before the bookmarks are checked. The walk runs backwards because
  // entries are deleted on the way, and afterwards the cursor is brought back in line with the
  // active record.
  data->CheckBrowseMode();
  for (int i = Count() - 1; i >= 0; --i) {
    if (!data->BookmarkValid(FList[static_cast<std::size_t>(i)])) {
      DeleteAt(i);
      removed = true;
    }
  }
  data->UpdateCursorPos();
  if (removed) FGrid->Invalidate();
  return removed;
}

// Opening or closing the data set ends the selection, since bookmarks belong to the opened set
// they were taken from.
void TKxMultiGrid::TKxBookmarkList::LinkActive(bool AValue) {
  if (AValue == FLinkActive) return;
  Clear();
  FLinkActive = AValue;
}

void TKxMultiGrid::TKxBookmarkList::InsertAt(int AIndex, const TBookmark& AItem) {
  if (AIndex < 0 || AIndex > Count()) throw EListError(SKxListIndexOutOfBounds, {AIndex});
  FList.insert(FList.begin() + AIndex, AItem);
  ForgetCache();
}

void TKxMultiGrid::TKxBookmarkList::DeleteAt(int AIndex) {
  if (AIndex < 0 || AIndex >= Count()) throw EListError(SKxListIndexOutOfBounds, {AIndex});
  FList.erase(FList.begin() + AIndex);
  ForgetCache();
}

// ---- Column comparer ----

int TKxMultiGrid::TKxColumnComparer::Compare(TKxMultiGridCustomColumn* const& ALeft,
                                             TKxMultiGridCustomColumn* const& ARight) {
  if (ALeft->Layout() != ARight->Layout()) return ALeft->Layout() - ARight->Layout();
  if (ALeft->Line() != ARight->Line()) return ALeft->Line() - ARight->Line();
  return ALeft->Order() - ARight->Order();
}

// ---- The grid ----

TKxMultiGrid::TKxMultiGrid(TComponent* AOwner)
    : TCustomControl(AOwner),
      fSinks(CFxCollectionsFactory<TKxGridEventCustomSink*>::NewList()),
      FGridLink(std::make_unique<TKxGridLink>()),
      FLayouts(CFxCollectionsFactory<Ref<IKxColumnList>>::NewList()),
      FColumns(CFxCollectionsFactory<TKxMultiGridCustomColumn*>::NewList()),
      fHiddenColumns(CFxCollectionsFactory<TKxMultiGridCustomColumn*>::NewList()) {
  StartKxMultiGridOnFirstUse();
  // The link learns its grid at once, because the calls below already go through it or through the
  // objects that use it.
  GridLink().SetGrid(this);
  FRowHeight = DefaultRowHeight();
  FOptions = KxMultiGridDefaultOptions;
  FActiveRows = std::make_unique<TKxActiveRows>(this);
  FActiveRows->SetHeight(DefaultRowHeight());
  SetControlStyle(TControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks, csReplicatable,
                                csReflector, csNeedsBorderPaint});
  // There is no parent yet, so only the base class takes these bounds; rows and columns are
  // computed when SetParent gives one.
  SetBounds(Left(), Top(), 100, 100);
  SetParentColor(false);
  SetColor(clWindow);
  FBookmarks = std::make_unique<TKxBookmarkList>(this);
  fDeleteAutoConfirmation = std::make_unique<TKxAutoConfirmationMaster>(false);
  UpdateBufferCount();
  SetTabStop(true);
  fImageChangeLink = std::make_unique<TChangeLink>();
  fImageChangeLink->OnChange = TNotifyEvent::Of<&TKxMultiGrid::ImageListChange>(this);
  // An inactive link still gives one data row, so a new grid has a row to paint.
  UpdateDataRowCount();
}

TKxMultiGrid::~TKxMultiGrid() {
  // Hidden columns belong to the grid alone: nothing else lists them any more.
  while (fHiddenColumns->GetCount() > 0) {
    TKxMultiGridCustomColumn* column = fHiddenColumns->Last();
    // Taken off the list first, so the column's own end finds no entry and no notification left to
    // handle.
    RemoveHiddenColumn(column);
    delete column;
  }
  if (fImages != nullptr) fImages->UnRegisterChanges(fImageChangeLink.get());
  fImageChangeLink.reset();
  fSinks->Clear();
  // From here on no pending text is written and no numbers go to the info panel while the columns
  // are being taken away.
  fDestroying = true;
  // The columns nobody else owns go with the grid; those of a form are the form's to free.
  while (FColumns->GetCount() > 0) {
    TKxMultiGridCustomColumn* column = FColumns->Last();
    // The loop ends because a column leaves FColumns either way, by being deleted or by losing its
    // parent.
    if (column->Owner() == nullptr || column->Owner() == this)
      delete column;
    else
      column->SetParentComponent(nullptr);
  }
  FActiveRows.reset();
  FBookmarks.reset();
  FGridLink.reset();
}

void TKxMultiGrid::Loaded() {
  TCustomControl::Loaded();
  // Layouts are built once all columns have been read, and the editor is placed after that because
  // it looks for its cell in them. The reset ends the current cell, and the second switch turns
  // the editor on if it is still off.
  UpdateLayouts();
  SetEditMode(HasOption(TKxMultiGridOption::goAlwaysShowEditor));
  ResetEditCell();
  if (HasOption(TKxMultiGridOption::goAlwaysShowEditor)) SetEditMode(true);
  // The widths as loaded are kept as the text RestoreFromDefaultSetting goes back to; while
  // designing none are kept.
  if (!ComponentState().Contains(csDesigning)) fDefaultSetting = GetColumnWidthsSetting(this);
}

void TKxMultiGrid::RestoreFromDefaultSetting() { SetColumnWidthsSetting(this, fDefaultSetting); }

void TKxMultiGrid::AddHiddenColumn(TKxMultiGridCustomColumn* AColumn) {
  // A column is listed once. The notification makes sure that a column freed elsewhere leaves the
  // hidden list.
  if (fHiddenColumns->IndexOf(AColumn) >= 0) return;
  fHiddenColumns->Add(AColumn);
  AColumn->FreeNotification(this);
}

void TKxMultiGrid::RemoveHiddenColumn(TKxMultiGridCustomColumn* AColumn) {
  if (fHiddenColumns->Remove(AColumn) >= 0) AColumn->RemoveFreeNotification(this);
}

void TKxMultiGrid::Notification(TComponent* AComponent, TOperation AOperation) {
  TCustomControl::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  // Also comes while the grid is being taken down, so the link and the hidden list are checked
  // before use.
  if (FGridLink && AComponent == DataSource()) SetDataSource(nullptr);
  if (AComponent == fInfoGridPanel) fInfoGridPanel = nullptr;
  // The column is no longer of its own class while its component base tells of its end:
  // it is found by address.
  for (int i = fHiddenColumns ? fHiddenColumns->GetCount() - 1 : -1; i >= 0; --i)
    if (static_cast<TComponent*>(fHiddenColumns->GetItem(i)) == AComponent) fHiddenColumns->Delete(i);
  if (AComponent == fImages) {
    fImages = nullptr;
    RepaintGrid();
  }
}

void TKxMultiGrid::CreateParams(TCreateParams& AParams) {
  TCustomControl::CreateParams(AParams);
  // Child windows are left out of the grid's painting, so it does not draw over the editor.
  // Without the two redraw styles a change of size does not by itself repaint the whole window.
  AParams.Style |= WS_CLIPCHILDREN;
  AParams.WindowClassStyle &= ~(CS_HREDRAW | CS_VREDRAW);
  if (FBorderStyle != bsSingle) return;
  if (Ctl3D()) {
    AParams.Style &= ~WS_BORDER;
    AParams.ExStyle |= WS_EX_CLIENTEDGE;
  } else {
    AParams.Style |= WS_BORDER;
  }
}

TRect TKxMultiGrid::NonClientEdges() const {
  TRect edges = TCustomControl::NonClientEdges();
  if (FBorderStyle == bsSingle) {
    // The sunken edge takes 2 pixels and the plain frame 1, matching what Dispatch draws in this
    // border.
    const int border = Ctl3D() ? 2 : 1;
    edges.Left += border;
    edges.Top += border;
    edges.Right += border;
    edges.Bottom += border;
  }
  return edges;
}

void TKxMultiGrid::Dispatch(TMessage& AMessage) {
  // The input, mouse and focus handlers are asked in turn, and the first that takes the message
  // ends its way; the base class does not see it then.
  if (DispatchInput(AMessage) || DispatchMouse(AMessage) || DispatchFocus(AMessage)) return;
  // The rows paint every pixel of the client area: nothing is erased first.
  if (AMessage.Msg == WM_ERASEBKGND) {
    AMessage.Result = 1;
    return;
  }
  TCustomControl::Dispatch(AMessage);
  // The window's border is the grid's own to draw: the display draws no frames.
  if (AMessage.Msg != WM_NCPAINT || AMessage.WParam <= 1 || FBorderStyle != bsSingle) return;
  // The message carries the device context in WParam; the values 0 and 1 were turned away above
  // because they are no context.
  const HDC dc = reinterpret_cast<HDC>(AMessage.WParam);
  TRect frame = Rect(0, 0, Width(), Height());
  if (Ctl3D()) {
    DrawEdge(dc, frame, EDGE_SUNKEN, BF_RECT);
  } else {
    // The context belongs to the sender of the message, so the shared pointer gets a deleter that
    // does nothing.
    TCanvas canvas(std::shared_ptr<TDeviceContext>(dc, [](TDeviceContext*) {}));
    canvas.Brush().SetColor(clWindowFrame);
    canvas.FrameRect(frame);
  }
}

void TKxMultiGrid::CreateWnd() {
  TCustomControl::CreateWnd();
  TScrollInfo info;
  info.fMask = SIF_RANGE;
  info.nMin = 0;
  info.nMax = 4;
  SetScrollInfo(Handle(), SB_VERT, info, false);
}

void TKxMultiGrid::DestroyWnd() {
  TCustomControl::DestroyWnd();
  // The canvas lets go of its surface before the surfaces are dropped; they are made again when
  // next painted.
  FActiveRows->ReleaseWorkDC();
  FActiveRows->Clear();
}

void TKxMultiGrid::SetParent(TWinControl* AParent) {
  TCustomControl::SetParent(AParent);
  if (AParent == nullptr || fDestroying) return;
  CalcRowCount();
  FActiveRows->SetWidth(Width());
  CalcColumnPositions();
  // With edit mode already on, SetEditMode(true) would return at once, so the editor is placed
  // directly in the new parent.
  if (HasOption(TKxMultiGridOption::goAlwaysShowEditor)) {
    if (FEditMode)
      UpdateEdit();
    else
      SetEditMode(true);
  }
}

void TKxMultiGrid::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  const int oldWidth = Width();
  const int oldHeight = Height();
  TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  // Bounds are also set while the grid is being built, before there are rows or a parent; the base
  // class part is then enough. Later a new height affects the row count, and a new width affects
  // the column positions and the row surfaces.
  if (Parent() == nullptr || !FActiveRows) return;
  if (Height() != oldHeight) CalcRowCount();
  if (Width() != oldWidth) {
    CalcColumnPositions();
    FActiveRows->SetWidth(Width());
    Invalidate();
  }
}

void TKxMultiGrid::SetBorderStyle(TFormBorderStyle AValue) {
  if (AValue == FBorderStyle) return;
  FBorderStyle = AValue;
  // The border is part of the window's creation styles, so the window has to be made anew.
  RecreateWnd();
}

void TKxMultiGrid::SetCtl3D(bool AValue) {
  if (AValue == Ctl3D()) return;
  TCustomControl::SetCtl3D(AValue);
  RecreateWnd();
  CalcColumnPositions();
  RepaintGrid();
}

void TKxMultiGrid::SetGapSize(int AValue) {
  if (AValue == FGapSize) return;
  FGapSize = AValue;
  CalcColumnPositions();
  RepaintGrid();
}

void TKxMultiGrid::SetReadOnly(bool AValue) {
  if (AValue == FReadOnly) return;
  FReadOnly = AValue;
  // Read-only closes the editor. Taking it off opens the editor again only where it is meant to
  // show all the time.
  if (AValue)
    SetEditMode(false);
  else if (HasOption(TKxMultiGridOption::goAlwaysShowEditor))
    SetEditMode(true);
  RepaintGrid();
}

void TKxMultiGrid::SetImages(TCustomImageList* AValue) {
  // The change link leaves the old list before it joins the new one. The free notification lets
  // the grid forget a list that is freed elsewhere.
  if (fImages != nullptr) fImages->UnRegisterChanges(fImageChangeLink.get());
  fImages = AValue;
  if (fImages != nullptr) {
    fImages->RegisterChanges(fImageChangeLink.get());
    fImages->FreeNotification(this);
  }
  RepaintGrid();
}

void TKxMultiGrid::SetImageFieldName(const String& AValue) {
  if (AValue == fImageFieldName) return;
  fImageFieldName = AValue;
  RepaintGrid();
}

void TKxMultiGrid::SetInfoGridPanel(TKxInfoGridPanel* AValue) {
  fInfoGridPanel = AValue;
  if (fInfoGridPanel != nullptr) {
    fInfoGridPanel->SetMultiSelect(MultiSelect());
    fInfoGridPanel->FreeNotification(this);
  }
  Invalidate();
}

// The count goes first because the panel takes any position as 0 while its count is 0. An inactive
// link pushes nothing, so the panel keeps its last numbers.
void TKxMultiGrid::UpdateInfoPanel() {
  if (fDestroying || fInfoGridPanel == nullptr || !FGridLink || !FGridLink->Active()) return;
  TDataSet* data = FGridLink->DataSet();
  fInfoGridPanel->SetAllCount(data->RecordCount());
  fInfoGridPanel->SetActual(data->RecNo());
  fInfoGridPanel->SetSelectedCount(FBookmarks ? FBookmarks->Count() : 0);
}

// Every repaint request also refreshes the info panel, which is why changes of selection and row
// do not call it themselves.
void TKxMultiGrid::Invalidate() {
  TCustomControl::Invalidate();
  UpdateInfoPanel();
}

TKxGridLink& TKxMultiGrid::GridLink() { return static_cast<TKxGridLink&>(*FGridLink); }

void TKxMultiGrid::CalcRowCount() {
  // A changed number of rows changes the link's buffer, so the row index, scroll bar and editor
  // are set up again as for a newly opened link.
  if (RecountRows()) LinkActive(FGridLink->Active());
}

bool TKxMultiGrid::RecountRows() {
  if (!fEnableCalculateRowCount) return false;
  const int available = Parent() != nullptr && GetParentForm(this) != nullptr ? ClientHeight() : Height();
  // A row line adds a pixel to each row. With 220 pixels, rows of 22 and row lines the step is 23,
  // which gives 9 rows, or 8 beside a header.
  const int step = FRowHeight + (HasOption(TKxMultiGridOption::goRowLines) ? 1 : 0);
  int count = step > 0 ? available / step : 0;
  if (HasOption(TKxMultiGridOption::goHeaders)) --count;
  if (count == FRowCount) return false;
  FRowCount = count;
  UpdateBufferCount();
  UpdateDataRowCount();
  return true;
}

void TKxMultiGrid::UpdateBufferCount() {
  // The link needs room for one record even when the grid is too low to show a row. The buffer is
  // touched only when its size differs.
  const int count = std::max(1, FRowCount);
  if (FGridLink->BufferCount() != count) FGridLink->SetBufferCount(count);
}

void TKxMultiGrid::ClearMaxTextWidths() {
  for (int i = 0; i < FColumns->GetCount(); ++i) {
    TKxMultiGridCustomColumn* column = FColumns->GetItem(i);
    // An auto-sized column starts again from the width of its caption, so it does not get narrower
    // than that; the others start from 0.
    column->SetMaxTextWidth(column->AutoSize() ? TextMeasure(column->Caption()) : 0);
  }
}

int TKxMultiGrid::RowWidth() {
  const int width = Parent() != nullptr && GetParentForm(this) != nullptr ? ClientWidth() : Width();
  return width - EdgeLeft() - EdgeRight();
}

TRect TKxMultiGrid::GetRowRect(int AVisualRow) {
  // Each row above adds its height and, with row lines, one pixel: visual row 3 at height 22 runs
  // from 69 to 91.
  const int top = AVisualRow * FRowHeight + (HasOption(TKxMultiGridOption::goRowLines) ? AVisualRow : 0);
  return TRect{EdgeLeft(), top, EdgeLeft() + RowWidth(), top + FRowHeight};
}

TRect TKxMultiGrid::GetCellAreaRect(int AVisualRow) {
  TRect rect = GetRowRect(AVisualRow);
  // Both edges move by the gap and, with images, by the image width and 3, so the area keeps its
  // width. A gap of 10 and images of 16 shift it by 29.
  int shift = GapSize();
  if (HasImages()) shift += fImages->Width() + 3;
  rect.Left += shift;
  rect.Right += shift;
  return rect;
}

void TKxMultiGrid::GetChildren(const TGetChildProc& AProc, TComponent*) const {
  for (int i = 0; i < FColumns->GetCount(); ++i) AProc(FColumns->GetItem(i));
}

Ref<IKxContext> TKxMultiGrid::Context() { return CFxCmplKestrel::FindContext(OnGetContext, {DataSource()}); }

void TKxMultiGrid::FindValueInGrid() {
  // A pending edit is posted first, so the search does not start on a half-edited record.
  if (TDataSet* data = FGridLink->DataSet()) PostDataSetIfEditing(data, false);
  CFxGridFindDialog::ExecuteMultiGridFindDialog(this);
}

void TKxMultiGrid::DoAfterDelete() {
  if (OnAfterDelete) OnAfterDelete(this);
}

int TKxMultiGrid::DefaultRowHeight() const { return RowHeightMode() == 1 ? 17 : 22; }

std::uint8_t TKxMultiGrid::RowHeightMode() const { return GetGridRowHeightMode(); }

void TKxMultiGrid::SetOptions(TKxMultiGridOptions AValue) {
  // The exclusive or leaves just the options that differ, and each step below looks only at its
  // own. Positions and row counts are therefore recomputed only when an option they depend on was
  // switched.
  const TKxMultiGridOptions changed = FOptions ^ AValue;
  if (changed == 0) return;
  FOptions = AValue;
  const TKxMultiGridOptions repainting =
      MgOption(TKxMultiGridOption::goHeaders) | MgOption(TKxMultiGridOption::goGap) |
      MgOption(TKxMultiGridOption::goFixRowLines) | MgOption(TKxMultiGridOption::goFixColLines) |
      MgOption(TKxMultiGridOption::goRowLines) | MgOption(TKxMultiGridOption::goColLines) |
      MgOption(TKxMultiGridOption::goAlwaysShowEditor) | MgOption(TKxMultiGridOption::goAlwaysShowSelection) |
      MgOption(TKxMultiGridOption::goMultiSelect);
  const bool editorChanged = (changed & MgOption(TKxMultiGridOption::goAlwaysShowEditor)) != 0;
  if ((changed & repainting) != 0) {
    // Leaving or entering multiple selection starts with nothing selected.
    if ((changed & MgOption(TKxMultiGridOption::goMultiSelect)) != 0) FBookmarks->Clear();
    if ((changed & (MgOption(TKxMultiGridOption::goGap) | MgOption(TKxMultiGridOption::goRowLines) |
                    MgOption(TKxMultiGridOption::goColLines))) != 0)
      CalcColumnPositions();
    if ((changed & (MgOption(TKxMultiGridOption::goHeaders) | MgOption(TKxMultiGridOption::goRowLines))) != 0)
      CalcRowCount();
    if ((changed & MgOption(TKxMultiGridOption::goHeaders)) != 0 && DataSource() != nullptr) DataChanged();
    if (editorChanged) {
      if (!HasOption(TKxMultiGridOption::goAlwaysShowEditor) || FEditMode)
        HideEditor();
      else
        ShowEditor();
      ResetEditCell();
    }
    RepaintGrid();
  }
  // Comes after the repaint and goes through the check whether editing is allowed. While loading
  // it is left to Loaded, when the columns are there.
  if (editorChanged && HasOption(TKxMultiGridOption::goAlwaysShowEditor) && !IsLoading()) SetEditMode(true);
}

void TKxMultiGrid::SetRowHeight(int AValue) {
  // A row is no lower than the default, scaled when the interface is. Unscaled with a default of
  // 17, asking for 10 gives 17.
  int minimum = DefaultRowHeight();
  const Ref<IKxApplicationContext> context = ApplicationContext();
  if (context && CFxDPIScaling::ScaleUI(context.get())) minimum = CFxDPIScaling::ScaleValue(minimum);
  FRowHeight = std::max(AValue, minimum);
  FActiveRows->SetHeight(FRowHeight);
  CalcRowCount();
}

void TKxMultiGrid::SetDefaultLayout(int AValue) {
  if (AValue == FDefaultLayout) return;
  FDefaultLayout = AValue;
  RepaintGrid();
}

void TKxMultiGrid::SetDataRowCount(int AValue) {
  if (AValue == FDataRowCount) return;
  FDataRowCount = AValue;
  // One more than the data rows, so the index just past the last data row can still be given a
  // surface.
  FActiveRows->SetCount(AValue + 1);
  Invalidate();
}

void TKxMultiGrid::SetDataSource(TDataSource* AValue) {
  if (AValue == DataSource()) return;
  // The selection belongs to the old data set and goes before the link changes. The columns then
  // find their fields in the new one, and the measured text widths start over.
  FBookmarks->Clear();
  FGridLink->SetDataSource(AValue);
  if (AValue != nullptr) AValue->FreeNotification(this);
  for (int i = 0; i < FColumns->GetCount(); ++i) FColumns->GetItem(i)->UpdateDataLink();
  ClearMaxTextWidths();
}

Ref<TKxMultiGrid::IKxColumnList> TKxMultiGrid::Layouts(int AIndex) {
  // An index out of range gives null instead of raising. A row without a valid layout has -1, and
  // the callers test for null.
  if (AIndex < 0 || AIndex >= FLayouts->GetCount()) return nullptr;
  return FLayouts->GetItem(AIndex);
}

bool TKxMultiGrid::GetColumnReadOnlyByEvent(TKxMultiGridCustomColumn* AColumn) {
  if (AColumn == nullptr) throw EMultiGridNilColumn(SKxMultiGridNilColumn);
  bool readOnly = false;
  if (OnGetColumnReadOnly) OnGetColumnReadOnly(AColumn, readOnly);
  return readOnly;
}

int TKxMultiGrid::TextMeasure(StringView AText) {
  TControlCanvas canvas;
  canvas.SetControl(this);
  // The margin is the width of "X" but at least 10, so a narrow font with an "X" of 7 still gets
  // 10.
  return canvas.TextWidth(AText) + std::max(canvas.TextWidth(u"X"), 10);
}

int TKxMultiGrid::GetDefaultTextHeightByFont() {
  // Zero means not measured yet; the height is taken once and kept.
  if (fDefaultTextHeightByFont == 0) {
    TControlCanvas canvas;
    canvas.SetControl(this);
    fDefaultTextHeightByFont = canvas.TextHeight(u"W") + 4;
  }
  return fDefaultTextHeightByFont;
}

String TKxMultiGrid::NormalizeNumberText(StringView AText) { return NormalizeNumberText(AText, KRLFormatSettings::New()); }

String TKxMultiGrid::NormalizeNumberText(StringView AText, const TFormatSettings& AFS) {
  // Brings typed text into the form the number conversion expects. With a blank for thousands and
  // a comma for decimals, "1 234.5" loses the blank and has its point turned into a comma:
  // "1234,5".
  String result = Trim(AText);
  auto replaceAll = [&result](char16_t AFrom, char16_t ATo, bool ADrop) {
    String out;
    out.reserve(result.size());
    for (char16_t c : result) {
      if (c != AFrom)
        out += c;
      else if (!ADrop)
        out += ATo;
    }
    result = out;
  };
  // Thousand separators are dropped, unless the same character also marks the decimals, which
  // would then be lost.
  if (AFS.ThousandSeparator != AFS.DecimalSeparator) replaceAll(AFS.ThousandSeparator, 0, true);
  // A point or comma that has no meaning in these settings is taken as the decimal mark.
  for (char16_t mark : {u'.', u','})
    if (AFS.DecimalSeparator != mark && AFS.ThousandSeparator != mark) replaceAll(mark, AFS.DecimalSeparator, false);
  // Empty text and a lone minus sign are what the user has while starting to type; they become
  // numbers, so the conversion does not fail on them.
  if (result.empty()) return u"0";
  if (result == u"-") return u"-0";
  return result;
}

void TKxMultiGrid::UpdateDataRowCount() {
  // An inactive link or an empty data set still counts as one row, which leaves a row to paint and
  // to append in.
  const int count = FGridLink->Active() ? FGridLink->RecordCount() : 0;
  SetDataRowCount(count > 0 ? count : 1);
}

void TKxMultiGrid::LinkActive(bool AValue) {
  FBookmarks->LinkActive(AValue);
  int row = 0;
  if (AValue) {
    row = FGridLink->ActiveRecord();
    // Text typed before the link became active belongs to no record here, so it is not written.
    FEditTextModified = false;
    if (TDataSet* data = FGridLink->DataSet()) fOldRecordCount = data->RecordCount();
  } else {
    SetEditMode(false);
    fOldRecordCount = 0;
  }
  UpdateDataRowCount();
  // Through the row's setter: the edit cell and the editor follow the row, which may now lie
  // elsewhere in a buffer of another size, and the scroll bar takes the new page.
  SetRowIndex(row);
  UpdateScrollBar();
  // The editor comes last, when the row index and the row count already fit the new link.
  if (AValue) SetEditMode(HasOption(TKxMultiGridOption::goAlwaysShowEditor));
  RepaintGrid();
}

void TKxMultiGrid::DataChanged() {
  UpdateDataRowCount();
  // Set by EditingChanged when an edit ended without changing the number of records: redrawing the
  // current row is then enough. Otherwise any row may have moved, and all of them are dropped.
  if (FRecordChanged) {
    RefreshRow(FRowIndex);
    if (FEditMode && FInplaceEdit != nullptr) FInplaceEdit->UpdateContents();
  } else {
    FActiveRows->Clear();
    RepaintGrid();
  }
  FRecordChanged = false;
  UpdateRowIndex();
  // A move past the edge of a row left a direction here. The edit cell goes to the first editable
  // column for a positive one and to the last for a negative one. The search writes its result
  // into the same flag, so it becomes 0 once a column is found.
  if (FWrapFlag != 0) {
    if (FWrapFlag > 0) {
      FInplaceCol = FindEditableColumn(true, FInplaceCol, FWrapFlag);
    } else {
      const Ref<IKxColumnList> layout = EditRowLayout();
      FInplaceCol = FindEditableColumn(false, layout ? layout->GetCount() - 1 : 0, FWrapFlag);
    }
    EndCellEdit(true);
  }
  UpdateEdit();
  TDataSet* data = FGridLink->DataSet();
  fOldRecordCount = data != nullptr ? data->RecordCount() : 0;
}

void TKxMultiGrid::Scroll(int ADistance) {
  // A distance of 0 means that the current record moved within the window: the cached rows stay,
  // and only the index and scroll bar follow.
  if (ADistance != 0) {
    FActiveRows->Scroll(ADistance);
    Invalidate();
  }
  UpdateRowIndex();
  UpdateScrollBar();
}

void TKxMultiGrid::UpdateRowIndex() {
  // Takes the row from the link's active record. The edit cell is chosen anew, except during a
  // wrap, when it starts at the edge from which DataChanged goes on searching.
  SetRowIndex(FGridLink->Active() ? FGridLink->ActiveRecord() : 0);
  if (FWrapFlag == 0) {
    ResetEditCell();
  } else {
    const Ref<IKxColumnList> layout = EditRowLayout();
    FInplaceCol = FWrapFlag < 0 ? (layout ? layout->GetCount() - 1 : 0) : 0;
  }
  if (FSelectedColumn != nullptr) EndCellEdit(false);
}

void TKxMultiGrid::SetRowIndex(int AValue) {
  RefreshRow(FRowIndex);
  FRowIndex = AValue;
  // The reset sets the edit row to -1, or to the new index when an editor is placed, so the edit
  // row is assigned after it. The new FRowIndex has to be in place before, as the editor looks it
  // up.
  ResetEditCell();
  FInplaceRow = FRowIndex;
  InvalidateRow(0);
  InvalidateRow(FRowIndex);
}

void TKxMultiGrid::EditingChanged() {
  TDataSet* data = FGridLink->DataSet();
  if (FGridLink->Editing() && Focused())
    SetEditMode(true);
  else if (!FGridLink->Editing() && !HasOption(TKxMultiGridOption::goAlwaysShowEditor))
    SetEditMode(false);
  // After an insertion the rows below may have shifted, so the first change of state after it
  // redraws everything.
  const bool repainted = FInserting;
  if (repainted) {
    FActiveRows->Clear();
    RepaintGrid();
  }
  FInserting = data != nullptr && data->State() == dsInsert;
  FRecordChanged = !FGridLink->Editing();
  // A different number of records means rows were added or removed, so the shortcut of redrawing
  // one row is withdrawn.
  if (FRecordChanged && !repainted && data != nullptr && data->RecordCount() != fOldRecordCount) FRecordChanged = false;
  // FocusField may have shown all lines to reach a field; when editing ends the earlier line is
  // chosen again. The member is cleared before the call so that the step runs once.
  if (!FGridLink->Editing() && fHideLinesAfterEdit >= 0) {
    const int line = fHideLinesAfterEdit;
    fHideLinesAfterEdit = -1;
    SetVisibleLine(line);
  }
}

void TKxMultiGrid::RecordChanged(TField* AField) {
  // A null field stands for all fields. Otherwise only the field of the cell being edited matters
  // here.
  if (FEditMode && (AField == nullptr || (FSelectedColumn != nullptr && FSelectedColumn->Field() == AField))) {
    if (HasOption(TKxMultiGridOption::goRepaintAllLines)) {
      FActiveRows->Clear();
      RepaintGrid();
    } else {
      RefreshRow(FRowIndex);
    }
  }
  TDataSet* data = FGridLink->DataSet();
  fOldRecordCount = data != nullptr ? data->RecordCount() : 0;
}

String TKxMultiGrid::GetEditText() {
  // While the edit is suspended the typed text is still in the grid alone, so it is returned in
  // place of the column's value.
  if (FEditTextModified && FSuspendedEditMode) return FEditText;
  if (!FGridLink->Active()) return String();
  TKxMultiGridCustomColumn* column = SelectedColumn();
  if (column == nullptr) return String();
  column->RefreshColumnText();
  return column->Text();
}

// ---- Edit cycle ----

void TKxMultiGrid::SetEditMode(bool AValue) {
  // Past this check the two values differ, so a set FEditMode means switching off. Switching on
  // may be refused by CanShowEditor and then changes nothing.
  if (AValue == FEditMode) return;
  if (FEditMode)
    HideEditor();
  else if (AValue && CanShowEditor())
    ShowEditor();
}

void TKxMultiGrid::ShowEditor() {
  InvalidateRow(FRowIndex);
  // The flag comes before the update, which returns at once while edit mode is off.
  FEditMode = true;
  UpdateEdit();
}

void TKxMultiGrid::HideEditor() {
  // The flag goes first so that nothing called from here places the editor again; then the pending
  // text is written and the last column forgotten.
  FEditMode = false;
  HideEditorControl();
  EndCellEdit(true);
}

void TKxMultiGrid::ResetEditCell() {
  // During a click in edit mode the cell is left alone, because the click itself chooses it.
  // Otherwise -1 marks the cell as open, and SelectedColumn picks one when next asked.
  if (FEditMode && FClicking) return;
  EndCellEdit(false);
  FInplaceCol = -1;
  FInplaceRow = -1;
  UpdateEdit();
}

void TKxMultiGrid::UpdateEdit() {
  if (!FEditMode) return;
  // Keeps the former flag and puts it back, so a nested update does not end the outer one early.
  const bool wasUpdating = fInPlaceEditUpdating;
  fInPlaceEditUpdating = true;
  try {
    PlaceEditor();
  } catch (...) {
    fInPlaceEditUpdating = wasUpdating;
    throw;
  }
  fInPlaceEditUpdating = wasUpdating;
}

void TKxMultiGrid::EndCellEdit(bool AClearLast) {
  // The text is written while FSelectedColumn still names its column; further down that is cleared
  // and the text would have no target.
  if (FEditTextModified && !fDestroying) UpdateData();
  if (FLastSelectedColumn != nullptr) {
    try {
      FLastSelectedColumn->EditorHidden();
      if (FInplaceEdit != nullptr && FInplaceEdit->PopupVisible()) FInplaceEdit->CloseUp(true);
    } catch (...) {
      FLastSelectedColumn = nullptr;
    }
  }
  // The last column is kept when only the row changes, so that SelectedColumn can find the same
  // place on the new row.
  if (AClearLast) FLastSelectedColumn = nullptr;
  FSelectedColumn = nullptr;
  InvalidateRow(FRowIndex);
}

Ref<TKxMultiGrid::IKxColumnList> TKxMultiGrid::EditRowLayout() {
  if (FInplaceRow < 0 || FInplaceRow >= FActiveRows->Count()) return nullptr;
  return Layouts(FActiveRows->GetRows(FInplaceRow)->Layout());
}

int TKxMultiGrid::FindEditableColumn(bool AForward, int AFrom, int& AWrap) {
  // AWrap tells how the search ended: 0 for a hit, 1 past the end, -1 before the start, both of
  // these with result 0. With columns 2 and 3 of four read-only, forward from 2 gives 0 and wrap
  // 1, while backward from 2 gives 1 if that one is editable.
  AWrap = 0;
  const Ref<IKxColumnList> layout = EditRowLayout();
  if (!layout) return 0;
  auto editable = [&](int i) {
    TKxMultiGridCustomColumn* column = layout->GetItem(i);
    return column->Visible() && !column->ReadOnly() && column->Width() > 0;
  };
  if (AForward) {
    for (int i = std::max(AFrom, 0); i < layout->GetCount(); ++i)
      if (editable(i)) return i;
    AWrap = 1;
  } else {
    for (int i = std::min(AFrom, layout->GetCount() - 1); i >= 0; --i)
      if (editable(i)) return i;
    AWrap = -1;
  }
  return 0;
}

TKxMultiGridCustomColumn* TKxMultiGrid::SelectedColumn() {
  // Answers from the stored column when there is one. Otherwise it tries, in this order, the place
  // of the last column, the edge a wrap asks for and the first editable column, and stores the
  // result.
  if (FInplaceRow < 0) FInplaceRow = FRowIndex;
  if (FSelectedColumn != nullptr) return FSelectedColumn;
  const Ref<IKxColumnList> layout = EditRowLayout();
  const int count = layout ? layout->GetCount() : 0;
  int wrap = 0;
  if (FLastSelectedColumn != nullptr) {
    // The column of the same order on the new row when it shows the same field, else the column
    // under the point where the last one began.
    TRect area = GetCellAreaRect(VisualRow(FInplaceRow));
    area.Offset(FLastSelectedColumn->Left(), FLastSelectedColumn->Top());
    int index = -1;
    for (int i = 0; i < count; ++i) {
      TKxMultiGridCustomColumn* column = layout->GetItem(i);
      if (column->Visible() && column->Order() == FLastSelectedColumn->Order()) {
        index = i;
        break;
      }
    }
    if (index < 0 || index >= count || !SameText(layout->GetItem(index)->FieldName(), FLastSelectedColumn->FieldName()))
      index = ColumnAtPos(FInplaceRow, area.Left, area.Top);
    FInplaceCol = index;
    // From the matched place the search goes right first and then left, so a read-only column
    // gives way to a neighbour. A match at 0 or none at all starts from the beginning.
    if (FInplaceCol > 0 && FInplaceCol < count) {
      const int forward = FindEditableColumn(true, FInplaceCol, wrap);
      FInplaceCol = forward > 0 && forward < count ? forward : FindEditableColumn(false, FInplaceCol, wrap);
    } else {
      FInplaceCol = FindEditableColumn(true, 0, wrap);
    }
  } else if (FWrapFlag != 0) {
    const int found = FindEditableColumn(FWrapFlag > 0, FWrapFlag > 0 ? 0 : count - 1, wrap);
    if (wrap == 0) FInplaceCol = found;
  } else if (FInplaceCol <= 0 || FInplaceCol >= count) {
    FInplaceCol = FindEditableColumn(true, 0, wrap);
  }
  // Without a layout or with an index out of range there is no selected column, so the callers
  // have to test for null.
  FSelectedColumn = layout && FInplaceCol >= 0 && FInplaceCol < count ? layout->GetItem(FInplaceCol) : nullptr;
  if (FLastSelectedColumn == nullptr) FLastSelectedColumn = FSelectedColumn;
  return FSelectedColumn;
}

void TKxMultiGrid::SetFirstColumn() {
  int wrap = 0;
  int index = FindEditableColumn(true, 0, wrap);
  // The handler may name another column. It is taken only when it lies in the row's layout, is
  // visible and can be edited; otherwise the first editable one stays.
  if (OnSelectFirstColumn) {
    if (FInplaceRow >= 0) {
      TKxMultiGridCustomColumn* chosen = nullptr;
      OnSelectFirstColumn(this, chosen);
      const Ref<IKxColumnList> layout = EditRowLayout();
      const int at = layout && chosen != nullptr ? layout->IndexOf(chosen) : -1;
      if (at >= 0 && chosen->Visible() && !chosen->ReadOnly()) index = at;
    } else {
      index = 0;
    }
  }
  // Set before the edit ends, because with both stored columns cleared the update picks the cell
  // by this index.
  FInplaceCol = index;
  EndCellEdit(true);
  UpdateEdit();
}

void TKxMultiGrid::SetSelectedColumn(TKxMultiGridCustomColumn* AValue) {
  if (AValue == FSelectedColumn) return;
  // The handler runs while the old column is still selected and its text not yet written; ending
  // the edit then writes that text to the old column.
  if (OnCellChange) OnCellChange(FSelectedColumn, AValue);
  EndCellEdit(true);
  FSelectedColumn = AValue;
  FLastSelectedColumn = AValue;
}

bool TKxMultiGrid::CanEditAcceptKey(char16_t AKey) {
  if (FInplaceEdit == nullptr) return CanEditAcceptKey(AKey, String(), 0, 0);
  return CanEditAcceptKey(AKey, FInplaceEdit->Text(), FInplaceEdit->SelStart(),
                          FInplaceEdit->SelStart() + FInplaceEdit->SelLength());
}

bool TKxMultiGrid::CanEditAcceptKey(char16_t AKey, StringView AEditText, int ASelStart, int ASelEnd) {
  TKxMultiGridCustomColumn* column = SelectedColumn();
  if (column == nullptr) return false;
  bool result = column->IsValidChar(AKey);
  // When the key replaces the whole text, the column's own rule for characters decides. For other
  // lookup edits the text before the selection plus the key must begin an item of the pick list:
  // "Br" and "a" pass if it has "Bratislava", whatever the case.
  const bool wholeSelected = ASelStart == 0 && ASelEnd == static_cast<int>(AEditText.size());
  if (column->Kind() != ckLookup || wholeSelected) return result;
  String candidate = ASelStart == 0 && ASelEnd == 0
                         ? String(AEditText)
                         : String(AEditText.substr(0, std::min<std::size_t>(static_cast<std::size_t>(std::max(ASelStart, 0)),
                                                                            AEditText.size())));
  candidate += AKey;
  result = false;
  TStrings& pickList = column->PickList();
  for (int i = 0; i < pickList.Count() && !result; ++i) {
    const String item = pickList.Get(i);
    if (candidate.size() <= item.size() && AnsiSameText(StringView(item).substr(0, candidate.size()), candidate))
      result = true;
  }
  return result;
}

void TKxMultiGrid::SetEditText(TKxMultiGridCustomColumn*, const String& AText) {
  // Setting the same text again does not count as a change, so merely showing a value writes
  // nothing.
  if (AText == FEditText) return;
  FEditText = AText;
  FEditTextModified = true;
}

void TKxMultiGrid::UpdateData() {
  TKxMultiGridCustomColumn* column = FSelectedColumn;
  const bool pending = FEditTextModified;
  // The mark is cleared before the column gets the text, so an update that comes back here during
  // SetText does not write a second time.
  FEditTextModified = false;
  if (column == nullptr || !pending) return;
  TDataSet* data = FGridLink->DataSet();
  // Text is written only while the record is being edited or inserted; in any other state it is
  // dropped.
  if (data == nullptr || (data->State() != dsEdit && data->State() != dsInsert) || !FGridLink->Edit()) return;
  column->SetText(FEditText);
  if (!fDestroying) InvalidateRow(FRowIndex);
}

bool TKxMultiGrid::CanEditGrid() {
  if (!FGridLink->Active() || FReadOnly || ComponentState().Contains(csDesigning)) return false;
  TDataSet* data = FGridLink->DataSet();
  if (data == nullptr || !data->CanModify()) return false;
  // One writable column is enough. A grid without columns gives 0 against 0 and cannot be edited.
  int readOnly = 0;
  for (int i = 0; i < FColumns->GetCount(); ++i)
    if (FColumns->GetItem(i)->ReadOnly()) ++readOnly;
  return readOnly < FColumns->GetCount();
}

bool TKxMultiGrid::CanShowEditor() { return FLayouts && HasOption(TKxMultiGridOption::goAllowEdit) && CanEditGrid(); }

bool TKxMultiGrid::CanDelete() {
  TDataSet* data = FGridLink->DataSet();
  return FGridLink->Active() && !FReadOnly && data != nullptr && data->CanModify() &&
         !ComponentState().Contains(csDesigning);
}

// More than a question: when the column and its field allow it, the data set is put into edit
// mode. The link is then marked modified, without which it would not ask the grid for its text on
// update.
bool TKxMultiGrid::CanEditModify() {
  if (FReadOnly || !FGridLink->Active() || FGridLink->ReadOnly()) return false;
  TKxMultiGridCustomColumn* column = SelectedColumn();
  if (column == nullptr || column->ReadOnly()) return false;
  TField* field = column->Field();
  if (field == nullptr || !field->CanModify()) return false;
  // A blob other than a wide memo takes text only through its field's own handler.
  if (field->IsBlob() && field->DataType() != ftWideMemo && !field->OnSetText) return false;
  FGridLink->Edit();
  if (FGridLink->Editing()) GridLink().Modified();
  return FGridLink->Editing();
}

Ref<IKxProfiler> TKxMultiGrid::GetProfiler() {
  // Looked up until a profiler is found and then kept; without one the callers leave out their
  // measuring.
  if (!fProfiler) {
    const Ref<IKxApplicationContext> context = ApplicationContext();
    Ref<IKxProfilerACe> service;
    if (context && TryGetExtension(context.get(), service) && service) fProfiler = service->GetCPNTProfiler();
  }
  return fProfiler;
}

void TKxMultiGrid::EditButtonClick() {
  const Ref<IKxProfiler> profiler = GetProfiler();
  if (profiler) profiler->EnterProc(GetName(), u"EditButtonClick", nullptr);
  try {
    bool allowed = CanEditModify();
    TKxMultiGridCustomColumn* column = SelectedColumn();
    // The handler gets the grid's own answer and has the last word on it.
    if (column != nullptr && column->OnAllowUserAction) column->OnAllowUserAction(column, allowed);
    if (allowed && column != nullptr) {
      // Typed text is written first so that the action works with it, and the editor is placed
      // again to show what the action changed. An abort passes on silently, and other errors are
      // shown to the user; the profiler is left on each of these ways.
      UpdateData();
      column->UserAction();
      UpdateEdit();
    }
  } catch (const EAbort&) {
    if (profiler) profiler->ExitProc(GetName(), u"EditButtonClick", nullptr);
    throw;
  } catch (const Exception& e) {
    ShowMessageEx(String(SKxMultiGridError), e.Message(), mdWarning, GetParentForm(this), false, 0);
  }
  if (profiler) profiler->ExitProc(GetName(), u"EditButtonClick", nullptr);
}

void TKxMultiGrid::MoveRow(int ADistance, bool AScroll) {
  if (!FGridLink->Active() || ADistance == 0) return;
  TDataSet* data = FGridLink->DataSet();
  if (data->State() == dsInsert) {
    // Brings the typed text into the new record so that Modified tells the truth. A filled record
    // is posted and the move goes on; an untouched one is cancelled, or kept when the move leads
    // on from the last row, and the move ends.
    data->UpdateRecord();
    if (data->Modified()) {
      data->Post();
    } else {
      const bool forwardFromLast = ADistance > 0 && (data->Eof() || FGridLink->ActiveRecord() >= FGridLink->RecordCount() - 1);
      if (!forwardFromLast) {
        EndCellEdit(true);
        ResetEditCell();
        data->Cancel();
      }
      return;
    }
  }
  data->CheckBrowseMode();
  RefreshRow(FRowIndex);
  const int oldRow = FRowIndex;
  if (AScroll) {
    // Goes past the window's edge and back so that the window moves and the row stays in place.
    // With 10 rows, row 3 and a distance of 1 it moves by 7 and then by -6, one record in all; the
    // ends of the data may shorten this.
    const int ahead = ADistance > 0 ? FGridLink->BufferCount() - FRowIndex - 1 + ADistance : ADistance - FRowIndex;
    data->MoveBy(ahead);
    data->MoveBy(ADistance - ahead);
  } else {
    data->MoveBy(ADistance);
  }
  // One step down from the last record adds a new one, with the editor on its first column; longer
  // moves and scrolling stop at the end.
  if (ADistance == 1 && data->Eof() && !AScroll && HasOption(TKxMultiGridOption::goAllowAppend) && CanShowEditor() && !FReadOnly) {
    CFxDataset::Append(data);
    FEditMode = true;
    SetFirstColumn();
  } else if (FEditMode && FSelectedColumn == nullptr) {
    UpdateEdit();
  }
  const int reached = oldRow + ADistance;
  if (reached >= 0 && reached < FActiveRows->Count()) RefreshRow(reached);
}

void TKxMultiGrid::ClickRow(int ARow) {
  RefreshRow(FRowIndex);
  if (FGridLink->Active() && ARow < FDataRowCount) {
    int distance = ARow - FRowIndex;
    // On the last row with an unmodified edit the distance gets one more: from row 5 to row 2 it
    // is -2 and not -3.
    if (FGridLink->Editing() && !GridLink().IsModified() && FRowIndex == FDataRowCount - 1) ++distance;
    FGridLink->DataSet()->MoveBy(distance);
    UpdateSelectionAnchor();
  }
  RefreshRow(ARow);
}

void TKxMultiGrid::FocusField(TField*& AField) {
  if (AField == nullptr || !FEditMode) return;
  // The second attempt is for a field whose column stands on a line not shown; it runs after all
  // lines have been made visible.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const Ref<IKxColumnList> layout = Layouts(FActiveRows->GetRows(FRowIndex)->Layout());
    int found = -1;
    for (int i = 0; layout && i < layout->GetCount() && found < 0; ++i) {
      TKxMultiGridCustomColumn* column = layout->GetItem(i);
      if (column->Field() == AField && column->Visible() && !column->ReadOnly()) found = i;
    }
    if (found >= 0) {
      // Ended once before and once after the focus moves, because taking the focus may select a
      // column again and the index set below would be passed over.
      EndCellEdit(true);
      RevealAndFocusControl(this);
      EndCellEdit(true);
      FInplaceCol = found;
      FWrapFlag = 0;
      UpdateEdit();
      // A null field tells the caller that the focus has been taken; when no column is found it
      // stays as it was.
      AField = nullptr;
      return;
    }
    FWrapFlag = 0;
    // The field's column may be on a line not shown: all lines show until editing ends.
    if (attempt > 0 || fVisibleLine < 0) return;
    fHideLinesAfterEdit = fVisibleLine;
    SetVisibleLine(-1);
  }
}

void TKxMultiGrid::InvalidateRow(int) {
  // The band of one row is the whole width; the kernel repaints the control as a whole.
  if (HandleAllocated()) Invalidate();
}

void TKxMultiGrid::RefreshRow(int AIndex) {
  // Marks a row only if it is already cached; one that is not will be painted when it is first
  // made.
  if (AIndex >= 0 && FActiveRows->GetExists(AIndex)) FActiveRows->RowAt(AIndex)->SetDirty(true);
  InvalidateRow(AIndex);
}

void TKxMultiGrid::RepaintGrid() {
  // Rows keep their surfaces and are painted over, unlike after Clear, which drops them.
  FActiveRows->Refresh();
  Invalidate();
}

}  // namespace kx
