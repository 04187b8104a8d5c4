// The data-aware grid's model: options, the layout pass with its field map and row geometry, the
// window of records in the data link's buffer, the reactions to the data link, the scroll bar,
// and the data link itself.
#include "grids/KVclDBGrids.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "controls/iDPIScaling.h"
#include "platform/gfx/Resources.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/InputMethods.h"
#include "platform/ui/SystemServices.h"
#include "platform/win/Environment.h"

namespace kx {

// ---- Shared indicator images ----

namespace {

// Hands out the holder itself by reference, so that DBGridIndicatorImages can fill it and
// FinalizeDBGrids can empty the same one.
std::unique_ptr<TImageCollection>& IndicatorImages() {
  static std::unique_ptr<TImageCollection> images;
  return images;
}

constexpr StringView kIndicatorNames[] = {u"DBGARROW", u"DBEDIT", u"DBINSERT", u"DBMULTIDOT", u"DBMULTIARROW"};

// Runs AAction; AFinally runs afterwards also when AAction raises.
template <class A, class F>
void TryFinally(A&& AAction, F&& AFinally) {
  // AFinally runs once on either path: its normal call stands outside the try, so an exception it
  // raises itself is not caught here and does not run it a second time.
  try {
    AAction();
  } catch (...) {
    AFinally();
    throw;
  }
  AFinally();
}

// The second character is read only after the first matched, so a one-letter value stops at its
// terminator. A value such as "ko_KR.UTF-8" matches.
bool StartsWithKo(const char* AValue) { return AValue[0] == 'k' && AValue[1] == 'o'; }

}  // namespace

// The images are loaded at the first call and shared by the grids from then on. A call after
// FinalizeDBGrids loads them again into a new collection, at another address than the one earlier
// grids gave to their image lists.
TImageCollection& DBGridIndicatorImages() {
  std::unique_ptr<TImageCollection>& images = IndicatorImages();
  if (images == nullptr) {
    images = std::make_unique<TImageCollection>(nullptr);
    for (StringView name : kIndicatorNames) images->AddFromResource(0, name, u"_20X");
  }
  return *images;
}

void FinalizeDBGrids() { IndicatorImages().reset(); }

// The first of the three variables that is set and not empty decides alone, in the order of the
// loop: LC_ALL=en_US with LANG=ko_KR gives false, because LANG is not looked at any more.
bool SystemLanguageIsKorean() {
  for (const char16_t* name : {u"LC_ALL", u"LC_MESSAGES", u"LANG"}) {
    String value;
    if (GetEnvironmentVariable(name, value) && !value.empty()) return StartsWithKo(StringToUtf8(value).c_str());
  }
  return false;
}

TDBGridOptions DefaultDBGridOptions() {
  TDBGridOptions options{dgEditing,   dgTitles,          dgIndicator,    dgColumnResize, dgColLines, dgRowLines,
                         dgTabs,      dgConfirmDelete,   dgCancelOnExit, dgTitleClick,   dgTitleHotTrack};
  // Here the editor opens by default without a key press or click, which CoreOptionsOf passes on
  // to the core as goAlwaysShowEditor.
  if (SystemLanguageIsKorean()) options.Include(dgAlwaysShowEditor);
  return options;
}

namespace {

// Translates the data grid's options into those of the core grid. Options without a counterpart
// here, such as dgConfirmDelete or dgMultiSelect, set nothing in the core and are read by the data
// grid itself.
TGridOptions CoreOptionsOf(TDBGridOptions AOptions) {
  TGridOptions core;
  if (AOptions.Contains(dgEditing)) core.Include(goEditing);
  if (AOptions.Contains(dgAlwaysShowEditor)) core.Include(goAlwaysShowEditor);
  if (AOptions.Contains(dgColumnResize)) core.Include(goColSizing).Include(goColMoving);
  if (AOptions.Contains(dgColLines)) core.Include(goFixedVertLine).Include(goVertLine);
  if (AOptions.Contains(dgRowLines)) core.Include(goFixedHorzLine).Include(goHorzLine);
  if (AOptions.Contains(dgTabs)) core.Include(goTabs);
  // Has to stand after the lines for dgEditing and dgAlwaysShowEditor, since it takes back what
  // they included: dgEditing together with dgRowSelect gives goRowSelect without goEditing.
  if (AOptions.Contains(dgRowSelect)) core.Include(goRowSelect).Exclude(goAlwaysShowEditor).Exclude(goEditing);
  if (AOptions.Contains(dgTitleClick)) core.Include(goFixedRowClick);
  if (AOptions.Contains(dgTitleHotTrack)) core.Include(goFixedHotTrack);
  return core;
}

// The options whose change needs a layout pass.
constexpr TDBGridOptions kLayoutOptions{dgEditing, dgAlwaysShowEditor, dgTitles,    dgIndicator,
                                        dgColLines, dgRowLines,        dgRowSelect, dgAlwaysShowSelection};

}  // namespace

// ---- TGridDataLink ----

const TClassInfo& TGridDataLink::StaticClassInfo() {
  static const TClassInfo info(u"TGridDataLink", &TDataLink::StaticClassInfo());
  return info;
}

TGridDataLink::TGridDataLink(TKVclCustomDBGrid* AGrid) : FGrid(AGrid) { SetVisualControl(true); }

TGridDataLink::~TGridDataLink() { ClearMapping(); }

// Appends one entry to the map: the field's position in the data set's field list, or -1 where
// there is none. An unknown name in a sparse map still takes its entry, so that entry i keeps
// belonging to column i. A dense map looks the name up with FieldByName, which raises for an
// unknown one.
bool TGridDataLink::AddMapping(StringView AFieldName) {
  if (FFieldCount >= MaxMapSize) throw EInvalidGridOperation(STooManyColumns);
  TField* field = nullptr;
  TDataSet* dataSet = DataSet();
  if (dataSet != nullptr) field = FSparseMap ? dataSet->FindField(AFieldName) : dataSet->FieldByName(AFieldName);
  // The map grows by doubling, and its spare entries are -1: the first entry makes room for 8, the
  // ninth for 16. MaxMapSize caps the growth, and the check at the top has already refused a map
  // that is full at that size.
  if (FFieldCount == MapCapacity()) {
    const std::int64_t doubled = FFieldMap.empty() ? 8 : 2 * static_cast<std::int64_t>(FFieldMap.size());
    const std::int64_t capacity = std::min<std::int64_t>(std::max<std::int64_t>(doubled, FFieldCount + 1), MaxMapSize);
    FFieldMap.resize(static_cast<std::size_t>(capacity), -1);
  }
  std::int32_t index = -1;
  if (field != nullptr) {
    const std::vector<TField*> list = dataSet->FieldList();
    const auto it = std::find(list.begin(), list.end(), field);
    if (it != list.end()) index = static_cast<std::int32_t>(it - list.begin());
    // Asks for the notice that lets the grid's Notification drop its pointers when the field is
    // destroyed before the grid.
    field->FreeNotification(FGrid);
  }
  FFieldMap[static_cast<std::size_t>(FFieldCount)] = index;
  ++FFieldCount;
  return true;
}

void TGridDataLink::ClearMapping() {
  FFieldMap.clear();
  FFieldCount = 0;
}

// Answers -1 both for a column outside the map and for one mapped to no field. Callers such as
// Fields need not tell the two apart.
int TGridDataLink::GetMappedIndex(int AColIndex) const {
  if (AColIndex < 0 || AColIndex >= FFieldCount) return -1;
  return FFieldMap[static_cast<std::size_t>(AColIndex)];
}

// The map holds positions, not pointers, so the field is looked up in the list as it is now. A
// position past the end of a list that has become shorter gives null.
TField* TGridDataLink::Fields(int I) const {
  const int index = GetMappedIndex(I);
  TDataSet* dataSet = DataSet();
  if (index < 0 || dataSet == nullptr) return nullptr;
  const std::vector<TField*> list = dataSet->FieldList();
  return index < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(index)] : nullptr;
}

