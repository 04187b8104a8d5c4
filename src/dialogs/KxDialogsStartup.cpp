#include "dialogs/KxDialogsStartup.h"

#include "dialogs/uWaitWin.h"

namespace kx {

void InitializeKxDialogs() { InitializeWaitWin(); }

void FinalizeKxDialogs() { FinalizeWaitWin(); }

}  // namespace kx
