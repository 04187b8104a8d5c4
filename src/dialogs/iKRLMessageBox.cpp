/*
 * Shows a system message box and returns the button pressed. The public entries narrow down to
 * Show, which settles the real parent form and passes on to DoShow. DoShow asks for the
 * interactive check, has BoxText and Flags prepare what the box needs, and brackets the call with
 * the window handler and the hiding of the application on the taskbar. Flags and BoxText depend
 * only on their arguments and can be used alone.
 */
#include "dialogs/iKRLMessageBox.h"

#include "app/iInteractiveACe.h"
#include "app/uLogs.h"
#include "controls/uHelperTControl.h"
#include "core/KxAppServices.h"
#include "data/iKCLDialogs.h"
#include "dialogs/iShowWindowsACe.h"
#include "platform/ui/Forms.h"
#include "platform/ui/SystemServices.h"
#include "platform/ui/WindowFunctions.h"

namespace kx {

namespace {

bool LogActive() { return ModalWindowsLog != nullptr && ModalWindowsLog->GetActive(); }

// Whether the log is active is fixed at construction, so a section is left only if it was entered.
// The name is a view and not a copy, so it must outlive the object; the callers here pass
// literals.
class TSection {
 public:
  TSection(StringView AName, bool AActive) : fName(AName), fActive(AActive) {
    if (fActive) ModalWindowsLog->EnterSection(fName, logInfo);
  }
  ~TSection() {
    if (fActive) ModalWindowsLog->LeaveSection(fName, logInfo);
  }
  TSection(const TSection&) = delete;
  TSection& operator=(const TSection&) = delete;

