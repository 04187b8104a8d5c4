// The multi action: one action that stands for a list of choices. In a menu it becomes an item
// with one sub-item per choice (or a single item for a single choice); in a tool bar the
// controller shows it as a combo button. Choice i runs OnExecuteItem(Sender, i). Choices nest
// into sub-menus by a delimiter, carry short cuts of their own (Ctrl+1 to Ctrl+9 or an explicit
// list), and the Shift-modified short cut offers all of them in a choice dialog. A popup menu can
// be turned into a multi action whose choices mirror its items.
//
// Choices of this build: the platform's "disable an action without an execute handler" does not
// exist here, so the constructor has nothing to turn off; the popup menu mirrored by
// CreatePopupMenuAction is any popup menu (the framework menu derives from it).
#pragma once

#include <memory>

#include "controls/uKCLAction.h"
#include "controls/uKCLCustComboButton.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menus.h"

namespace kx {

class TKCLMultiMenuControl;

inline constexpr StringView SChoiceNotSupported = u"Choice is not a supported method in class TKCLMultiMenuControl.";

// Lines of short-cut texts; each line keeps the short cut parsed from it (0 for none).
class TKCLShortCutList : public TStringList {
 public:
  String ClassName() const override { return u"TKCLShortCutList"; }
  TShortCut ShortCuts(int AIndex) const { return GetShortCuts(AIndex); }
  TShortCut GetShortCuts(int AIndex) const;

 protected:
  void InsertItem(int AIndex, StringView AText, TStringsObject AObject) override;
};

// The action of the multi action's own menu item: it mirrors the multi action and runs nothing.
class TMenuItemAction : public TAction {
  KX_PUBLISHED(TMenuItemAction)
 public:
  explicit TMenuItemAction(TComponent* AOwner);

 private:
  void OnExecuteEvent(void*) {}
};

class TKCLCustMultiAction : public TKCLAction {
  KX_PUBLISHED(TKCLCustMultiAction)
 public:
  explicit TKCLCustMultiAction(TComponent* AOwner);
  ~TKCLCustMultiAction() override;

  TStringList& Items() { return *fItems; }
  void SetItems(const TStrings& AValue) { fItems->Assign(AValue); }
  TComboButtonOnClickEvent OnExecuteItem;
  TKCLMultiMenuControl* Control() const { return fControl; }
  bool ShortCutCtrlNumber() const { return fShortCutCtrlNumber; }
  void SetShortCutCtrlNumber(bool AValue) { fShortCutCtrlNumber = AValue; }
  String SubItemsDelimiter() const { return fSubItemsDelimiter; }
  void SetSubItemsDelimiter(const String& AValue) { fSubItemsDelimiter = AValue; }
  TKCLShortCutList& ExtendedShortCuts() { return *fExtendedShortCuts; }
  void SetExtendedShortCuts(const TStrings& AValue) { fExtendedShortCuts->Assign(AValue); }
  bool IsExtendedShortCutsStored() const { return fExtendedShortCuts->Count() > 0; }
  int ChoiceDefault() const { return fChoiceDefault; }
  void SetChoiceDefault(int AValue) { fChoiceDefault = AValue; }
  TComboButtonOnPopupEvent OnPopup;
  bool ForcedMenu() const { return fForcedMenu; }
  void SetForcedMenu(bool AValue) { fForcedMenu = AValue; }
  bool EnableShiftModify() const { return fEnableShiftModify; }
  void SetEnableShiftModify(bool AValue) { fEnableShiftModify = AValue; }
  int ExecuteItem_Index() const { return fExecuteItem_Index; }
  // The first line of the hint, with Enter for a default action and the first choice.
  String ControlHint() { return GetControlHint(); }
  String GetControlHint();

  virtual TKCLMultiMenuControl* CreateMultiMenuControl(TComponent* AOwner);
  // Runs choice AIndex: directly, or through the action list and the application first.
  virtual void ExecuteItem(int AIndex, bool AWithoutActionListCheck);

  void EnabledChanged() override;
  void Clean() override { fControl = nullptr; }
  // A menu item owned by the action, with the menu control that fills it.
  TMenuItem* CreateMenuItem() override;
  bool HandleExtendedShortCuts(TShortCut AShortCut, TShiftState AShiftState) override;
  void StandardClickEvent(TObject* Sender) override;
  bool Execute() override;

