// Hands business code a wait-window object over a wait-window manager. Without a manager the
// object does nothing (StepIt answers false): moniker packages start with one of these.
// The manager belongs to the dialogs layer, which installs how objects over a manager are made;
// until it does, asking for one over a manager raises a clear error.
#pragma once

#include <functional>

#include "app/iWaitWin.h"
#include "platform/rtl/Interfaces.h"

namespace kx {

// The dialogs layer's wait-window manager; opaque here.
class TKxWaitWinManager;

using TKxWaitWinObjectMaker = std::function<Ref<IKxWaitWinObject>(TKxWaitWinManager* AWaitWinManager)>;

class CFxWaitWinObjectFactory {
 public:
  CFxWaitWinObjectFactory() = delete;
  static Ref<IKxWaitWinObject> New(TKxWaitWinManager* AWaitWinManager);
  // The dialogs layer installs its maker at start-up and takes it back (an empty one) at its end.
  static void SetMaker(TKxWaitWinObjectMaker AMaker);
};

}  // namespace kx
