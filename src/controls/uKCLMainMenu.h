// The component layer's main menus: plain descendants of the platform's main menu that the
// framework's forms place, without behaviour of their own.
#pragma once

#include "platform/ui/Menus.h"

namespace kx {

class TKCLCustMainMenu : public TMainMenu {
  KX_PUBLISHED(TKCLCustMainMenu)
 public:
  explicit TKCLCustMainMenu(TComponent* AOwner) : TMainMenu(AOwner) {}
};

class TKCLMainMenu : public TKCLCustMainMenu {
  KX_PUBLISHED(TKCLMainMenu)
 public:
  explicit TKCLMainMenu(TComponent* AOwner) : TKCLCustMainMenu(AOwner) {}
};

}  // namespace kx