  void StandardMultiClickEvent(TObject* Sender, int Index);
  TComboButtonOnClickEvent StandardMultiClickHandler() {
    return TComboButtonOnClickEvent::Of<&TKCLCustMultiAction::StandardMultiClickEvent>(this);
  }
  // Every client that is a control's link reads the action again.
  void RefreshClients();

  // A multi action owned by AOwner whose choices mirror AMenu's items.
  static TKCLCustMultiAction* CreatePopupMenuAction(TComponent* AOwner, const String& ACaption, TPopupMenu* AMenu);

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  void ItemsChanged(void*) { RefreshClients(); }
  std::unique_ptr<TStringList> fItems;
  int fDelayedIndex = 0;
  TKCLMultiMenuControl* fControl = nullptr;
  bool fShortCutCtrlNumber = false;
  String fSubItemsDelimiter;
  std::unique_ptr<TKCLShortCutList> fExtendedShortCuts;
  int fChoiceDefault = 0;
  bool fForcedMenu = false;
  bool fEnableShiftModify = true;
  int fExecuteItem_Index = 0;
};

class TKCLMultiAction : public TKCLCustMultiAction {
  KX_PUBLISHED(TKCLMultiAction)
 public:
  explicit TKCLMultiAction(TComponent* AOwner) : TKCLCustMultiAction(AOwner) {}
};

// The hidden client of the multi action that owns its menu: its Items fill the menu item that
// owns it.
class TKCLMultiMenuControl : public TControl {
  KX_PUBLISHED(TKCLMultiMenuControl)
 public:
  explicit TKCLMultiMenuControl(TComponent* AOwner);
  ~TKCLMultiMenuControl() override;

  TStringList& Items() { return *fItems; }
  void SetItems(const TStrings& AValue) { fItems->Assign(AValue); }
  TMenuItem* MenuItem() const { return fMenuItem; }
  TShortCut ShortCut() const { return fShortCut; }
  void SetShortCut(TShortCut AValue) { fShortCut = AValue; }
  TComboButtonOnClickEvent OnClick;

  // Rebuilds the menu of the owning menu item.
  void ItemsChanged(void* ASender);
  // The "..." item: the base class cannot offer the choices.
  virtual void Choice();
  void MenuItemClick(void* ASender);
  void DoClick(TObject* Sender, int Index);

 protected:
  friend class TKCLCustMultiAction;
  void ActionChange(TObject* ASender, bool ACheckDefaults) override;
  std::unique_ptr<TControlActionLink> CreateActionLink() override;

 private:
  std::unique_ptr<TStringList> fItems;
  TMenuItem* fMenuItem = nullptr;
  TShortCut fShortCut = 0;
};

// The menu control's link: what the platform applies to the control also reaches the menu
// item's own action.
class TKCLMultiMenuActionLink : public TControlActionLink {
 public:
  using TControlActionLink::TControlActionLink;
  String ClassName() const override { return u"TKCLMultiMenuActionLink"; }

 protected:
  void SetCaption(const String& AValue) override;
  void SetEnabled(bool AValue) override;
  void SetHint(const String& AValue) override;
  void SetVisible(bool AValue) override;

 private:
  TMenuItemAction* ItemAction() const;
};

// Joins a popup menu and the multi action that mirrors it.
class TKCLPopupMenuActionEventHolder : public TComponent {
  KX_PUBLISHED(TKCLPopupMenuActionEventHolder)
 public:
  explicit TKCLPopupMenuActionEventHolder(TComponent* AOwner) : TComponent(AOwner) {}
  ~TKCLPopupMenuActionEventHolder() override;
  TKCLCustMultiAction* Action() const { return fAction; }
  void SetAction(TKCLCustMultiAction* AValue);
  TPopupMenu* Menu() const { return fMenu; }
  void SetMenu(TPopupMenu* AValue);

  // The action's choices again from the menu tree.
  void MenuChanged();
  void Prepare(TObject* Sender, TContainedAction* Action, bool& Active);
  void ExecuteItem(TObject* Sender, int Index);

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  TKCLCustMultiAction* fAction = nullptr;
  TPopupMenu* fMenu = nullptr;
};

}  // namespace kx
