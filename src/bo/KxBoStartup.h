// Start-up and shut-down of the business-object core: its units in their order, each with its
// initialisation and finalisation. The application layer must be started first.
#pragma once

namespace kx {

void InitializeKxBo();
void FinalizeKxBo();

}  // namespace kx
