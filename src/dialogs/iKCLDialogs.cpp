/*
 * Shows a form modally with its surroundings prepared first and put back afterwards, and runs
 * functions with in-out arguments on the main thread. ShowModal takes the parent as a form or
 * finds it from a control, settles which window really is the parent, adjusts the form, and leaves
 * the showing to InternalShowModal. Steps that need undoing are paired with a TFinally, so the
 * undo runs in reverse order of declaration, on a normal return and on an exception alike. The
 * profiler is kept in function-local statics until FinalizeKCLDialogs drops it.
 */
#include "dialogs/iKCLDialogs.h"

#include "app/iInteractiveACe.h"
#include "app/iProfilerACe.h"
#include "app/uLogs.h"
#include "controls/uHelperTWinControl.h"
#include "core/KxAppServices.h"
#include "data/iKCLDialogs.h"
#include "platform/rtl/Exceptions.h"
#include "controls/uHelperTControl.h"
#include "platform/ui/Forms.h"
#include "platform/ui/WindowFunctions.h"

namespace kx {

namespace {

// The user-interaction profiler, asked for once.
Ref<IKxProfiler>& ProfilerCache() {
  static Ref<IKxProfiler> profiler;
  return profiler;
}
bool& ProfilerAsked() {
  static bool asked = false;
  return asked;
}

// The flag is set only once a profiler has been obtained, so a null answer is not remembered and
// the next dialog asks again.
Ref<IKxProfiler> UserInteractionProfiler() {
  if (!ProfilerAsked()) {
    Ref<IKxProfilerACe> service;
    if (Supports<IKxProfilerACe>(static_cast<IInterface*>(ApplicationContext().get()), service))
      ProfilerCache() = service->GetUserInteractionProfiler();
    ProfilerAsked() = ProfilerCache() != nullptr;
  }
  return ProfilerCache();
}

constexpr StringView SShowModal = u"KxShowModal";

// Runs the steps of a finally block in order when the scope ends, however it ends.
class TFinally {
 public:
  explicit TFinally(std::function<void()> AProc) : fProc(std::move(AProc)) {}
  // A destructor is noexcept by default, so an exception leaving it would end the program; hence
  // the catch-all. A step that throws also skips the rest of its own procedure, but not the other
  // guards.
  ~TFinally() {
    try {
      fProc();
    } catch (...) {
      // An exception already in flight wins; one of the clean-up alone is lost with it.
    }
  }
  // A copy would run the same clean-up twice.
  TFinally(const TFinally&) = delete;
  TFinally& operator=(const TFinally&) = delete;

