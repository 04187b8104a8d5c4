// Where the controls get the framework's popup menu. The framework menu is built by the dialogs
// layer, above these controls; it installs its factory here when it starts. Until then (and after
// it resets the factory) the platform's popup menu serves.
#pragma once

#include <functional>

#include "platform/ui/Menus.h"

namespace kx {

// A new popup menu owned by AOwner.
using TKCLPopupMenuFactory = std::function<TPopupMenu*(TComponent* AOwner)>;

// Installs the factory; an empty one puts back the platform's menu.
void SetKCLPopupMenuFactory(TKCLPopupMenuFactory AFactory);
// A new framework popup menu (the platform's one while no factory is installed).
TPopupMenu* CreateKCLPopupMenu(TComponent* AOwner);

}  // namespace kx
