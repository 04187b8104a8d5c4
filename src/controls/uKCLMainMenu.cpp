/*
 * Supplies the class information that chains the two main menu classes to the platform's own main
 * menu.
 */
#include "controls/uKCLMainMenu.h"

namespace kx {

const TClassInfo& TKCLCustMainMenu::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustMainMenu", &TMainMenu::StaticClassInfo());
  return info;
}

const TClassInfo& TKCLMainMenu::StaticClassInfo() {
  static const TClassInfo info(u"TKCLMainMenu", &TKCLCustMainMenu::StaticClassInfo());
  return info;
}

}  // namespace kx
