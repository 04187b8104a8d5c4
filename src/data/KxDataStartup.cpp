#include "data/KxDataStartup.h"

#include "data/uDataSet.h"
#include "data/uDynamicSQLConditionFinalSQL.h"
#include "data/uDynamicSQLConditionFullTextSQL.h"
#include "data/uDynamicSQLProgPoints.h"

namespace kx {

void InitializeKxData() {
  InitializeDataSet();
  InitializeDynamicSQLProgPoints();
  InitializeDynamicSQLConditionFinalSQL();
  InitializeDynamicSQLConditionFullTextSQL();
}

void FinalizeKxData() {
  FinalizeDynamicSQLConditionFullTextSQL();
  FinalizeDynamicSQLConditionFinalSQL();
  FinalizeDynamicSQLProgPoints();
  FinalizeDataSet();
}

}  // namespace kx
