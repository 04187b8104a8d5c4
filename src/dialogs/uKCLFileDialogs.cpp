/*
 * Shows the save dialog and the folder browser over a parent form. The ExecuteSimpleDialog
 * overloads fill in defaults and end in ExecuteDialog, which builds a dialog on the main thread,
 * covers the parent and runs it. The Execute overloads then pass control along: the one taking a
 * form stores it, the plain one profiles the call and turns the form into a window handle, and the
 * one taking a handle stores that and enters the platform's dialog. TaskModalDialog reads the
 * stored handle to set the owner.
 */
#include "dialogs/uKCLFileDialogs.h"

#include <functional>
#include <memory>
#include <tuple>

#include "app/iInteractiveACe.h"
#include "app/iProfilerACe.h"
#include "controls/uCallOnMainThread.h"
#include "controls/uHelperTWinControl.h"
#include "core/KxAppServices.h"
#include "dialogs/iShowWindowsACe.h"

namespace kx {

namespace {

// An application context that does not offer the interactive service skips the check.
void CheckCanShowWindow(const String& AWindowInfo) {
  Ref<IKxInteractiveACe> interactive;
  if (Supports<IKxInteractiveACe>(static_cast<IInterface*>(ApplicationContext().get()), interactive))
    interactive->CheckCanShowWindow(AWindowInfo, nullptr);
}

const TSelectDirExtOpts kFolderOptions{sdShowEdit, sdNewUI, sdValidateDir};

// The cover over the parent for the dialog's time, taken off also when the dialog raises.
class TCoverScope {
 public:
  // A null form is accepted and makes the scope do nothing, so callers need not test for a parent
  // first.
  explicit TCoverScope(TCustomForm* AForm) : fForm(AForm) {
    if (fForm != nullptr) BlurDialog(fForm, ApplicationContext().get());
  }
  ~TCoverScope() {
    if (fForm != nullptr) UnblurDialog(fForm);
  }
  // A copy would take the cover off the same form a second time.
  TCoverScope(const TCoverScope&) = delete;
  TCoverScope& operator=(const TCoverScope&) = delete;

