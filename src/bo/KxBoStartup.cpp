#include "bo/KxBoStartup.h"

#include "bo/KxKeyboardInput.h"
#include "bo/iKxCore.h"
#include "bo/KxScripting.h"
#include "bo/uKxBOLinkManager.h"
#include "bo/uKxSecurity.h"
#include "bo/uKxCodeTables.h"
#include "bo/uKxObjectSpaceHelpers.h"
#include "bo/uKxStructureManager.h"
#include "bo/uKxTempFile.h"
#include "platform/rtl/Random.h"

namespace kx {

void InitializeKxBo() {
  // The helper routines' unit seeds the pseudo-random generator (random OIDs draw from it).
  Randomize();
  InitializeStructureManager();
  InitializeSecurityOperations();
  InitializeBOLinkManagers();
  InitializeCodeTables();
  InitializeObjectSpaceHelpers();
  InitializeCoreInterfaces();
}

void FinalizeKxBo() {
  FinalizeCoreInterfaces();
  FinalizeObjectSpaceHelpers();
  FinalizeCodeTables();
  FinalizeBOLinkManagers();
  FinalizeSecurityOperations();
  FinalizeStructureManager();
  // What the upper layers installed and did not take back goes with the layer.
  SetKeyboardInput(nullptr);
  SetFileSystemCalls(nullptr);
  CFxScripting::Stop();
}

}  // namespace kx
