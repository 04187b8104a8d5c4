// Start-up and shut-down of the controls layer, in its units' order: the default font of new
// controls, the drawing helpers' caches and delayed events, the bitmap codec of the image seam,
// the kernel's keyboard behind the framework's keyboard seam, the push buttons' style hooks, the
// image-list registry's class in the GUI project's container, the picture formats of the
// styled image, the style manager's class in that container, and the style hooks of the combo
// box, check box, radio groups and memo. The window kernel and the drawing layer must be started
// first.
#pragma once

namespace kx {

void InitializeKxControls();
void FinalizeKxControls();

}  // namespace kx