 private:
  TCustomForm* fForm;
};

}  // namespace

void KCLSystemDialogs::SetDialogDataParentWnd(HWND AParentWnd, TFileDialogRequest& ADialogData) {
  if (AParentWnd != 0) ADialogData.Owner = AParentWnd;
}

const TClassInfo& TKCLSaveDialog::StaticClassInfo() {
  static const TClassInfo info(u"TKCLSaveDialog", &TSaveDialog::StaticClassInfo());
  return info;
}

// Looked up on first use and then kept. While no profiler is found the result is empty, and the
// next call looks again.
Ref<IKxProfiler> TKCLSaveDialog::Profiler() {
  if (!fProfiler) {
    Ref<IKxProfilerACe> service;
    const Ref<IKxApplicationContext> context = ApplicationContext();
    if (context && Supports<IKxProfilerACe>(context.get(), service)) fProfiler = service->GetUserInteractionProfiler();
  }
  return fProfiler;
}

bool TKCLSaveDialog::Execute() {
  const Ref<IKxProfiler> profiler = Profiler();
  if (profiler) profiler->EnterProc(u"KCLSaveDialog", u"Execute", Ref<IKxMethodData>());
  // Leaving through a destructor pairs ExitProc with EnterProc also when the check or the dialog
  // raises.
  struct TExit {
    Ref<IKxProfiler> Profiler;
    ~TExit() {
      if (Profiler) Profiler->ExitProc(u"KCLSaveDialog", u"Execute", Ref<IKxMethodData>());
    }
  } exitProc{profiler};
  CheckCanShowWindow(ClassName());
  // A form whose window has not been created yet counts as no parent and gives 0.
  return Execute(fModalParentForm != nullptr && fModalParentForm->HandleAllocated() ? fModalParentForm->Handle() : 0);
}

// Checks again because it can be called directly, and does so before moving to the main thread.
// The handle is stored before the base runs, as TaskModalDialog needs it.
bool TKCLSaveDialog::Execute(HWND AParentWnd) {
  CheckCanShowWindow(ClassName());
  fParentWnd = AParentWnd;
  return CallOnMainThread<bool>([this, AParentWnd] { return TSaveDialog::Execute(AParentWnd); });
}

// The form stays stored after the call, so a later Execute() without arguments uses it again; it
// must still exist then.
bool TKCLSaveDialog::Execute(TCustomForm* AParentForm) {
  fModalParentForm = AParentForm;
  return Execute();
}

void TKCLSaveDialog::TaskModalDialog(TFileDialogRequest& ARequest) {
  // The owner has to be in the request before the base acts on it.
  KCLSystemDialogs::SetDialogDataParentWnd(fParentWnd, ARequest);
  TSaveDialog::TaskModalDialog(ARequest);
}

bool TKCLSaveDialog::ExecuteDialog(const String& AFilter, const String& ADefaultExt, const String& AInitialDir,
                                   const String& ATitle, TOpenOptions AOptions, int& AFilterIndex, String& AFileName,
                                   TCustomForm* AParentForm) {
  using TResult = std::tuple<bool, String, int>;
  // The name and filter index are captured by value and travel back in the tuple, so the caller's
  // variables change only after a True result; a cancelled dialog leaves both as they were.
  const TResult result = CallOnMainThread<TResult>([&, fileName = AFileName, filterIndex = AFilterIndex]() -> TResult {
    // The topmost sentinel is not a form to own or cover the dialog with, so it is treated like no
    // parent.
    TCustomForm* parent = AParentForm == nullptr || IsTopMostSentinel(AParentForm) ? nullptr : AParentForm;
    auto dialog = std::make_unique<TKCLSaveDialog>(parent);
    dialog->fModalParentForm = parent;
    dialog->DefaultExt = ADefaultExt;
    dialog->Filter = AFilter;
    dialog->FilterIndex = filterIndex;
    dialog->InitialDir = AInitialDir;
    dialog->Title = ATitle;
    dialog->Options = AOptions;
    dialog->FileName = fileName;
    // Declared after the dialog, so on leaving the cover comes off before the dialog is destroyed.
    TCoverScope cover(parent);
    if (!dialog->Execute(parent)) return {false, fileName, filterIndex};
    return {true, dialog->FileName, dialog->FilterIndex};
  });
  if (!std::get<0>(result)) return false;
  AFileName = std::get<1>(result);
  AFilterIndex = std::get<2>(result);
  return true;
}

bool TKCLSaveDialog::ExecuteSimpleDialog(const String& AFilter, const String& ADefaultExt, const String& AInitialDir,
                                         const String& ATitle, int& AFilterIndex, String& AFileName,
                                         TCustomForm* AParentForm) {
  return ExecuteDialog(AFilter, ADefaultExt, AInitialDir, ATitle, TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofEnableSizing},
                       AFilterIndex, AFileName, AParentForm);
}

bool TKCLSaveDialog::ExecuteSimpleDialog(TKCLFileDialogFilterKind AFilter, const String& AInitialDir,
                                         const String& ADefaultExt, const String& ATitle, int& AFilterIndex,
                                         String& AFileName, TCustomForm* AParentForm) {
  // The folder and the extension change places here. Both are strings, so the compiler would not
  // notice a mix-up.
  return ExecuteSimpleDialog(FileDialogFilter(AFilter), ADefaultExt, AInitialDir, ATitle, AFilterIndex, AFileName,
                             AParentForm);
}

bool TKCLSaveDialog::ExecuteSimpleDialog(TKCLFileDialogFilterKind AFilter, const String& AInitialDir,
                                         const String& ADefaultExt, const String& ATitle, String& AFileName,
                                         TCustomForm* AParentForm) {
  // The index only opens the dialog on the first filter; what comes back in it is dropped.
  int filterIndex = 1;
  return ExecuteSimpleDialog(AFilter, AInitialDir, ADefaultExt, ATitle, filterIndex, AFileName, AParentForm);
}

// The browser works on a copy that starts as the caller's folder, so ADirectory keeps its value
// when nothing is chosen.
bool SelectDirectoryDialog(const String& ACaption, String& ADirectory, TCustomForm* AParentForm) {
  TCoverScope cover(AParentForm);
  String chosen = ADirectory;
  if (!SelectDirectory(ACaption, String(), chosen, kFolderOptions, AParentForm)) return false;
  ADirectory = chosen;
  return true;
}

}  // namespace kx
