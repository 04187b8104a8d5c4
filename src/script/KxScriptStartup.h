// Start-up and shut-down of the script engine: its units in their order, each with its
// initialisation and finalisation. The runtime core must be started first.
#pragma once

namespace kx {

void InitializeKxScript();
void FinalizeKxScript();

}  // namespace kx
