// Start-up and shut-down of the backend layer: its units in their order, each with its
// initialisation and finalisation. The application layer must be started first.
#pragma once

namespace kx {

void InitializeKxBackend();
void FinalizeKxBackend();

}  // namespace kx
