#include "controls/KxControlsStartup.h"

#include "controls/KxKernelKeyboardInput.h"
#include "controls/iKCLFunc.h"
#include "controls/iKCLStyles.h"
#include "controls/uKCLBitmapCodec.h"

namespace kx {

void InitializeKxControls() {
  InitializeKCLStyles();
  InitializeKCLFunc();
  InstallKxBitmapCodec();
  InstallKernelKeyboardInput();
}

void FinalizeKxControls() {
  UninstallKernelKeyboardInput();
  UninstallKxBitmapCodec();
  FinalizeKCLFunc();
  FinalizeKCLStyles();
}

}  // namespace kx