// Without a data set the answer is true. With a sparse map a single entry without a field is
// enough to make it false, even if the data set itself reports default fields.
bool TGridDataLink::DefaultFields() const {
  TDataSet* dataSet = DataSet();
  bool result = dataSet == nullptr || dataSet->DefaultFields();
  if (result && FSparseMap)
    for (int i = 0; i < FFieldCount; ++i)
      if (FFieldMap[static_cast<std::size_t>(i)] < 0) return false;
  return result;
}

// Undo in two steps: with typed text pending, just that text is dropped and the editor goes back
// to the field's value, while the record stays in its state. With nothing pending, the data set's
// edit is cancelled.
void TGridDataLink::Reset() {
  if (FModified)
    RecordChanged(nullptr);
  else if (DataSet() != nullptr)
    DataSet()->Cancel();
}

void TGridDataLink::SetBufferCount(int AValue) {
  TDataLink::SetBufferCount(AValue);
  TDataSet* dataSet = DataSet();
  // After the buffer has become smaller the active record can lie behind the last one buffered,
  // for example index 7 with 5 records. The resync then fetches the window again around the
  // current record.
  if (dataSet != nullptr && dataSet->Active() && ActiveRecord() > RecordCount() - 1)
    dataSet->Resync(ResyncMode({rmCenter}));
}

void TGridDataLink::ActiveChanged() {
  // The grid moves back and forth through the records, so a data set that reads forward only is
  // refused before the grid hears that the link is active. SetDataSource makes the same check
  // earlier, for a data set already attached.
  if (Active() && DataSet() != nullptr && DataSet()->IsUniDirectional()) DatabaseError(SDataSetUnidirectional);
  FGrid->LinkActive(Active());
  FModified = false;
}

void TGridDataLink::DataSetChanged() {
  FGrid->DataChanged();
  FModified = false;
}

void TGridDataLink::DataSetScrolled(int ADistance) { FGrid->Scroll(ADistance); }

void TGridDataLink::EditingChanged() { FGrid->EditingChanged(); }

// The caller's pointer is set to null to report that the request has been met. The selected field
// is asked again after the move, because MoveCol can leave the cursor where it was. In that case,
// or when the focus is not obtained, the pointer stays for others to answer.
void TGridDataLink::FocusControl(TField** AField) {
  if (*AField == nullptr) return;
  FGrid->SetSelectedField(*AField);
  if (FGrid->SelectedField() == *AField && FGrid->AcquireFocus()) {
    *AField = nullptr;
    FGrid->ShowEditor();
  }
}

// The flag tells the grid's layout code that the data set asked for the pass. Its old value is put
// back, not false, so that a call nested in another leaves the outer one's flag standing.
void TGridDataLink::LayoutChanged() {
  const bool saved = FGrid->FLayoutFromDataset;
  FGrid->FLayoutFromDataset = true;
  TryFinally([&] { FGrid->LayoutChanged(); }, [&] { FGrid->FLayoutFromDataset = saved; });
  TDataLink::LayoutChanged();
}

void TGridDataLink::RecordChanged(TField* AField) {
  // Typed text is written before a change made elsewhere in the record reaches the editor.
  if (FModified && AField != nullptr && AField->FieldKind() == fkData && AField != FGrid->SelectedField() &&
      !FInUpdateData)
    UpdateData();
  // The grid is told after the write above, so it compares the editor with values that already
  // hold the typed text. Clearing FModified then marks nothing as pending.
  FGrid->RecordChanged(AField);
  FModified = false;
}

// FInUpdateData keeps RecordChanged from starting a second write when setting the field reports
// changes in other fields. If the field refuses the text and raises, FModified stays true, so the
// typed text still counts as pending, while the guard is taken down in any case.
void TGridDataLink::UpdateData() {
  FInUpdateData = true;
  TryFinally(
      [&] {
        if (FModified) FGrid->UpdateData();
        FModified = false;
      },
      [&] { FInUpdateData = false; });
}

// ---- TKVclCustomDBGrid ----

const TClassInfo& TKVclCustomDBGrid::StaticClassInfo() {
  static const TClassInfo info(u"TKVclCustomDBGrid", &TKVclCustomGrid::StaticClassInfo());
  return info;
}

const TClassInfo& TKVclDBGrid::StaticClassInfo() {
  // The published properties are bound to the methods of TKVclCustomDBGrid, which has the
  // behaviour. This class adds the names under which they can be reached.
  static const TClassInfo info(
      u"TKVclDBGrid", &TKVclCustomDBGrid::StaticClassInfo(),
      {Published(u"DataSource", &TKVclCustomDBGrid::DataSource, &TKVclCustomDBGrid::SetDataSource),
       Published(u"DefaultDrawing", &TKVclCustomDBGrid::DefaultDrawing, &TKVclCustomDBGrid::SetDefaultDrawing),
       Published(u"ReadOnly", &TKVclCustomDBGrid::ReadOnly, &TKVclCustomDBGrid::SetReadOnly),
       Published(u"TitleFont", &TKVclCustomDBGrid::TitleFontObject, &TKVclCustomDBGrid::SetTitleFont)});
  return info;
}

TKVclCustomDBGrid::TKVclCustomDBGrid(TComponent* AOwner) : TKVclCustomGrid(AOwner) {
  DBGridIndicatorImages();
  // The grid draws its cells itself: the core only paints lines and backgrounds.
  TKVclCustomGrid::FDefaultDrawing = false;
  FAcquireFocus = true;
  FIndicators = std::make_unique<TVirtualImageList>(nullptr);
  FIndicators->SetSize(13, 13);
  FIndicators->SetImageCollection(&DBGridIndicatorImages());
  FIndicators->SetAutoFill(true);
  FTitleOffset = 1;
  FIndicatorOffset = 1;
  FIndicatorWidth = 17;
  FUpdateFields = true;
  FOptions = DefaultDBGridOptions();
  // Goes to the core's SetOptions directly. This class's own one may start a layout pass, and that
  // needs the columns and the data link, which are created further down.
  TKVclCustomGrid::SetOptions(CoreOptionsOf(FOptions));
  SetScrollBars(TScrollStyle::ssHorizontal);
  FColumns = CreateColumns();
  FBookmarks = std::make_unique<TBookmarkList>(this);
  FDataLink = CreateDataLink();
  // Two rows and two columns are the smallest grid that fits the offsets set above: one title row
  // and one data row, one indicator column and one data column.
  SetRowCount(2);
  SetColCount(2);
  SetColor(clWindow);
  SetParentColor(false);
  FTitleFont = std::make_unique<TFont>();
  // The font is copied before the handler is attached. The other way round, this copy would run
  // TitleFontChanged, which clears ParentFont for a title font that nobody has set.
  FTitleFont->Assign(&Font());
  FTitleFont->OnChange = TNotifyEvent::Of<&TKVclCustomDBGrid::TitleFontChanged>(this);
  // This is the data grid's own flag, the one published as DefaultDrawing. It is separate from the
  // core's flag of the same name, which was set to false above and stays so.
  FDefaultDrawing = true;
  HideEditor();
  FVerticalRowPadding = 7;
}

// Destroying comes first because InternalLayout returns at once in that state. FVisibleColumns
// holds plain pointers into FColumns and is emptied before the columns go. From then on a null
// FColumns makes Notification return early while the other parts are released.
TKVclCustomDBGrid::~TKVclCustomDBGrid() {
  Destroying();
  FreeChildGrids();
  FVisibleColumns.clear();
  FColumns.reset();
  FDataLink.reset();
  FIndicators.reset();
  FTitleFont.reset();
  FBookmarks.reset();
}

