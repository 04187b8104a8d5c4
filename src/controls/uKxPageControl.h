// The page control the system's forms and dialogs place (the driver's properties dialogs among
// them): frames activated, deactivated and asked page by page through the sheets' frame
// controllers, page changes run with redrawing suspended, navigators shown only on the active
// page, a first-focus event, a page-visibility event, owner-drawn side tabs, accelerators kept
// from the tabs while the form's active control asks so, and the active page kept across a new
// window.
//
// An action-list controller shows the actions of the page shown now: setting ActionListController
// clears the old controller's OnPrepare and refreshes it, then sets the new one's OnPrepare to
// PrepareAction and refreshes it; Change refreshes it inside the same suspended redraw. The
// controller is not owned: its free notice clears the property, and a page control that goes
// first takes its OnPrepare back, so neither is left holding the other after it is gone.
//
// Choices of this build: the owner-drawn caption comes from the page of the tab (found by
// skipping hidden tabs), so a hidden tab before it cannot lend it another page's caption. The two
// effective-page helpers are public (IsEffectivePage, EffectivePage) so their checks can be
// asked for.
#pragma once

#include <functional>

#include "controls/iFrame.h"
#include "controls/iFrameController.h"
#include "controls/uKCLPageControl.h"
#include "controls/uKCLPanel.h"
#include "controls/uKxActionListController.h"

namespace kx {

class TKxTabSheet;
class TKxPageControl;

inline constexpr StringView kKxPageControlUnit = u"base/lib/cmpl/uKxPageControl";

// Whether the page's frame may be edited; asked of the page control, its owners and parents.
class IKxPageEditState : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{3A764B2C-2BA6-4191-9759-F4570AFC77AA}");
  virtual bool CanEdit() = 0;
};

// Carried by a control that keeps the accelerator characters away from the tabs.
class IKxKeepDialogChars : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{ED0FB0E0-604C-4BF0-BB9A-31036357DFA0}");
};

// The base of the data-set navigators; the page control shows them only on the active page.
class TKxCustomDBNavigator : public TKCLCustPanel {
  KX_PUBLISHED(TKxCustomDBNavigator)
 public:
  explicit TKxCustomDBNavigator(TComponent* AOwner) : TKCLCustPanel(AOwner) {}
};

class TKxCustomPageControl : public TKCLPageControl,
                             public IKxFrameControllerInjection,
                             public IKxFrameControllerKeeper {
  KX_PUBLISHED(TKxCustomPageControl)
 public:
  explicit TKxCustomPageControl(TComponent* AOwner) : TKCLPageControl(AOwner) {}
  ~TKxCustomPageControl() override;

  HRESULT QueryInterface(const TGUID& AIID, void** AObject) override;
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }

  Ref<IKxFrameController> FrameController() const { return fFrameController; }
  void SetFrameController(const Ref<IKxFrameController>& AValue) override { fFrameController = AValue; }
  Ref<IKxFrameController> GetFrameController() override { return fFrameController; }

  // The active page; nil without one, the invalid-cast error for a sheet of another class.
  TKxTabSheet* ActivePage() const;
  TKxTabSheet* GetPage(int AIndex) const;
  TKxTabSheet* FindNextPage(TKxTabSheet* ACurPage, bool AGoForward, bool ACheckTabVisible) const;
  // How program code turns to a page.
  virtual bool ShowPage(TKxTabSheet* APage);
  bool KxSetActivePage(TKCLTabSheet* APage) override;
  using TKCLPageControl::KxSetActivePage;
  // Whether an action of that Category is offered on the page shown now: "*" on every page,
  // otherwise when one of its words names the page.
  bool PrepareAction(StringView ACategory);

  TKxActionListController* ActionListController() const { return fActionListController; }
  void SetActionListController(TKxActionListController* AValue);

 protected:
  void Change() override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void ChangeActivePage(TKvclTabSheet* APage) override;
  void PageActivated() override;
  void Dispatch(TMessage& AMessage) override;
  // The page shown now: the active one, else the one sheet shown without a tab.
  virtual TKxTabSheet* CurrentEffectivePage() { return ActivePage(); }

 private:
  void HookController(TKxActionListController* AController, bool AHook);

  Ref<IKxFrameController> fFrameController;
  TKxActionListController* fActionListController = nullptr;
};

using TKxGetFirstFocusEvent = std::function<void(TObject* Sender, TKxTabSheet* ATabSheet, TWinControl*& AControl)>;
using TKxSetPageVisibleEvent = std::function<void(TObject* Sender, TKxTabSheet* ATabSheet, bool& CanVisible)>;

class TKxPageControl : public TKxCustomPageControl {
  KX_PUBLISHED(TKxPageControl)
 public:
  explicit TKxPageControl(TComponent* AOwner) : TKxCustomPageControl(AOwner) {}

  bool ShowPage(TKxTabSheet* APage) override;
  // Shows or hides the tab through OnSetPageVisible; false when it already was so.
  bool SetPageVisible(TKxTabSheet* APage, bool AVisible);
  void SetOwnerDrawTabs();
  void UpdateFirstFocus();
  void Loaded() override;

  // The active page, else the only sheet that is visible with its tab hidden, else nil.
  static TKxTabSheet* EffectivePage(TKxPageControl* APageControl);
  static bool IsEffectivePage(TKxPageControl* APageControl, TKxTabSheet* APage);

  TKxGetFirstFocusEvent OnGetFirstFocus;
  TKxSetPageVisibleEvent OnSetPageVisible;

 protected:
  TKvclTabSheet* GetTabSheetClass(TComponent* AOwner) override;
  void Change() override;
  void UpdateActivePage() override;
  void CreateWnd() override;
  void Dispatch(TMessage& AMessage) override;
  TKxTabSheet* CurrentEffectivePage() override { return EffectivePage(this); }

 private:
  void UpdateTabsCaption();
  void DrawOwnTab(int ATabIndex, const TRect& ARect, bool AActive);
  int fRestorePageIndex = -1;
};

class TKxTabSheet : public TKCLTabSheet, public IKxFrameControllerInjection, public IKxFrameControllerKeeper {
  KX_PUBLISHED(TKxTabSheet)
 public:
  explicit TKxTabSheet(TComponent* AOwner) : TKCLTabSheet(AOwner) {}
  ~TKxTabSheet() override;

  HRESULT QueryInterface(const TGUID& AIID, void** AObject) override;
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }

  Ref<IKxFrameController> FrameController() const { return fFrameController; }
  void SetFrameController(const Ref<IKxFrameController>& AValue) override { fFrameController = AValue; }
  Ref<IKxFrameController> GetFrameController() override { return fFrameController; }

  // The page control as the business one; the invalid-cast error for another class.
  TKxPageControl* PageControl() const;

  void DeactivatePage() override;
  void ActivatePage() override;
  bool CanChange() override;

 private:
  Ref<IKxFrameController> fFrameController;
};

void InitializeKxPageControl();
void FinalizeKxPageControl();

}  // namespace kx
