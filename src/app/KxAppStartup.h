// Start-up and shut-down of the application layer: its units in their order, each with its
// initialisation and finalisation. The runtime core must be started first.
#pragma once

namespace kx {

void InitializeKxApp();
void FinalizeKxApp();

}  // namespace kx
