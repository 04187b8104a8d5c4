// Routines on datasets that the business grids and dialogs share: append or insert, post while
// editing, field definitions from a row-buffer structure, and a dataset reference in the forms
// scripts take.
#pragma once

#include <cstdint>

#include "core/uKRLScripting.h"
#include "platform/db/DB.h"

namespace kx {

class TKxCustomDataSet;
class TKxRowBufferStructure;

class CFxDataset {
 public:
  CFxDataset() = delete;

  // Insert on an empty dataset that is not being edited, Append otherwise; ADataset must be assigned.
  static void Append(TDataSet* ADataset);
  // True exactly in dsEdit, dsInsert and dsSetKey; false for nil.
  static bool CanChangeDataset(TDataSet* ADataSet);
  static void PostIfInEditModes(TDataSet* ADataSet);
  // Clears the field definitions and adds one required definition per field of the structure.
  static void FillDatasetDefs(TKxRowBufferStructure* AStructure, TKxCustomDataSet* ADataSet);

  static std::intptr_t ToScriptingInstance(TDataSet* ADataSet);
  static std::intptr_t KxToNativeInt(TDataSet* ADataSet);
  static void* ToPointer(TDataSet* ADataSet);
  static Variant ToARCScriptingInstance(TDataSet* ADataSet);
  static Variant ToARCScriptingInstance(TDataSet* ADataSet, TARCFreeProc AARCFreeProc);
};

}  // namespace kx
