#include "data/KxDataStartup.h"

#include "data/uDynamicSQLProgPoints.h"

namespace kx {

void InitializeKxData() { InitializeDynamicSQLProgPoints(); }

void FinalizeKxData() { FinalizeDynamicSQLProgPoints(); }

}  // namespace kx
