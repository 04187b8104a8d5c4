#include "bo/KxBoStartup.h"

#include "bo/KxKeyboardInput.h"
#include "bo/uKxCodeTables.h"
#include "bo/uKxTempFile.h"
#include "platform/rtl/Random.h"

namespace kx {

void InitializeKxBo() {
  // The helper routines' unit seeds the pseudo-random generator (random OIDs draw from it).
  Randomize();
  InitializeCodeTables();
}

void FinalizeKxBo() {
  FinalizeCodeTables();
  // What the upper layers installed and did not take back goes with the layer.
  SetKeyboardInput(nullptr);
  SetFileSystemCalls(nullptr);
}

}  // namespace kx
