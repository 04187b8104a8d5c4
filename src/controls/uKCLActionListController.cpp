/*
 * Builds a tool box, a menu and a set of bound form controls from an action list, starting from
 * nothing each time. Changing or losing the list, the box or the menu item leads to
 * RefreshActions, which clears the earlier result and walks the actions once. The base class owns
 * that walk and the lists of what was made; the derived class answers its virtual hooks by action
 * type. Free notifications keep dead pointers out of those lists, since a built tool belongs to
 * its action and may be freed before the controller lets go of it.
 */
#include "controls/uKCLActionListController.h"

#include <algorithm>

#include "controls/iDPIScaling.h"
#include "controls/uHelperTControl.h"
#include "controls/uKCLCheckAction.h"
#include "controls/uKCLComboButton.h"
#include "controls/uKCLMultiAction.h"
#include "controls/uKCLSeparatorAction.h"
#include "core/iKRLProperties.h"
#include "core/iKRLStrings.h"
#include "platform/gfx/ImgList.h"
#include "platform/ui/Forms.h"

namespace kx {

namespace {

// Text that is empty or opens with a line break gives an empty string before the tokenizer is
// asked, so a later line is not taken for the first.
String FirstLine(const String& AText) {
  String rest = AText;
  if (rest.empty() || rest[0] == u'\r' || rest[0] == u'\n') return String();
  return KRLToken::GetToken(rest, u"\r\n");
}

// Sizes given at 96 pixels per inch follow the screen.
void ScaleToScreen(TControl* AControl) {
  // Unscaling 100 yields the ratio in percent: a result of 200 turns a 75 by 25 control into 150
  // by 50, and 100 leaves it alone.
  const int m = CFxDPIScaling::UnscaleValue(100);
  if (m != 100) AControl->ChangeScale(m, 100);
}

template <typename T>
void Forget(std::vector<T*>& AList, const TComponent* AComponent) {
  // Compares addresses only and deletes nothing, so it suits a component that is already being
  // destroyed.
  std::erase_if(AList, [AComponent](T* AItem) { return static_cast<const TComponent*>(AItem) == AComponent; });
}

}  // namespace

const TClassInfo& TKCLCustActionListController::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustActionListController", &TComponent::StaticClassInfo());
  return info;
}

TKCLCustActionListController::TKCLCustActionListController(TComponent* AOwner) : TComponent(AOwner) {}

TKCLCustActionListController::~TKCLCustActionListController() {
  // Must come first: the destroying state keeps ClearControls from touching bound controls and
  // Notification from starting a refresh, which would call virtual hooks whose derived part is
  // already gone.
  Destroying();
  ClearControls();
  if (fActionList != nullptr) fActionList->RemoveFreeNotification(this);
  if (fControlBox != nullptr) fControlBox->RemoveFreeNotification(this);
  if (fMenuItem != nullptr) fMenuItem->RemoveFreeNotification(this);
}

void TKCLCustActionListController::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  // A component freed elsewhere leaves all three lists here; otherwise the next ClearControls
  // would delete or unbind a dead pointer.
  Forget(fControls, AComponent);
  Forget(fMenuItems, AComponent);
  Forget(fToolControls, AComponent);
  if (AComponent == fKeepApartBox) fKeepApartBox = nullptr;
  if (AComponent == fControlBox) {
    // The box frees the kept-apart box as its child.
    fKeepApartBox = nullptr;
    fControlBox = nullptr;
    // Without a box the refresh still rebuilds the menu items and the bindings.
    if (!ComponentState().Contains(csDestroying)) RefreshActions();
  }
  if (AComponent == fActionList) {
    fActionList = nullptr;
    if (!ComponentState().Contains(csDestroying)) RefreshActions();
  }
  if (AComponent == fMenuItem) {
    fMenuItem = nullptr;
    if (!ComponentState().Contains(csDestroying)) RefreshActions();
  }
}

void TKCLCustActionListController::SetActionList(TCustomActionList* AValue) {
  if (AValue == fActionList) return;
  if (fActionList != nullptr) fActionList->RemoveFreeNotification(this);
  // Clears before the pointer changes, because ClearControls calls Clean on the actions of the
  // list still held in fActionList.
  ClearControls();
  fActionList = AValue;
  if (AValue != nullptr) AValue->FreeNotification(this);
  RefreshActions();
}

