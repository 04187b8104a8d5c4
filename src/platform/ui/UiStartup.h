// The window kernel's start and end: the calling thread becomes the main thread, a change of the
// active style reaches every control; at the end the application and screen, every window, timer,
// queued message, input state, the clipboard and the recorded beeps are forgotten, so the
// framework can start again.
#pragma once

namespace kx {

void InitializeUILibrary();
void FinalizeUILibrary();

}  // namespace kx
