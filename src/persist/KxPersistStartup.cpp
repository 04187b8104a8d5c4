#include "persist/KxPersistStartup.h"

#include "persist/KxAdomXml.h"

namespace kx {

void InitializeKxPersist() { InitializeKxAdomXml(); }

void FinalizeKxPersist() { FinalizeKxAdomXml(); }

}  // namespace kx
