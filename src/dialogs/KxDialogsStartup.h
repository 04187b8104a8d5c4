// Start-up and shut-down of the dialogs layer, in its units' order: the wait windows of every
// thread, the wait form as the starting thread's default board, then the visual dialogs put in
// place of the headless ones, the maker of wait-window objects over a manager and the modal
// dialog base's container with its maker of frame controllers. The controls layer must be
// started first.
#pragma once

namespace kx {

void InitializeKxDialogs();
void FinalizeKxDialogs();

}  // namespace kx
