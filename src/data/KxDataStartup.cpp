#include "data/KxDataStartup.h"

#include "data/uDataSet.h"
#include "data/uDynamicSQLProgPoints.h"

namespace kx {

void InitializeKxData() {
  InitializeDataSet();
  InitializeDynamicSQLProgPoints();
}

void FinalizeKxData() {
  FinalizeDynamicSQLProgPoints();
  FinalizeDataSet();
}

}  // namespace kx