void TKCLCustActionListController::SetControlBox(TKCLCustControlBox* AValue) {
  if (AValue == fControlBox) return;
  if (fControlBox != nullptr) fControlBox->RemoveFreeNotification(this);
  // The member is emptied before the first delete, so the Notification that each delete raises
  // edits an empty list and not the one being walked. The kept-apart box is left to the refresh
  // below.
  for (TControl* control : std::exchange(fControls, {})) delete control;
  fControlBox = AValue;
  if (AValue != nullptr) {
    AValue->FreeNotification(this);
    // The distance is copied at this moment, so SetControlsDistance has to be called before the
    // box is assigned.
    AValue->SetLayoutDistance(fControlsDistance);
  }
  RefreshActions();
}

void TKCLCustActionListController::SetMenuItem(TMenuItem* AValue) {
  if (AValue == fMenuItem) return;
  if (fMenuItem != nullptr) fMenuItem->RemoveFreeNotification(this);
  for (TMenuItem* item : std::exchange(fMenuItems, {})) delete item;
  fMenuItem = AValue;
  if (AValue != nullptr) AValue->FreeNotification(this);
  RefreshActions();
}

// Hiding means width 0, not invisibility. A box 200 wide is remembered as 200, set to 0 and later
// put back to 200; AdjustToolControl leaves the width alone in between.
void TKCLCustActionListController::SetHiddenControlBox(bool AValue) {
  if (AValue == fHiddenControlBox) return;
  fHiddenControlBox = AValue;
  if (fControlBox == nullptr) return;
  if (AValue) {
    fHiddenControlBoxWidth = fControlBox->Width();
    fControlBox->SetWidth(0);
  } else {
    fControlBox->SetWidth(fHiddenControlBoxWidth);
  }
}

// Undoes a refresh. Built tools and menu items are deleted, while bound controls belong to the
// form and are only detached: no action, no click handler, disabled.
void TKCLCustActionListController::ClearControls() {
  if (fActionList != nullptr)
    for (int i = 0; i < fActionList->ActionCount(); ++i)
      if (auto* action = dynamic_cast<TKCLCustAction*>(fActionList->Actions(i))) action->Clean();
  for (TControl* control : std::exchange(fControls, {})) delete control;
  for (TMenuItem* item : std::exchange(fMenuItems, {})) delete item;
  const std::vector<TControl*> bound = std::exchange(fToolControls, {});
  if (!ComponentState().Contains(csDestroying)) {
    for (TControl* control : bound) {
      control->SetAction(nullptr);
      SetOnClick(control, nullptr);
      control->SetEnabled(false);
    }
  }
  for (TControl* control : bound) control->RemoveFreeNotification(this);
  // Goes after the tools, which may sit inside it as children. The member is null before the
  // delete starts.
  delete std::exchange(fKeepApartBox, nullptr);
}

bool TKCLCustActionListController::DoPrepareAction(TContainedAction* Action) {
  bool active = true;
  if (OnPrepare) OnPrepare(this, Action, active);
  return active;
}

// Made on the first kept-apart action of a refresh and shared by the later ones. It has no owner,
// so it lives until its parent box or ClearControls frees it. Needs fControlBox to be set.
TKCLCustControlBox* TKCLCustActionListController::EnsureKeepApartBox() {
  if (fKeepApartBox != nullptr) return fKeepApartBox;
  fKeepApartBox = GetControlBoxClass()(nullptr);
  fKeepApartBox->FreeNotification(this);
  fKeepApartBox->SetCaption(String());
  fKeepApartBox->SetParent(fControlBox);
  fKeepApartBox->SetBevelOuter(bvNone);
  fKeepApartBox->SetAutoSize(true);
  fKeepApartBox->SetLayoutDirection(fControlBox->LayoutDirection());
  fKeepApartBox->SetLayoutDistance(fControlsDistance);
  fKeepApartBox->SetColor(fControlBox->Color());
  fKeepApartBox->SetPanelColor(fControlBox->PanelColor());
  const bool vertical = fControlBox->LayoutDirection() == TKCLCustControlBox::ldVertical ||
                        fControlBox->LayoutDirection() == TKCLCustControlBox::ldVerticalBottom;
  fKeepApartBox->SetAlign(vertical ? alBottom : alRight);
  return fKeepApartBox;
}

