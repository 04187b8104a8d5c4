#include "profilerw/rProfilingHandler.h"

#include <algorithm>

#include "controls/uKCLComboBox.h"
#include "controls/uKCLLabel.h"
#include "controls/uKCLPanel.h"
#include "controls/uKCLSplitter.h"
#include "controls/uKCLToolBar.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/SystemServices.h"
#include "platform/ui/ToolBars.h"

namespace kx {

namespace {

constexpr std::uint16_t kKeyC = 'C';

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

TKxProfilingHandlerFrame::TKxProfilingHandlerFrame(TComponent* AOwner) : TForm(AOwner) {
  SetBounds(0, 0, 900, 600);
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
  auto* threadsSplitter = new TKCLSplitter(this);
  threadsSplitter->SetParent(pnFrame);
  threadsSplitter->SetAlign(alLeft);

  pnLists = NewPanel(this, pnFrame, alClient, 0);
  pnCallers = NewPanel(this, pnLists, alTop, 120);
  NewLabel(this, pnCallers, u"Show &callers:");
  pnMethodDetail = NewPanel(this, pnLists, alBottom, 160);
  pnMethodDetail->Constraints().MinHeight = 125;
  pnMethodDetail2 = NewPanel(this, pnMethodDetail, alTop, 18);
  lblMethodDetail = NewLabel(this, pnMethodDetail2, u"Method &detail:");
  pnChildrenCalls = NewPanel(this, pnLists, alBottom, 120);
  NewLabel(this, pnChildrenCalls, u"C&hildren calls:");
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

  KCLSaveDialog1 = new TSaveDialog(this);
  KCLSaveDialog1->DefaultExt = u"*.csv";
  KCLSaveDialog1->Filter = String(SProfilerExportFilter);
  KCLSaveDialog1->Options = TOpenOptions{ofOverwritePrompt, ofPathMustExist};
}

TKxProfilingHandlerFrame::~TKxProfilingHandlerFrame() {
  fDestroying = true;
  try {
    Dispose();
  } catch (...) {
  }
}

void TKxProfilingHandlerFrame::Initialize() {
  pnCallers->SetVisible(actShowCallers->Checked());
  pnChildrenCalls->SetVisible(actShowChildrenCalls->Checked());
  FillThreads();
}

TWinControl* TKxProfilingHandlerFrame::DockTo() const { return pnFrame->Parent(); }

void TKxProfilingHandlerFrame::SetDockTo(TWinControl* AValue) {
  pnFrame->SetParent(AValue);
  DestroyHandle();
}

void TKxProfilingHandlerFrame::FrameActivate() { fFocused = plMethods; }

void TKxProfilingHandlerFrame::SetMethodsList(const Ref<IKxMethodsList>& AValue) {
  TKxProfilerHourglass hourglass;
  fMethodsList = AValue;
  FillThreads();
  if (!fThreadNodes.empty()) {
    SelectThreadNode(0);
    if (fMethodsList) fMethodsList->ToggleSort(sfWithChildren);
  }
  ApplyFilter();
  if (fRows[plMethods] > 0) SelectRow(plMethods, 0);
}

void TKxProfilingHandlerFrame::FillThreads() {
  fStartCleaningThread = true;
  fThreadNodes.clear();
  fSelectedThreadNode = -1;
  fStartCleaningThread = false;
  if (!fMethodsList) return;
  const Ref<IKxStrings<std::int32_t>> keys = fMethodsList->GetKeys();
  for (int i = 0, count = keys->GetCount(); i < count; ++i)
    fThreadNodes.emplace_back(keys->GetString(i), keys->GetDataValue(i));
}

void TKxProfilingHandlerFrame::SelectThreadNode(int ANode) {
  if (ANode < 0 || ANode >= ThreadNodeCount()) return;
  fSelectedThreadNode = ANode;
  if (fStartCleaningThread || fDestroying) return;
  if (!fMethodsList) {
    SetRows(plMethods, 0);
    return;
  }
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
  const std::uint32_t hash = selected ? selected->GetHash() : 0;
  const String filter = FilterText();
  if (fMethodsList && !filter.empty()) {
    fMethodsListVisibleIndexes = ProfilerFilterIndexes(fMethodsList, filter);
    SetRows(plMethods, static_cast<int>(fMethodsListVisibleIndexes->size()));
  } else {
    fMethodsListVisibleIndexes.reset();
    SetRows(plMethods, fMethodsList ? fMethodsList->GetCount() : 0);
  }
  RefreshDetails();
  SelectByHash(plMethods, hash, false);
}

void TKxProfilingHandlerFrame::SetRows(TKxProfilerList AList, int ARows) {
  fRows[AList] = ARows;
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
  if (AList == plMethods && fMethodsListVisibleIndexes) index = (*fMethodsListVisibleIndexes)[static_cast<std::size_t>(ARow)];
  if (index >= list->GetCount()) return nullptr;
  return list->GetItem(index);
}

Ref<IKxMethodStatistics> TKxProfilingHandlerFrame::SelectedStatistics(TKxProfilerList AList) const {
  return RowStatistics(AList, fSelected[AList]);
}

void TKxProfilingHandlerFrame::SelectRow(TKxProfilerList AList, int ARow) {
  fSelected[AList] = ARow >= 0 && ARow < fRows[AList] ? ARow : -1;
  ListChanged(AList);
  if (AList == plMethods) RefreshDetails();
}

void TKxProfilingHandlerFrame::SelectByHash(TKxProfilerList AList, std::uint32_t AHash, bool AFocus) {
  if (fRows[AList] == 0) return;
  const std::vector<std::int32_t>* visible =
      AList == plMethods && fMethodsListVisibleIndexes ? &*fMethodsListVisibleIndexes : nullptr;
  SelectRow(AList, ProfilerRowOfHash(ListOf(AList), visible, AHash));
  if (AFocus) fFocused = AList;
}

void TKxProfilingHandlerFrame::ColumnClick(TKxProfilerList AList, int AColumn) {
  const Ref<IKxMethodsList> list = ListOf(AList);
  if (!list || fRows[AList] == 0) return;
  TKxProfilerHourglass hourglass;
  const Ref<IKxMethodStatistics> selected = SelectedStatistics(AList);
  list->ToggleSort(ProfilerListColumns[AColumn].Tag);
  std::uint32_t hash = selected ? selected->GetHash() : 0;
  if (AList == plMethods) {
    ApplyFilter();
  } else {
    SetRows(AList, list->GetCount());
  }
  if (hash == 0 && list->GetCount() > 0) hash = list->GetItem(0)->GetHash();
  SelectByHash(AList, hash, true);
}

void TKxProfilingHandlerFrame::DoubleClick(TKxProfilerList AList) {
  if (AList == plMethods) return;
  const Ref<IKxMethodStatistics> selected = SelectedStatistics(AList);
  if (!selected) return;
  SelectByHash(plMethods, selected->GetHash(), true);
}

void TKxProfilingHandlerFrame::SetColumnWidth(TKxProfilerList AList, int AColumn, int AWidth) {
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
  pnCallers->SetVisible(actShowCallers->Checked());
  RefreshDetails();
}

void TKxProfilingHandlerFrame::ShowChildrenCallsExecute(void*) {
  pnChildrenCalls->SetVisible(actShowChildrenCalls->Checked());
  RefreshDetails();
}

void TKxProfilingHandlerFrame::RefreshDetails() {
  const Ref<IKxMethodStatistics> selected = SelectedStatistics(plMethods);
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
  for (int i = 0; i < pnMethodDetail->ControlCount(); ++i) {
    TControl* control = pnMethodDetail->Controls(i);
    if (control != pnMethodDetail2) control->Hide();
  }
  fSelectedFrameForm = nullptr;
}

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
    fAreaFrameCache.emplace(code, form);
  }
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
  fChildrenCalls = nullptr;
  fCallers = nullptr;
  fMethodsList = nullptr;
  fMethodsListVisibleIndexes.reset();
  for (TKxProfilerList list : {plCallers, plMethods, plChildren}) SetRows(list, 0);
}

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
  const TBytes bytes = ProfilerExportFileBytes(ListText(AList));
  TFileStream stream(KCLSaveDialog1->FileName, fmCreate);
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TKxProfilingHandlerFrame::ListKeyDown(TKxProfilerList AList, std::uint16_t AKey, TShiftState AShift) {
  if (AKey == kKeyC && AShift == TShiftState{ssCtrl}) CopyToClipboard(AList);
}

}  // namespace kx