 private:
  StringView fName;
  bool fActive;
};

// Only the pair CR LF counts; a lone line feed at the end does not.
bool EndsWithLineBreak(const String& AText) { return AText.size() >= 2 && AText.ends_with(u"\r\n"); }

// The parent may be null, a sentinel or a real form; Show has already replaced a form provider by
// its form.
std::int32_t DoShow(const String& ACaption, const String& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
                    std::int32_t ADefault, TMsgDlgParams AParams, bool AWithBeep, TCustomForm* AParentForm) {
  const bool log = LogActive();
  TSection section(u"KRLMessageBox.DoShow", log);
  Ref<IKxInteractiveACe> interactive;
  // Done before the beep and the box. The check gets the original text, without the tip that
  // BoxText may add.
  if (Supports<IKxInteractiveACe>(static_cast<IInterface*>(ApplicationContext().get()), interactive))
    interactive->CheckCanShowWindow(ACaption + u" " + AText, nullptr);
  const String text = KRLSystemMessageBox::BoxText(AText, AType);
  const std::uint32_t flags = KRLSystemMessageBox::Flags(AType, AButtons, ADefault, AParams);
  if (AWithBeep) Beep();
  if (log) {
    ModalWindowsLog->WriteEventFmt(logInfo, u"Caption: %s", {ACaption});
    ModalWindowsLog->WriteEventFmt(logInfo, u"Text: %s", {text});
  }
  // An empty list leaves the system's own button texts.
  std::vector<String> labels;
  // The labels follow the order of the Yes, No and Cancel buttons. "Áno všetko" therefore sits on
  // the No button and answers IDNO, and "Prerušiť" answers IDCANCEL.
  if (AButtons == mdbYesYesAllCancel) labels = {u"Áno", u"Áno všetko", u"Prerušiť"};

  const bool hideApp = IsWindowVisible(ApplicationWindow()) && IsWithoutPopupSentinel(AParentForm);
  HWND popupWnd = 0;
  // The sentinels are tested first because they are not real forms and must not be asked for a
  // handle. Each becomes its own marker value, which takes the place of a window handle in the
  // calls below; no parent leaves 0.
  if (IsWithoutPopupSentinel(AParentForm)) {
    popupWnd = 0xEFFFFFFF;
  } else if (IsTopMostSentinel(AParentForm)) {
    popupWnd = 0xDFFFFFFF;
  } else if (AParentForm != nullptr) {
    popupWnd = AParentForm->Handle();
  }
  CFxShowWindows::MessageBoxHandler(popupWnd, true);
  std::int32_t result;
  // The hiding is inside the try, so the catch also covers a failure there. Both ways out repeat
  // the same undo steps in the same order; change them together.
  try {
    if (hideApp) CFxShowWindows::HideAppOnTaskBar(ApplicationWindow());
    result = CFxShowWindows::MessageBox(text, ACaption, flags, popupWnd, labels);
  } catch (...) {
    if (hideApp) CFxShowWindows::ShowAppOnTaskBar(ApplicationWindow());
    CFxShowWindows::MessageBoxHandler(popupWnd, false);
    throw;
  }
  if (hideApp) CFxShowWindows::ShowAppOnTaskBar(ApplicationWindow());
  CFxShowWindows::MessageBoxHandler(popupWnd, false);
  // Written on a normal return only; after an exception the log section closes without a result.
  if (log) ModalWindowsLog->WriteEventFmt(logInfo, u"Result: %d", {result});
  return result;
}

}  // namespace

std::uint32_t KRLSystemMessageBox::Flags(TMsgDlgType AType, TMsgDlgButtons AButtons, std::int32_t ADefault,
                                         TMsgDlgParams AParams) {
  // Indexed directly by the enum values, so the order of both tables must follow the declarations
  // of TMsgDlgType and TMsgDlgButtons.
  static constexpr std::uint32_t icons[] = {MB_ICONHAND,       MB_ICONEXCLAMATION, MB_ICONQUESTION,
                                            MB_ICONASTERISK,   MB_ICONEXCLAMATION, MB_ICONHAND};
  static constexpr std::uint32_t buttons[] = {MB_OK,      MB_OKCANCEL,         MB_RETRYCANCEL, MB_YESNO,
                                              MB_YESNOCANCEL, MB_ABORTRETRYIGNORE, MB_YESNOCANCEL};
  std::uint32_t flags = 0;
  // The bounds keep a value past the last enumerator from reading beyond the table; such a value
  // just adds no flag.
  if (AType <= mdStop) flags |= icons[AType];
  if (AButtons <= mdbYesYesAllCancel) flags |= buttons[AButtons];
  // Buttons are counted from 1. With mdbYesYesAllCancel a default of 2 gives MB_YESNOCANCEL with
  // MB_DEFBUTTON2, so "Áno všetko" is preselected. Values such as 0 or 1 add nothing, which leaves
  // the first button as the default.
  switch (ADefault) {
    case 2: flags |= MB_DEFBUTTON2; break;
    case 3: flags |= MB_DEFBUTTON3; break;
    case 4: flags |= MB_DEFBUTTON4; break;
    default: break;
  }
  if (AParams.Contains(mdpHelp)) flags |= MB_HELP;
  if (AParams.Contains(mdpSystemModal)) flags |= MB_SYSTEMMODAL;
  return flags;
}

// One line break closes the text if it has none, and another makes a blank line before the tip.
// "Chyba" and "Chyba\r\n" thus both give "Chyba\r\n\r\n" followed by the tip. Other types pass
// through unchanged.
String KRLSystemMessageBox::BoxText(const String& AText, TMsgDlgType AType) {
  if (AType != mdError && AType != mdStop) return AText;
  String text = AText;
  if (!EndsWithLineBreak(text)) text += u"\r\n";
  return text + u"\r\n" + String(SMessageBoxTip);
}

std::int32_t KRLSystemMessageBox::Show(const String& ACaption, const String& AText, TMsgDlgType AType,
                                       TMsgDlgButtons AButtons, std::int32_t ADefault, TMsgDlgParams AParams,
                                       bool AWithBeep, TCustomForm* AParentForm) {
  const bool log = LogActive();
  TSection section(u"KRLMessageBox.Show", log);
  TCustomForm* parent = AParentForm;
  // A sentinel must not be queried for interfaces or a class name; it goes on to DoShow as it is.
  const bool realForm = parent != nullptr && !IsParentSentinel(parent);
  Ref<IKxFormProvider> provider;
  if (realForm && Supports<IKxFormProvider>(parent, provider)) parent = provider->GetForm(true);
  // Tested for null again because the provider may have returned no form; DoShow then shows the
  // box without a parent.
  if (log && realForm && parent != nullptr)
    ModalWindowsLog->WriteEventFmt(logInfo, u"ParentFormClass: %s", {parent->ClassName()});
  return DoShow(ACaption, AText, AType, AButtons, ADefault, AParams, AWithBeep, parent);
}

// The text is a format string here, so text that may contain percent signs of its own belongs in
// Show or in the arguments.
std::int32_t KRLSystemMessageBox::ShowFmt(const String& ACaption, const String& AText, FormatArgs AArgs,
                                          TMsgDlgType AType, TMsgDlgButtons AButtons, std::int32_t ADefault,
                                          TMsgDlgParams AParams, bool AWithBeep, TCustomForm* AParentForm) {
  return Show(ACaption, Format(AText, AArgs), AType, AButtons, ADefault, AParams, AWithBeep, AParentForm);
}

// For boxes with a single OK button, where the answer carries no information and is dropped.
void KRLSystemMessageBox::ShowMessage(const String& ACaption, const String& AText, TMsgDlgType AType,
                                      bool AWithBeep, TCustomForm* AParentForm) {
  Show(ACaption, AText, AType, mdbOk, 0, TMsgDlgParams(), AWithBeep, AParentForm);
}

// The information type means that no copy tip is added to the text.
void KRLSystemMessageBox::ShowSimpleMessage(const String& AText, TCustomForm* AParentForm) {
  ShowMessage(Application()->Title(), AText, mdInformation, false, AParentForm);
}

}  // namespace kx