std::unique_ptr<TDBGridColumns> TKVclCustomDBGrid::CreateColumns() {
  return std::make_unique<TDBGridColumns>(this, TCollection::ItemClassOf<TColumn>());
}

std::unique_ptr<TGridDataLink> TKVclCustomDBGrid::CreateDataLink() { return std::make_unique<TGridDataLink>(this); }

void TKVclCustomDBGrid::SetColumns(TDBGridColumns* AValue) {
  // The contents are copied and the grid keeps its own collection, so the caller still owns
  // AValue.
  if (AValue != nullptr && AValue != FColumns.get()) FColumns->Assign(AValue);
}

void TKVclCustomDBGrid::SetOptions(TDBGridOptions AValue) {
  if (AValue == FOptions) return;
  // Selecting whole rows rules out editing, so both editor options are dropped before the
  // comparison. What FOptions holds can therefore differ from what the caller passed.
  if (AValue.Contains(dgRowSelect)) AValue.Exclude(dgEditing).Exclude(dgAlwaysShowEditor);
  // The exclusive or leaves the options that differ: from {dgEditing, dgTabs} to {dgTabs,
  // dgRowSelect} it gives {dgEditing, dgRowSelect}. Both are in kLayoutOptions, so a layout pass
  // follows, while a change of dgTabs alone starts none.
  const TDBGridOptions changed = TDBGridOptions::FromBits(FOptions.Bits() ^ AValue.Bits());
  FOptions = AValue;
  TKVclCustomGrid::SetOptions(CoreOptionsOf(AValue));
  if (changed.Contains(dgMultiSelect) && !AValue.Contains(dgMultiSelect)) FBookmarks->Clear();
  if ((changed.Bits() & kLayoutOptions.Bits()) != 0) LayoutChanged();
}

// The value is in pixels at 96 per inch and at least 3, so 0 is stored as 3. No layout pass is
// started here: the rows take the new padding when the next one measures them.
void TKVclCustomDBGrid::SetVerticalRowPadding(int AValue) {
  if (AValue == FVerticalRowPadding) return;
  FVerticalRowPadding = std::max(3, AValue);
}

void TKVclCustomDBGrid::SetTitleFont(TFont* AValue) {
  if (AValue == nullptr) return;
  FTitleFont->Assign(AValue);
  if (FOptions.Contains(dgTitles)) LayoutChanged();
}

void TKVclCustomDBGrid::TitleFontChanged(void*) {
  // A title font changed from outside no longer follows the parent's. The flag marks the grid's
  // own changes, such as the copy made for CM_PARENTFONTCHANGED, which must leave ParentFont as it
  // is, and so must the values read while loading.
  if (!FSelfChangingTitleFont && !ComponentState().Contains(csLoading)) SetParentFont(false);
  if (FOptions.Contains(dgTitles)) LayoutChanged();
}

void TKVclCustomDBGrid::GridFontChanged() {
  // The bracket joins the changes of all columns into one layout pass at its end. Without it, each
  // column that reports a change could start a pass of its own.
  BeginLayout();
  TryFinally(
      [&] {
        for (int i = 0; i < FColumns->Count(); ++i) FColumns->Items(i)->RefreshDefaultFont();
      },
      [&] { EndLayout(); });
}

void TKVclCustomDBGrid::SetDataSource(TDataSource* AValue) {
  if (AValue == DataSource()) return;
  if (AValue != nullptr && AValue->DataSet() != nullptr && AValue->DataSet()->IsUniDirectional())
    DatabaseError(SDataSetUnidirectional);
  // The bookmarks mark records of the old data set and mean nothing in the new one, so they go
  // before the link changes over.
  FBookmarks->Clear();
  FDataLink->SetDataSource(AValue);
  if (AValue != nullptr) AValue->FreeNotification(this);
}

TField* TKVclCustomDBGrid::SelectedField() const {
  const int index = SelectedIndex();
  if (index < 0 || index >= FColumns->Count()) return nullptr;
  return FColumns->Items(index)->Field();
}

void TKVclCustomDBGrid::SetSelectedField(TField* AValue) {
  if (AValue == nullptr) return;
  // The loop goes on after a match: where two columns show the same field, MoveCol is called for
  // both and the cursor ends in the later one, unless a column exit holds it back.
  for (int i = 0; i < FColumns->Count(); ++i)
    if (FColumns->Items(i)->Field() == AValue) MoveCol(DataToRawColumn(i), 0);
}

// Gives null for the indicator column and for a raw column without an entry in the collection,
// such as the placeholder columns before the first layout. Callers test for it.
TColumn* TKVclCustomDBGrid::ColumnOfRaw(int ARawCol) const {
  const int index = RawToDataColumn(ARawCol);
  return index >= 0 && index < FColumns->Count() ? FColumns->Items(index) : nullptr;
}

// Update and layout brackets

void TKVclCustomDBGrid::BeginUpdate() { ++FUpdateLock; }

// Just lowers the count, and a call too many is ignored. Unlike EndLayout it starts no layout
// pass, so one that was asked for and refused in between has to be asked for again.
void TKVclCustomDBGrid::EndUpdate() {
  if (FUpdateLock > 0) --FUpdateLock;
}

// Each layout bracket also counts as an update bracket. The collection's own BeginUpdate is called
// for the outermost one alone, and CancelLayout pairs it with EndUpdate at the same depth.
void TKVclCustomDBGrid::BeginLayout() {
  BeginUpdate();
  if (FLayoutLock == 0) FColumns->BeginUpdate();
  ++FLayoutLock;
}

void TKVclCustomDBGrid::EndLayout() {
  TryFinally(
      [&] {
        // Just the outermost bracket does the pass, and it runs with the lock still held. Any
        // LayoutChanged that comes from within the pass is thus refused and cannot start it again.
        if (FLayoutLock == 1) InternalLayout();
      },
      [&] { CancelLayout(); });
}

void TKVclCustomDBGrid::CancelLayout() {
  if (FLayoutLock == 0) return;
  // The collection's own end of update asks for a layout pass, which the lock still held refuses.
  if (FLayoutLock == 1) FColumns->EndUpdate();
  --FLayoutLock;
  EndUpdate();
}

// Opens a layout bracket if no update or layout bracket is open. After true the caller owes one
// EndLayout or CancelLayout; after false nothing was opened and nothing may be closed.
bool TKVclCustomDBGrid::AcquireLayoutLock() {
  if (FUpdateLock == 0 && FLayoutLock == 0) {
    BeginLayout();
    return true;
  }
  return false;
}

void TKVclCustomDBGrid::LayoutChanged() {
  if (AcquireLayoutLock()) EndLayout();
}

bool TKVclCustomDBGrid::DeferredLayoutQueued() const {
  if (!HandleAllocated()) return false;
  // The last argument leaves the message in the queue: this only looks. InternalLayout passes true
  // to take the messages out.
  TWindowMsg message;
  return PeekMessage(message, fHandle, CM_DEFERLAYOUT, CM_DEFERLAYOUT, false);
}

// Closes a layout bracket without a pass and leaves the pass to a posted message. At most one such
// message waits at a time. Without a window nothing is posted and just the bracket is closed.
void TKVclCustomDBGrid::DeferLayout() {
  if (HandleAllocated() && !DeferredLayoutQueued()) PostMessage(fHandle, CM_DEFERLAYOUT, 0, 0);
  CancelLayout();
}

// The layout pass

