// The framework's actions: TKCLCustAction adds what the action-list controller builds tool
// controls and menu items from (shown as a control or a menu item, kept apart, a short caption,
// a tool control of its own, a prepare event), a short cut dropped while the action is disabled,
// a menu-item factory, a hook for extra short cuts, and a click entry point that runs the action
// one message cycle later; TKCLAction adds the default and cancel flags, a text tag, its menu
// item and an execution that counts how deeply actions run inside each other on each thread.
// TKCLActionLink, the push button's action link, appends the short cut to the hint.
#pragma once

#include <cstdint>
#include <functional>

#include "controls/iControls.h"
#include "core/KxAppServices.h"
#include "platform/rtl/Interfaces.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Menus.h"

namespace kx {

class TControl;

// Asked by the controller whether the action is shown.
using TKCLPrepareActionEvent = std::function<void(TObject* Sender, TContainedAction* Action, bool& Active)>;

class TKCLCustAction : public TCustomAction, public IKxAppContext {
  KX_PUBLISHED(TKCLCustAction)
  KX_UNCOUNTED_INTERFACES(IKxAppContext)
 public:
  explicit TKCLCustAction(TComponent* AOwner);
  ~TKCLCustAction() override;

  bool ShowMenuItem() const { return fShowMenuItem; }
  void SetShowMenuItem(bool AValue) { fShowMenuItem = AValue; }
  bool ShowControl() const { return fShowControl; }
  void SetShowControl(bool AValue) { fShowControl = AValue; }
  TControl* ToolControl() const { return fToolControl; }
  void SetToolControl(TControl* AValue);
  bool KeepApart() const { return fKeepApart; }
  void SetKeepApart(bool AValue) { fKeepApart = AValue; }
  String ShortCaption() const { return fShortCaption; }
  void SetShortCaption(const String& AValue) { fShortCaption = AValue; }
  bool GetClearShortCutWhenDisable() const { return fClearShortCutWhenDisable; }
  void SetClearShortCutWhenDisable(bool AValue);
  bool ClearShortCutWhenDisable() const { return fClearShortCutWhenDisable; }
  String ScriptPackageName() const { return fScriptPackageName; }
  void SetScriptPackageName(const String& AValue) { fScriptPackageName = AValue; }
  // The short cut kept while the action is disabled (0: none kept).
  TShortCut SavedShortCut() const { return fShortCut; }
  TKCLPrepareActionEvent OnPrepare;

  void SetEnabled(bool AValue) override;
  void SetName(const String& ANewName) override;
  // The Caption is stored when it is not empty and not the component's name (ignoring case).
  bool IsCaptionStored() const;

  virtual void EnabledChanged() {}
  virtual void Clean() {}
  // A new menu item for the action.
  virtual TMenuItem* CreateMenuItem() = 0;
  // Short cuts beyond the action's own; none here.
  virtual bool HandleExtendedShortCuts(TShortCut AShortCut, TShiftState AShiftState);
  // The click entry point of menu items and buttons: the action runs once, after the present
  // message, however often it is clicked meanwhile.
  virtual void StandardClickEvent(TObject* Sender);
  // StandardClickEvent as a handler to bind (OnClick of a menu item or a button).
  TNotifyEvent StandardClickHandler() { return TNotifyEvent::Of<&TKCLCustAction::StandardClick>(this); }

  // The owner's context when it offers one, else the process's.
  Ref<IKxApplicationContext> GetAppContext() override;

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  void StandardClick(void* ASender) { StandardClickEvent(static_cast<TObject*>(ASender)); }
  bool fShowMenuItem = true;
  bool fShowControl = true;
  TControl* fToolControl = nullptr;
  bool fKeepApart = false;
  String fShortCaption;
  TShortCut fShortCut = 0;
  bool fClearShortCutWhenDisable = false;
  String fScriptPackageName;
};

class TKCLAction : public TKCLCustAction {
  KX_PUBLISHED(TKCLAction)
 public:
  explicit TKCLAction(TComponent* AOwner) : TKCLCustAction(AOwner) {}
  bool Default() const { return fDefault; }
  void SetDefault(bool AValue) { fDefault = AValue; }
  bool Cancel() const { return fCancel; }
  void SetCancel(bool AValue) { fCancel = AValue; }
  String TextTag() const { return fTextTag; }
  void SetTextTag(const String& AValue) { fTextTag = AValue; }

  // Owned by the action; runs it through StandardClickEvent.
  TMenuItem* CreateMenuItem() override;
  // Counts itself in TActionExecuteDeep while the platform's execution runs.
  bool Execute() override;

 private:
  bool fDefault = false;
  bool fCancel = false;
  String fTextTag;
};

// How many TKCLAction executions run on the calling thread.
struct TActionExecuteDeep {
  TActionExecuteDeep() = delete;
  static void BeginExecute();
  static void EndExecute();
  // The running action is the outermost one.
  static bool IsRootExecute();
  static int Depth();
};

class TKCLActionLink : public TControlActionLink {
 public:
  using TControlActionLink::TControlActionLink;
  String ClassName() const override { return u"TKCLActionLink"; }
  // For a TKCLAction the short cut shown is its own, or Enter for a default action without one.
  bool DoShowHint(String& AHintStr) override;
};

}  // namespace kx
