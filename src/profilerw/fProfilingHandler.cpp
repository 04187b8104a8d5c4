/*
 * Builds the profiler window and connects it to the profiling service. Toolbar actions start and
 * stop recording, and the result is held as three outputs, one a grouping, each shown by the frame
 * on the tab page with the same index. The outputs come either from the current recording or from
 * a profiler file, and both ways first release what was shown before. The form must be connected
 * to the application context before Initialize, which finds the handler there and makes the
 * frames. The two functions at the end install and remove the factories, the SQL lookup and the
 * shortcut filter that the rest of the program uses to reach this window.
 */
#include "profilerw/fProfilingHandler.h"

#include "profilerw/uProfilerSQLLookup.h"

#include "app/KxDialogs.h"
#include "controls/uKCLButton.h"
#include "controls/uKCLMemo.h"
#include "controls/uKCLPageControl.h"
#include "controls/uKCLPanel.h"
#include "controls/uKCLToolBar.h"
#include "dialogs/iShowWindowsACe.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Input.h"
#include "platform/ui/ShortCuts.h"
#include "platform/ui/ToolBars.h"
#include "profiler/uHelperTStream.h"
#include "profiler/uProfilerACe.h"
#include "profiler/uProfilerProject.h"
#include "profilerw/uProfilerSQLLookup.h"

