// Actions and the links that carry them to their clients: an action holds a caption, enabled,
// checked, hint, visible, short cut and image; each change reaches every linked client whose own
// value still equals the action's old one (the client is "linked" in that property). Executing
// a client asks the action, the action asks its list, and the list its OnExecute, before the
// action's own OnExecute runs. A freed action leaves its links empty.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"
#include "platform/ui/ShortCuts.h"

namespace kx {

class TBasicAction;
class TCustomActionList;
class TControl;
class TCustomImageList;

class TBasicActionLink : public TObject {
 public:
  explicit TBasicActionLink(TObject* AClient) : fClient(AClient) {}
  ~TBasicActionLink() override;
  String ClassName() const override { return u"TBasicActionLink"; }

  TBasicAction* Action() const { return fAction; }
  void SetAction(TBasicAction* AValue);
  // Runs the action with AComponent as the component that started it.
  virtual bool Execute(TComponent* AComponent = nullptr);
  virtual bool Update();

 protected:
  friend class TBasicAction;
  friend class TCustomAction;
  virtual void Change() {}
  virtual bool IsOnExecuteLinked() const { return true; }
  virtual void SetOnExecute(const TNotifyEvent&) {}
  TObject* fClient;
  TBasicAction* fAction = nullptr;
};

class TBasicAction : public TComponent {
  KX_PUBLISHED(TBasicAction)
 public:
  explicit TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}
  ~TBasicAction() override;

  virtual bool Execute();
  virtual bool Update();
  TComponent* ActionComponent() const { return fActionComponent; }
  void SetActionComponent(TComponent* AValue) { fActionComponent = AValue; }
  void RegisterChanges(TBasicActionLink* ALink);
  void UnRegisterChanges(TBasicActionLink* ALink);
  int ClientCount() const { return static_cast<int>(fClients.size()); }

  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;

  void SetOnExecute(const TNotifyEvent& AValue);

 protected:
  void Change();
  std::vector<TBasicActionLink*> fClients;

 private:
  TComponent* fActionComponent = nullptr;
};

class TContainedAction : public TBasicAction {
  KX_PUBLISHED(TContainedAction)
 public:
  explicit TContainedAction(TComponent* AOwner) : TBasicAction(AOwner) {}
  ~TContainedAction() override;

  TCustomActionList* ActionList() const { return fActionList; }
  void SetActionList(TCustomActionList* AValue);
  String Category() const { return fCategory; }
  void SetCategory(const String& AValue) { fCategory = AValue; }
  int Index() const;
  bool Execute() override;
  bool Update() override;

 private:
  friend class TCustomActionList;
  void SetActionListField(TCustomActionList* AValue) { fActionList = AValue; }
  TCustomActionList* fActionList = nullptr;
  String fCategory;
};

// Asked before an action's hint is shown: it may change the text or forbid the hint.
using THintEvent = std::function<void(String& HintStr, bool& CanShow)>;

class TCustomAction : public TContainedAction {
  KX_PUBLISHED(TCustomAction)
 public:
  explicit TCustomAction(TComponent* AOwner) : TContainedAction(AOwner) {}

  String Caption() const { return fCaption; }
  void SetCaption(const String& AValue);
  bool Enabled() const { return fEnabled; }
  virtual void SetEnabled(bool AValue);
  bool Checked() const { return fChecked; }
  void SetChecked(bool AValue);
  String Hint() const { return fHint; }
  void SetHint(const String& AValue);
  bool Visible() const { return fVisible; }
  void SetVisible(bool AValue);
  TShortCut ShortCut() const { return fShortCut; }
  void SetShortCut(TShortCut AValue);
  int ImageIndex() const { return fImageIndex; }
  void SetImageIndex(int AValue);
  int HelpContext() const { return fHelpContext; }
  void SetHelpContext(int AValue);
  bool AutoCheck() const { return fAutoCheck; }
  void SetAutoCheck(bool AValue) { fAutoCheck = AValue; }
  int GroupIndex() const { return fGroupIndex; }
  void SetGroupIndex(int AValue);

  // Updates first; an enabled auto-check action toggles Checked; runs only when enabled.
  bool Execute() override;
  // OnHint on the text; whether the hint may show (true without a handler).
  virtual bool DoHint(String& AHintStr);
  THintEvent OnHint;

 private:
  String fCaption;
  bool fEnabled = true;
  bool fChecked = false;
  String fHint;
  bool fVisible = true;
  TShortCut fShortCut = 0;
  int fImageIndex = -1;
  int fHelpContext = 0;
  bool fAutoCheck = false;
  int fGroupIndex = 0;
};