 private:
  std::function<void()> fProc;
};

bool ModalLogActive() { return ModalWindowsLog != nullptr && ModalWindowsLog->GetActive(); }

}  // namespace

// Clears the flag together with the reference, so a later dialog looks the service up again
// instead of using the emptied cache.
void FinalizeKCLDialogs() {
  ProfilerCache() = nullptr;
  ProfilerAsked() = false;
}

// The guards below unwind from the last to the first: cover, application style, taskbar and modal
// handler, border, then the log sections and the profiler. Keep a new guard next to the step it
// undoes, or that order changes.
std::int32_t KCLModalPath::ShowModal(TCustomForm* AForm, TCustomForm* AParentForm) {
  auto profiler = UserInteractionProfiler();
  if (profiler) profiler->EnterProc(u"KCLDialog", String(SShowModal), nullptr);
  TFinally exitProc([&] {
    if (profiler) profiler->ExitProc(u"KCLDialog", String(SShowModal), nullptr);
  });
  // The form is asserted only further down, so up to there each use of it allows for null. The
  // name is declared before the guard that captures it by reference, and so outlives it.
  const String className = AForm != nullptr ? AForm->ClassName() : String(u"TCustomForm");
  if (WindowsInfoLog != nullptr) WindowsInfoLog->EnterSectionEvent(className + u"." + String(SShowModal));
  TFinally leave([&] {
    if (WindowsInfoLog != nullptr) WindowsInfoLog->LeaveSectionEvent(className + u"." + String(SShowModal));
  });

  // Runs before anything is changed on the form or the application, so a refusal by exception
  // leaves only the profiler and log sections to close.
  if (AForm != nullptr) {
    Ref<IKxInteractiveACe> interactive;
    if (Supports<IKxInteractiveACe>(static_cast<IInterface*>(ApplicationContext().get()), interactive)) {
      Ref<IKxCannotShowFormErrorMessage> message;
      Supports<IKxCannotShowFormErrorMessage>(AForm, message);
      interactive->CheckCanShowWindow(AForm->Caption() + u" (" + AForm->ClassName() + u")", message.get());
    }
  }

  // Read from the original argument, because the sentinel is replaced by null below. The
  // application window is taken off the taskbar only if it is visible now, so the guard never
  // shows one that was hidden before.
  const bool hideApp = IsWindowVisible(ApplicationWindow()) && IsWithoutPopupSentinel(AParentForm);
  if (AForm != nullptr) {
    Ref<IKxShowWithoutPopupForm> withoutPopup;
    if (Supports<IKxShowWithoutPopupForm>(AForm, withoutPopup))
      withoutPopup->SetWithoutPopupForm(IsWithoutPopupSentinel(AParentForm));
    Ref<IKxShowTopMostForm> topMost;
    if (Supports<IKxShowTopMostForm>(AForm, topMost)) topMost->SetTopMostForm(IsTopMostSentinel(AParentForm));
  }
  // A sentinel is a marker and not a real form, so it must be gone before the parent is
  // dereferenced.
  TCustomForm* parent = IsParentSentinel(AParentForm) ? nullptr : AParentForm;

  // Sampled once, so that entering and leaving the section stay paired even if the log is switched
  // on or off while the dialog is open.
  const bool modalLog = ModalLogActive();
  if (modalLog) ModalWindowsLog->EnterSection(SShowModal, logInfo);
  TFinally closeSection([&] {
    if (modalLog) ModalWindowsLog->LeaveSection(SShowModal, logInfo);
  });
  Assert(AForm != nullptr, SKCLDialogsUnit, 247);
  if (modalLog) {
    ModalWindowsLog->WriteEventFmt(logInfo, u"FormClass: %s", {AForm->ClassName()});
    if (parent != nullptr) ModalWindowsLog->WriteEventFmt(logInfo, u"ParentFormClass: %s", {parent->ClassName()});
  }
  Assert(parent != AForm, SKCLDialogsUnit, 255);

  Ref<IKxFormProvider> provider;
  // The provider's answer replaces the parent and may be null; the code below then treats the
  // dialog as having no parent.
  if (parent != nullptr && Supports<IKxFormProvider>(parent, provider)) parent = provider->GetForm(true);
  if (auto* form = dynamic_cast<TForm*>(parent); form != nullptr && !form->Visible()) {
    for (int i = 0; i < form->ComponentCount(); ++i) {
      if (auto* control = dynamic_cast<TControl*>(form->Components(i))) {
        // The hidden form's controls may be docked into the window that really shows them.
        if (auto* top = kx::GetParentForm(control); top != nullptr && top != form) parent = top;
        // Only the first component that is a control is examined, whether or not it led to another
        // window.
        break;
      }
    }
  }

  const TFormBorderStyle savedBorder = AForm->BorderStyle();
  // The captured style is put back even if a later step throws. The border icons, popup mode and
  // position set below are not restored.
  TFinally restoreBorder([&] { AForm->SetBorderStyle(savedBorder); });
  // The fixed styles become a dialog border and the sizeable tool window an ordinary sizeable one;
  // other styles stay as they are.
  if (savedBorder == bsSingle || savedBorder == bsToolWindow) {
    AForm->SetBorderStyle(bsDialog);
  } else if (savedBorder == bsSizeToolWin) {
    AForm->SetBorderStyle(bsSizeable);
  }
  auto* plainForm = dynamic_cast<TForm*>(AForm);
  if (plainForm != nullptr) AForm->SetBorderIcons(TBorderIcons{biSystemMenu});
  AForm->SetPopupMode(pmExplicit);

  Ref<IKxCutomModalDialog> custom;
  // Loaded before the position is examined, so a position set there decides whether the form is
  // centred below.
  if (Supports<IKxCutomModalDialog>(AForm, custom)) custom->DialogLoadProperties();

  if (plainForm != nullptr) {
    // poDefaultPosOnly is turned into poScreenCenter, which in turn becomes poDesigned before the
    // form is centred by hand. The monitor is the one at the anchor's top-left corner: a parent at
    // Left 1920, Top 0 selects the monitor for point (1920, 0). Without a parent the form's own
    // corner is used.
    if (AForm->Position() == poDefaultPosOnly) AForm->SetPosition(poScreenCenter);
    if (AForm->Position() == poScreenCenter) {
      AForm->SetPosition(poDesigned);
      TCustomForm* anchor = parent != nullptr ? parent : AForm;
      // Centred by the size it shows with: scaled for the monitor's pixel density first.
      AForm->CenterOnWorkArea(Screen()->MonitorFromPoint(TPoint{anchor->Left(), anchor->Top()}));
    }
  }

  HWND popupWnd = 0;
  if (parent != nullptr) {
    popupWnd = parent->Handle();
    if (WindowsInfoLog != nullptr)
      WindowsInfoLog->DebugEvent(u"PopupParent: %s, handle: %d",
                                 {parent->ClassName(), static_cast<std::int64_t>(popupWnd)});
  }
  // The same window value must go to both calls, so popupWnd must not change after this point.
  CFxShowWindows::ModalDialogHandler(popupWnd, true);
  TFinally afterDialog([&] {
    CFxShowWindows::ModalDialogHandler(popupWnd, false);
    if (hideApp) CFxShowWindows::ShowAppOnTaskBar(ApplicationWindow());
  });
  // Called after its guard exists, so the taskbar button comes back even if hiding fails halfway.
  if (hideApp) CFxShowWindows::HideAppOnTaskBar(ApplicationWindow());

  if (WindowsInfoLog != nullptr)
    WindowsInfoLog->DebugEvent(u"ShowModal: %s, handle: %d",
                               {AForm->ClassName(), static_cast<std::int64_t>(AForm->Handle())});
  const auto appExtStyle = CFxShowWindows::GetAppExtStyle();
  TFinally restoreAppStyle([&] { CFxShowWindows::SetAppExtStyle(appExtStyle); });

  Ref<IKxNoModalCover> noCover;
  // A cover needs a parent to lie on, and the form can decline it by supporting IKxNoModalCover.
  const bool cover = parent != nullptr && !Supports<IKxNoModalCover>(AForm, noCover);
  if (cover) BlurDialog(parent, ApplicationContext().get());
  TFinally uncover([&] {
    if (cover) UnblurDialog(parent);
  });
  // The result is taken before the guards run, so they cannot alter it.
  return InternalShowModal(AForm, parent);
}

// A null control fails the assertion in GetParentForm; use the form overload for a dialog without
// a parent.
std::int32_t KCLModalPath::ShowModal(TCustomForm* AForm, TControl* AParentControl) {
  return ShowModal(AForm, GetParentForm(AParentControl));
}

TCustomForm* KCLModalPath::GetParentForm(TControl* AControl) {
  Assert(AControl != nullptr, SKCLDialogsUnit, 121);
  TControl* control = AControl;
  // Each step up asserts that a parent exists, so a control that is not placed on a form ends in
  // an assertion and not in a null result.
  while (dynamic_cast<TCustomForm*>(control) == nullptr) {
    Assert(control->Parent() != nullptr, SKCLDialogsUnit, 115);
    control = control->Parent();
  }
  return dynamic_cast<TCustomForm*>(control);
}

// The popup parent is set in the same main-thread call that shows the form, so both happen there
// in this order.
std::int32_t KCLModalPath::InternalShowModal(TCustomForm* AForm, TCustomForm* AParentForm) {
  return CallOnMainThread<std::int32_t>([AForm, AParentForm]() -> std::int32_t {
    AForm->SetPopupParent(AParentForm);
    return AForm->ShowModal();
  });
}

// On the main thread the function works on the caller's string itself. Elsewhere it works on a
// copy, written back once Synchronize has returned: "a" changed to "b" by the function reaches the
// caller as "b", whatever the boolean result.
bool CallOnMainThread(const std::function<bool(String&)>& AFunc, String& AValue) {
  if (KRLSystem::IsMainThread()) return AFunc(AValue);
  KRLSystem::ODSD(SCallOnMainThread);
  String copy = AValue;
  bool result = false;
  Synchronize([&] { result = AFunc(copy); });
  AValue = copy;
  return result;
}

// Both values are copied back even when the function returns false.
bool CallOnMainThread(const std::function<bool(String&, std::int32_t&)>& AFunc, String& AText,
                      std::int32_t& AValue) {
  if (KRLSystem::IsMainThread()) return AFunc(AText, AValue);
  KRLSystem::ODSD(SCallOnMainThread);
  String text = AText;
  std::int32_t value = AValue;
  bool result = false;
  Synchronize([&] { result = AFunc(text, value); });
  AText = text;
  AValue = value;
  return result;
}

}  // namespace kx