void TKVclCustomDBGrid::DefineFieldMap() {
  // Customized columns decide the map, one entry for each column even if its field is unknown.
  // Otherwise the data set decides, with one entry for each visible field. The map must be empty
  // and the link active on entry, since AddMapping appends and the second branch uses the data set
  // unchecked.
  if (FColumns->State() == csCustomized) {
    FDataLink->SetSparseMap(true);
    for (int i = 0; i < FColumns->Count(); ++i) FDataLink->AddMapping(FColumns->Items(i)->FieldName());
  } else {
    FDataLink->SetSparseMap(false);
    for (TField* field : FDataLink->DataSet()->FieldList())
      if (field->Visible()) FDataLink->AddMapping(field->FullName());
  }
}

int TKVclCustomDBGrid::RowHeightOfText(TFont& AFont) {
  TControlCanvas canvas;
  canvas.SetControl(this);
  canvas.Font().Assign(&AFont);
  // The sample has a capital and a letter that reaches below the baseline, and the canvas belongs
  // to this control, so the height is measured at its density.
  return canvas.TextHeight(u"Wg");
}

// The order of the steps matters: the field map decides which default columns exist, the columns
// decide which ones show, and the depth of those that show decides the number of title rows, which
// the row count and heights need. The pass runs inside the bracket that EndLayout closes.
void TKVclCustomDBGrid::InternalLayout() {
  if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) return;
  // 1. A deferred pass still queued is done now.
  if (HandleAllocated()) {
    TWindowMsg message;
    while (PeekMessage(message, fHandle, CM_DEFERLAYOUT, CM_DEFERLAYOUT, true)) {
    }
  }
  // 2. Stored and not-stored columns do not mix: the grid's own columns go.
  bool sawNotStored = false, mixed = false;
  for (int i = 0; i < FColumns->Count(); ++i) {
    if (!FColumns->Items(i)->IsStored())
      sawNotStored = true;
    else if (sawNotStored)
      mixed = true;
  }
  if (mixed)
    for (int i = FColumns->Count() - 1; i >= 0; --i)
      if (!FColumns->Items(i)->IsStored()) delete FColumns->Items(i);
  // 3., 4. Indicator and field map.
  FIndicatorOffset = FOptions.Contains(dgIndicator) ? 1 : 0;
  // AddMapping appends, so the entries of the last pass must go first. With an inactive link the
  // map stays empty and FieldCount is 0.
  FDataLink->ClearMapping();
  if (FDataLink->Active()) DefineFieldMap();
  // 5. Nested object fields paint their titles in bands: double-buffered.
  TDataSet* dataSet = FDataLink->DataSet();
  SetDoubleBuffered(dataSet != nullptr && dataSet->ObjectView() && !UseRightToLeftAlignment());
  // 6. Columns.
  if (FColumns->State() == csCustomized) {
    for (int i = 0; i < FColumns->Count(); ++i) {
      TColumn* column = FColumns->Items(i);
      if (column->FField != nullptr && FDataLink->Active()) column->FField->RemoveFreeNotification(this);
      column->FField = nullptr;
    }
  } else {
    if (!FDataLink->Active() && FDataLink->DefaultFields()) {
      FColumns->Clear();
    } else {
      // Columns whose field is no longer in the map are deleted, as are those without a field. The
      // loop runs from the end because each deletion moves the later columns down by one.
      for (int i = FColumns->Count() - 1; i >= 0; --i) {
        TColumn* column = FColumns->Items(i);
        TField* field = column->Field();
        bool mapped = false;
        if (field != nullptr)
          for (int j = 0; j < FDataLink->FieldCount() && !mapped; ++j) mapped = FDataLink->Fields(j) == field;
        if (!mapped) delete column;
      }
    }
    // With no mapped fields and no columns left this gives one entry: Fields(0) is then null, and
    // a single column without a field is added, so that the grid has something to show.
    const int entries = std::max(FDataLink->FieldCount(), FColumns->Count() == 0 ? 1 : 0);
    for (int j = 0; j < entries; ++j) {
      TField* field = FDataLink->Fields(j);
      TColumn* column = nullptr;
      // The columns before j already match the map, so the search starts at j. With the map A, B,
      // C and the columns C, A: A is moved to the front, B is not found, is added at the end and
      // moved to place 1, and C then stands at place 2 already.
      for (int k = j; k < FColumns->Count() && column == nullptr; ++k)
        if (FColumns->Items(k)->Field() == field) column = FColumns->Items(k);
      if (column == nullptr) {
        column = FColumns->InternalAdd();
        column->SetField(field);
      }
      column->TCollectionItem::SetIndex(j);
    }
  }
  // 7. The showing columns.
  FVisibleColumns.clear();
  for (int i = 0; i < FColumns->Count(); ++i)
    if (FColumns->Items(i)->Showing()) FVisibleColumns.push_back(FColumns->Items(i));
  // 8. Grid columns.
  SetColCount(FColumns->Count() + FIndicatorOffset);
  // The core starts the cursor again at the top left on any fixed-count assignment: only a
  // change is assigned, so a layout pass keeps the cursor where it is.
  if (FixedCols() != GetIndicatorOffset()) SetFixedCols(GetIndicatorOffset());
  // 9. Title rows.
  FTitleOffset = 0;
  if (FOptions.Contains(dgTitles)) {
    FTitleOffset = 1;
    if (dataSet != nullptr && dataSet->ObjectView()) {
      int deepest = 0;
      for (TColumn* column : FVisibleColumns) deepest = std::max(deepest, column->Depth());
      // Depth counts from 0, so one row more than the deepest showing column is needed: depths 0
      // to 2 give three title rows. Hidden columns do not count here.
      FTitleOffset = static_cast<std::uint8_t>(deepest + 1);
    }
  }
  // 10. Rows and their heights.
  UpdateRowCount();
  const int lineWidth = FOptions.Contains(dgRowLines) ? GridLineWidth() : 0;
  // The padding is for 96 pixels per inch, as the text's height is at the grid's density.
  const int padding = ScaleForForm(this, FVerticalRowPadding);
  // Collects what the row heights depend on: density, padding, line width, and the name and height
  // of each font. FTextHeights is the same record from an earlier pass, kept as the reference to
  // compare with.
  TTextHeights now;
  now.PixelsPerInch = FormPPIOf(this);
  now.Padding = FVerticalRowPadding;
  now.LineWidth = lineWidth;
  now.Fonts.emplace_back(Font().Name(), Font().Height());
  now.Fonts.emplace_back(FTitleFont->Name(), FTitleFont->Height());
  for (int i = 0; i < FColumns->Count(); ++i)
    now.Fonts.emplace_back(FColumns->Items(i)->Title()->Font()->Name(), FColumns->Items(i)->Title()->Font()->Height());
  const auto scaled = [&](int AValue) {
    // Converts a length from the reference's density to the present one: 21 at 96 per inch becomes
    // 31.5 at 144 and is rounded to 32. It divides by the reference's density, so it may be called
    // only when FTextHeights is valid, which followsDensity ensures.
    return static_cast<int>(std::lround(static_cast<double>(AValue) * now.PixelsPerInch / FTextHeights.PixelsPerInch));
  };
  // True if nothing but the density differs from the reference: a font of height -12 at 96 per
  // inch must now be -18 at 144. The heights are then scaled from the reference instead of taken
  // from the new measurement, so that going to another density and back gives the same rows again.
  bool followsDensity = FTextHeights.Valid && FTextHeights.Padding == now.Padding &&
                        FTextHeights.LineWidth == now.LineWidth && FTextHeights.Fonts.size() == now.Fonts.size() &&
                        FTextHeights.Heights.size() == static_cast<std::size_t>(FTitleOffset) + 1;
  for (std::size_t i = 0; followsDensity && i < now.Fonts.size(); ++i)
    followsDensity = FTextHeights.Fonts[i].first == now.Fonts[i].first &&
                     scaled(FTextHeights.Fonts[i].second) == now.Fonts[i].second;
  SetDefaultRowHeight(RowHeightOfText(Font()) + padding + lineWidth);
  // Asked after the height is set: the base answers that height, so it sets no minimum.
  if (DefaultRowHeight() < GetMinRowHeight()) SetDefaultRowHeight(GetMinRowHeight());
  // Heights[0] is the data row and the title rows follow from index 1. The measured value is kept
  // here before the next line may replace it with the scaled one.
  now.Heights.push_back(DefaultRowHeight());
  if (followsDensity) SetDefaultRowHeight(scaled(FTextHeights.Heights[0]));
  if (FOptions.Contains(dgTitles)) {
    std::vector<int> heights(static_cast<std::size_t>(FTitleOffset) + 1, 0);
    const int arrow = GetSystemMetrics(SM_CYHSCROLL);
    for (int i = 0; i < FColumns->Count(); ++i) {
      TColumn* column = FColumns->Items(i);
      const int depth = column->Depth();
      // Hidden columns are looked at too and may lie deeper than the title rows go. Depths past
      // the array are skipped, and a depth equal to FTitleOffset lands in the spare last entry,
      // which the loops below do not apply to a row.
      if (depth > FTitleOffset) continue;
      int height = RowHeightOfText(*column->Title()->Font()) + padding + 1;
      if (column->Expandable()) height = std::max(height, arrow);
      heights[static_cast<std::size_t>(depth)] = std::max(heights[static_cast<std::size_t>(depth)], height);
    }
    // With no column at the top level the first title row takes its height from the grid's title
    // font, so that it does not collapse.
    if (heights[0] == 0) heights[0] = RowHeightOfText(*FTitleFont) + padding + 1;
    heights[0] = std::max(heights[0], GetMinTitleHeight());
    for (int i = 0; i < FTitleOffset; ++i) now.Heights.push_back(heights[static_cast<std::size_t>(i)]);
    if (followsDensity)
      for (int i = 0; i < FTitleOffset; ++i)
        heights[static_cast<std::size_t>(i)] = scaled(FTextHeights.Heights[static_cast<std::size_t>(i) + 1]);
    for (int i = 0; i < FTitleOffset && i < RowCount(); ++i) SetRowHeights(i, heights[static_cast<std::size_t>(i)]);
  }
  // The first layout with these fonts on the screen is where the heights follow from (a grid not
  // yet shown takes its own, at the density it opens at); one within a density change sees fonts
  // and density of two steps at once and sets none.
  if (!followsDensity && !IsScalingView() && HandleAllocated() && Showing()) {
    now.Heights.resize(static_cast<std::size_t>(FTitleOffset) + 1, 0);
    now.Valid = true;
    FTextHeights = std::move(now);
  }
  SetColumnAttributes();
  UpdateActive();
  InvalidateGrid();
}

