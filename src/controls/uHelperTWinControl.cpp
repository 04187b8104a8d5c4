/*
 * Walks the parent chain and the child tree of windowed controls to judge focus, page visibility
 * and the active window, and to bring a control into view. RevealAndFocusControl first lets
 * RevealControl climb through sheets and parents, and goes on to TrySetFocus only when the top is
 * an enabled form. The blur functions share no pointer: UnblurDialog finds the cover again among
 * the form's children by name and class.
 */
#include "controls/uHelperTWinControl.h"

#include "controls/iControls.h"
#include "controls/uBluring.h"
#include "controls/uHelperTControl.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/WindowFunctions.h"

namespace kx {

namespace {
constexpr StringView kWinControlUnit = u"kx/kcl/uHelperTWinControl";
constexpr StringView kBlurer = u"_blurer";

struct TWinControlAccess : TWinControl {
  using TWinControl::DoKeyPress;
};

}  // namespace

bool CanFocusInForm(TWinControl* AControl) {
  if (!AControl->CanFocus()) return false;
  TCustomForm* form = GetParentForm(AControl);
  return form != nullptr && form->Visible() && form->Enabled();
}

void TrySetFocus(TWinControl* AControl) {
  if (CanFocusInForm(AControl)) AControl->SetFocus();
}

bool ContainsChild(const TWinControl* AParent, const TControl* AControl) {
  if (AControl == nullptr) return false;
  for (int i = 0; i < AParent->ControlCount(); ++i) {
    TControl* child = AParent->Controls(i);
    if (child == AControl) return true;
    // Depth first, and AParent itself does not count as its own child.
    if (auto* windowed = dynamic_cast<TWinControl*>(child); windowed != nullptr && ContainsChild(windowed, AControl))
      return true;
  }
  return false;
}

bool IsOnVisiblePage(TWinControl* AControl) {
  bool result = AControl->Visible();
  if (!result) return false;
  TWinControl* parent = AControl->Parent();
  // A sheet without a parent is judged by its own Visible alone.
  if (Supports<IKCLTabSheet>(AControl) && parent != nullptr) {
    // A sheet on a parent that is no page control is a programming error: the cast says so.
    Ref<IKCLPageControl> pages;
    if (!Supports<IKCLPageControl>(parent, pages)) throw EIntfCastError(SIntfCastError);
    Ref<IKCLTabSheet> active = pages->GetActivePage();
    result = active && active->GetControl() == AControl;
  }
  // Climbs only while the answer is still true, so one hidden parent or inactive sheet decides for
  // everything below it.
  if (result && parent != nullptr) result = IsOnVisiblePage(parent);
  return result;
}

String TabbedParentPath(TWinControl* AControl) {
  String path;
  Ref<IKxWinControl> parent;
  // The parent's path comes first, so names run from the outside in. A sheet named Tab1 whose
  // parent answers "TSiteForm.Pages" gives "TSiteForm.Pages.Tab1"; a control that is neither sheet
  // nor page control passes "TSiteForm.Pages" on unchanged.
  if (Supports<IKxWinControl>(AControl->Parent(), parent)) path = parent->TabbedParentPath();
  if (path.empty() && Supports<IKxSiteFormMarker>(AControl->Owner())) path = u"TSiteForm";
  if (!path.empty() && (Supports<IKCLPageControl>(AControl) || Supports<IKCLTabSheet>(AControl)))
    path += u"." + AControl->GetName();
  return path;
}

HWND ActiveWindowHandle() {
  HWND active = GetActiveWindow();
  if (active == 0 || IsWindowVisible(active)) return active;
  // The next windows in Z order: the screen's forms after the active one.
  TScreen* screen = Screen();
  // Forms ahead of the active one are passed over. If the active window is not among the screen's
  // forms, this stays false and the result is 0.
  bool after = false;
  for (int i = 0; i < screen->FormCount(); ++i) {
    TCustomForm* form = screen->Forms(i);
    if (!form->HandleAllocated()) continue;
    if (form->Handle() == active)
      after = true;
    else if (after && IsWindowVisible(form->Handle()))
      return form->Handle();
  }
  return 0;
}

bool IsInActiveWindow(TWinControl* AControl) {
  const HWND active = ActiveWindowHandle();
  if (active == 0) return false;
  for (TWinControl* control = AControl; control != nullptr; control = control->Parent())
    if (control->Handle() == active) return true;
  return false;
}

void SelectNext(TWinControl* AControl, TWinControl* ACurControl, bool AGoForward, bool ACheckTabStop) {
  AControl->SelectNext(ACurControl, AGoForward, ACheckTabStop);
}

bool DoKeyPress(TWinControl* AControl, TWMKey& AMessage) {
  char16_t key = static_cast<char16_t>(AMessage.CharCode);
  const bool handled = (AControl->*(&TWinControlAccess::DoKeyPress))(key);
  // Whatever the key handler left in key goes back into the message, so that later handling sees a
  // changed or cancelled key.
  AMessage.CharCode = static_cast<std::uint16_t>(key);
  return handled;
}

void DestroyHandleRecreating(TWinControl* AControl) {
  TControlState state = AControl->ControlState();
  if (!AControl->HandleAllocated() || state.Contains(csRecreating)) {
    AControl->DestroyHandle();
    return;
  }
  state.Include(csRecreating);
  AControl->SetControlState(state);
  // Reads the state afresh, because DestroyHandle may have changed other flags that writing back
  // the earlier copy would undo.
  auto clear = [AControl] {
    TControlState now = AControl->ControlState();
    now.Exclude(csRecreating);
    AControl->SetControlState(now);
  };
  // The flag is cleared on failure too; left set, it would send the next call down the plain path
  // above.
  try {
    AControl->DestroyHandle();
  } catch (...) {
    clear();
    throw;
  }
  clear();
}

int SetStyledScrollInfo(HWND AWnd, int ABar, const TScrollInfo& AScrollInfo, bool AFlag) {
  ShowScrollBar(AWnd, ABar, AFlag);
  const int result = SetScrollInfo(AWnd, ABar, AScrollInfo, AFlag);
  if (StyleServices().Enabled() && !StyleServices().IsSystemStyle()) SendMessage(AWnd, WM_NCPAINT, 0, 0);
  return result;
}

bool RevealControl(TControl* AControl) {
  Ref<IKCLTabSheet> sheet;
  if (Supports<IKCLTabSheet>(AControl, sheet)) {
    Ref<IKCLPageControl> pages = sheet->GetPageControl();
    // The page control is revealed before its page is switched; if an outer level cannot be
    // revealed, the inner page stays as it was.
    if (!pages || !RevealControl(pages->GetControl())) return false;
    return pages->KxSetActivePage(sheet);
  }
  Ref<IKxRevealTarget> target;
  if (!AControl->Visible() && Supports<IKxRevealTarget>(AControl, target)) target->Reveal();
  if (AControl->Parent() != nullptr) return RevealControl(AControl->Parent());
  // Only the top of the parent chain gets here. A form answers with its Enabled; any other control
  // without a parent is not reachable.
  if (auto* form = dynamic_cast<TCustomForm*>(AControl); form != nullptr) return form->Enabled();
  return false;
}

void RevealAndFocusControl(TControl* AControl) {
  if (!RevealControl(AControl)) return;
  if (auto* windowed = dynamic_cast<TWinControl*>(AControl); windowed != nullptr) TrySetFocus(windowed);
}

void BlurControl(TWinControl* AControl, TColor AColor, std::uint8_t ABlendValue) {
  // The cover has no owner, so it is deleted here if Cover fails. After success this function
  // keeps no reference to it.
  auto* cover = new TBluringForm(nullptr);
  try {
    cover->Cover(AControl, AColor, ABlendValue);
  } catch (...) {
    delete cover;
    throw;
  }
}

void BlurDialog(TCustomForm* AForm, IKxApplicationContext* AAppContext) {
  Assert(AAppContext != nullptr, u"BlurDialog", kWinControlUnit, 196);
  Ref<IKxKestrelClientACe> client;
  if (Supports<IKxKestrelClientACe>(static_cast<IInterface*>(AAppContext), client) && client->GetModalDialogVeil())
    BlurControl(AForm, clWhite, 180);
}

void UnblurDialog(TCustomForm* AForm) {
  for (int i = 0; i < AForm->ControlCount(); ++i) {
    TControl* child = AForm->Controls(i);
    if (child->GetName() != kBlurer) continue;
    auto* cover = dynamic_cast<TBluringForm*>(child);
    // A child that bears the name but is of another class ends the search and is left alone.
    if (cover == nullptr) return;
    cover->SetParent(nullptr);
    delete cover;
    // Deleting the cover changed the child list, so the loop must not go on with its index.
    return;
  }
}

}  // namespace kx