namespace kx {

namespace {

// The function keys of the actions' short cuts.
constexpr std::uint16_t kVkF1 = 0x70, kVkF2 = 0x71, kVkF3 = 0x72, kVkF4 = 0x73;

TKCLPanel* ClientPanel(TComponent* AOwner, TWinControl* AParent) {
  auto* panel = new TKCLPanel(AOwner);
  panel->SetParent(AParent);
  panel->SetAlign(alClient);
  panel->SetBevelOuter(bvNone);
  return panel;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TfrmThreadsEditor::TfrmThreadsEditor(TComponent* AOwner) : TForm(AOwner) {
  // The form lives as long as the profiler window and is shown again and again, so its memo is
  // also where the thread list is kept between recordings.
  SetBorderStyle(bsDialog);
  // A client area of 234 x 231 inside the dialog frame and caption.
  SetBounds(0, 0, 240, 260);
  Font().SetName(u"Tahoma");
  SetCaption(u"Profiling threads");
  auto* bottom = new TKCLPanel(this);
  bottom->SetParent(this);
  bottom->SetAlign(alBottom);
  bottom->SetHeight(36);
  bottom->SetBevelOuter(bvNone);
  memThreads = new TKCLMemo(this);
  memThreads->SetParent(this);
  memThreads->SetAlign(alClient);
  btnOK = new TKCLButton(this);
  btnOK->SetParent(bottom);
  btnOK->SetBounds(70, 6, 75, 25);
  btnOK->SetCaption(u"OK");
  // The modal result is what ShowModal returns; ProfileThreadsExecute keeps the edited text only
  // for mrOk.
  btnOK->SetModalResult(mrOk);
  btnCancel = new TKCLButton(this);
  btnCancel->SetParent(bottom);
  btnCancel->SetBounds(152, 6, 75, 25);
  btnCancel->SetCaption(u"Storno");
  btnCancel->SetModalResult(mrCancel);
}

void TfrmThreadsEditor::DoShow() {
  TForm::DoShow();
  if (memThreads->CanFocus()) memThreads->SetFocus();
}

// ---------------------------------------------------------------------------------------------

TKxProfilingForm::TKxProfilingForm(TComponent* AOwner) : TForm(AOwner), fThreadsEdit(new TfrmThreadsEditor(nullptr)) {
  SetBounds(0, 0, 1000, 700);
  SetCaption(u"Profiler");
  SetWindowState(wsMaximized);
  Font().SetName(u"MS Shell Dlg 2");

  aclProfiler = new TActionList(this);
  // One handler decides the enabled state of the actions in this list, so the rules stay together
  // in ProfilerUpdate.
  aclProfiler->OnUpdate = [this](TBasicAction* AAction, bool& AHandled) { ProfilerUpdate(AAction, AHandled); };
  actStart = NewAction(u"Start", u"Start", ShortCut(kVkF1, {ssCtrl}), TNotifyEvent::Of<&TKxProfilingForm::StartExecute>(this));
  actStop = NewAction(u"Stop", u"Stop", ShortCut(kVkF2, {ssCtrl}), TNotifyEvent::Of<&TKxProfilingForm::StopExecute>(this));
  actPause = NewAction(u"Pause", u"", ShortCut(kVkF3, {ssShift}), TNotifyEvent::Of<&TKxProfilingForm::PauseExecute>(this));
  actLoad = NewAction(u"Open", u"Open file", ShortCut('O', {ssCtrl}), TNotifyEvent::Of<&TKxProfilingForm::LoadExecute>(this));
  actSave = NewAction(u"Save", u"Save to file", ShortCut('S', {ssCtrl}), TNotifyEvent::Of<&TKxProfilingForm::SaveExecute>(this));
  actShowStatistics = NewAction(u"Show statistics", u"Show", ShortCut(kVkF4, {ssCtrl}),
                                TNotifyEvent::Of<&TKxProfilingForm::ShowStatisticsExecute>(this));
  // A short cut of 0 means that the action has no key.
  actProfileThreads = NewAction(u"Profiling threads", u"Edit  a threads by ID for profiling", 0,
                                TNotifyEvent::Of<&TKxProfilingForm::ProfileThreadsExecute>(this));

  tbFuntions = new TKCLToolBar(this);
  tbFuntions->SetParent(this);
  tbFuntions->SetAlign(alTop);
  tbFuntions->SetShowCaptions(true);
  tbFuntions->SetList(true);
  tbFuntions->SetImages(NewProfilingImageList(this, u"ProfilingToolbarImages"));
  tbStart = NewButton(actStart);
  tbStop = NewButton(actStop);
  tbPause = NewButton(actPause);
  NewSeparator();
  tbProfileThreads = NewButton(actProfileThreads);
  NewSeparator();
  tbLoad = NewButton(actLoad);
  tbSave = NewButton(actSave);
  NewSeparator();
  tbProcessRAW = NewButton(actShowStatistics);
  // The strip holds the buttons' pictures in the buttons' order.
  int image = 0;
  // The index counts buttons and skips separators: Start gets 0, Profiling threads 3 and Show
  // statistics 6. A new button needs its place in this list and its picture at the same place in
  // the strip.
  for (TToolButton* button : {tbStart, tbStop, tbPause, tbProfileThreads, tbLoad, tbSave, tbProcessRAW})
    button->SetImageIndex(image++);

  pgcGroupBy = new TKCLPageControl(this);
  pgcGroupBy->SetParent(this);
  pgcGroupBy->SetAlign(alClient);
  // The order of the calls sets the page index, and that index selects the entry of fFrames and
  // fOutputs. Reordering the pages means reordering the panels in Initialize and the groupings in
  // ShowStatisticsExecute as well.
  const auto page = [this](StringView ACaption) {
    auto* sheet = new TKCLTabSheet(this);
    sheet->SetPageControl(pgcGroupBy);
    sheet->SetCaption(String(ACaption));
    return sheet;
  };
  tabAreaClassMethod = page(u"Group By Area, Class, Method");
  tabAreaMethod = page(u"Group By Area, Method");
  tabArea = page(u"Group By Area");
  pnAreaClassMethod = ClientPanel(this, tabAreaClassMethod);
  pnAreaMethod = ClientPanel(this, tabAreaMethod);
  pnArea = ClientPanel(this, tabArea);
  pgcGroupBy->OnChanging = [this](TObject* Sender, bool& AAllowChange) { PageChanging(Sender, AAllowChange); };
  pgcGroupBy->OnChange = TNotifyEvent::Of<&TKxProfilingForm::PageChange>(this);
  OnActivate = TNotifyEvent::Of<&TKxProfilingForm::FormActivate>(this);
}

TKxProfilingForm::~TKxProfilingForm() {
  // The frames are created without an owner, so the form has to delete them itself. They go before
  // the outputs because they show lists that belong to those outputs. The reference lets the loop
  // clear the array entry and not a copy; entries are still null when Initialize never ran.
  for (TKxProfilingHandlerFrame*& frame : fFrames) {
    if (frame == nullptr) continue;
    frame->Dispose();
    delete frame;
    frame = nullptr;
  }
  DisposeProfilerFileOutputs(fOutputs);
  fOutputs = {};
}

HRESULT TKxProfilingForm::QueryInterface(const TGUID& AIID, void** AObject) {
  if (FindInterface<TKxProfilingForm, IKxProfilingFile, IKxToolForm>(this, AIID, AObject)) return S_OK;
  *AObject = nullptr;
  return E_NOINTERFACE;
}

void TKxProfilingForm::CreateParams(TCreateParams& AParams) {
  TForm::CreateParams(AParams);
  CFxShowWindows::CreateRuntimePopupFormParams(this, AParams);
}

// The form owns the action and frees it. The action list must already exist, since joining it is
// what brings the action under ProfilerUpdate.
TAction* TKxProfilingForm::NewAction(StringView ACaption, StringView AHint, TShortCut AShortCut, TNotifyEvent AExecute) {
  auto* action = new TAction(this);
  action->SetCaption(String(ACaption));
  action->SetHint(String(AHint));
  action->SetShortCut(AShortCut);
  action->SetCategory(u"Kestrel");
  action->OnExecute = AExecute;
  action->SetActionList(aclProfiler);
  return action;
}

TToolButton* TKxProfilingForm::NewButton(TAction* AAction) {
  auto* button = new TToolButton(this);
  button->SetParent(tbFuntions);
  button->SetAction(AAction);
  return button;
}

void TKxProfilingForm::NewSeparator() {
  auto* separator = new TToolButton(this);
  separator->SetParent(tbFuntions);
  separator->SetStyle(tbsSeparator);
  separator->SetWidth(8);
}

// Needs fAppContext, so ConnectToAppContext has to run first. Each frame is docked into the panel
// of its page; the two coarser groupings hide the method detail.
void TKxProfilingForm::Initialize() {
  fProfilerHandler = As<IKxProfilingHandler>(As<IKxProfilerACe>(fAppContext));
  TKCLPanel* panels[] = {pnAreaClassMethod, pnAreaMethod, pnArea};
  for (std::size_t i = 0; i < fFrames.size(); ++i) {
    fFrames[i] = new TKxProfilingHandlerFrame(nullptr);
    fFrames[i]->SetDockTo(panels[i]);
  }
  fFrames[1]->HideMethodDetail();
  fFrames[2]->HideMethodDetail();
  for (TKxProfilingHandlerFrame* frame : fFrames) frame->Initialize();
  pgcGroupBy->SetActivePage(tabAreaClassMethod);
}

// Start and the thread editor are available while recording is off, Stop and Pause while it is on.
// Statistics also need fFirstStop, that is, at least one Pause or Stop in this window. Save
// depends on the first output alone, as the outputs are made in order. For any other action, such
// as Open, AHandled is left alone and the action keeps its state.
void TKxProfilingForm::ProfilerUpdate(TBasicAction* AAction, bool& AHandled) {
  auto* action = dynamic_cast<TCustomAction*>(AAction);
  if (action == nullptr || !fProfilerHandler) return;
  const bool enabled = As<IKxProfilerACeController>(fProfilerHandler)->GetEnabled();
  if (action == actStart || action == actProfileThreads)
    action->SetEnabled(!enabled);
  else if (action == actStop || action == actPause)
    action->SetEnabled(enabled);
  else if (action == actShowStatistics)
    action->SetEnabled(!enabled && fFirstStop);
  else if (action == actSave)
    action->SetEnabled(static_cast<bool>(fOutputs[0]));
  else
    return;
  AHandled = true;
}

void TKxProfilingForm::StartExecute(void*) {
  for (const String& line : fThreadsEdit->memThreads->Lines()) {
    // Text that is not a number becomes 0 and is skipped: the lines "1234", "abc" and "" add only
    // thread 1234. Parsing in 64 bits lets ids above 2147483647 through before the cast to the
    // unsigned 32-bit id.
    const std::int64_t id = StrToInt64Def(line, 0);
    if (id != 0) fProfilerHandler->AddEnabledThread(static_cast<std::uint32_t>(id));
  }
  fProfilerHandler->StartProfiling();
}

void TKxProfilingForm::PauseExecute(void*) {
  fProfilerHandler->StopProfiling();
  fFirstStop = true;
}

void TKxProfilingForm::StopExecute(void*) {
  // The order matters: pausing switches recording off and sets fFirstStop, which are the two
  // conditions under which ProfilerUpdate enables the statistics action.
  actPause->Execute();
  actShowStatistics->Execute();
}

void TKxProfilingForm::DisposeOutputs() {
  // The frames let go of their data before the outputs behind it are disposed.
  for (TKxProfilingHandlerFrame* frame : fFrames)
    if (frame != nullptr) frame->DisposeData();
  DisposeProfilerFileOutputs(fOutputs);
  fOutputs = {};
}

void TKxProfilingForm::ShowOutputs() {
  // Output i belongs to frame i; all three outputs must exist when this is called.
  for (std::size_t i = 0; i < fFrames.size(); ++i) fFrames[i]->SetMethodsList(As<IKxMethodsList>(fOutputs[i]));
}

void TKxProfilingForm::ShowStatisticsExecute(void*) {
  TKxProfilerHourglass hourglass;
  DisposeOutputs();
  fOutputs[0] = CFxProfilerOutputStatistic::New(fProfilerHandler);
  // Only the finest grouping is taken from the handler, because that export empties the recording.
  As<IKxExportStatistics>(fProfilerHandler)->ExportStatistics(fOutputs[0], ogbAreaClassMethod);
  fFrames[0]->SetMethodsList(As<IKxMethodsList>(fOutputs[0]));
  const TKxOutputGroupBy groupings[] = {ogbAreaMethod, ogbArea};
  // The coarser outputs are regrouped from the first one: i = 1 takes groupings[0], area and
  // method, and i = 2 takes groupings[1], area alone.
  for (std::size_t i = 1; i < fOutputs.size(); ++i) {
    fOutputs[i] = CFxProfilerOutputStatistic::New(fProfilerHandler);
    As<IKxExportStatistics>(fOutputs[0])->ExportStatistics(fOutputs[i], groupings[i - 1]);
    fFrames[i]->SetMethodsList(As<IKxMethodsList>(fOutputs[i]));
  }
  // These figures come from a recording and not from a file, so the caption must not go on showing
  // the name of a file opened or saved earlier.
  fFileName.clear();
  UpdateCaption();
}

void TKxProfilingForm::ProfileThreadsExecute(void*) {
  // The memo is edited in place, so its text is copied first and put back on any result other than
  // mrOk.
  const String kept = fThreadsEdit->memThreads->Text();
  if (KCLDialog::ShowModal(fThreadsEdit.get(), this) != mrOk) fThreadsEdit->memThreads->SetText(kept);
}

void TKxProfilingForm::LoadExecute(void*) {
  TOpenDialog dialog(nullptr);
  dialog.DefaultExt = u"*.ap";
  dialog.Filter = String(SProfilerFileFilter);
  dialog.Options = TOpenOptions{ofPathMustExist, ofFileMustExist};
  if (dialog.Execute()) LoadFile(dialog.FileName);
}

// Reads the header string, the three outputs in page order and then the trailer, all from one
// stream position, so the sequence must match what SaveOutputsToFile writes. The frames get the
// outputs and the caption gets the name only after the trailer has matched.
void TKxProfilingForm::LoadFile(const String& AFileName) {
  TKxProfilerHourglass hourglass;
  DisposeOutputs();
  TMemoryStream stream;
  stream.LoadFromFile(AFileName);
  stream.SetPosition(0);
  const String notProfilerData = Format(SProfilerFileNotProfilerData, {AFileName});
  // The header is checked before any output is made, so a foreign file is refused without its
  // contents being read as statistics.
  if (TStreamHelper::ReadUTF8String(stream) != SProfilerFileHeader) throw EProfiler(notProfilerData);
  try {
    for (Ref<IKxProfilerOutput>& output : fOutputs) {
      output = CFxProfilerOutputStatistic::New(fProfilerHandler);
      As<IKxProfilerStream>(output)->ReadData(stream);
    }
  } catch (...) {
    // Fewer than three groupings are no statistics to show or save.
    DisposeProfilerFileOutputs(fOutputs);
    fOutputs = {};
    throw;
  }
  if (TStreamHelper::ReadUTF8String(stream) != SProfilerFileTrailer) throw EProfiler(notProfilerData);
  ShowOutputs();
  fFileName = AFileName;
  UpdateCaption();
}

void TKxProfilingForm::SaveExecute(void*) {
  TSaveDialog dialog(nullptr);
  dialog.DefaultExt = u"*.ap";
  dialog.Filter = String(SProfilerFileFilter);
  dialog.Options = TOpenOptions{ofOverwritePrompt, ofPathMustExist};
  if (!dialog.Execute()) return;
  CFxProfilerOutputStatistic::SaveOutputsToFile(fOutputs, dialog.FileName);
  // The name is taken over after the write, so an exception while saving leaves the old caption in
  // place.
  fFileName = dialog.FileName;
  UpdateCaption();
}

void TKxProfilingForm::UpdateCaption() {
  // With the title "App" and the file "run.ap" the caption is "App Profiler [run.ap]"; without a
  // file name it is "App Profiler".
  String caption = Application()->Title() + u" Profiler";
  if (!fFileName.empty()) caption += u" [" + fFileName + u"]";
  SetCaption(caption);
}

void TKxProfilingForm::PageChanging(TObject*, bool&) {
  // This runs before the switch, so the active page is still the one being left. Its frame is
  // remembered for PageChange, which hands it to the frame of the new page to update its settings
  // from.
  const int index = pgcGroupBy->ActivePageIndex();
  fLastActivateFrame = index >= 0 && index < 3 ? fFrames[static_cast<std::size_t>(index)] : nullptr;
}

void TKxProfilingForm::PageChange(void*) {
  const int index = pgcGroupBy->ActivePageIndex();
  if (index >= 0 && index < 3 && fFrames[static_cast<std::size_t>(index)] != nullptr)
    fFrames[static_cast<std::size_t>(index)]->UpdateSettings(fLastActivateFrame);
}

void TKxProfilingForm::FormActivate(void*) {
  const int index = pgcGroupBy->ActivePageIndex();
  if (index >= 0 && index < 3 && fFrames[static_cast<std::size_t>(index)] != nullptr)
    fFrames[static_cast<std::size_t>(index)]->FrameActivate();
}

// ---------------------------------------------------------------------------------------------

namespace {

// Wraps the form for the control form factory, so that the profiler service can show the window
// through the base class alone. It owns the form, and the constructor keeps the needed order:
// context first, then Initialize.
class TKxProfilingControlForm : public TKxProfilerControlForm {
 public:
  explicit TKxProfilingControlForm(const Ref<IKxApplicationContext>& AContext) : fForm(new TKxProfilingForm(nullptr)) {
    fForm->ConnectToAppContext(AContext);
    fForm->Initialize();
  }
  void Show() override { fForm->Show(); }

 private:
  std::unique_ptr<TKxProfilingForm> fForm;
};

}  // namespace

// Has to run before the profiler project initializes its context extensions, because the project
// asks for the shortcut filter just once, at that point.
void InitializeKxProfilerWindows() {
  InstallProfilerAreaForms();
  SetProfilerSQLLookup(NewRepositorySQLLookup());
  SetProfilerControlFormFactory([](Ref<IKxApplicationContext> AContext) -> std::unique_ptr<TKxProfilerControlForm> {
    return std::make_unique<TKxProfilingControlForm>(AContext);
  });
  SetProfilerShortcutFilter([](TKxProfilerShortcutHandler AHandler) -> std::function<void()> {
    const TShortCutEvent previous = Application()->OnShortCut;
    // Chains onto the handler already set: the profiler's handler sees the key first, then the
    // earlier one gets the same message and the same AHandled. Both are captured by value, since
    // the lambda outlives this call.
    Application()->OnShortCut = [AHandler, previous](TMessage& AMessage, bool& AHandled) {
      AHandler(static_cast<std::uint16_t>(AMessage.WParam), KeyDataToShiftState(AMessage.LParam), AHandled);
      if (previous) previous(AMessage, AHandled);
    };
    // Puts back the handler found at installation, so hooks set on top of this one have to be
    // removed first.
    return [previous]() { Application()->OnShortCut = previous; };
  });
}

void FinalizeKxProfilerWindows() {
  // This only prevents later installations. A hook that is already in place is taken back by the
  // function its installer was given, which the project calls in DoDispose.
  SetProfilerShortcutFilter(nullptr);
  SetProfilerControlFormFactory(nullptr);
  SetProfilerAreaFormFactory(nullptr);
  SetProfilerSQLLookup(nullptr);
}

}  // namespace kx
