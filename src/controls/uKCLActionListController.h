// The action-list controller turns an action list into user interface: for every action that is
// to be shown it makes a tool control in a control box (a push button, a combo button for a multi
// action, a check box for a check action, a thin panel for a separator), a menu item under a given
// menu item, and binds the control of the form that the action names as its own. Actions kept
// apart go into a second box at the far edge and after a separator in the menu. Every refresh
// throws the previous controls and items away and builds them again; a prepare event decides per
// action whether it is shown. Actions that share a short cut drop it while disabled.
//
// Choices of this build: the classes the controllers build are given as factories (a function
// that makes a control of the class with an owner); the built controls and items are also freed
// when their owners free them first, and the controller forgets them then.
#pragma once

#include <map>
#include <vector>

#include "controls/uKCLAction.h"
#include "controls/uKCLButton.h"
#include "controls/uKCLCheckBox.h"
#include "controls/uKCLControlBox.h"
#include "controls/uKCLCustComboButton.h"
#include "controls/uKCLPanel.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Menus.h"

namespace kx {

class TKCLCustActionListController : public TComponent {
  KX_PUBLISHED(TKCLCustActionListController)
 public:
  using TControlBoxClass = TKCLCustControlBox* (*)(TComponent* AOwner);

  explicit TKCLCustActionListController(TComponent* AOwner);
  ~TKCLCustActionListController() override;

  TCustomActionList* ActionList() const { return fActionList; }
  void SetActionList(TCustomActionList* AValue);
  TKCLCustControlBox* ControlBox() const { return fControlBox; }
  void SetControlBox(TKCLCustControlBox* AValue);
  TMenuItem* MenuItem() const { return fMenuItem; }
  void SetMenuItem(TMenuItem* AValue);
  int ButtonHeight() const { return fButtonHeight; }
  void SetButtonHeight(int AValue) { fButtonHeight = AValue; }
  int SeparatorHeight() const { return fSeparatorHeight; }
  void SetSeparatorHeight(int AValue) { fSeparatorHeight = AValue; }
  int MarginWidth() const { return fMarginWidth; }
  void SetMarginWidth(int AValue) { fMarginWidth = AValue; }
  int ControlsDistance() const { return fControlsDistance; }
  void SetControlsDistance(int AValue) { fControlsDistance = AValue; }
  bool HiddenControlBox() const { return fHiddenControlBox; }
  void SetHiddenControlBox(bool AValue);
  TKCLPrepareActionEvent OnPrepare;

  // Rebuilds the tool controls, menu items and bindings; nothing while a refresh runs.
  void RefreshActions();
  void ClearControls();

  // What the last refresh built and bound.
  const std::vector<TControl*>& BuiltControls() const { return fControls; }
  const std::vector<TMenuItem*>& BuiltMenuItems() const { return fMenuItems; }
  const std::vector<TControl*>& BoundControls() const { return fToolControls; }
  TKCLCustControlBox* KeepApartBox() const { return fKeepApartBox; }

  virtual bool DoPrepareAction(TContainedAction* Action);
  virtual TControl* CreateToolControl(TContainedAction*) { return nullptr; }
  virtual void AdjustToolControl(TContainedAction*, TControl*) {}
  virtual TMenuItem* CreateActionMenuItem(TContainedAction*) { return nullptr; }
  virtual TControl* GetBoundControl(TContainedAction*) { return nullptr; }
  // The class of the kept-apart box; only the derived controllers know it.
  virtual TControlBoxClass GetControlBoxClass() = 0;

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  void PlaceAtEnd(TControl* AControl, TKCLCustControlBox* ABox, TContainedAction* AAction);
  TKCLCustControlBox* EnsureKeepApartBox();

  TCustomActionList* fActionList = nullptr;
  TKCLCustControlBox* fControlBox = nullptr;
  TMenuItem* fMenuItem = nullptr;
  std::vector<TControl*> fControls;
  std::vector<TMenuItem*> fMenuItems;
  std::vector<TControl*> fToolControls;
  TKCLCustControlBox* fKeepApartBox = nullptr;
  int fHiddenControlBoxWidth = 0;
  bool fRefreshActionsIsRunning = false;
  std::map<TShortCut, TKCLCustAction*> fActiveShortCut;
  int fButtonHeight = 25;
  int fSeparatorHeight = 2;
  int fMarginWidth = 10;
  int fControlsDistance = 8;
  bool fHiddenControlBox = false;
};

class TKCLActionListController : public TKCLCustActionListController {
  KX_PUBLISHED(TKCLActionListController)
 public:
  using TButtonClass = TKCLCustButton* (*)(TComponent* AOwner);
  using TCheckBoxClass = TKCLCustCheckBox* (*)(TComponent* AOwner);
  using TSeparatorClass = TKCLCustPanel* (*)(TComponent* AOwner);
  using TComboButtonClass = TKCLCustComboButton* (*)(TComponent* AOwner);

  explicit TKCLActionListController(TComponent* AOwner) : TKCLCustActionListController(AOwner) {}

  bool DoPrepareAction(TContainedAction* Action) override;
  TControl* CreateToolControl(TContainedAction* Action) override;
  void AdjustToolControl(TContainedAction* Action, TControl* Control) override;
  TMenuItem* CreateActionMenuItem(TContainedAction* Action) override;
  TControl* GetBoundControl(TContainedAction* Action) override;
  TControlBoxClass GetControlBoxClass() override;
  virtual TButtonClass GetButtonClass();
  virtual TCheckBoxClass GetCheckBoxClass();
  virtual TSeparatorClass GetSeparatorClass();
  virtual TComboButtonClass GetComboButtonClass();
};

// A control of class T owned by AOwner, seen as its base B: what the class queries answer.
template <typename B, typename T>
B* MakeComponent(TComponent* AOwner) {
  return new T(AOwner);
}

}  // namespace kx
