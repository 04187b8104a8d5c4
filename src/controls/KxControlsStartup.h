// Start-up and shut-down of the controls layer, in its units' order: the default font of new
// controls, the drawing helpers' caches and delayed events, and the bitmap codec of the image
// seam. The window kernel and the drawing layer must be started first.
#pragma once

namespace kx {

void InitializeKxControls();
void FinalizeKxControls();

}  // namespace kx
