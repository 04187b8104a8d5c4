#include "persist/KxPersistStartup.h"

#include "persist/KxAdomXml.h"
#include "persist/libsqlite3Wrapper.h"
#include "persist/uContainers.h"
#include "persist/uKxParameters.h"
#include "persist/uKxPersistent.h"
#include "persist/uMarshal.h"

namespace kx {

void InitializeKxPersist() {
  // The persistent-class registry needs no start-up; the units that register classes under their
  // fixed ids run here, before the XML units.
  InitializeKxParameters();
  InitializeKxAdomXml();
  InitializeKxMarshal();
  InitializeKxContainers();
}

void FinalizeKxPersist() {
  FinalizeKxContainers();
  FinalizeKxMarshal();
  FinalizeSQLite3Wrapper();
  FinalizeKxAdomXml();
  FinalizeKxPersistent();
}

}  // namespace kx
