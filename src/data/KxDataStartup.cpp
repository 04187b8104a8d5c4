#include "data/KxDataStartup.h"

#include "data/uDynamicSQLDescriptors.h"

namespace kx {

void InitializeKxData() { InitializeDynamicSQLDescriptors(); }

}  // namespace kx
