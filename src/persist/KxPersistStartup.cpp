#include "persist/KxPersistStartup.h"

#include "persist/KxAdomXml.h"
#include "persist/libsqlite3Wrapper.h"
#include "persist/uKxParameters.h"
#include "persist/uKxPersistent.h"

namespace kx {

void InitializeKxPersist() {
  // The persistent-class registry needs no start-up; the units that register classes under their
  // fixed ids run here, before the XML units.
  InitializeKxParameters();
  InitializeKxAdomXml();
}

void FinalizeKxPersist() {
  FinalizeSQLite3Wrapper();
  FinalizeKxAdomXml();
  FinalizeKxPersistent();
}

}  // namespace kx
