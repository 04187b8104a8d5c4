// The system's own dialogs as the display backend shows them: the message box (with captions of
// its own for the buttons when asked), MessageDlg on it, and the open, save and folder dialogs.
// The Linux build has no native dialogs: the backend answers them (the offscreen one from a
// test's script), and without a backend every one answers as cancelled.
//
// Choice of the Linux build: the type and buttons of MessageDlg are TMsgDlgKind and TMsgDlgBtns,
// since the framework's own message box already names its kinds TMsgDlgType.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Sets.h"
#include "platform/ui/DisplayBackend.h"
#include "platform/ui/ModalResults.h"

namespace kx {

// The button chosen (IDOK ...); IDCANCEL without a backend. ALabels replace the buttons' captions.
int MessageBox(HWND AOwner, StringView AText, StringView ACaption, std::uint32_t AFlags,
               const std::vector<String>& ALabels = {});

enum TMsgDlgKind : std::uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : std::uint8_t { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };
using TMsgDlgBtns = TSet<TMsgDlgBtn, std::uint16_t>;
// A box with the application's title, the icon of the kind and the buttons: the modal result of
// the one chosen. A set the system box has no layout for shows OK and Cancel captioned with the
// buttons' names in the order of TMsgDlgBtn.
TModalResult MessageDlg(const String& AMsg, TMsgDlgKind AKind, TMsgDlgBtns AButtons, std::int32_t AHelpContext = 0);

enum TOpenOption : std::uint8_t {
  ofReadOnly, ofOverwritePrompt, ofAllowMultiSelect, ofPathMustExist, ofFileMustExist, ofHideReadOnly, ofEnableSizing
};
using TOpenOptions = TSet<TOpenOption, std::uint8_t>;

class TOpenDialog : public TComponent {
  KX_PUBLISHED(TOpenDialog)
 public:
  explicit TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}
  // Shows the dialog: true with FileName (and Files) set when a file was chosen. Without an owner
  // window the active form owns it.
  virtual bool Execute();
  virtual bool Execute(HWND AParentWnd);
  String Title;
  String InitialDir;
  String FileName;
  String Filter;
  String DefaultExt;
  int FilterIndex = 1;
  TOpenOptions Options;
  std::vector<String> Files;

 protected:
  virtual TFileDialogKind Kind() const { return TFileDialogKind::Open; }
  // The last look at what the system dialog is asked to show, just before it shows.
  virtual void TaskModalDialog(TFileDialogRequest& ARequest) { (void)ARequest; }
};

class TSaveDialog : public TOpenDialog {
  KX_PUBLISHED(TSaveDialog)
 public:
  explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}

 protected:
  TFileDialogKind Kind() const override { return TFileDialogKind::Save; }
};

// The folder dialog: true with ADirectory set to the folder chosen.
bool SelectDirectory(const String& ACaption, const String& ARoot, String& ADirectory);

// What the older folder dialog may do with a folder typed that does not exist (kept by the edits
// that offer it; the Linux build's folder dialog has no such prompt).
enum TSelectDirOpt : std::uint8_t { sdAllowCreate, sdPerformCreate, sdPrompt };
using TSelectDirOpts = TSet<TSelectDirOpt, std::uint8_t>;
// How the newer folder dialog looks; kept for the backend, which shows one kind of folder dialog.
enum TSelectDirExtOpt : std::uint8_t { sdNewFolder, sdShowEdit, sdShowShares, sdNewUI, sdShowFiles, sdValidateDir };
using TSelectDirExtOpts = TSet<TSelectDirExtOpt, std::uint8_t>;
class TWinControl;
// The newer folder dialog, owned by AParent's window when given.
bool SelectDirectory(const String& ACaption, const String& ARoot, String& ADirectory, TSelectDirExtOpts AOptions,
                     TWinControl* AParent);

}  // namespace kx