void TKVclCustomDBGrid::SetColumnAttributes() {
  for (int i = 0; i < FColumns->Count(); ++i) {
    TColumn* column = FColumns->Items(i);
    const int raw = DataToRawColumn(i);
    // The collection can have more columns than the grid at this moment; the rest get their
    // settings in a pass after the column count has been set.
    if (raw >= ColCount()) break;
    TField* field = column->Field();
    bool writable = false;
    if (field != nullptr && !field->Calculated()) {
      // A lookup field is changed through its key field, so it counts as writable when that key
      // can be modified. Calculated fields are left out before this, and a key that is not found
      // makes the column read-only for the Tab key's stops.
      if (field->Lookup()) {
        TField* key = FDataLink->DataSet() != nullptr ? FDataLink->DataSet()->FindField(field->KeyFields()) : nullptr;
        writable = key != nullptr && key->CanModify();
      } else {
        writable = field->CanModify();
      }
    }
    SetTabStops(raw, column->Showing() && !column->ReadOnly() && FDataLink->Active() && writable);
    SetColWidths(raw, column->Width());
  }
  if (FOptions.Contains(dgIndicator) && ColCount() > 0) SetColWidths(0, FIndicatorWidth);
}

void TKVclCustomDBGrid::UpdateRowCount() {
  const int oldRows = RowCount();
  // The row count is raised first, so that at least one row is left below the title rows when the
  // number of fixed rows is assigned.
  if (RowCount() <= FTitleOffset) SetRowCount(FTitleOffset + 1);
  if (FixedRows() != FTitleOffset) SetFixedRows(FTitleOffset);
  // Within a density change the rows' height and the grid's size are of two densities at once:
  // the window of records stays until both are final (WM_DPICHANGED_AFTERPARENT).
  if (IsScalingView()) return;
  if (FDataLink->Active() && FDataLink->RecordCount() > 0 && HandleAllocated()) {
    // The count is set high for a moment so that VisibleRowCount tells how many rows fit, not how
    // many exist. If 8 fit, the link is asked for 8 records; if it has 3, the grid ends with 3
    // rows plus the title rows.
    SetRowCount(1000);
    // At or near the data set's end the larger window is filled with the records before it.
    FDataLink->SetBufferCount(std::max(1, VisibleRowCount()));
    SetRowCount(FDataLink->RecordCount() + FTitleOffset);
    if (FOptions.Contains(dgRowSelect)) SetTopRow(FixedRows());
    UpdateActive();
  } else {
    // Without records, or before the window exists, one blank data row stays under the titles.
    SetRowCount(FTitleOffset + 1);
  }
  if (oldRows != RowCount()) Invalidate();
}

void TKVclCustomDBGrid::UpdateActive() {
  if (!FDataLink->Active() || !HandleAllocated() || ComponentState().Contains(csLoading)) return;
  // The link counts its buffered records from 0 and the grid counts the title rows first: active
  // record 2 under one title row is row 3. Here the cursor follows the data set and does not move
  // it.
  const int row = FDataLink->ActiveRecord() + FTitleOffset;
  if (row < RowCount() && Row() != row) {
    if (!FOptions.Contains(dgAlwaysShowEditor)) HideEditor();
    MoveColRow(Col(), row, false, false);
    InvalidateEditor();
  }
  // The text the editor was given is compared with the field's present text, so an editor that is
  // up to date is left alone.
  if (!SuppressEditorRefresh()) {
    TField* field = SelectedField();
    if (field != nullptr && field->Text() != FEditText) InvalidateEditor();
  }
}

// Reactions to the data link

void TKVclCustomDBGrid::LinkActive(bool AValue) {
  if (!AValue) HideEditor();
  FBookmarks->LinkActive(AValue);
  // The child grids are freed and the scroll bar is updated even if the layout raises. The editor
  // is opened last, when columns and rows are in place.
  TryFinally([&] { LayoutChanged(); },
             [&] {
               FreeChildGrids();
               UpdateScrollBar();
               if (AValue && FOptions.Contains(dgAlwaysShowEditor)) ShowEditor();
             });
}

void TKVclCustomDBGrid::DataChanged() {
  // Without a window there is nothing to measure or paint; CreateWnd does the row count, the
  // active row and the scroll bar once there is one.
  if (!HandleAllocated()) return;
  UpdateRowCount();
  UpdateScrollBar();
  UpdateActive();
  InvalidateEditor();
  Invalidate();
}