void TKCLCustActionListController::PlaceAtEnd(TControl* AControl, TKCLCustControlBox* ABox, TContainedAction* AAction) {
  // The position is set before the parent, so the control enters the box already at its end: in a
  // vertical box 300 high it gets top 300. The reversed directions have their end at 0.
  switch (ABox->LayoutDirection()) {
    case TKCLCustControlBox::ldVertical: AControl->SetTop(ABox->Height()); break;
    case TKCLCustControlBox::ldHorizontal: AControl->SetLeft(ABox->Width()); break;
    case TKCLCustControlBox::ldVerticalBottom: AControl->SetTop(0); break;
    case TKCLCustControlBox::ldHorizontalRight: AControl->SetLeft(0); break;
  }
  AControl->SetParent(ABox);
  AdjustToolControl(AAction, AControl);
}

void TKCLCustActionListController::RefreshActions() {
  // Deleting or creating controls can lead back here through Notification; the nested call returns
  // at once.
  if (fRefreshActionsIsRunning) return;
  fRefreshActionsIsRunning = true;
  TKCLCustControlBox* box = fControlBox;
  if (box != nullptr) box->DisableAlign();
  const auto finish = [&] {
    // Alignment is switched on again only if the box is still the current one, as it may have been
    // freed or replaced during the walk.
    if (box != nullptr && box == fControlBox) box->EnableAlign();
    fRefreshActionsIsRunning = false;
  };
  try {
    ClearControls();
    if (fActionList == nullptr) {
      finish();
      return;
    }
    if (fMenuItem != nullptr) fMenuItem->SubMenuImages = fActionList->Images();
    // Maps each short cut to the first action that uses it in this refresh.
    fActiveShortCut.clear();
    std::vector<TMenuItem*> keptApartItems;
    for (int i = 0; i < fActionList->ActionCount(); ++i) {
      TContainedAction* action = fActionList->Actions(i);
      // A refused action gets no tool, menu item or binding, and its short cut does not count as
      // taken.
      if (!DoPrepareAction(action)) continue;
      auto* kclAction = dynamic_cast<TKCLCustAction*>(action);
      if (kclAction != nullptr) {
        kclAction->SetClearShortCutWhenDisable(false);
        const TShortCut shortCut = kclAction->ShortCut();
        if (shortCut != 0) {
          const auto found = fActiveShortCut.find(shortCut);
          if (found == fActiveShortCut.end()) {
            fActiveShortCut.emplace(shortCut, kclAction);
          } else {
            // With A, B and C on one short cut, A is stored, B marks B and A, and C marks C and A,
            // so all three end up marked. The reset above drops marks from an earlier refresh.
            kclAction->SetClearShortCutWhenDisable(true);
            found->second->SetClearShortCutWhenDisable(true);
          }
        }
      }
      if (fControlBox != nullptr) {
        if (TControl* control = CreateToolControl(action)) {
          control->SetName(u"C" + action->GetName());
          control->SetShowHint(true);
          if (kclAction != nullptr && kclAction->KeepApart()) PlaceAtEnd(control, EnsureKeepApartBox(), action);
          // Only tools that the kept-apart line did not place still lack a parent here.
          if (control->Parent() == nullptr) PlaceAtEnd(control, fControlBox, action);
          control->FreeNotification(this);
          fControls.push_back(control);
        }
      }
      if (fMenuItem != nullptr) {
        if (TMenuItem* item = CreateActionMenuItem(action)) {
          item->SetName(u"M" + action->GetName());
          fMenuItem->Add(item);
          item->FreeNotification(this);
          fMenuItems.push_back(item);
          if (kclAction != nullptr && kclAction->KeepApart()) keptApartItems.push_back(item);
          auto* multi = dynamic_cast<TKCLCustMultiAction*>(action);
          if (multi != nullptr && fControlBox != nullptr && multi->Control() != nullptr) {
            // The multi action's own control becomes a sibling of the box, not a child, and only
            // when the action also got a menu item.
            multi->Control()->SetParent(fControlBox->Parent());
            multi->Control()->SetVisible(true);
          }
        }
      }
      if (TControl* bound = GetBoundControl(action)) {
        // A bound control can be of any class, so the image list is set by property name and only
        // where that property exists.
        if (KRLProperty::HasProperty(bound, u"Images"))
          KRLProperty::SetObjectProp(bound, u"Images", fActionList->Images());
        bound->SetAction(action);
        // Hint and click handler follow SetAction, so they have the last word over what the action
        // hands to the control.
        bound->SetHint(FirstLine(bound->Hint()));
        if (kclAction != nullptr) SetOnClick(bound, kclAction->StandardClickHandler());
        bound->FreeNotification(this);
        fToolControls.push_back(bound);
      }
    }
    if (fKeepApartBox != nullptr) fKeepApartBox->SetTabOrder(32767);
    if (!keptApartItems.empty() && fMenuItem != nullptr) {
      auto* line = new TMenuItem(fMenuItem);
      line->SetCaption(u"-");
      fMenuItem->Add(line);
      line->FreeNotification(this);
      fMenuItems.push_back(line);
      // Each kept-apart item moves to the last place in turn, which keeps their order: A, K1, B,
      // K2, line becomes A, B, K2, line, K1 and then A, B, line, K1, K2.
      for (TMenuItem* item : keptApartItems) item->SetMenuIndex(fMenuItem->Count() - 1);
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// TKCLActionListController

const TClassInfo& TKCLActionListController::StaticClassInfo() {
  static const TClassInfo info(u"TKCLActionListController", &TKCLCustActionListController::StaticClassInfo());
  return info;
}

// The factory builds the concrete class and returns it as its base; a derived controller overrides
// such a query to use another class.
TKCLCustActionListController::TControlBoxClass TKCLActionListController::GetControlBoxClass() {
  return &MakeComponent<TKCLCustControlBox, TKCLControlBox>;
}
TKCLActionListController::TButtonClass TKCLActionListController::GetButtonClass() {
  return &MakeComponent<TKCLCustButton, TKCLButton>;
}
TKCLActionListController::TCheckBoxClass TKCLActionListController::GetCheckBoxClass() {
  return &MakeComponent<TKCLCustCheckBox, TKCLCheckBox>;
}
TKCLActionListController::TSeparatorClass TKCLActionListController::GetSeparatorClass() {
  return &MakeComponent<TKCLCustPanel, TKCLPanel>;
}
TKCLActionListController::TComboButtonClass TKCLActionListController::GetComboButtonClass() {
  return &MakeComponent<TKCLCustComboButton, TKCLComboButton>;
}

// The controller's handler answers first, then the action's own, which can overrule it. Category
// "*" is shown whatever they say, though both still run. Actions of foreign classes are refused.
bool TKCLActionListController::DoPrepareAction(TContainedAction* Action) {
  auto* action = dynamic_cast<TKCLCustAction*>(Action);
  if (action == nullptr) return false;
  bool active = true;
  if (OnPrepare) OnPrepare(this, Action, active);
  if (action->OnPrepare) action->OnPrepare(this, Action, active);
  return active || action->Category() == u"*";
}

// The first matching type wins, and the action becomes owner of the tool. Null means no tool in
// the box.
TControl* TKCLActionListController::CreateToolControl(TContainedAction* Action) {
  auto* custom = dynamic_cast<TKCLCustAction*>(Action);
  if (custom == nullptr || !custom->ShowControl()) return nullptr;
  if (auto* multi = dynamic_cast<TKCLCustMultiAction*>(Action)) {
    TKCLCustComboButton* combo = GetComboButtonClass()(multi);
    combo->SetDefault(multi->Default());
    combo->SetCancel(multi->Cancel());
    combo->SetAction(multi);
    combo->SetHint(multi->ControlHint());
    combo->SetBounds(MarginWidth(), combo->Top(), 75, ButtonHeight());
    // Scaling has to follow SetBounds, whose 75 and ButtonHeight are unscaled sizes.
    ScaleToScreen(combo);
    combo->SetCaptionAlignment(taLeftJustify);
    combo->OnClick = multi->StandardMultiClickHandler();
    if (!multi->ShortCaption().empty()) combo->SetCaption(multi->ShortCaption());
    combo->OnPopup = multi->OnPopup;
    combo->SetForcedMenu(multi->ForcedMenu());
    return combo;
  }
  if (dynamic_cast<TKCLCustSeparatorAction*>(Action) != nullptr) {
    TKCLCustPanel* panel = GetSeparatorClass()(Action);
    panel->SetBounds(MarginWidth(), panel->Top(), 10, SeparatorHeight());
    TControlStyle style = panel->ControlStyle();
    // Without this, the name RefreshActions gives the panel later would show up as its caption.
    style.Exclude(csSetCaption);
    panel->SetControlStyle(style);
    panel->SetCaption(String());
    panel->SetBevelOuter(bvNone);
    panel->SetPanelColor(TKCLCustPanel::pcTransparent);
    return panel;
  }
  if (auto* check = dynamic_cast<TKCLCustCheckAction*>(Action)) {
    TKCLCustCheckBox* box = GetCheckBoxClass()(check);
    box->SetChecked(check->Checked());
    box->SetAction(check);
    if (!check->ShortCaption().empty()) box->SetCaption(check->ShortCaption());
    return box;
  }
  if (auto* action = dynamic_cast<TKCLAction*>(Action)) {
    TKCLCustButton* button = GetButtonClass()(action);
    button->SetAction(action);
    button->SetBounds(MarginWidth(), button->Top(), 75, ButtonHeight());
    ScaleToScreen(button);
    button->SetDefault(action->Default());
    button->SetCancel(action->Cancel());
    button->OnClick = action->StandardClickHandler();
    button->SetCaptionAlignment(taLeftJustify);
    // Replaces the caption taken from the action; an empty short caption keeps it.
    if (!action->ShortCaption().empty()) button->SetCaption(action->ShortCaption());
    return button;
  }
  return nullptr;
}

void TKCLActionListController::AdjustToolControl(TContainedAction* Action, TControl* Control) {
  if (HiddenControlBox() || dynamic_cast<TKCLCustAction*>(Action) == nullptr || ControlBox() == nullptr) return;
  int needed = 0;
  int height = 0;
  const bool defaultPPI = CFxDPIScaling::IsDefaultPPI();
  if (auto* button = dynamic_cast<TKCLCustButton*>(Control)) {
    needed = button->GetOptimalWidth();
    height = defaultPPI ? 0 : CFxDPIScaling::ScaleByPPI(button->Height());
  } else if (auto* check = dynamic_cast<TKCLCustCheckBox*>(Control)) {
    needed = check->GetOptimalWidth();
  }
  if (needed > 0) {
    // Room for border and distance on both sides: border 1 and distance 8 give 18, so a tool
    // needing 120 asks for 138. A box 100 wide grows to that, a wider one stays, and nothing here
    // shrinks it.
    const int frame = 2 * ControlBox()->BorderWidth() + 2 * ControlBox()->LayoutDistance();
    needed += defaultPPI ? frame : CFxDPIScaling::ScaleByPPI(frame);
    if (ControlBox()->Width() < needed) ControlBox()->SetWidth(needed);
  }
  if (height > 0) Control->SetHeight(height);
}

// The caller adds the item to the menu and later deletes it; null leaves the action out of the
// menu.
TMenuItem* TKCLActionListController::CreateActionMenuItem(TContainedAction* Action) {
  auto* action = dynamic_cast<TKCLCustAction*>(Action);
  if (action == nullptr || !action->ShowMenuItem()) return nullptr;
  return action->CreateMenuItem();
}

// The control is only lent: it is bound and unbound but not deleted by the controller.
TControl* TKCLActionListController::GetBoundControl(TContainedAction* Action) {
  auto* action = dynamic_cast<TKCLCustAction*>(Action);
  return action != nullptr ? action->ToolControl() : nullptr;
}

}  // namespace kx
