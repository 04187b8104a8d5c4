// The framework's way to the system's save dialog and folder browser: on the main thread, after
// the interactive check, owned by the right window, with the modal cover over the parent form
// and profiled as a user interaction.
//
// Choices of this build: the filter the user ends on is the one the dialog was opened with, as
// the display backend reports only the chosen names. The folder browser, like the platform's,
// asks nothing of the interactive mode; the save dialog does.
#pragma once

#include "app/iProfiler.h"
#include "dialogs/iKCLFileDialogs.h"
#include "platform/rtl/Interfaces.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

namespace kx {

struct KCLSystemDialogs {
  KCLSystemDialogs() = delete;
  // A parent window other than 0 becomes the owner of the system dialog.
  static void SetDialogDataParentWnd(HWND AParentWnd, TFileDialogRequest& ADialogData);
};

class TKCLSaveDialog : public TSaveDialog {
  KX_PUBLISHED(TKCLSaveDialog)
 public:
  explicit TKCLSaveDialog(TComponent* AOwner) : TSaveDialog(AOwner) {}
  bool Execute() override;
  bool Execute(HWND AParentWnd) override;
  bool Execute(TCustomForm* AParentForm);
  TCustomForm* ModalParentForm() const { return fModalParentForm; }

  static bool ExecuteDialog(const String& AFilter, const String& ADefaultExt, const String& AInitialDir,
                            const String& ATitle, TOpenOptions AOptions, int& AFilterIndex, String& AFileName,
                            TCustomForm* AParentForm);
  static bool ExecuteSimpleDialog(const String& AFilter, const String& ADefaultExt, const String& AInitialDir,
                                  const String& ATitle, int& AFilterIndex, String& AFileName, TCustomForm* AParentForm);
  // Note the order: the initial folder before the default extension.
  static bool ExecuteSimpleDialog(TKCLFileDialogFilterKind AFilter, const String& AInitialDir,
                                  const String& ADefaultExt, const String& ATitle, int& AFilterIndex,
                                  String& AFileName, TCustomForm* AParentForm);
  static bool ExecuteSimpleDialog(TKCLFileDialogFilterKind AFilter, const String& AInitialDir,
                                  const String& ADefaultExt, const String& ATitle, String& AFileName,
                                  TCustomForm* AParentForm);

 protected:
  void TaskModalDialog(TFileDialogRequest& ARequest) override;

 private:
  Ref<IKxProfiler> Profiler();
  TCustomForm* fModalParentForm = nullptr;
  HWND fParentWnd = 0;
  Ref<IKxProfiler> fProfiler;
};

// The folder browser over AParentForm (covered meanwhile): true with ADirectory set to the folder.
bool SelectDirectoryDialog(const String& ACaption, String& ADirectory, TCustomForm* AParentForm);

}  // namespace kx
