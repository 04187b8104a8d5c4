// Start-up and shutdown of the runtime core library: the units' own initialisation steps in
// the order the library needs them (the process code page first), and their finalisation in
// reverse. The module's entry point runs these; tests run them through a fixture, as often as
// they like in one process.
#pragma once

namespace kx {

void InitializeKxCore();
void FinalizeKxCore();

}  // namespace kx
