/*
 * Builds the profiler's statistics panel in code and keeps three virtual list views in step with
 * row counts, selections and column widths held in arrays indexed by TKxProfilerList. A methods
 * list comes in through SetMethodsList; the chosen thread and the filter text narrow it in
 * ApplyFilter, and the method row selected there drives RefreshDetails, which loads callers,
 * children calls and the detail form. State goes out to the lists through ListChanged, and events
 * from the controls come back into the same public methods, with fSyncing marking updates that
 * must not count as user actions. Initialize has to run once after construction, because the
 * constructor adds no list columns.
 */
#include "profilerw/rProfilingHandler.h"

#include <algorithm>

#include "controls/uKCLComboBox.h"
#include "controls/uKCLLabel.h"
#include "controls/uKCLPanel.h"
#include "controls/uKCLSplitter.h"
#include "controls/uKCLToolBar.h"
#include "controls/uKCLTreeView.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/ImgList.h"
#include "platform/win/MachineFacts.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/Menus.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/SystemServices.h"
#include "platform/ui/ToolBars.h"

namespace kx {

namespace {

constexpr std::uint16_t kKeyC = 'C';

// ASize is a width for alLeft and a height for alTop and alBottom. With alClient it is ignored,
// which is why those callers pass 0.
TKCLPanel* NewPanel(TComponent* AOwner, TWinControl* AParent, TAlign AAlign, int ASize) {
  auto* panel = new TKCLPanel(AOwner);
  panel->SetParent(AParent);
  panel->SetBevelOuter(bvNone);
  panel->SetAlign(AAlign);
  if (AAlign == alLeft) panel->SetWidth(ASize);
  if (AAlign == alTop || AAlign == alBottom) panel->SetHeight(ASize);
  return panel;
}

TKCLLabel* NewLabel(TComponent* AOwner, TWinControl* AParent, StringView ACaption) {
  auto* label = new TKCLLabel(AOwner);
  label->SetParent(AParent);
  label->SetAlign(alTop);
  label->SetCaption(String(ACaption));
  return label;
}

}  // namespace

TImageList* NewProfilingImageList(TComponent* AOwner, StringView AResource) {
  auto* list = new TImageList(AOwner, 16, 16);
  TBitmap strip;
  strip.LoadFromResourceName(HInstance(), AResource);
  list->AddMasked(strip, clFuchsia);
  return list;
}

TKxProfilingHandlerFrame::TKxProfilingHandlerFrame(TComponent* AOwner) : TForm(AOwner) {
  SetBounds(0, 0, 900, 600);
  // Each list gets its own copy of the default widths, so ColumnWidth and SetColumnWidth have an
  // entry for each column even before Initialize adds the columns.
  for (auto& widths : fWidths)
    for (const TKxProfilerListColumn& column : ProfilerListColumns) widths.push_back(column.Width);

  pnFrame = NewPanel(this, this, alClient, 0);
  aclFrame = new TActionList(this);
  actShowCallers = new TAction(this);
  actShowCallers->SetCaption(u"Show callers");
  actShowCallers->SetActionList(aclFrame);
  actShowCallers->OnExecute = TNotifyEvent::Of<&TKxProfilingHandlerFrame::ShowCallersExecute>(this);
  actShowChildrenCalls = new TAction(this);
  actShowChildrenCalls->SetCaption(u"Show children calls");
  actShowChildrenCalls->SetActionList(aclFrame);
  actShowChildrenCalls->OnExecute = TNotifyEvent::Of<&TKxProfilingHandlerFrame::ShowChildrenCallsExecute>(this);

  tbTools = new TKCLToolBar(this);
  tbTools->SetParent(pnFrame);
  tbTools->SetAlign(alTop);
  tbTools->SetShowCaptions(true);
  tbTools->SetList(true);
  for (TAction* action : {actShowCallers, actShowChildrenCalls}) {
    auto* button = new TToolButton(this);
    button->SetParent(tbTools);
    button->SetStyle(tbsCheck);
    button->SetAction(action);
  }

  pnTheaders = NewPanel(this, pnFrame, alLeft, 185);
  NewLabel(this, pnTheaders, u"Threads:");
  tvThreads = new TKCLTreeView(this);
  tvThreads->SetParent(pnTheaders);
  tvThreads->SetAlign(alClient);
  tvThreads->SetReadOnly(true);
  tvThreads->SetShowLines(false);
  tvThreads->SetShowButtons(false);
  tvThreads->SetShowRoot(false);
  tvThreads->SetImages(NewProfilingImageList(this, u"ProfilingThreadImages"));
  tvThreads->OnChange = TNotifyEvent::Of<&TKxProfilingHandlerFrame::ThreadChange>(this);

  // The menu has to exist before the first NewListView call below, since NewListView attaches
  // mnuListView to the view it makes; created later, the lists would be given a null menu.
  mnuListView = new TPopupMenu(this);
  auto* copyItem = new TMenuItem(this);
  copyItem->SetCaption(u"Copy to clipboard");
  copyItem->SetShortCut(ShortCut(kKeyC, {ssCtrl}));
  copyItem->OnClick = TNotifyEvent::Of<&TKxProfilingHandlerFrame::CopyClick>(this);
  mnuListView->Items()->Add(copyItem);
  auto* saveItem = new TMenuItem(this);
  saveItem->SetCaption(u"Save to file");
  saveItem->OnClick = TNotifyEvent::Of<&TKxProfilingHandlerFrame::SaveClick>(this);
  mnuListView->Items()->Add(saveItem);
  auto* threadsSplitter = new TKCLSplitter(this);
  threadsSplitter->SetParent(pnFrame);
  threadsSplitter->SetAlign(alLeft);

  pnLists = NewPanel(this, pnFrame, alClient, 0);
  pnCallers = NewPanel(this, pnLists, alTop, 120);
  NewLabel(this, pnCallers, u"Show &callers:");
  lvCallers = NewListView(pnCallers, alClient);
  pnMethodDetail = NewPanel(this, pnLists, alBottom, 160);
  pnMethodDetail->Constraints().MinHeight = 125;
  pnMethodDetail2 = NewPanel(this, pnMethodDetail, alTop, 18);
  lblMethodDetail = NewLabel(this, pnMethodDetail2, u"Method &detail:");
  pnChildrenCalls = NewPanel(this, pnLists, alBottom, 120);
  NewLabel(this, pnChildrenCalls, u"C&hildren calls:");
  lvChildrenCalls = NewListView(pnChildrenCalls, alClient);
  pnMethodStatistics = NewPanel(this, pnLists, alClient, 0);
  NewLabel(this, pnMethodStatistics, u"&Methods:");
  auto* filterBar = NewPanel(this, pnMethodStatistics, alTop, 26);
  auto* filterLabel = new TKCLLabel(this);
  filterLabel->SetParent(filterBar);
  filterLabel->SetBounds(4, 5, 40, 15);
  filterLabel->SetCaption(u"&Filter:");
  edMethodStatisticsFilter = new TKxComboBox(this);
  edMethodStatisticsFilter->SetParent(filterBar);
  edMethodStatisticsFilter->SetBounds(48, 2, 300, 21);
  for (StringView preset : ProfilerFilterPresets) edMethodStatisticsFilter->AddItem(String(preset));
  edMethodStatisticsFilter->OnChange = TNotifyEvent::Of<&TKxProfilingHandlerFrame::FilterChange>(this);
  lvMethodStatistics = NewListView(pnMethodStatistics, alClient);

  KCLSaveDialog1 = new TSaveDialog(this);
  KCLSaveDialog1->DefaultExt = u"*.csv";
  KCLSaveDialog1->Filter = String(SProfilerExportFilter);
  KCLSaveDialog1->Options = TOpenOptions{ofOverwritePrompt, ofPathMustExist};
}

TKxProfilingHandlerFrame::~TKxProfilingHandlerFrame() {
  // Set before Dispose so that a thread change arriving during teardown stops in SelectThreadNode
  // before it reaches the methods list. Exceptions end in the empty handler because one leaving a
  // destructor would terminate the program.
  fDestroying = true;
  try {
    Dispose();
  } catch (...) {
  }
}

void TKxProfilingHandlerFrame::Initialize() {
  pnCallers->SetVisible(actShowCallers->Checked());
  pnChildrenCalls->SetVisible(actShowChildrenCalls->Checked());
  for (TKxProfilerList list : {plCallers, plMethods, plChildren}) {
    TListView* view = ListView(list);
    for (const TKxProfilerListColumn& column : ProfilerListColumns) {
      TListColumn& added = view->AddColumn(String(column.Caption), column.Width);
      added.Alignment = column.Alignment;
      // The OnColumnClick handler in NewListView looks the clicked column up by this tag, so a
      // click is resolved by its sort field and not by where the column stands.
      added.Tag = column.Tag;
    }
  }
  FillThreads();
}

// The three lists share one set of handlers and one popup menu; ListOfView turns the sending
// control back into a TKxProfilerList, so a new handler needs no copy per list.
TListView* TKxProfilingHandlerFrame::NewListView(TWinControl* AParent, TAlign AAlign) {
  auto* view = new TListView(this);
  view->SetParent(AParent);
  view->SetAlign(AAlign);
  view->SetViewStyle(vsReport);
  view->SetReadOnly(true);
  view->SetRowSelect(true);
  // In owner-data mode the control stores no row texts. It knows just the count set by ListChanged
  // and asks OnData for a row when it needs one, so a long list costs nothing to fill.
  view->SetOwnerData(true);
  view->SetPopupMenu(mnuListView);
  view->OnData = [this](TObject* Sender, TListItem& AItem, int AIndex) { ListData(Sender, AItem, AIndex); };
  view->OnCustomDrawItem = [this](TObject* Sender, TListItem& AItem, TCanvas& ACanvas) {
    ListDrawItem(Sender, AItem, ACanvas);
  };
  view->OnChange = TNotifyEvent::Of<&TKxProfilingHandlerFrame::ListSelect>(this);
  view->OnDblClick = TNotifyEvent::Of<&TKxProfilingHandlerFrame::ListDblClick>(this);
  view->OnColumnClick = [this](TObject* Sender, TListColumn& AColumn) {
    const TKxProfilerList list = ListOfView(Sender);
    for (std::size_t i = 0; i < std::size(ProfilerListColumns); ++i)
      if (ProfilerListColumns[i].Tag == AColumn.Tag) ColumnClick(list, static_cast<int>(i));
  };
  view->OnKeyDown = [this](TObject* Sender, std::uint16_t& AKey, TShiftState AShift) {
    ListKeyDown(ListOfView(Sender), AKey, AShift);
  };
  return view;
}

TListView* TKxProfilingHandlerFrame::ListView(TKxProfilerList AList) const {
  switch (AList) {
    case plCallers: return lvCallers;
    case plMethods: return lvMethodStatistics;
    case plChildren: return lvChildrenCalls;
  }
  return nullptr;
}

// Any other object, a null pointer included, counts as the method list.
TKxProfilerList TKxProfilingHandlerFrame::ListOfView(TObject* AView) const {
  if (AView == lvCallers) return plCallers;
  if (AView == lvChildrenCalls) return plChildren;
  return plMethods;
}

void TKxProfilingHandlerFrame::ListChanged(TKxProfilerList AList) {
  TListView* view = ListView(AList);
  if (view == nullptr) return;
  // Setting the count and the index can raise the control's OnChange, and ListSelect would then
  // call SelectRow and come back here. The flag is cleared at the end, not restored, so this
  // method must not be called inside another fSyncing section.
  fSyncing = true;
  view->SetItemCount(fRows[AList]);
  view->SetItemIndex(fSelected[AList]);
  // Both bounds are needed: until Initialize has run the view has no columns, while fWidths is
  // already filled.
  for (std::size_t i = 0; i < view->Columns().size() && i < fWidths[AList].size(); ++i)
    view->Columns()[i].Width = fWidths[AList][i];
  view->Invalidate();
  fSyncing = false;
}

void TKxProfilingHandlerFrame::ListData(TObject* Sender, TListItem& AItem, int AIndex) {
  const Ref<IKxMethodStatistics> statistics = RowStatistics(ListOfView(Sender), AIndex);
  // The control may ask for a row that no longer exists; the item is then left without texts or
  // data, and ListDrawItem keeps the default colours for it.
  if (!statistics) return;
  const std::vector<String> texts = ProfilerRowTexts(statistics);
  AItem.SetCaption(texts[0]);
  AItem.SubItems().assign(texts.begin() + 1, texts.end());
  // The list keeps the statistics alive while the row is drawn.
  AItem.SetData(statistics.get());
}

void TKxProfilingHandlerFrame::ListDrawItem(TObject*, TListItem& AItem, TCanvas& ACanvas) {
  auto* statistics = static_cast<IKxMethodStatistics*>(AItem.Data());
  if (statistics == nullptr) return;
  const Ref<IKxProfilerArea> area = statistics->GetProfilerArea();
  ACanvas.Font().SetColor(area->GetFontColor());
  ACanvas.Brush().SetColor(area->GetColor());
}

void TKxProfilingHandlerFrame::ListSelect(void* Sender) {
  // Only a change made in the control itself gets through. An ItemIndex of -1 is passed on and
  // clears the stored selection.
  if (fSyncing) return;
  auto* view = static_cast<TListView*>(Sender);
  SelectRow(ListOfView(view), view->ItemIndex());
}

void TKxProfilingHandlerFrame::ListDblClick(void* Sender) { DoubleClick(ListOfView(static_cast<TObject*>(Sender))); }

void TKxProfilingHandlerFrame::CopyClick(void*) {
  // PopupComponent is the list the shared menu was opened over, and so the one to export.
  CopyToClipboard(ListOfView(mnuListView->PopupComponent));
}

void TKxProfilingHandlerFrame::SaveClick(void*) { SaveToFile(ListOfView(mnuListView->PopupComponent)); }

void TKxProfilingHandlerFrame::ShowThreads() {
  fSyncing = true;
  tvThreads->Items().Clear();
  TTreeNode* selected = nullptr;
  for (std::size_t i = 0; i < fThreadNodes.size(); ++i) {
    TTreeNode* node = tvThreads->Items().Add(nullptr, fThreadNodes[i].first);
    node->SetImageIndex(0);
    // The key's number itself is stored in the pointer-sized data field, so it must never be
    // dereferenced or freed.
    node->SetData(reinterpret_cast<void*>(static_cast<std::intptr_t>(fThreadNodes[i].second)));
    if (static_cast<int>(i) == fSelectedThreadNode) selected = node;
  }
  // With fSelectedThreadNode at -1 no node matched, and the null passed here clears the tree's
  // selection. This stays inside the fSyncing section so that ThreadChange does not start a filter
  // run.
  tvThreads->SetSelected(selected);
  fSyncing = false;
}

void TKxProfilingHandlerFrame::ThreadChange(void*) {
  if (fSyncing) return;
  TTreeNode* node = tvThreads->Selected();
  if (node == nullptr) return;
  // The nodes are added without a parent, so a node's index among its siblings equals its position
  // in fThreadNodes.
  SelectThreadNode(node->Index());
}

TWinControl* TKxProfilingHandlerFrame::DockTo() const { return pnFrame->Parent(); }

// Only pnFrame moves to the new parent. The form still owns the controls and receives their
// events, so it has to live as long as the panel is in use; its own window is not needed and its
// handle is dropped.
void TKxProfilingHandlerFrame::SetDockTo(TWinControl* AValue) {
  pnFrame->SetParent(AValue);
  DestroyHandle();
}

void TKxProfilingHandlerFrame::FrameActivate() {
  fFocused = plMethods;
  if (lvMethodStatistics->CanFocus()) lvMethodStatistics->SetFocus();
}

void TKxProfilingHandlerFrame::SetMethodsList(const Ref<IKxMethodsList>& AValue) {
  TKxProfilerHourglass hourglass;
  fMethodsList = AValue;
  FillThreads();
  if (!fThreadNodes.empty()) {
    SelectThreadNode(0);
    if (fMethodsList) fMethodsList->ToggleSort(sfWithChildren);
  }
  // SelectThreadNode has already applied the filter once, but ToggleSort changes the order
  // afterwards. The visible indexes are positions in that order, so they have to be computed
  // again.
  ApplyFilter();
  if (fRows[plMethods] > 0) SelectRow(plMethods, 0);
}

void TKxProfilingHandlerFrame::FillThreads() {
  fStartCleaningThread = true;
  fThreadNodes.clear();
  fSelectedThreadNode = -1;
  fStartCleaningThread = false;
  if (!fMethodsList) {
    ShowThreads();
    return;
  }
  const Ref<IKxStrings<std::int32_t>> keys = fMethodsList->GetKeys();
  for (int i = 0, count = keys->GetCount(); i < count; ++i)
    fThreadNodes.emplace_back(keys->GetString(i), keys->GetDataValue(i));
  ShowThreads();
}

void TKxProfilingHandlerFrame::SelectThreadNode(int ANode) {
  if (ANode < 0 || ANode >= ThreadNodeCount()) return;
  fSelectedThreadNode = ANode;
  // When the call comes from ThreadChange the node is already selected and the tree is left alone.
  // Otherwise the flag keeps the selection set here from coming back through ThreadChange.
  if (tvThreads->Selected() != tvThreads->Items().Item(ANode)) {
    fSyncing = true;
    tvThreads->SetSelected(tvThreads->Items().Item(ANode));
    fSyncing = false;
  }
  if (fStartCleaningThread || fDestroying) return;
  if (!fMethodsList) {
    SetRows(plMethods, 0);
    return;
  }
  // The key decides which statistics the list counts and returns, so it must be set before
  // ApplyFilter reads them.
  fMethodsList->SetSelectedKey(fThreadNodes[static_cast<std::size_t>(ANode)].second);
  ApplyFilter();
}

String TKxProfilingHandlerFrame::FilterText() const { return edMethodStatisticsFilter->Text(); }

void TKxProfilingHandlerFrame::SetFilterText(const String& AValue) {
  edMethodStatisticsFilter->SetText(AValue);
  ApplyFilter();
}

void TKxProfilingHandlerFrame::FilterChange(void*) { ApplyFilter(); }

void TKxProfilingHandlerFrame::ApplyFilter() {
  const Ref<IKxMethodStatistics> selected = SelectedStatistics(plMethods);
  // Read before SetRows resets the selection to -1. The hash identifies the statistics after
  // filtering, when the same row number may stand for another method.
  const std::uint32_t hash = selected ? selected->GetHash() : 0;
  const String filter = FilterText();
  if (fMethodsList && !filter.empty()) {
    // An invalid expression raises before the assignment takes place, so a half-typed filter
    // leaves the previous indexes, row count and selection as they were.
    fMethodsListVisibleIndexes = ProfilerFilterIndexes(fMethodsList, filter);
    SetRows(plMethods, static_cast<int>(fMethodsListVisibleIndexes->size()));
  } else {
    fMethodsListVisibleIndexes.reset();
    SetRows(plMethods, fMethodsList ? fMethodsList->GetCount() : 0);
  }
  // SelectByHash returns at once when there are no rows, so this call, made while nothing is
  // selected, is what clears the visible detail lists and hides the detail form in that case.
  RefreshDetails();
  // A hash of 0, or one the filter has removed, leads to row 0, so a method list with rows always
  // ends up with a selected row.
  SelectByHash(plMethods, hash, false);
}

void TKxProfilingHandlerFrame::SetRows(TKxProfilerList AList, int ARows) {
  fRows[AList] = ARows;
  // Old row numbers mean nothing for the new contents. Callers that want to keep a selection must
  // save its hash first and call SelectByHash afterwards.
  fSelected[AList] = -1;
  ListChanged(AList);
}

Ref<IKxMethodsList> TKxProfilingHandlerFrame::ListOf(TKxProfilerList AList) const {
  switch (AList) {
    case plCallers: return fCallers;
    case plMethods: return fMethodsList;
    case plChildren: return fChildrenCalls;
  }
  return nullptr;
}

Ref<IKxMethodStatistics> TKxProfilingHandlerFrame::RowStatistics(TKxProfilerList AList, int ARow) const {
  const Ref<IKxMethodsList> list = ListOf(AList);
  if (!list || ARow < 0 || ARow >= fRows[AList]) return nullptr;
  std::int32_t index = ARow;
  // Under a filter a row is an index into the visible positions: with positions {2, 5, 9}, row 1
  // stands for item 5 of the methods list.
  if (AList == plMethods && fMethodsListVisibleIndexes) index = (*fMethodsListVisibleIndexes)[static_cast<std::size_t>(ARow)];
  // The stored rows and positions can be older than the list, for example between a new selected
  // key and the next SetRows. If the list now holds 4 items, position 5 yields null instead of a
  // read past the end.
  if (index >= list->GetCount()) return nullptr;
  return list->GetItem(index);
}

Ref<IKxMethodStatistics> TKxProfilingHandlerFrame::SelectedStatistics(TKxProfilerList AList) const {
  return RowStatistics(AList, fSelected[AList]);
}

void TKxProfilingHandlerFrame::SelectRow(TKxProfilerList AList, int ARow) {
  fSelected[AList] = ARow >= 0 && ARow < fRows[AList] ? ARow : -1;
  ListChanged(AList);
  // Just the method list drives the details. Refreshing after a selection in the callers or
  // children list would run SetRows on that list and wipe the selection just made.
  if (AList == plMethods) RefreshDetails();
}

void TKxProfilingHandlerFrame::SelectByHash(TKxProfilerList AList, std::uint32_t AHash, bool AFocus) {
  if (fRows[AList] == 0) return;
  const std::vector<std::int32_t>* visible =
      AList == plMethods && fMethodsListVisibleIndexes ? &*fMethodsListVisibleIndexes : nullptr;
  SelectRow(AList, ProfilerRowOfHash(ListOf(AList), visible, AHash));
  if (AFocus) fFocused = AList;
}

// AColumn indexes ProfilerListColumns without a check, so it must be between 0 and 7.
void TKxProfilingHandlerFrame::ColumnClick(TKxProfilerList AList, int AColumn) {
  const Ref<IKxMethodsList> list = ListOf(AList);
  if (!list || fRows[AList] == 0) return;
  TKxProfilerHourglass hourglass;
  // Taken before ToggleSort, since afterwards the same row number may stand for other statistics.
  const Ref<IKxMethodStatistics> selected = SelectedStatistics(AList);
  list->ToggleSort(ProfilerListColumns[AColumn].Tag);
  std::uint32_t hash = selected ? selected->GetHash() : 0;
  if (AList == plMethods) {
    // Sorting moves the items, so the visible positions have to be rebuilt as well; the callers
    // and children lists have no filter and need just their rows reset.
    ApplyFilter();
  } else {
    SetRows(AList, list->GetCount());
  }
  // With nothing selected before the sort, the first item of the new order is chosen. If the
  // filter hides that item, the lookup by hash falls back to the first visible row.
  if (hash == 0 && list->GetCount() > 0) hash = list->GetItem(0)->GetHash();
  SelectByHash(AList, hash, true);
}

void TKxProfilingHandlerFrame::DoubleClick(TKxProfilerList AList) {
  if (AList == plMethods) return;
  const Ref<IKxMethodStatistics> selected = SelectedStatistics(AList);
  if (!selected) return;
  // The new method selection runs RefreshDetails, which refills the very list that was
  // double-clicked. If the filter or the thread leaves the method out, row 0 is selected instead.
  SelectByHash(plMethods, selected->GetHash(), true);
}

void TKxProfilingHandlerFrame::SetColumnWidth(TKxProfilerList AList, int AColumn, int AWidth) {
  // A column outside the table throws std::out_of_range here, before the view is touched.
  fWidths[AList].at(static_cast<std::size_t>(AColumn)) = AWidth;
  ListChanged(AList);
}

bool TKxProfilingHandlerFrame::ShowCallers() const { return actShowCallers->Checked(); }

void TKxProfilingHandlerFrame::SetShowCallers(bool AValue) {
  actShowCallers->SetChecked(AValue);
  ShowCallersExecute(nullptr);
}

bool TKxProfilingHandlerFrame::ShowChildrenCalls() const { return actShowChildrenCalls->Checked(); }

void TKxProfilingHandlerFrame::SetShowChildrenCalls(bool AValue) {
  actShowChildrenCalls->SetChecked(AValue);
  ShowChildrenCallsExecute(nullptr);
}

void TKxProfilingHandlerFrame::ShowCallersExecute(void*) {
  // Visibility comes first because RefreshDetails loads the callers only while their panel is
  // visible; in the other order a newly shown panel would keep its old rows until the next
  // refresh.
  pnCallers->SetVisible(actShowCallers->Checked());
  RefreshDetails();
}

void TKxProfilingHandlerFrame::ShowChildrenCallsExecute(void*) {
  pnChildrenCalls->SetVisible(actShowChildrenCalls->Checked());
  RefreshDetails();
}

void TKxProfilingHandlerFrame::RefreshDetails() {
  const Ref<IKxMethodStatistics> selected = SelectedStatistics(plMethods);
  // A hidden panel is skipped, which saves asking for its calls but leaves its stored list and
  // rows as they were. The two Execute handlers refresh when a panel is shown again.
  if (pnChildrenCalls->Visible()) {
    fChildrenCalls = selected ? selected->GetChildrenCalls() : nullptr;
    SetRows(plChildren, fChildrenCalls ? fChildrenCalls->GetCount() : 0);
  }
  if (pnCallers->Visible()) {
    fCallers = selected ? selected->GetCallers() : nullptr;
    SetRows(plCallers, fCallers ? fCallers->GetCount() : 0);
  }
  if (selected && !fDetailHidden && pnMethodDetail->Visible()) {
    ShowDetailForm(selected);
    return;
  }
  fDetailFocusControl = nullptr;
  // pnMethodDetail2 carries the caption of the detail area and stays; the other controls here are
  // what the area forms docked.
  for (int i = 0; i < pnMethodDetail->ControlCount(); ++i) {
    TControl* control = pnMethodDetail->Controls(i);
    if (control != pnMethodDetail2) control->Hide();
  }
  // Forgetting the form makes ShowDetailForm see a change next time, even for the same area, so
  // ActivateFrameForm runs again after the hiding above.
  fSelectedFrameForm = nullptr;
}

// There is one form per area code, created on first use and then reused for each method of that
// area.
void TKxProfilingHandlerFrame::ShowDetailForm(const Ref<IKxMethodStatistics>& AStatistics) {
  const Ref<IKxProfilerArea> area = AStatistics->GetProfilerArea();
  const String code = area->GetArea();
  TKxProfilerAreaForm* form = nullptr;
  const auto cached = fAreaFrameCache.find(code);
  if (cached != fAreaFrameCache.end()) {
    form = cached->second;
  } else {
    Ref<IKxProfilerAreaFrame> frame;
    Assert(Supports<IKxProfilerAreaFrame>(area, frame), code, u"kx/profilere/rProfilingHandler", __LINE__);
    form = dynamic_cast<TKxProfilerAreaForm*>(frame->CreateForm(this));
    Assert(form != nullptr, code, u"kx/profilere/rProfilingHandler", __LINE__);
    form->SetDockTo(pnMethodDetail);
    // Stored last, so an exception while the form is created or docked leaves no entry behind. The
    // map holds plain pointers, and clearing it in Dispose deletes no form.
    fAreaFrameCache.emplace(code, form);
  }
  // The forms share one panel, so the old one is deactivated before the new one is activated.
  // Moving between methods of the same area skips both and just updates the data.
  if (form != fSelectedFrameForm) {
    if (fSelectedFrameForm != nullptr) fSelectedFrameForm->DeactivateFrameForm();
    fSelectedFrameForm = form;
    form->ActivateFrameForm();
  }
  form->UpdateData(AStatistics);
  fDetailFocusControl = form->GetFocusControl();
}

void TKxProfilingHandlerFrame::HideMethodDetail() {
  fDetailHidden = true;
  pnMethodDetail->Hide();
}

void TKxProfilingHandlerFrame::UpdateSettings(TKxProfilingHandlerFrame* AFrom) {
  if (AFrom == nullptr) return;
  if (fMethodsList && AFrom->fMethodsList) {
    const std::int32_t key = AFrom->fMethodsList->GetSelectedKey();
    // Threads are matched by key, not by node number, since the two views may list different
    // threads. Without a match the current thread stays selected.
    for (int node = 0; node < ThreadNodeCount(); ++node)
      if (fThreadNodes[static_cast<std::size_t>(node)].second == key) {
        SelectThreadNode(node);
        break;
      }
    fMethodsList->SetSortSettings(AFrom->fMethodsList->GetSortSettings());
  }
  for (TKxProfilerList list : {plCallers, plMethods, plChildren}) fWidths[list] = AFrom->fWidths[list];
}

void TKxProfilingHandlerFrame::DisposeData() {
  // The references go before the row counts, so a list that asks for a row meanwhile gets null
  // from RowStatistics.
  fChildrenCalls = nullptr;
  fCallers = nullptr;
  fMethodsList = nullptr;
  fMethodsListVisibleIndexes.reset();
  for (TKxProfilerList list : {plCallers, plMethods, plChildren}) SetRows(list, 0);
}

// A repeated call finds a null form pointer and empty lists, so the destructor can run it after an
// explicit Dispose.
void TKxProfilingHandlerFrame::Dispose() {
  DisposeData();
  if (fSelectedFrameForm != nullptr) fSelectedFrameForm->DeactivateFrameForm();
  fSelectedFrameForm = nullptr;
  fAreaFrameCache.clear();
}

String TKxProfilingHandlerFrame::ListText(TKxProfilerList AList) const {
  std::vector<String> captions;
  for (const TKxProfilerListColumn& column : ProfilerListColumns) captions.emplace_back(column.Caption);
  std::vector<std::vector<String>> rows;
  // Goes through RowStatistics, so the export holds the rows as shown, with thread, filter and
  // sort applied. Rows without statistics are left out.
  for (int row = 0; row < fRows[AList]; ++row)
    if (const Ref<IKxMethodStatistics> statistics = RowStatistics(AList, row)) rows.push_back(ProfilerRowTexts(statistics));
  return ProfilerExportText(captions, rows);
}

void TKxProfilingHandlerFrame::CopyToClipboard(TKxProfilerList AList) {
  TKxProfilerHourglass hourglass;
  Clipboard().SetAsText(ListText(AList));
}

void TKxProfilingHandlerFrame::SaveToFile(TKxProfilerList AList) {
  TKxProfilerHourglass hourglass;
  KCLSaveDialog1->FileName.clear();
  if (!KCLSaveDialog1->Execute()) return;
  // The text is built before the stream opens: fmCreate empties an existing file, and a failure
  // while building the text would otherwise have destroyed its contents. Cancelling the dialog
  // returns earlier and touches no file.
  const TBytes bytes = ProfilerExportFileBytes(ListText(AList));
  TFileStream stream(KCLSaveDialog1->FileName, fmCreate);
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TKxProfilingHandlerFrame::ListKeyDown(TKxProfilerList AList, std::uint16_t AKey, TShiftState AShift) {
  if (AKey == kKeyC && AShift == TShiftState{ssCtrl}) CopyToClipboard(AList);
}

}  // namespace kx
