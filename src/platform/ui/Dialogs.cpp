/*
 * Turns requests for message, file and folder dialogs into calls on the installed display backend
 * and translates its answers. MessageDlg picks a button layout and goes through MessageBox; the
 * file and folder functions fill a TFileDialogRequest and copy the answer out only on success, so
 * a cancelled dialog leaves the caller's values as they were.
 */
#include "platform/ui/Dialogs.h"

#include "platform/ui/Forms.h"

namespace kx {

int MessageBox(HWND AOwner, StringView AText, StringView ACaption, std::uint32_t AFlags,
               const std::vector<String>& ALabels) {
  if (DisplayBackend() == nullptr) return IDCANCEL;
  return DisplayBackend()->MessageBox(AOwner, AText, ACaption, AFlags, ALabels);
}

namespace {

// The result is combined with the button layout's flags; 0 adds no icon.
std::uint32_t IconOf(TMsgDlgKind AKind) {
  switch (AKind) {
    case mtWarning: return MB_ICONWARNING;
    case mtError: return MB_ICONERROR;
    case mtInformation: return MB_ICONINFORMATION;
    case mtConfirmation: return MB_ICONQUESTION;
    case mtCustom: return 0;
  }
  return 0;
}

// This array and kButtonResults are indexed by the value of TMsgDlgBtn, so all three must keep the
// same order: index 3 is mbCancel, "Cancel" and mrCancel.
const char16_t* const kButtonNames[] = {u"Yes", u"No", u"OK", u"Cancel", u"Abort", u"Retry",
                                        u"Ignore", u"All", u"No to All", u"Yes to All", u"Help", u"Close"};
const TModalResult kButtonResults[] = {mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry,
                                       mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrHelp, mrClose};

}  // namespace

TModalResult MessageDlg(const String& AMsg, TMsgDlgKind AKind, TMsgDlgBtns AButtons, std::int32_t AHelpContext) {
  (void)AHelpContext;
  struct TLayout {
    TMsgDlgBtns Buttons;
    std::uint32_t Flags;
  };
  const TLayout layouts[] = {
      {TMsgDlgBtns{mbOK}, MB_OK},
      {TMsgDlgBtns{mbOK, mbCancel}, MB_OKCANCEL},
      {TMsgDlgBtns{mbYes, mbNo}, MB_YESNO},
      {TMsgDlgBtns{mbYes, mbNo, mbCancel}, MB_YESNOCANCEL},
      {TMsgDlgBtns{mbAbort, mbRetry, mbIgnore}, MB_ABORTRETRYIGNORE},
      {TMsgDlgBtns{mbRetry, mbCancel}, MB_RETRYCANCEL},
  };
  // Handle is asked for only when the form already has a window; otherwise the box has no owner.
  const HWND owner = Screen()->ActiveForm() != nullptr && Screen()->ActiveForm()->HandleAllocated()
                         ? Screen()->ActiveForm()->Handle()
                         : 0;
  const String caption = Application()->Title();
  // The sets must be equal, not merely overlap. The button id is returned unchanged as the modal
  // result, which relies on the ID and mr constants sharing their numbers.
  for (const TLayout& layout : layouts)
    if (layout.Buttons == AButtons) return MessageBox(owner, AMsg, caption, layout.Flags | IconOf(AKind));
  // Any other set: two buttons labelled with the first two names; the rest cannot be offered.
  std::vector<String> labels;
  std::vector<TModalResult> results;
  // Walks the buttons in enum order and stops collecting at two: {mbYes, mbAll, mbClose} gives the
  // labels Yes and All, with IDOK answering mrYes and IDCANCEL answering mrAll.
  for (int i = 0; i <= mbClose; ++i)
    if (AButtons.Contains(static_cast<TMsgDlgBtn>(i)) && labels.size() < 2) {
      labels.emplace_back(kButtonNames[i]);
      results.push_back(kButtonResults[i]);
    }
  // An empty set shows no box at all.
  if (labels.empty()) return mrCancel;
  const int answer = MessageBox(owner, AMsg, caption, (labels.size() == 2 ? MB_OKCANCEL : MB_OK) | IconOf(AKind), labels);
  if (answer == IDOK) return results[0];
  if (answer == IDCANCEL && labels.size() == 2) return results[1];
  // Reached when a box with a single label is cancelled, or on an id that belongs to neither
  // button.
  return mrCancel;
}

const TClassInfo& TOpenDialog::StaticClassInfo() {
  static const TClassInfo info(u"TOpenDialog", &TComponent::StaticClassInfo());
  return info;
}

const TClassInfo& TSaveDialog::StaticClassInfo() {
  static const TClassInfo info(u"TSaveDialog", &TOpenDialog::StaticClassInfo());
  return info;
}

bool TOpenDialog::Execute() {
  TCustomForm* active = Screen()->ActiveForm();
  return Execute(active != nullptr && active->HandleAllocated() ? active->Handle() : 0);
}

bool TOpenDialog::Execute(HWND AParentWnd) {
  if (DisplayBackend() == nullptr) return false;
  TFileDialogRequest request;
  // Kind() is virtual, which is how TSaveDialog gets a save dialog from this same code.
  request.Kind = Kind();
  request.Owner = AParentWnd;
  request.Title = Title;
  request.InitialDir = InitialDir;
  request.FileName = FileName;
  request.Filter = Filter;
  request.DefaultExt = DefaultExt;
  request.FilterIndex = FilterIndex;
  request.MultiSelect = Options.Contains(ofAllowMultiSelect);
  request.OverwritePrompt = Options.Contains(ofOverwritePrompt);
  request.FileMustExist = Options.Contains(ofFileMustExist);
  // The backend writes to this local, so FilterIndex stays untouched on cancel, and keeps its
  // value if the backend reports no filter.
  int chosenFilter = FilterIndex;
  request.ChosenFilterIndex = &chosenFilter;
  // Must stay after the fields are filled and before the dialog shows, so that an override sees
  // the full request and its changes take effect. A changed MultiSelect also decides the trimming
  // below.
  TaskModalDialog(request);
  std::vector<String> files;
  // Success without a file counts as cancelled, which also keeps front() below valid.
  if (!DisplayBackend()->FileDialog(request, files) || files.empty()) return false;
  FilterIndex = chosenFilter;
  // One name only, unless several may be chosen.
  if (!request.MultiSelect) files.resize(1);
  Files = files;
  FileName = files.front();
  return true;
}

bool SelectDirectory(const String& ACaption, const String& ARoot, String& ADirectory) {
  return SelectDirectory(ACaption, ARoot, ADirectory, TSelectDirExtOpts{}, nullptr);
}

bool SelectDirectory(const String& ACaption, const String& ARoot, String& ADirectory, TSelectDirExtOpts AOptions,
                     TWinControl* AParent) {
  if (DisplayBackend() == nullptr) return false;
  TFileDialogRequest request;
  request.Kind = TFileDialogKind::Folder;
  request.Owner = AParent != nullptr && AParent->HandleAllocated() ? AParent->Handle() : 0;
  request.Title = ACaption;
  request.InitialDir = ARoot;
  // ADirectory is both input and output: the folder to start from, then the one chosen.
  request.FileName = ADirectory;
  // Of the options, only sdValidateDir is passed on to the backend.
  request.ValidateDir = AOptions.Contains(sdValidateDir);
  std::vector<String> folders;
  if (!DisplayBackend()->FileDialog(request, folders) || folders.empty()) return false;
  ADirectory = folders.front();
  return true;
}

}  // namespace kx
