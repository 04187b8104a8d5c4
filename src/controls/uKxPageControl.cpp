/*
 * Turns pages and carries each turn on to what depends on the page shown: the action list, the
 * navigators, the focus and the tab captions. A turn comes in through ShowPage or through an
 * accelerator in Dispatch; both ask CanChange, set the page, then call Change and PageActivated in
 * that order. The sheets pass activation, deactivation and the question whether the page may be
 * left to the frame behind their frame controller. Page control and sheets alike hand out their
 * frame controller as an interface and dispose of it when they are destroyed.
 */
#include "controls/uKxPageControl.h"

#include "app/iTollanStyleManagerACe.h"
#include "controls/iAntiFlicker.h"
#include "controls/iKCLFunc.h"
#include "controls/uHelperTCanvas.h"
#include "controls/uHelperTControl.h"
#include "controls/uHelperTWinControl.h"
#include "core/KxAppServices.h"
#include "core/KxInterfacedObjects.h"
#include "core/iKRLStrings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Messages.h"
#include "platform/win/DebugOutput.h"

namespace kx {

namespace {

// The characters that part the words of an action's Category.
constexpr StringView kCategoryDelimiters = u".,:;!?-+*/\\=%$§~|'<>(){}[]\" \t\r\n";

// A nil sheet stays nil, while a sheet of another class raises the error. A nil result therefore
// means that there is no sheet, and callers need not tell the two cases apart.
template <class TSheet>
TKxTabSheet* AsKxSheet(TSheet* ASheet) {
  if (ASheet == nullptr) return nullptr;
  auto* sheet = dynamic_cast<TKxTabSheet*>(ASheet);
  if (sheet == nullptr) throw EInvalidCast(SInvalidCast);
  return sheet;
}

// Destructors never throw: a controller that cannot be disposed (it lacks IKxDisposable) is
// reported to the debug output and let go.
void DisposeController(Ref<IKxFrameController>& AController) noexcept {
  try {
    Dispose<IKxFrameController>::Now(AController);
  } catch (const Exception& e) {
    DebugOutput(u"Frame controller not disposed: " + e.Message());
  }
}

// Gives the page changes of this unit the same two flags. Calls nest: ShowPage wraps Change, and
// Change wraps itself once more on the same parent, so the suspension has to bear being entered
// again before it is left.
void RunSuspended(TWinControl* AControl, const CFxAntiFlicker::TProc& AProc) {
  CFxAntiFlicker::Run(AControl, AProc, true, false);
}

// Walks the whole tree of windowed controls below AControl, since a navigator may sit at any depth
// inside a frame. A navigator that is found is switched and not searched further; controls without
// a window are passed over, as they hold no children.
void ShowNavigators(TWinControl* AControl, bool AVisible) {
  for (int i = 0; i < AControl->ControlCount(); ++i) {
    auto* child = dynamic_cast<TWinControl*>(AControl->Controls(i));
    if (child == nullptr) continue;
    if (dynamic_cast<TKxCustomDBNavigator*>(child) != nullptr)
      child->SetVisible(AVisible);
    else
      ShowNavigators(child, AVisible);
  }
}

}  // namespace

// ---- TKxCustomDBNavigator ----

const TClassInfo& TKxCustomDBNavigator::StaticClassInfo() {
  // Built on the first call, which builds the parent's info first, so the chain is complete
  // whatever the order in which units are initialized.
  static const TClassInfo info(u"TKxCustomDBNavigator", &TKCLCustPanel::StaticClassInfo());
  return info;
}

// ---- TKxCustomPageControl ----

const TClassInfo& TKxCustomPageControl::StaticClassInfo() {
  static const TClassInfo info(u"TKxCustomPageControl", &TKCLPageControl::StaticClassInfo());
  return info;
}

TKxCustomPageControl::~TKxCustomPageControl() {
  // Written out here instead of calling SetActionListController(nullptr), which would also refresh
  // the controller's actions while this control is being destroyed. OnPrepare has to go because
  // its lambda holds this.
  if (fActionListController != nullptr) {
    fActionListController->OnPrepare = nullptr;
    fActionListController->RemoveFreeNotification(this);
    fActionListController = nullptr;
  }
  DisposeController(fFrameController);
}

HRESULT TKxCustomPageControl::QueryInterface(const TGUID& AIID, void** AObject) {
  // The controller interfaces are looked for here first; any other request goes to the base. As
  // _AddRef and _Release do not count, a reference got this way does not keep the control alive.
  if (FindInterface<TKxCustomPageControl, IKxFrameControllerInjection, IKxFrameControllerKeeper>(this, AIID, AObject))
    return S_OK;
  return TKCLPageControl::QueryInterface(AIID, AObject);
}

TKxTabSheet* TKxCustomPageControl::ActivePage() const { return AsKxSheet(TKCLPageControl::ActivePage()); }

TKxTabSheet* TKxCustomPageControl::GetPage(int AIndex) const { return AsKxSheet(Pages(AIndex)); }

TKxTabSheet* TKxCustomPageControl::FindNextPage(TKxTabSheet* ACurPage, bool AGoForward, bool ACheckTabVisible) const {
  return AsKxSheet(TKCLPageControl::FindNextPage(ACurPage, AGoForward, ACheckTabVisible, false));
}

// At this level no page is turned and the answer is yes; TKxPageControl overrides it with the real
// turn, which KxSetActivePage reaches through the virtual call.
bool TKxCustomPageControl::ShowPage(TKxTabSheet*) { return true; }

bool TKxCustomPageControl::KxSetActivePage(TKCLTabSheet* APage) { return ShowPage(AsKxSheet(APage)); }

// Compares the words of the category with the page's Name, not with its caption, and ignores case.
// With the category "Orders; Items" and a page named items, the first word fails, the second one
// matches and the action is offered. An empty category is offered on no page, and without a page
// shown now even "*" is refused.
bool TKxCustomPageControl::PrepareAction(StringView ACategory) {
  TKxTabSheet* page = CurrentEffectivePage();
  if (page == nullptr) return false;
  // Has to come before the split: the asterisk is itself one of the delimiters, so it would never
  // come out as a word.
  if (ACategory == u"*") return true;
  String rest(ACategory);
  while (!rest.empty()) {
    const String token = KRLToken::GetToken(rest, kCategoryDelimiters);
    // Neighbouring delimiters may yield an empty word. Without the first test it would equal the
    // empty name of an unnamed page.
    if (!token.empty() && AnsiSameText(token, page->GetName())) return true;
  }
  return false;
}

void TKxCustomPageControl::Change() {
  RunSuspended(Parent(), [this] {
    // The inherited change goes first, so that PrepareAction, called during the refresh, already
    // judges the actions by the new page.
    TKCLPageControl::Change();
    if (fActionListController != nullptr) fActionListController->RefreshActions();
  });
}

void TKxCustomPageControl::HookController(TKxActionListController* AController, bool AHook) {
  if (AHook) {
    AController->OnPrepare = [this](TObject*, TContainedAction* AAction, bool& AActive) {
      AActive = PrepareAction(AAction->Category());
    };
  } else {
    AController->OnPrepare = nullptr;
  }
  // Comes last in both directions: the actions are judged again either with the new handler in
  // place or with none at all.
  AController->RefreshActions();
}

void TKxCustomPageControl::SetActionListController(TKxActionListController* AValue) {
  // Setting the same controller again must not unhook it and hook it anew, which would refresh its
  // actions twice for nothing.
  if (AValue == fActionListController) return;
  TKxActionListController* old = fActionListController;
  // The field is nil while the old controller refreshes, so a Change arriving in the meantime does
  // not reach a controller that is being let go.
  fActionListController = nullptr;
  if (old != nullptr) {
    old->RemoveFreeNotification(this);
    HookController(old, false);
  }
  if (AValue != nullptr) {
    fActionListController = AValue;
    AValue->FreeNotification(this);
    HookController(AValue, true);
  }
}

void TKxCustomPageControl::Notification(TComponent* AComponent, TOperation AOperation) {
  TKCLPageControl::Notification(AComponent, AOperation);
  // Only the addresses are compared and nothing of the component is read, because it may already
  // be partly destroyed when the notice arrives. For the same reason the field is just cleared and
  // the controller is not unhooked.
  if (AOperation == opRemove && AComponent != nullptr &&
      static_cast<const void*>(AComponent) == static_cast<const void*>(fActionListController))
    fActionListController = nullptr;
}

void TKxCustomPageControl::ChangeActivePage(TKvclTabSheet* APage) {
  // Only a real turn to a page with a visible tab is worth suspending the redraw. The same page,
  // nil or a page with a hidden tab goes straight to the inherited method.
  if (APage != TKCLPageControl::ActivePage() && APage != nullptr && APage->TabVisible())
    RunSuspended(Parent(), [this, APage] { TKCLPageControl::ChangeActivePage(APage); });
  else
    TKCLPageControl::ChangeActivePage(APage);
}

// Sets the read-only state of the new page's frame before the inherited activation runs. The path
// leads from the active sheet to its keeper, from there to the controller and on to the frame;
// where a link is absent the step is skipped. Without an IKxPageEditState around the page control
// the frame keeps the state it has.
void TKxCustomPageControl::PageActivated() {
  Ref<IKxPageEditState> editState = kx::FindInterface<IKxPageEditState>(this);
  if (editState) {
    Ref<IKxFrameControllerKeeper> keeper;
    auto* sheet = dynamic_cast<TKCLTabSheet*>(TKCLPageControl::ActivePage());
    if (sheet != nullptr && Supports<IKxFrameControllerKeeper>(static_cast<IKCLTabSheet*>(sheet), keeper)) {
      Ref<IKxFrame> frame;
      const Ref<IKxFrameController> controller = keeper->GetFrameController();
      if (controller && Supports<IKxFrame>(controller, frame)) frame->SetReadOnly(!editState->CanEdit());
    }
  }
  TKCLPageControl::PageActivated();
}

// Handles the accelerator characters of the tabs; other messages go straight to the base. A
// character that fits no tab is handed on to the base as well.
void TKxCustomPageControl::Dispatch(TMessage& AMessage) {
  if (AMessage.Msg != CM_DIALOGCHAR) {
    TKCLPageControl::Dispatch(AMessage);
    return;
  }
  TCustomForm* form = GetParentForm(this);
  // Result 0 reports the character as not taken. The base is not asked either, since it could
  // still give the character to a tab.
  if (form != nullptr && form->ActiveControl() != nullptr && kx::Supports<IKxKeepDialogChars>(form->ActiveControl())) {
    AMessage.Result = 0;
    return;
  }
  const auto key = static_cast<char16_t>(AMessage.WParam);
  for (int i = 0; i < Tabs().Count(); ++i) {
    // The index counts tabs, not pages, which is why the turn below goes through SetTabIndex. The
    // first tab that fits ends the search.
    if (!IsAccel(key, Tabs().Get(i)) || !CanFocus()) continue;
    // Set before CanChange is asked: the character belongs to this tab even if the current page
    // refuses to be left, so nobody else should act on it.
    AMessage.Result = 1;
    if (CanChange()) {
      SetTabIndex(i);
      Change();
      PageActivated();
    }
    return;
  }
  TKCLPageControl::Dispatch(AMessage);
}

// ---- TKxPageControl ----

const TClassInfo& TKxPageControl::StaticClassInfo() {
  static const TClassInfo info(u"TKxPageControl", &TKxCustomPageControl::StaticClassInfo());
  return info;
}

TKvclTabSheet* TKxPageControl::GetTabSheetClass(TComponent* AOwner) { return new TKxTabSheet(AOwner); }

// With an active page the answer is that page. Otherwise the sheets are searched for one that is
// visible but has no tab: if A is such a sheet and B has a tab, A is found. If C is of the same
// kind as A, the choice is ambiguous and the result is nil.
TKxTabSheet* TKxPageControl::EffectivePage(TKxPageControl* APageControl) {
  Assert(APageControl != nullptr, kKxPageControlUnit, 547);
  if (TKxTabSheet* active = APageControl->ActivePage()) return active;
  TKxTabSheet* found = nullptr;
  for (int i = 0; i < APageControl->PageCount(); ++i) {
    TKxTabSheet* page = APageControl->GetPage(i);
    if (!page->Visible() || page->TabVisible()) continue;
    if (found != nullptr) return nullptr;
    found = page;
  }
  return found;
}

bool TKxPageControl::IsEffectivePage(TKxPageControl* APageControl, TKxTabSheet* APage) {
  Assert(APageControl != nullptr, kKxPageControlUnit, 531);
  Assert(APage != nullptr, kKxPageControlUnit, 532);
  return EffectivePage(APageControl) == APage;
}

bool TKxPageControl::ShowPage(TKxTabSheet* APage) {
  // Asked before anything else, so that the assertion against a nil page is reached on every call.
  // From here on APage is a real sheet.
  const bool effective = IsEffectivePage(this, APage);
  // A page already shown needs no turn and CanChange is not asked. This includes the sheet without
  // a tab, which is shown although no page is active. False is therefore returned only when the
  // current page refuses to be left.
  if ((ActivePage() == nullptr && effective) || APage == ActivePage()) return true;
  const bool allow = CanChange();
  if (allow)
    RunSuspended(Parent(), [this, APage] {
      SetActivePage(APage);
      Change();
      PageActivated();
    });
  return allow;
}

bool TKxPageControl::SetPageVisible(TKxTabSheet* APage, bool AVisible) {
  if (AVisible == APage->TabVisible()) return false;
  // Without a handler the change is allowed; a handler can only forbid it by clearing the flag.
  bool canVisible = true;
  if (OnSetPageVisible) OnSetPageVisible(this, APage, canVisible);
  if (canVisible) {
    // The page is turned while the tab still exists, so the page control is not left with an
    // active page whose tab has just gone.
    if (APage == ActivePage() && !AVisible) SelectNextPage(false, true);
    HandleNeeded();
    APage->SetTabVisible(AVisible);
  }
  // The caller hears that the visibility was asked to change, whether or not the event let it.
  return true;
}

void TKxPageControl::SetOwnerDrawTabs() {
  // The tab position must be set before this call: DrawOwnTab writes no caption for tabs at the
  // top.
  Assert(TabPosition() != tpTop, kKxPageControlUnit, 439);
  SetOwnerDraw(true);
  OnDrawTab = [this](TKVclCustomTabControl*, int ATabIndex, const TRect& ARect, bool AActive) {
    DrawOwnTab(ATabIndex, ARect, AActive);
  };
}

// Paints the background, then centres the caption along the tab and shifts it across the tab to
// mark the active one. The side tabs measure the text width along the height of the tab, because
// the text is turned.
void TKxPageControl::DrawOwnTab(int ATabIndex, const TRect& ARect, bool AActive) {
  TCanvas& canvas = Canvas();
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(clBtnFace);
  canvas.FillRect(ARect);
  TKvclTabSheet* page = PageOfTab(ATabIndex);
  const String caption = page != nullptr ? TabDisplayText(page->Caption()) : String();
  const TSize extent = canvas.TextExtent(caption);
  const int cx = extent.cx;
  const int cy = extent.cy;
  // The background is already painted; a clear brush keeps the text from laying a box of its own
  // over it.
  canvas.Brush().SetStyle(bsClear);
  switch (TabPosition()) {
    case tpBottom: {
      // For a tab 24 high and a text 14 high f is 5: the caption starts 5 below the top, on the
      // active tab 5 + 2 = 7.
      const int f = (ARect.Bottom - ARect.Top - cy) / 2;
      canvas.TextOut(ARect.Left + (ARect.Right - ARect.Left - cx) / 2, ARect.Top + f + (AActive ? f / 2 : 0), caption);
      break;
    }
    case tpLeft: {
      // The text runs upward here, so it is anchored near the bottom. For a tab 24 wide and a text
      // 14 high g is 10: it starts 5 from the left edge, on the active tab 2.
      const int g = ARect.Right - ARect.Left - cy;
      TextOutRotated(canvas, ARect.Left + (AActive ? g / 4 : g / 2), ARect.Bottom - (ARect.Bottom - ARect.Top - cx) / 2,
                     900, caption);
      break;
    }
    case tpRight: {
      // The mirror image of the left side: the text runs downward from near the top, and its
      // distance is taken from the right edge.
      const int g = ARect.Right - ARect.Left - cy;
      TextOutRotated(canvas, ARect.Right - (AActive ? g / 4 : g / 2), ARect.Top + (ARect.Bottom - ARect.Top - cx) / 2,
                     2700, caption);
      break;
    }
    case tpTop: break;
  }
}

void TKxPageControl::UpdateFirstFocus() {
  if (Focused() || !OnGetFirstFocus) return;
  TKxTabSheet* active = ActivePage();
  TWinControl* control = nullptr;
  OnGetFirstFocus(this, active, control);
  // The handler's answer counts only if it lies inside the active page; a nil control means that
  // it has no wish.
  if (!CanFocusInForm(this) || control == nullptr || active == nullptr || !ContainsChild(active, control)) return;
  TCustomForm* form = GetParentForm(this);
  TWinControl* current = form != nullptr ? form->ActiveControl() : nullptr;
  // If the focus is on a control outside the active page, it stays there, so a page change does
  // not pull the user away from another part of the form.
  if (current != nullptr && current != active && !ContainsChild(active, current)) return;
  // The focus steps away from the wanted control in one direction and then back in the other. The
  // second step starts from the control that is active by then, so it is read again from the form
  // and current is not reused.
  kx::SelectNext(active, control, false, true);
  kx::SelectNext(active, form != nullptr ? form->ActiveControl() : nullptr, true, true);
}

void TKxPageControl::UpdateTabsCaption() {
  if (ComponentState().Contains(csDesigning)) return;
  const Ref<IKxApplicationContext> context = ApplicationContext();
  Ref<IKxTollanStyleManagerACe> manager;
  if (context && Supports<IKxTollanStyleManagerACe>(context.get(), manager))
    CFxTheme::UpdateTabsCaption(manager.get(), this);
}

void TKxPageControl::Change() {
  TKxCustomPageControl::Change();
  if (ComponentState().Contains(csDesigning)) return;
  // Runs after the inherited Change, so the active page is already the new one. Without an active
  // page the navigators are hidden on all pages. The designer returned above, which keeps them
  // visible there.
  for (int i = 0; i < PageCount(); ++i) ShowNavigators(Pages(i), Pages(i) == TKCLPageControl::ActivePage());
  UpdateFirstFocus();
  UpdateTabsCaption();
}

void TKxPageControl::UpdateActivePage() {
  TKxCustomPageControl::UpdateActivePage();
  UpdateTabsCaption();
}

void TKxPageControl::Loaded() {
  TKxCustomPageControl::Loaded();
  UpdateTabsCaption();
}

void TKxPageControl::CreateWnd() {
  TKxCustomPageControl::CreateWnd();
  if (fRestorePageIndex >= 0) {
    const int index = fRestorePageIndex;
    // Cleared before it is used, so the index serves one new window only and a further creation
    // does not turn the page again.
    fRestorePageIndex = -1;
    SetActivePageIndex(index);
  }
}

void TKxPageControl::Dispatch(TMessage& AMessage) {
  if (AMessage.Msg == WM_DESTROY) {
    const TComponentState state = ComponentState();
    // Read before the base handles the message, while the page control still has its pages and its
    // window. The index is kept only when the window is about to be created anew; in the other
    // cases -1 tells CreateWnd to leave the page alone.
    fRestorePageIndex = ControlState().Contains(csRecreating) && !state.Contains(csLoading) &&
                                !state.Contains(csDesigning)
                            ? ActivePageIndex()
                            : -1;
  }
  TKxCustomPageControl::Dispatch(AMessage);
}

// ---- TKxTabSheet ----

const TClassInfo& TKxTabSheet::StaticClassInfo() {
  static const TClassInfo info(u"TKxTabSheet", &TKCLTabSheet::StaticClassInfo());
  return info;
}

TKxTabSheet::~TKxTabSheet() {
  // The order matters: the sheet is first marked as being destroyed, so that a page turn caused by
  // detaching it is ignored by the BeingDestroyed tests below. The frame controller goes last,
  // when the page control no longer holds the sheet.
  Destroying();
  DetachFromPageControl();
  DisposeController(fFrameController);
}

HRESULT TKxTabSheet::QueryInterface(const TGUID& AIID, void** AObject) {
  if (FindInterface<TKxTabSheet, IKxFrameControllerInjection, IKxFrameControllerKeeper>(this, AIID, AObject))
    return S_OK;
  return TKCLTabSheet::QueryInterface(AIID, AObject);
}

TKxPageControl* TKxTabSheet::PageControl() const {
  TKVclPageControl* pages = TKCLTabSheet::PageControl();
  if (pages == nullptr) return nullptr;
  auto* result = dynamic_cast<TKxPageControl*>(pages);
  if (result == nullptr) throw EInvalidCast(SInvalidCast);
  return result;
}

void TKxTabSheet::DeactivatePage() {
  if (BeingDestroyed()) return;
  // The frame is told first, while its sheet is still active; ActivatePage keeps the opposite
  // order. A frame thus works only between the two inherited calls.
  if (fFrameController) As<IKxFrame>(fFrameController)->Deactivate();
  TKCLTabSheet::DeactivatePage();
}

void TKxTabSheet::ActivatePage() {
  if (BeingDestroyed()) return;
  TKCLTabSheet::ActivatePage();
  if (fFrameController) As<IKxFrame>(fFrameController)->Activate();
}

bool TKxTabSheet::CanChange() {
  // A sheet that is going away must not hold up the turn to another page.
  if (BeingDestroyed()) return true;
  bool result = TKCLTabSheet::CanChange();
  // With a frame controller the frame's answer is the one returned; the inherited method is asked
  // beforehand in either case.
  if (fFrameController) result = As<IKxFrame>(fFrameController)->CanLeave();
  return result;
}

void InitializeKxPageControl() {
  RegisterComponentClass(u"TKxPageControl", [](TComponent* AOwner) { return new TKxPageControl(AOwner); });
  RegisterComponentClass(u"TKxTabSheet", [](TComponent* AOwner) { return new TKxTabSheet(AOwner); });
  // The count is tested so that a repeated call does not register the style hook a second time.
  if (TStyleEngine::RegistrationCount(u"TKxPageControl", TKCLPageControlStyleHook::Class()) == 0)
    TStyleEngine::RegisterStyleHook(u"TKxPageControl", TKCLPageControlStyleHook::Class());
}

void FinalizeKxPageControl() {
  TStyleEngine::UnRegisterStyleHook(u"TKxPageControl", TKCLPageControlStyleHook::Class());
  UnRegisterComponentClass(u"TKxTabSheet");
  UnRegisterComponentClass(u"TKxPageControl");
}

}  // namespace kx
