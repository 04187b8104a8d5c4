/*
 * Brings up the parts of the data layer one after another and takes them down in exactly the
 * reverse order, so each part is finalized while those initialized before it are still up.
 */
#include "data/KxDataStartup.h"

#include "data/uDataSet.h"
#include "data/uDynamicSQLConditionFinalSQL.h"
#include "data/uDynamicSQLConditionFullTextSQL.h"
#include "data/uDynamicSQLProgPoints.h"
#include "data/uKxNotPositionedRowsObjectDataSet.h"

namespace kx {

void InitializeKxData() {
  InitializeDataSet();
  InitializeDynamicSQLProgPoints();
  InitializeDynamicSQLConditionFinalSQL();
  InitializeDynamicSQLConditionFullTextSQL();
  InitializeNotPositionedRowsObjectDataSet();
}

void FinalizeKxData() {
  FinalizeNotPositionedRowsObjectDataSet();
  FinalizeDynamicSQLConditionFullTextSQL();
  FinalizeDynamicSQLConditionFinalSQL();
  FinalizeDynamicSQLProgPoints();
  FinalizeDataSet();
}

}  // namespace kx
