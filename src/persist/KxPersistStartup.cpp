#include "persist/KxPersistStartup.h"

#include "persist/KxAdomXml.h"
#include "persist/uKxPersistent.h"

namespace kx {

void InitializeKxPersist() {
  // The persistent-class registry needs no start-up; the units that register classes under their
  // fixed ids run here, before the XML units.
  InitializeKxAdomXml();
}

void FinalizeKxPersist() {
  FinalizeKxAdomXml();
  FinalizeKxPersistent();
}

}  // namespace kx