void TKVclCustomDBGrid::RecordChanged(TField* AField) {
  if (!HandleAllocated()) return;
  // A null field stands for the whole record and repaints the grid. Otherwise just the columns
  // that show the field are repainted.
  if (AField == nullptr) {
    Invalidate();
  } else {
    for (int i = 0; i < FColumns->Count(); ++i)
      if (FColumns->Items(i)->Field() == AField) InvalidateCol(DataToRawColumn(i));
  }
  if (SuppressEditorRefresh()) return;
  TField* selected = SelectedField();
  // The editor is reset only if its text differs from the field's, so a notice that changes
  // nothing for the selected field leaves the selection in the editor as it is.
  if ((AField == nullptr || AField == selected) && selected != nullptr && selected->Text() != FEditText) {
    InvalidateEditor();
    DeselectEditor();
  }
}

void TKVclCustomDBGrid::EditingChanged() {
  if (FOptions.Contains(dgIndicator)) InvalidateCell(0, FSelRow);
}

void TKVclCustomDBGrid::UpdateData() {
  TField* field = SelectedField();
  // The text is written only if it differs, so that passing through a cell does not put a value
  // into its field.
  if (field != nullptr && field->Text() != FEditText) field->SetText(FEditText);
}

void TKVclCustomDBGrid::Scroll(int ADistance) {
  if (!HandleAllocated()) return;
  TGridDrawInfo info;
  CalcDrawInfo(info);
  auto rowRect = [&] {
    TRect rect = BoxRect(0, Row(), ColCount() - 1, Row());
    rect.Right = std::min(rect.Right, info.Horz.GridBoundary);
    return rect;
  };
  // Taken before UpdateActive moves the cursor: both the row left and the row reached must be
  // repainted.
  const TRect oldRect = rowRect();
  // Record indexes run from 0, so with three data rows an active record 3 has no row yet and the
  // window has to be counted again.
  if (FDataLink->ActiveRecord() >= RowCount() - FTitleOffset) UpdateRowCount();
  UpdateScrollBar();
  UpdateActive();
  InvalidateGridArea(oldRect);
  InvalidateGridArea(rowRect());
  if (ADistance != 0) {
    HideEditor();
    TryFinally(
        [&] {
          // After a jump by more rows than are visible none of the painted rows can be used again,
          // so everything is repainted. A shorter way moves the picture and paints the rest.
          if (std::abs(ADistance) > VisibleRowCount()) {
            Invalidate();
          } else {
            const int lineWidth = FOptions.Contains(dgRowLines) ? GridLineWidth() : 0;
            // The indicator is repainted at the old row before the picture moves and at the new
            // row afterwards, so that no second arrow stays behind.
            if (FOptions.Contains(dgIndicator)) InvalidateCell(0, FSelRow);
            TRect area = BoxRect(FixedCols(), FTitleOffset, ColCount() - 1, 1000);
            area.Left = 0;
            // A positive distance goes forward through the records and moves the picture up: 2
            // records with a height of 20 and a line of 1 give -42 pixels. The left edge was set
            // to 0 so that the indicator column moves too.
            ScrollGridArea(0, -ADistance * (DefaultRowHeight() + lineWidth), area, SW_INVALIDATE);
            if (FOptions.Contains(dgIndicator)) InvalidateCell(0, Row());
          }
        },
        [&] {
          if (FOptions.Contains(dgAlwaysShowEditor)) ShowEditor();
        });
  }
  if (FUpdateLock == 0) Update();
}

void TKVclCustomDBGrid::UpdateScrollBar() {
  if (!FDataLink->Active()) {
    FOldScrollBarVisible = false;
    return;
  }
  if (!HandleAllocated() || FUpdatingScrollBar) return;
  // ApplyScrollBar sends WM_SIZE, whose handler calls this method again. The flag ends that round
  // at the check above, and it is lowered even if the update raises.
  FUpdatingScrollBar = true;
  TryFinally([&] { ApplyScrollBar(); }, [&] { FUpdatingScrollBar = false; });
}

// Expects an active link, since the data set is used unchecked; UpdateScrollBar sees to that.
void TKVclCustomDBGrid::ApplyScrollBar() {
  TDataSet* dataSet = FDataLink->DataSet();
  TScrollInfo info;
  info.fMask = SIF_ALL;
  GetScrollInfo(fHandle, SB_VERT, info);
  bool show;
  TScrollInfo next;
  next.fMask = SIF_ALL;
  if (dataSet->IsSequenced()) {
    // The bar shows while rows are hidden; its page is the rows that fit, as many as the link
    // buffers: at the last record of a grid made taller the rows shown stop at that record, but
    // the page (and the thumb's length) is the one the grid has at the top.
    const int shown = VisibleRowCount();
    const int page = std::max(shown, FDataLink->BufferCount());
    const int count = dataSet->RecordCount();
    show = count > shown;
    next.nMin = 1;
    // The highest place a thumb can take is nMax - nPage + 1. With 100 records and a page of 10,
    // nMax is 109 and that place is 100, the last record, so a thumb position is a record number.
    next.nMax = std::max(1, count + page - 1);
    next.nPage = static_cast<std::uint32_t>(std::max(0, page));
    const TDataSetState state = dataSet->State();
    // In the other states, such as inserting, the record number is not used and the thumb stays
    // where the bar had it, which is why the old values were read first.
    next.nPos = state == dsInactive || state == dsBrowse || state == dsEdit ? dataSet->RecNo() : info.nPos;
  } else {
    // Without record numbers the bar has three places: 0 at the start, 4 at the end and 2 anywhere
    // between.
    show = true;
    next.nMin = 0;
    next.nMax = 4;
    next.nPage = 0;
    next.nPos = dataSet->Bof() ? 0 : (dataSet->Eof() ? 4 : 2);
  }
  const bool wasVisible = IsScrollBarVisible(fHandle, SB_VERT);
  if (show && ClientRect().IsEmpty()) ShowScrollBar(fHandle, SB_VERT, false);
  ShowScrollBar(fHandle, SB_VERT, show);
  if (show) SetScrollInfo(fHandle, SB_VERT, next, true);
  // A bar that appears or goes changes the client area: the window frame is computed again.
  const bool changed = show != wasVisible || show != FOldScrollBarVisible;
  FOldScrollBarVisible = show;
  if (changed) Perform(WM_SIZE, 0, MakeLParam(ClientWidth(), ClientHeight()));
  if (TStyleManager::IsCustomStyleActive()) Perform(WM_NCPAINT, 0, 0);
}

bool TKVclCustomDBGrid::RowSelected(int ARow) {
  if (!FDataLink->Active()) return false;
  const int saved = FDataLink->ActiveRecord();
  bool result = false;
  // The link's active record is moved for the question and put back even if it raises; the data
  // set's own cursor is not asked to move. ARow is an index into the link's buffer, so it does not
  // count the title rows.
  FDataLink->SetActiveRecord(ARow);
  TryFinally([&] { result = ActiveRowSelected(); }, [&] { FDataLink->SetActiveRecord(saved); });
  return result;
}

// Also true when the grid is not meant to take the focus, cannot take it or is being designed, so
// callers go on in those cases. Once the focus was asked for, having it in the in-place editor
// counts as well.
bool TKVclCustomDBGrid::AcquireFocus() {
  if (!FAcquireFocus || !CanFocus() || ComponentState().Contains(csDesigning)) return true;
  SetFocus();
  return Focused() || (InplaceEditor() != nullptr && InplaceEditor()->Focused());
}

