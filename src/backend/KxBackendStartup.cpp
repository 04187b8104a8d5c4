#include "backend/KxBackendStartup.h"

#include "backend/iDBTypes.h"
#include "backend/iStructureManager.h"

namespace kx {

void InitializeKxBackend() { InitializeDBTypes(); }

void FinalizeKxBackend() {
  // A structure manager the business-object layer installed and did not take back goes with
  // the layer.
  SetStructureManager(nullptr);
}

}  // namespace kx
