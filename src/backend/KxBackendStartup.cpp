#include "backend/KxBackendStartup.h"

#include "backend/Backend.Db.h"
#include "backend/Backend.Repos.h"
#include "backend/Backend.Svc.h"
#include "backend/Backend.Types.h"
#include "backend/iDBTypes.h"
#include "backend/iStructureManager.h"
#include "backend/uDataProtectionClassDescriptors.h"
#include "backend/uNonNativeClient.h"
#include "backend/uRepObj.h"

namespace kx {

void InitializeKxBackend() {
  InitializeDBTypes();
  InitializeBackendTypes();
  InitializeBackendRepos();
  InitializeBackendDb();
  InitializeBackendSvc();
  InitializeNonNativeClient();
  InitializeRepObj();
  InitializeDataProtectionClassDescriptors();
}

void FinalizeKxBackend() {
  FinalizeBackendSvc();
  FinalizeNonNativeClient();
  FinalizeBackendTypes();
  // A structure manager the business-object layer installed and did not take back goes with
  // the layer.
  SetStructureManager(nullptr);
}

}  // namespace kx
