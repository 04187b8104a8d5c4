// The business data grid itself: creation, its contexts and evaluator, paint suppression and the
// stop after a lost backend connection, hints, its messages, the size mode and the profiler
// brackets of its long operations.
#include "bizgrids/uKxDBGrid.h"
#include "bizgrids/uKxDBGridTitleMenu.h"
#include "platform/office/Spreadsheet.h"

#include <memory>

#include "app/iProfilerACe.h"
#include "bizgrids/uKxInfoGridPanel.h"
#include "core/KxInterfacedObjects.h"
#include "backend/iTCPComm.h"
#include "bo/iDataSet.h"
#include "controls/iCmplKestrel.h"
#include "controls/iDPIScaling.h"
#include "controls/uKCLScrollingStyleHook.h"
#include "core/iKRLBuffers.h"
#include "data/uKxMemoryData.h"
#include "grids/uKxMultiGridSettings.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/DisplayBackend.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Messages.h"
#include "platform/ui/SystemServices.h"
#include "script/qrexpr.h"
#include "script/uEvalObj.h"

namespace kx {

namespace {

int gKxDBGridInits = 0;
bool gKxDBGridStarted = false;

// The units start with the first grid, never on the driver's own road. Once the library's start
// has run, a grid adds no second count that its one finish would leave behind.
void StartOnFirstUse() {
  if (gKxDBGridStarted || gKxDBGridInits > 0) return;
  gKxDBGridStarted = true;
  InitializeKxDBGrid();
}

}  // namespace

void InitializeKxDBGrid() {
  if (gKxDBGridInits++ != 0) return;
  RegisterClasses({&TKxDBGrid::StaticClassInfo(), &TKxDBGridColumns::StaticClassInfo(),
                   &TKxColExtender::StaticClassInfo()});
  RegisterComponentClass(u"TKxDBGrid", [](TComponent* AOwner) { return new TKxDBGrid(AOwner); });
  CFxUtilityImages::InitImages();
  TStyleEngine::RegisterStyleHook(u"TKxDBGrid", TKCLScrollingStyleHook::Class());
  LoadUserDefinedColumnsCache();
}

void FinalizeKxDBGrid() {
  if (gKxDBGridInits == 0 || --gKxDBGridInits != 0) return;
  TStyleEngine::UnRegisterStyleHook(u"TKxDBGrid", TKCLScrollingStyleHook::Class());
  CFxUtilityImages::DoneImages();
  UnRegisterComponentClass(u"TKxDBGrid");
  UnRegisterClasses({&TKxDBGrid::StaticClassInfo(), &TKxDBGridColumns::StaticClassInfo(),
                     &TKxColExtender::StaticClassInfo()});
  gKxDBGridStarted = false;
  SetUserDefinedColumnsCache(UserDefinedColumnsCacheDefault);
  // The spreadsheet programs have read the exported workbooks by now.
  RemoveSpreadsheetWorkbooks();
}

const TClassInfo& TKxDBGrid::StaticClassInfo() {
  static const TClassInfo info(u"TKxDBGrid", &TKCLDBGrid::StaticClassInfo());
  return info;
}

TKxDBGrid::TKxDBGrid(TComponent* AOwner) : TKCLDBGrid(AOwner) {
  StartOnFirstUse();
  // The styled grid made its own collection; the business columns replace it.
  FColumns = CreateColumns();
  // Likewise the cell object, which decides the titles' sort markers, and the data link.
  fCell = CreateCell();
  FDataLink = CreateDataLink();
  fPainter = std::make_unique<TKxDBGridPainter>();
  fImageChangeLink = std::make_unique<TChangeLink>();
  fImageChangeLink->OnChange = TNotifyEvent::Of<&TKxDBGrid::ImagesChanged>(this);
  fDeleteAutoConfirmation = std::make_unique<TKxAutoConfirmationMaster>(true);
  fOldOnSelectedRowsChange = SelectedRows().OnChange;
  SelectedRows().OnChange = TNotifyEvent::Of<&TKxDBGrid::BookmarksChanged>(this);
}

TKxDBGrid::~TKxDBGrid() {
  UnlinkInfoGridPanel();
  // The base grid clears the selection after this part of the grid is gone.
  SelectedRows().OnChange = fOldOnSelectedRowsChange;
  fPainter.reset();
  fSorterManager.reset();
  Ref<IKxDisposable> disposable;
  if (Supports<IKxDisposable>(static_cast<IInterface*>(fColumnsMgr.get()), disposable)) {
    try {
      disposable->Dispose();
    } catch (...) {
    }
  }
  disposable = nullptr;
  fColumnsMgr = nullptr;
  try {
    DropChannel();
  } catch (...) {
  }
  fEvaluator.reset();
  // The image column goes with the other columns; the change link leaves the image list.
  fImageColumn = nullptr;
  fImageChangeLink.reset();
  fDeleteAutoConfirmation.reset();
  fSortedSelectedRows = nullptr;
}

std::unique_ptr<TDBGridColumns> TKxDBGrid::CreateColumns() {
  return std::make_unique<TKxDBGridColumns>(this, TCollection::ItemClassOf<TKxColumn>());
}

// ---- Contexts, object space, evaluator ----

Ref<IKxApplicationContext> TKxDBGrid::GetAppContext() {
  if (!fAppContext) {
    const Ref<IKxObjectSpace> space = GetObjectSpace();
    fAppContext = space ? space->GetAppContext() : nullptr;
    if (!fAppContext) fAppContext = ApplicationContext();
  }
  return fAppContext;
}

Ref<IKxObjectSpace> TKxDBGrid::GetObjectSpace() { return CFxCmplKestrel::FindObjectSpace(OnGetObjectSpace, {this}); }

TDataSet* TKxDBGrid::GetDataSet() { return DataLink()->DataSet(); }

int TKxDBGrid::GetActiveRecord() { return DataLink()->ActiveRecord(); }

TKxQREvaluator* TKxDBGrid::GetEvaluator() {
  if (!fEvaluator) {
    if (dynamic_cast<TKxMemoryDataset*>(GetDataSet()) != nullptr)
      fEvaluator = std::make_unique<TKxFieldListEvaluator>();
    else
      fEvaluator = std::make_unique<TKxObjectEvaluator>();
  }
  return fEvaluator.get();
}

void TKxDBGrid::CreateChannel() {
  DropChannel();
  const Ref<IKxObjectSpace> space = GetObjectSpace();
  if (!space) return;
  TKxQREvaluator* evaluator = GetEvaluator();
  const Ref<IKxApplicationContext> context = GetAppContext();
  Ref<IKxReportChannels> channels;
  if (!context || !TryGetExtension(context.get(), channels) || !channels)
    throw EIntfCastError(SIntfCastError);
  evaluator->SetReportChannel(channels->CreateChannel(space));
}

void TKxDBGrid::DropChannel() {
  if (!fEvaluator || fEvaluator->ReportChannel().empty()) return;
  const Ref<IKxApplicationContext> context = GetAppContext();
  Ref<IKxReportChannels> channels;
  if (!context || !TryGetExtension(context.get(), channels) || !channels) return;
  channels->DropChannel(fEvaluator->ReportChannel());
  fEvaluator->SetReportChannel(String());
}

// ---- Profiler ----

Ref<IKxProfiler> TKxDBGrid::GetProfiler() {
  if (!fProfiler) {
    const Ref<IKxApplicationContext> context = GetAppContext();
    Ref<IKxProfilerACe> service;
    if (context && TryGetExtension(context.get(), service) && service) fProfiler = service->GetCPNTProfiler();
  }
  return fProfiler;
}

void TKxDBGrid::ProfilerEnter(const String& AName) {
  if (const Ref<IKxProfiler> profiler = GetProfiler()) profiler->EnterProc(ClassName(), AName, nullptr);
}

void TKxDBGrid::ProfilerExit(const String& AName) {
  if (const Ref<IKxProfiler> profiler = GetProfiler()) profiler->ExitProc(ClassName(), AName, nullptr);
}

// ---- Painting ----

void TKxDBGrid::Paint() {
  if (fPaintCounter != 0 || fDisconnectedFromAppServer) return;
  try {
    TKCLDBGrid::Paint();
  } catch (const ETCPDisconnected&) {
    fDisconnectedFromAppServer = true;
    throw;
  }
}

void TKxDBGrid::DisablePaint() { ++fPaintCounter; }

void TKxDBGrid::EnablePaint() {
  if (fPaintCounter > 0) --fPaintCounter;
  PaintNow();
}

void TKxDBGrid::PaintNow() {
  TCanvas& canvas = Canvas();
  if (canvas.HandleAllocated()) {
    Paint();
    return;
  }
  if (!HandleAllocated()) return;
  // Where the grid shows: never over a window above it (a cover over its dialog among them).
  TPoint at;
  const std::shared_ptr<TDeviceContext> window = WindowSurface(at);
  if (!window) return;
  const TRect edges = NonClientEdges();
  window->SetOrigin(Point(at.X + edges.Left, at.Y + edges.Top));
  window->IntersectClipRect(ClientRect());
  canvas.SetContext(window);
  canvas.Font().Assign(&Font());
  const auto restore = [&] {
    canvas.SetContext(nullptr);
    EndWindowSurface(window);
  };
  try {
    Paint();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

bool TKxDBGrid::ShowVertLines() { return GetGridUseSystemDrawing(); }

std::uint8_t TKxDBGrid::RowHeightMode() const { return GetGridRowHeightMode(); }

int TKxDBGrid::GetEdgeVertical() { return ScaleForForm(this, 4); }

// The least heights are for 96 pixels per inch, as the rows' text is at the grid's density.
int TKxDBGrid::GetMinTitleHeight() {
  switch (RowHeightMode()) {
    case 0: return ScaleForForm(this, 30);
    case 1: return ScaleForForm(this, 25);
    default: return TKCLDBGrid::GetMinTitleHeight();
  }
}

int TKxDBGrid::GetMinRowHeight() {
  switch (RowHeightMode()) {
    case 0: return ScaleForForm(this, 25);
    case 1: return ScaleForForm(this, 20);
    default: return TKCLDBGrid::GetMinRowHeight();
  }
}

void TKxDBGrid::LayoutChanged() {
  TKCLDBGrid::LayoutChanged();
  Columns().ClearCacheOnColumns();
}

bool TKxDBGrid::CanShowEditor() {
  if (LayoutLock() == 0) {
    TField* field = SelectedField();
    TDataSet* dataSet = GetDataSet();
    if (field != nullptr && dataSet != nullptr && !DataProtectionAccessible(dataSet, field)) return false;
  }
  return TKCLDBGrid::CanShowEditor();
}

// ---- Properties ----

void TKxDBGrid::SetMultiSelect(bool AValue) {
  TKCLDBGrid::SetMultiSelect(AValue);
  if (fInfoGridPanel != nullptr) fInfoGridPanel->SetMultiSelect(AValue);
  if (ComponentState().Contains(csDesigning) && !AValue) {
    fMultiSelectButtonCaption.clear();
    fMultiSelectButtonHint.clear();
  }
}

void TKxDBGrid::SetMultiSelectButtonCaption(const String& AValue) {
  if (ComponentState().Contains(csDesigning) && Trim(AValue).empty())
    fMultiSelectButtonCaption.clear();
  else
    fMultiSelectButtonCaption = AValue;
}

void TKxDBGrid::SetMultiSelectButtonHint(const String& AValue) {
  if (ComponentState().Contains(csDesigning) && Trim(AValue).empty())
    fMultiSelectButtonHint.clear();
  else
    fMultiSelectButtonHint = AValue;
}

String TKxDBGrid::GridID() const { return KRLGuid::ToString(fGridIdentification.GridID); }

String TKxDBGrid::GridIDPacked() const { return KRLGuid::Pack(fGridIdentification.GridID); }

bool TKxDBGrid::CanGridAcceptKey(std::uint16_t AKey, TShiftState AShift) {
  bool result = TKCLDBGrid::CanGridAcceptKey(AKey, AShift);
  if (OnAcceptKey) OnAcceptKey(AKey, AShift, result);
  return result;
}

bool TKxDBGrid::CanVisibleColumn(TColumn* AColumn) { return OnCanVisibleColumn ? OnCanVisibleColumn(AColumn) : true; }

bool TKxDBGrid::ScrollBarVerticalIsVisible() {
  if (!HandleAllocated() || !IsScrollBarVisible(Handle(), SB_VERT)) return false;
  return Height() > 0 && GetSystemMetrics(SM_CXVSCROLL) > 0;
}

void TKxDBGrid::SetLeftCol(int) {
  BeginUpdate();
  EndUpdate();
}

bool TKxDBGrid::IsPagingDataSet() {
  TDataSet* dataSet = GetDataSet();
  Ref<IKxPagingDataSet> paging;
  return dataSet != nullptr && Supports<IKxPagingDataSet>(static_cast<IInterface*>(dataSet), paging);
}

int TKxDBGrid::InfoRecordCount() {
  TDataSet* dataSet = GetDataSet();
  if (dataSet == nullptr) return 0;
  Ref<IKxPagingDataSetInfo> info;
  if (IsPagingDataSet() && Supports<IKxPagingDataSetInfo>(static_cast<IInterface*>(dataSet), info))
    return info->GetRecordCount();
  return dataSet->RecordCount();
}

int TKxDBGrid::InfoRecordPosition() {
  TDataSet* dataSet = GetDataSet();
  if (dataSet == nullptr) return 0;
  Ref<IKxPagingDataSetInfo> info;
  if (IsPagingDataSet() && Supports<IKxPagingDataSetInfo>(static_cast<IInterface*>(dataSet), info))
    return info->GetRecordPosition();
  return dataSet->RecNo();
}

// ---- Scroll bar, messages, mouse ----

TRect TKxDBGrid::NonClientEdges() const {
  // Asking for the visible rows asks for the edges again: the rule runs once per question.
  if (!fInScrollBarRule) {
    fInScrollBarRule = true;
    try {
      UpdateVerticalScrollBar();
    } catch (...) {
      fInScrollBarRule = false;
      throw;
    }
    fInScrollBarRule = false;
  }
  return TKCLDBGrid::NonClientEdges();
}

// A sequenced data set shows the vertical bar of a grid without one of its own while its records
// do not fit.
void TKxDBGrid::UpdateVerticalScrollBar() const {
  if (!HandleAllocated()) return;
  const TDataSet* dataSet = DataLink()->DataSet();
  if (dataSet == nullptr || !dataSet->Active() || !dataSet->IsSequenced()) return;
  if (ScrollBars() != TScrollStyle::ssNone && ScrollBars() != TScrollStyle::ssHorizontal) return;
  auto* self = const_cast<TKxDBGrid*>(this);
  const bool wanted = dataSet->RecordCount() > self->VisibleRowCount();
  const HWND handle = self->Handle();
  if (IsScrollBarVisible(handle, SB_VERT) != wanted) ShowScrollBar(handle, SB_VERT, wanted);
}

void TKxDBGrid::WndProc(TMessage& AMessage) {
  if (AMessage.Msg == WM_MOUSEMOVE) HintMouseMove(AMessage);
  TKCLDBGrid::WndProc(AMessage);
}

void TKxDBGrid::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_GETDLGCODE:
      TKCLDBGrid::Dispatch(AMessage);
      AMessage.Result |= DLGC_WANTCHARS;
      return;
    case KX_DBGRID_TITLECLICK:
      TitleClickMessage(AMessage);
      return;
    case CM_MOUSELEAVE:
      TKCLDBGrid::Dispatch(AMessage);
      MouseLeave();
      return;
    case CM_HINTSHOW:
      TKCLDBGrid::Dispatch(AMessage);
      if (AMessage.Result == 0) HintShow(*reinterpret_cast<THintInfo*>(AMessage.LParam), AMessage.Result);
      return;
    case CM_SYSCOLORCHANGE:
      TKCLDBGrid::Dispatch(AMessage);
      CFxUtilityImages::LoadSortArrows();
      return;
    default:
      TKCLDBGrid::Dispatch(AMessage);
  }
}

void TKxDBGrid::HintMouseMove(TMessage& AMessage) {
  if (!TKVclCustomDBGrid::Options().Contains(dgTitles) || ComponentState().Contains(csDesigning)) {
    SetShowHint(false);
    Application()->CancelHint();
    fHintColumn = nullptr;
    return;
  }
  const TGridCoord cell = MouseCoord(LParamX(AMessage.LParam), LParamY(AMessage.LParam));
  const int columnIndex = cell.X - FixedCols();
  TKxColumn* column = columnIndex >= 0 && columnIndex < Columns().Count() ? Columns()[columnIndex] : nullptr;
  const auto hintOf = [](TKxColumn* AColumn) {
    return Trim(AColumn->Hint()).empty() ? AColumn->Title()->Caption() : AColumn->Hint();
  };
  if (cell.Y == 0) {
    if (column != nullptr && column != fHintColumn) {
      fHintColumn = column;
      SetHint(hintOf(column));
      Application()->CancelHint();
      SetShowHint(true);
      Application()->HintMouseMessage(this, AMessage);
    }
    return;
  }
  SetShowHint(false);
  Application()->CancelHint();
  if (!fShowCellHint) {
    fHintColumn = nullptr;
    return;
  }
  if (column == nullptr) return;
  String text = hintOf(column);
  if (OnShowCellHint) OnShowCellHint(text, columnIndex, cell.Y);
  SetHint(text);
  SetShowHint(true);
  Application()->HintMouseMessage(this, AMessage);
}

void TKxDBGrid::HintShow(THintInfo& AInfo, LRESULT& AResult) {
  // The hint is the one of the cell the pointer last moved over within the grid: it shows only
  // while the pointer rests on that column's title (or on a cell, with cell hints), not over a
  // scroll bar, the indicator or another part the pointer reached without a move inside the
  // grid; and it goes when the pointer leaves that cell.
  const TPoint at = AInfo.CursorPos;
  const TGridCoord cell = Rect(0, 0, ClientWidth(), ClientHeight()).Contains(at) ? MouseCoord(at.X, at.Y)
                                                                                 : TGridCoord{-1, -1};
  const int columnIndex = cell.X - FixedCols();
  TKxColumn* column = cell.Y >= 0 && columnIndex >= 0 && columnIndex < Columns().Count() ? Columns()[columnIndex]
                                                                                          : nullptr;
  const bool over = column != nullptr && (cell.Y == 0 ? column == fHintColumn : fShowCellHint);
  if (!over) {
    // Asked again at the pointer's next move: back on the title, it shows after the pause.
    AInfo.CursorRect = TRect{};
    AResult = 1;
    return;
  }
  AInfo.CursorRect = CellRect(cell.X, cell.Y);
}

void TKxDBGrid::TitleClickMessage(TMessage& AMessage) {
  const int index = static_cast<int>(AMessage.WParam);
  const int saved = fPressedColIndex;
  fPressedColIndex = index;
  try {
    if (index >= 0 && index < Columns().Count()) {
      TKxColumn* column = Columns()[index];
      TitleClick(column);
      SetSelectedIndex(index);
      fCurrentGridCol = column;
      fPressedCol = column;
    }
  } catch (...) {
    fPressedColIndex = saved;
    throw;
  }
  fPressedColIndex = saved;
}

void TKxDBGrid::MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  fMouseCoordinates = Point(X, Y);
  MouseSelection(AButton, AShift, X, Y);
  TKCLDBGrid::MouseDown(AButton, AShift, X, Y);
  if (MultiSelect() && DataLink()->Active() && AShift.Contains(ssCtrl)) RefreshInfoPanel();
  fPressedColIndex = fPressedCol != nullptr ? fPressedCol->Index() : -1;
}

void TKxDBGrid::Notification(TComponent* AComponent, TOperation AOperation) {
  TKCLDBGrid::Notification(AComponent, AOperation);
  // A panel being freed is only forgotten: its own members are gone by the time it says so.
  if (AOperation == opRemove && AComponent != nullptr && AComponent == fInfoGridPanel) fInfoGridPanel = nullptr;
  if (AOperation == opRemove && AComponent != nullptr && AComponent == fImages) SetImages(nullptr);
}

void TKxDBGrid::MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  TKCLDBGrid::MouseUp(AButton, AShift, X, Y);
  const TGridCoord cell = MouseCoord(X, Y);
  if (cell.Y >= 0 && cell.Y < TitleOffset() && Options().Contains(dgTitles) && TitleButtons() && AShift.Empty() &&
      AButton == mbRight) {
    const TPoint screen = ClientToScreen(Point(X, Y));
    TitleMenu().Show(screen.X, screen.Y, cell.X < IndicatorOffset());
  }
  fCurrentGridCol = nullptr;
  const int index = cell.X - IndicatorOffset();
  if (cell.X >= IndicatorOffset() && cell.Y >= 0 && index < Columns().Count()) fCurrentGridCol = Columns()[index];
}

}  // namespace kx
