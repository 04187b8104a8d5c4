/*
 * Supplies the business classes for the tool controls by overriding the framework controller's
 * class getters. Each getter creates nothing itself: it returns the address of a MakeComponent
 * instantiation, which pairs the framework type with the business type to build. Changing which
 * control a tool gets therefore means changing the second template argument, while the first stays
 * tied to the getter's return type.
 */
#include "controls/uKxActionListController.h"

#include "controls/uKxButton.h"
#include "controls/uKxCheckBox.h"
#include "controls/uKxComboButton.h"
#include "controls/uKxControlBox.h"
#include "controls/uKxPanel.h"

namespace kx {

const TClassInfo& TKxActionListController::StaticClassInfo() {
  static const TClassInfo info(u"TKxActionListController", &TKCLActionListController::StaticClassInfo());
  return info;
}

TKCLCustActionListController::TControlBoxClass TKxActionListController::GetControlBoxClass() {
  return &MakeComponent<TKCLCustControlBox, TKxControlBox>;
}
TKCLActionListController::TButtonClass TKxActionListController::GetButtonClass() {
  return &MakeComponent<TKCLCustButton, TKxButton>;
}
TKCLActionListController::TCheckBoxClass TKxActionListController::GetCheckBoxClass() {
  return &MakeComponent<TKCLCustCheckBox, TKxCheckBox>;
}
TKCLActionListController::TSeparatorClass TKxActionListController::GetSeparatorClass() {
  return &MakeComponent<TKCLCustPanel, TKxPanel>;
}
TKCLActionListController::TComboButtonClass TKxActionListController::GetComboButtonClass() {
  return &MakeComponent<TKCLCustComboButton, TKxComboButton>;
}

}  // namespace kx