void TKVclCustomDBGrid::MoveCol(int ARawCol, int ADirection) {
  // Typed text is written while the cursor is still in its column, because UpdateData finds the
  // field through the current column.
  if (FDataLink->Active()) FDataLink->UpdateData();
  ARawCol = std::max<int>(FIndicatorOffset, std::min(ARawCol, ColCount() - 1));
  // A direction skips columns of no width: with widths 50, 0 and 60 in raw columns 1 to 3, going
  // to 2 with direction 1 ends in 3 and with -1 in 1. If no column is left that way the cursor
  // stays. Direction 0 takes the column as given.
  if (ADirection != 0) {
    while (ARawCol < ColCount() && ARawCol >= FIndicatorOffset && GetColWidths(ARawCol) <= 0) ARawCol += ADirection;
    if (ARawCol >= ColCount() || ARawCol < FIndicatorOffset) return;
  }
  if (ARawCol == Col()) return;
  // An exit handler may move the cursor itself. The flag keeps that move from raising the exit
  // event again, and if the cursor is elsewhere afterwards, the handler's move stands and this one
  // is given up.
  if (!FInColExit) {
    FInColExit = true;
    const int before = Col();
    TryFinally([&] { ColExit(); }, [&] { FInColExit = false; });
    if (Col() != before) return;
  }
  if (!FOptions.Contains(dgAlwaysShowEditor)) HideEditor();
  SetCol(ARawCol);
  ColEnter();
}

void TKVclCustomDBGrid::CellClick(TColumn* AColumn) {
  if (OnCellClick) OnCellClick(AColumn);
}

void TKVclCustomDBGrid::ColEnter() {
  if (TColumn* column = ColumnOfRaw(Col())) {
    // Input methods: the column's settings become the grid's own (values only here).
    FImeMode = column->ImeMode();
    FImeName = column->ImeName();
  }
  OnColEnter(this);
}

void TKVclCustomDBGrid::ColExit() { OnColExit(this); }

void TKVclCustomDBGrid::TitleClick(TColumn* AColumn) {
  if (FOptions.Contains(dgTitleClick) && OnTitleClick) OnTitleClick(AColumn);
}

void TKVclCustomDBGrid::ColumnMoved(int AFromIndex, int AToIndex) {
  // The core counts the indicator column, the collection does not. The event, too, is given the
  // positions in the collection.
  const int from = RawToDataColumn(AFromIndex);
  const int to = RawToDataColumn(AToIndex);
  if (from >= 0 && from < FColumns->Count() && to >= 0 && to < FColumns->Count()) FColumns->Items(from)->SetIndex(to);
  if (OnColumnMoved) OnColumnMoved(this, from, to);
}

void TKVclCustomDBGrid::ColWidthsChanged() {
  TKVclCustomGrid::ColWidthsChanged();
  if (ComponentState().Contains(csLoading)) return;
  // A layout pass sets the grid's widths itself while it holds the lock. The lock is then refused
  // here, so those widths are not written back into the columns as if they had been dragged.
  if (!(FDataLink->Active() || FColumns->State() == csCustomized) || !AcquireLayoutLock()) return;
  TryFinally(
      [&] {
        for (int i = FIndicatorOffset; i < ColCount() && i - FIndicatorOffset < FColumns->Count(); ++i)
          FColumns->Items(i - FIndicatorOffset)->SetWidth(GetColWidths(i));
      },
      [&] { EndLayout(); });
}

void TKVclCustomDBGrid::TopLeftChanged() {
  InvalidateTitles();
  TKVclCustomGrid::TopLeftChanged();
}

void TKVclCustomDBGrid::InvalidateTitles() {
  if (!FOptions.Contains(dgTitles) || !HandleAllocated()) return;
  TGridDrawInfo info;
  CalcFixedInfo(info);
  InvalidateGridArea(Rect(0, 0, ClientWidth(), info.Vert.FixedBoundary));
}

void TKVclCustomDBGrid::CreateWnd() {
  // Creating the window can bring size messages and layout requests. The bracket holds them off,
  // and the rows, the active record and the bar are brought up to date once, when the window
  // exists.
  BeginUpdate();
  TryFinally(
      [&] {
        TKVclCustomGrid::CreateWnd();
        UpdateRowCount();
        UpdateActive();
        UpdateScrollBar();
        FOriginalImeName = FImeName;
        FOriginalImeMode = FImeMode;
      },
      [&] { EndUpdate(); });
}

void TKVclCustomDBGrid::Loaded() {
  TKVclCustomGrid::Loaded();
  // No layout pass ran while loading. The count is set first so that the grid has its columns at
  // hand, and the pass that follows adds the indicator column to it.
  if (FColumns->Count() > 0) SetColCount(FColumns->Count());
  LayoutChanged();
}

void TKVclCustomDBGrid::Notification(TComponent* AComponent, TOperation AOperation) {
  TKVclCustomGrid::Notification(AComponent, AOperation);
  // The columns are null before the constructor has made them and after the destructor has
  // released them; notices can arrive at both times.
  if (AOperation != opRemove || FColumns == nullptr) return;
  // The notice comes from the component's own destruction, when only its component part is
  // left: it is told apart by address, not by class.
  bool wasMenu = false;
  for (int i = 0; i < FColumns->Count(); ++i) {
    TColumn* column = FColumns->Items(i);
    if (column->FPopupMenu != nullptr && static_cast<TComponent*>(column->FPopupMenu) == AComponent) {
      column->FPopupMenu = nullptr;
      wasMenu = true;
    }
  }
  if (wasMenu) return;
  if (FDataLink != nullptr && AComponent == DataSource()) {
    SetDataSource(nullptr);
    return;
  }
  bool isField = false;
  for (int i = 0; i < FColumns->Count() && !isField; ++i)
    isField = FColumns->Items(i)->FField != nullptr && static_cast<TComponent*>(FColumns->Items(i)->FField) == AComponent;
  if (isField) {
    // The bracket is opened before the pointers are cleared and is closed by exactly one of the
    // two calls below. A data set that is being destroyed or has its controls disabled gets no
    // pass now: DeferLayout closes the bracket and leaves the pass to a message.
    BeginLayout();
    bool affected = false;
    for (int i = 0; i < FColumns->Count(); ++i) {
      TColumn* column = FColumns->Items(i);
      if (static_cast<TComponent*>(column->FField) == AComponent) {
        column->FField = nullptr;
        affected = true;
      }
    }
    TDataSet* dataSet = FDataLink != nullptr ? FDataLink->DataSet() : nullptr;
    if (affected && dataSet != nullptr && !dataSet->ComponentState().Contains(csDestroying) &&
        !dataSet->ControlsDisabled())
      EndLayout();
    else
      DeferLayout();
  }
}

void TKVclCustomDBGrid::ChangeScale(int M, int D) {
  if (M != D) {
    // From the sizes before a run of changes: 192 -> 144 -> 192 gives the indicator as it was.
    FIndicatorWidth = FIndicatorWidthScale.Scale(FIndicatorWidth, M, D);
    FIndicators->SetSize(FIndicatorsWidthScale.Scale(FIndicators->Width(), M, D),
                         FIndicatorsHeightScale.Scale(FIndicators->Height(), M, D));
  }
  TKVclCustomGrid::ChangeScale(M, D);
  if (M == D) return;
  BeginLayout();
  TryFinally(
      [&] {
        for (int i = 0; i < FColumns->Count(); ++i) {
          TColumn* column = FColumns->Items(i);
          // Just fonts set on the column itself are scaled here; one that has reported itself
          // scaled is not scaled twice. MulDiv gives -18 for -12 when going from 96 to 144.
          if (column->AssignedValues().Contains(cvFont) && !column->IsFontScaled())
            column->Font()->SetHeight(MulDiv(column->Font()->Height(), M, D));
          if (column->AssignedValues().Contains(cvTitleFont) && !column->Title()->IsFontScaled())
            column->Title()->Font()->SetHeight(MulDiv(column->Title()->Font()->Height(), M, D));
          if (column->AssignedValues().Contains(cvWidth)) {
            if (!ComponentState().Contains(csLoading)) {
              // A width set (a drag of the title's edge, one put back) scales as the grid's own
              // widths do, from the one before a run of changes; else the layout that follows
              // would give the column its pixels of the old density again. Set as it stands: the
              // field's display width, which a drag sets, keeps its characters.
              column->FWidth = column->FWidthScale.Scale(column->FWidth, M, D);
              column->ColumnChanged(false);
            } else if (column->RealWidth() != DefaultColWidth()) {
              column->SetWidth(MulDiv(column->RealWidth(), M, D));
            }
          }
        }
        // A title font equal to the grid's after the core has scaled that one needs no more
        // scaling. Otherwise its height is set with the handler taken off, so that
        // TitleFontChanged does not run and ParentFont stays; the layout at the end of the bracket
        // takes up the new height.
        if (!(FTitleFont->Data() == Font().Data())) {
          FSelfChangingTitleFont = true;
          const TNotifyEvent handler = FTitleFont->OnChange;
          FTitleFont->OnChange = nullptr;
          FTitleFont->SetHeight(MulDiv(FTitleFont->Height(), M, D));
          FTitleFont->OnChange = handler;
          FSelfChangingTitleFont = false;
        }
      },
      [&] { EndLayout(); });
}

