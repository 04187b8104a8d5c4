/*
 * Describes the separator action's class to the runtime and builds its menu item, whose "-"
 * caption menus draw as a line.
 */
#include "controls/uKCLSeparatorAction.h"

namespace kx {

const TClassInfo& TKCLCustSeparatorAction::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustSeparatorAction", &TKCLCustAction::StaticClassInfo());
  return info;
}

TMenuItem* TKCLCustSeparatorAction::CreateMenuItem() {
  auto* item = new TMenuItem(this);
  item->SetCaption(u"-");
  return item;
}

}  // namespace kx
