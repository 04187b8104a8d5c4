// The profiler window: starts, pauses and stops recording, restricts it to threads, turns the
// recording into statistics grouped three ways (one statistics view a page), and saves and opens
// them as profiler files. Built in code; the profiler service makes it once and shows it again.
//
// Sound where the original lost data or crashed: a file that fails before its third grouping was
// read leaves no groupings behind (Save stays disabled instead of writing a missing one); a wrong
// closing text after all three keeps them, as before. Saving writes, flushes and closes the file
// before anything else changes, so a failed write is reported and the caption keeps the old file.
// Choices: IKxToolForm is a marker without operations; BeforeShow updates the caption.
#pragma once

#include "app/uAppContext.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "profiler/uProfilerOutputStatistics.h"
#include "profilerw/rProfilingHandler.h"

namespace kx {

class TKCLMemo;
class TKCLButton;
class TKCLToolBar;
class TKCLPageControl;
class TKCLTabSheet;
class TKCLPanel;
class TToolButton;

inline constexpr StringView SProfilerFileFilter = u"Súbory profilera (*.ap)|*.ap|Všetky súbory (*.*)|*.*";

class IKxProfilingFile : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{8CF866B5-EAE5-4261-A464-11EF785B57B7}");
  virtual void LoadFile(const String& AFileName) = 0;
};

// Marks the framework's tool windows.
class IKxToolForm : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{5B0E3C1A-7F24-4B8D-A6E9-2D41C7F08B93}");
};

// The list of thread ids that may record, one decimal id a line.
class TfrmThreadsEditor : public TForm {
 public:
  explicit TfrmThreadsEditor(TComponent* AOwner);
  String ClassName() const override { return u"TfrmThreadsEditor"; }

  TKCLMemo* memThreads = nullptr;
  TKCLButton* btnOK = nullptr;
  TKCLButton* btnCancel = nullptr;

 protected:
  void DoShow() override;
};

class TKxProfilingForm : public TForm, public IKxProfilingFile, public IKxToolForm {
 public:
  explicit TKxProfilingForm(TComponent* AOwner);
  ~TKxProfilingForm() override;
  String ClassName() const override { return u"TKxProfilingForm"; }

  HRESULT QueryInterface(const TGUID& AIID, void** AObject) override;
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }

  void ConnectToAppContext(const Ref<IKxApplicationContext>& AAppContext) { fAppContext = AAppContext; }
  // The service's handler, the three views docked into their pages, the first page active.
  void Initialize();
  void BeforeShow() { UpdateCaption(); }
  void LoadFile(const String& AFileName) override;

  // The outputs shown, area-class-method, area-method and area; nil before any statistics.
  const TKxProfilerFileOutputs& Outputs() const { return fOutputs; }
  TKxProfilingHandlerFrame* Frame(int APage) const { return fFrames.at(static_cast<std::size_t>(APage)); }
  const String& FileName() const { return fFileName; }

  TKCLToolBar* tbFuntions = nullptr;
  TToolButton* tbStart = nullptr;
  TToolButton* tbStop = nullptr;
  TToolButton* tbPause = nullptr;
  TToolButton* tbProfileThreads = nullptr;
  TToolButton* tbLoad = nullptr;
  TToolButton* tbSave = nullptr;
  TToolButton* tbProcessRAW = nullptr;
  TKCLPageControl* pgcGroupBy = nullptr;
  TKCLTabSheet* tabAreaClassMethod = nullptr;
  TKCLTabSheet* tabAreaMethod = nullptr;
  TKCLTabSheet* tabArea = nullptr;
  TKCLPanel* pnAreaClassMethod = nullptr;
  TKCLPanel* pnAreaMethod = nullptr;
  TKCLPanel* pnArea = nullptr;
  TActionList* aclProfiler = nullptr;
  TAction* actStart = nullptr;
  TAction* actStop = nullptr;
  TAction* actPause = nullptr;
  TAction* actLoad = nullptr;
  TAction* actSave = nullptr;
  TAction* actShowStatistics = nullptr;
  TAction* actProfileThreads = nullptr;
  TfrmThreadsEditor* ThreadsEditor() const { return fThreadsEdit.get(); }

 protected:
  void CreateParams(TCreateParams& AParams) override;

 private:
  TAction* NewAction(StringView ACaption, StringView AHint, TShortCut AShortCut, TNotifyEvent AExecute);
  TToolButton* NewButton(TAction* AAction);
  void NewSeparator();
  void ProfilerUpdate(TBasicAction* AAction, bool& AHandled);
  void StartExecute(void* Sender);
  void StopExecute(void* Sender);
  void PauseExecute(void* Sender);
  void LoadExecute(void* Sender);
  void SaveExecute(void* Sender);
  void ShowStatisticsExecute(void* Sender);
  void ProfileThreadsExecute(void* Sender);
  void PageChanging(TObject* Sender, bool& AAllowChange);
  void PageChange(void* Sender);
  void FormActivate(void* Sender);
  void DisposeOutputs();
  void ShowOutputs();
  void UpdateCaption();

  Ref<IKxApplicationContext> fAppContext;
  Ref<IKxProfilingHandler> fProfilerHandler;
  TKxProfilerFileOutputs fOutputs;
  std::array<TKxProfilingHandlerFrame*, 3> fFrames{};
  bool fFirstStop = false;
  String fFileName;
  TKxProfilingHandlerFrame* fLastActivateFrame = nullptr;
  std::unique_ptr<TfrmThreadsEditor> fThreadsEdit;
};

// Puts the window and its connections in place: the service's window factory, the area detail
// forms and the profiler's shortcut filter over the application's OnShortCut.
void InitializeKxProfilerWindows();
void FinalizeKxProfilerWindows();

}  // namespace kx
