#include "controls/KxControlsStartup.h"

#include "controls/iKCLFunc.h"
#include "controls/iKCLStyles.h"
#include "controls/uKCLBitmapCodec.h"

namespace kx {

void InitializeKxControls() {
  InitializeKCLStyles();
  InitializeKCLFunc();
  InstallKxBitmapCodec();
}

void FinalizeKxControls() {
  UninstallKxBitmapCodec();
  FinalizeKCLFunc();
  FinalizeKCLStyles();
}

}  // namespace kx
