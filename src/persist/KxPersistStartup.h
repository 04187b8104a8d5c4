// Start-up and shutdown of the persistence and XML library: the units' own initialisation steps
// in the library's unit order, and their finalisation in reverse. The module's entry point runs
// these after the runtime core's; tests run them through a fixture, as often as they like.
#pragma once

namespace kx {

void InitializeKxPersist();
void FinalizeKxPersist();

}  // namespace kx