class TAction : public TCustomAction {
  KX_PUBLISHED(TAction)
 public:
  explicit TAction(TComponent* AOwner) : TCustomAction(AOwner) {}
};

// The link a client of TCustomAction has: a property is linked while the client's value
// equals the action's, so a value the client set itself stays.
class TActionLink : public TBasicActionLink {
 public:
  using TBasicActionLink::TBasicActionLink;
  String ClassName() const override { return u"TActionLink"; }

 protected:
  friend class TCustomAction;
  virtual bool IsCaptionLinked() const { return fAction != nullptr; }
  virtual bool IsCheckedLinked() const { return fAction != nullptr; }
  virtual bool IsEnabledLinked() const { return fAction != nullptr; }
  virtual bool IsHintLinked() const { return fAction != nullptr; }
  virtual bool IsVisibleLinked() const { return fAction != nullptr; }
  virtual bool IsShortCutLinked() const { return fAction != nullptr; }
  virtual bool IsImageIndexLinked() const { return fAction != nullptr; }
  virtual bool IsHelpContextLinked() const { return fAction != nullptr; }
  virtual void SetCaption(const String&) {}
  virtual void SetChecked(bool) {}
  virtual void SetEnabled(bool) {}
  virtual void SetHint(const String&) {}
  virtual void SetVisible(bool) {}
  virtual void SetShortCut(TShortCut) {}
  virtual void SetImageIndex(int) {}
  virtual void SetHelpContext(int) {}
  TCustomAction* CustomAction() const;
};

// A control's link: caption, enabled, hint, visible and the click handler.
class TControlActionLink : public TActionLink {
 public:
  explicit TControlActionLink(TControl* AClient);
  String ClassName() const override { return u"TControlActionLink"; }
  // The text of the control's hint: the action's hint event runs on it and, when it allows
  // the hint and the application shows short cuts in hints, a non-empty text gets the action's
  // short cut in parentheses. Whether the hint shows.
  virtual bool DoShowHint(String& AHintStr);
  // The control reads the whole action again, as after a change of it (no defaults kept).
  void ReadAction();

 protected:
  bool IsCaptionLinked() const override;
  bool IsEnabledLinked() const override;
  bool IsHintLinked() const override;
  bool IsVisibleLinked() const override;
  bool IsOnExecuteLinked() const override;
  void SetCaption(const String& AValue) override;
  void SetEnabled(bool AValue) override;
  void SetHint(const String& AValue) override;
  void SetVisible(bool AValue) override;
  void SetOnExecute(const TNotifyEvent& AValue) override;
  TControl* fControl;
};

using TActionEvent = std::function<void(TBasicAction* Action, bool& Handled)>;

class TCustomActionList : public TComponent {
  KX_PUBLISHED(TCustomActionList)
 public:
  explicit TCustomActionList(TComponent* AOwner) : TComponent(AOwner) {}
  ~TCustomActionList() override;

  int ActionCount() const { return static_cast<int>(fActions.size()); }
  TContainedAction* Actions(int AIndex) const { return fActions.at(static_cast<std::size_t>(AIndex)); }
  void AddAction(TContainedAction* AAction);
  void RemoveAction(TContainedAction* AAction);
  int IndexOf(const TContainedAction* AAction) const;
  // OnExecute (or OnUpdate) of the list decides first; true when it handled the action.
  virtual bool ExecuteAction(TBasicAction* AAction);
  virtual bool UpdateAction(TBasicAction* AAction);
  // The enabled action of that short cut runs; whether there was one.
  bool IsShortCut(TShortCut AShortCut);
  bool State() const { return fEnabled; }
  void SetState(bool AEnabled) { fEnabled = AEnabled; }
  // The images of the list's actions (nil: none); forgotten when the list is freed.
  TCustomImageList* Images() const { return fImages; }
  void SetImages(TCustomImageList* AValue);

  TActionEvent OnExecute;
  TActionEvent OnUpdate;
  TNotifyEvent OnChange;

 private:
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  std::vector<TContainedAction*> fActions;
  bool fEnabled = true;
  TCustomImageList* fImages = nullptr;
};

class TActionList : public TCustomActionList {
  KX_PUBLISHED(TActionList)
 public:
  explicit TActionList(TComponent* AOwner) : TCustomActionList(AOwner) {}
};

}  // namespace kx