void TKVclCustomDBGrid::Dispatch(TMessage& AMessage) {
  // WParam names the window that loses the focus in WM_SETFOCUS and the one that gains it in
  // WM_KILLFOCUS, so one test serves both messages.
  const auto fromOrToEditor = [&] {
    return FInplaceEdit != nullptr && FInplaceEdit->HandleAllocated() &&
           static_cast<HWND>(AMessage.WParam) == FInplaceEdit->Handle();
  };
  switch (AMessage.Msg) {
    case WM_SETFOCUS:
      // When the focus comes back from the grid's own editor the saved input method and keyboard
      // layout are kept; saving again would replace the values from before the grid was entered.
      if (!fromOrToEditor()) {
        FOriginalImeName = FImeName;
        FOriginalImeMode = FImeMode;
        FOriginalKbLayout = GetKeyboardLayout();
        TColumn* column = ColumnOfRaw(Col());
        if (column != nullptr) {
          FImeName = column->ImeName();
          FImeMode = column->ImeMode();
        }
        FNeedRestoreImeName = column != nullptr && !column->ImeName().empty();
        if (auto* editor = dynamic_cast<TKVclInplaceEditList*>(FInplaceEdit)) {
          editor->ImeName = FImeName;
          editor->ImeMode = FImeMode;
          editor->SetNeedRestoreImeName(FNeedRestoreImeName);
        }
      }
      TKVclCustomGrid::Dispatch(AMessage);
      return;
    case WM_KILLFOCUS:
      TKVclCustomGrid::Dispatch(AMessage);
      FImeName = FOriginalImeName;
      FImeMode = FOriginalImeMode;
      // The keyboard layout is put back only when the focus leaves both the grid and its editor,
      // and only if the column had named an input method.
      if (FNeedRestoreImeName && !fromOrToEditor()) ActivateKeyboardLayout(FOriginalKbLayout);
      return;
    case WM_IME_STARTCOMPOSITION:
      TKVclCustomGrid::Dispatch(AMessage);
      ShowEditor();
      return;
    case CM_DEFERLAYOUT:
      if (AcquireLayoutLock())
        EndLayout();
      else
        DeferLayout();
      return;
    case WM_SIZE:
      TKVclCustomGrid::Dispatch(AMessage);
      // Inside an update bracket the rows are left alone; CreateWnd, for one, counts them itself
      // before it closes its bracket.
      if (FUpdateLock == 0) UpdateRowCount();
      InvalidateTitles();
      // The bar's page is the rows that fit: a new height gives the thumb its length at once,
      // not at the next move of the record.
      UpdateScrollBar();
      return;
    case CM_FONTCHANGED:
      TKVclCustomGrid::Dispatch(AMessage);
      GridFontChanged();
      return;
    case WM_DPICHANGED_BEFOREPARENT:
      // A run of changes goes on while the current record and its row are what the last change
      // left; else the place starts from here.
      if (!IsScalingView() && FDataLink->Active()) {
        TDataSet* dataSet = FDataLink->DataSet();
        // If row or record differs from what the last density change left, someone has moved
        // since, and the present row becomes the new starting place.
        if (FDataLink->ActiveRecord() != FScalingProducedRow || dataSet->Bookmark() != FScalingProducedRecord)
          FScalingActiveRow = FDataLink->ActiveRecord();
      }
      TKVclCustomGrid::Dispatch(AMessage);
      return;
    case WM_DPICHANGED_AFTERPARENT:
      // The size came with the new density before the rows' heights did: the rows that fit, and
      // so the bar's page, are known only now, as a grid opened at this density has them.
      TKVclCustomGrid::Dispatch(AMessage);
      if (FUpdateLock == 0) {
        UpdateRowCount();
        // The current record in the row it had before the run, or the nearest in view: a step
        // with fewer rows does not carry its scrolling into the next.
        TDataSet* dataSet = FDataLink->DataSet();
        if (FDataLink->Active() && dataSet != nullptr && dataSet->State() == dsBrowse && HandleAllocated()) {
          // FScalingActiveRow keeps the row from before the run. Row 7 with a buffer of 5 gives
          // row 4 for now, and once 10 rows fit again the record returns to row 7. Adding
          // FirstRecord turns the link's row into an index of the data set's buffer.
          if (FDataLink->ActiveRecord() != std::min(FScalingActiveRow, FDataLink->BufferCount() - 1))
            dataSet->PlaceActiveRecord(FScalingActiveRow + FDataLink->FirstRecord());
          FScalingProducedRow = FDataLink->ActiveRecord();
          FScalingProducedRecord = dataSet->Bookmark();
        }
      }
      UpdateScrollBar();
      return;
    case WM_VSCROLL:
      // The low word is the scroll action and the high word the thumb's position, so a position
      // taken from the message has 16 bits.
      VerticalScroll(static_cast<int>(AMessage.WParam & 0xFFFF), static_cast<int>((AMessage.WParam >> 16) & 0xFFFF));
      return;
    case CM_PARENTFONTCHANGED:
      TKVclCustomGrid::Dispatch(AMessage);
      if (ParentFont()) {
        // The flag tells TitleFontChanged that this copy follows the parent's font; without it the
        // copy would clear the ParentFont that was just tested.
        FSelfChangingTitleFont = true;
        TryFinally([&] { FTitleFont->Assign(&Font()); }, [&] { FSelfChangingTitleFont = false; });
        LayoutChanged();
      }
      return;
    case CM_BIDIMODECHANGED:
      TKVclCustomGrid::Dispatch(AMessage);
      for (const TChildGrid& child : FChildGrids)
        if (child.Form != nullptr) child.Form->SetBiDiMode(BiDiMode());
      return;
    default:
      TKVclCustomGrid::Dispatch(AMessage);
  }
}

void TKVclCustomDBGrid::DefineProperties(TPropertyFiler& AFiler) {
  TKVclCustomGrid::DefineProperties(AFiler);
  // The columns are written only if they were customized, since default columns are built from the
  // data set's fields in each layout pass. Reading fills the existing collection.
  AFiler.DefineProperty(
      u"Columns", [this](TComponentReader& AReader) { AReader.ReadCollection(FColumns.get()); },
      [this](TComponentWriter& AWriter) { AWriter.WriteCollection(FColumns.get()); },
      FColumns->State() == csCustomized);
}

void TKVclCustomDBGrid::FreeChildGrids() {
  std::vector<TChildGrid> children;
  // The list is emptied before anything is deleted, so code that runs during the deletions finds
  // no child grids and a nested call deletes nothing twice. Each grid goes before its form.
  children.swap(FChildGrids);
  for (TChildGrid& child : children) {
    delete child.Grid;
    delete child.Form;
  }
}

}  // namespace kx
