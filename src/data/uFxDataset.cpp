/*
 * Small static helpers for datasets: starting a new record, testing for and posting an edit,
 * building field definitions from a row buffer structure, and handing a dataset to scripting code.
 * They keep no state, and the scripting ones just forward to free functions.
 */
#include "data/uFxDataset.h"

#include "backend/uData.h"
#include "data/uDataDataSet.h"
#include "data/uDataSet.h"
#include "platform/rtl/Strings.h"

namespace kx {
namespace {

inline constexpr StringView SFxDatasetUnit = u"data/uFxDataset";

}  // namespace

void CFxDataset::Append(TDataSet* ADataset) {
  Assert(ADataset != nullptr, SFxDatasetUnit, __LINE__);
  // Insert is chosen only for an empty dataset that is not being edited; one with an edit in
  // progress goes to Append even when empty.
  if (ADataset->IsEmpty() && !IsEditMode(ADataset->State())) {
    ADataset->Insert();
  } else {
    ADataset->Append();
  }
}

bool CFxDataset::CanChangeDataset(TDataSet* ADataSet) {
  return ADataSet != nullptr && IsEditMode(ADataSet->State());
}

void CFxDataset::PostIfInEditModes(TDataSet* ADataSet) {
  if (CanChangeDataset(ADataSet)) ADataSet->Post();
}

void CFxDataset::FillDatasetDefs(TKxRowBufferStructure* AStructure, TKxCustomDataSet* ADataSet) {
  TFieldDefs& defs = ADataSet->FieldDefs();
  defs.Clear();
  for (int i = 0; i < AStructure->FieldCount(); ++i) {
    const TKxRowBufferField& field = AStructure->Fields(i);
    TFieldType type = DataDataSetFieldType(field.fDataType);
    // The name overrides the buffer's type, in any letter case: "x$Date" becomes a date-time. This
    // must precede the size choice, which depends on the final type.
    if (UpperCase(field.fFieldName).find(u"$DATE") != String::npos) type = ftDateTime;
    int size = 0;
    // Wide strings are sized in characters, other variable types in bytes; fixed-size types keep
    // 0.
    if (type == ftWideString) {
      size = field.GetCharLength();
    } else if (!DataDataSetFixedSizeType(type)) {
      size = field.GetDataSize();
    }
    defs.Add(field.fFieldName, type, size, true);
  }
}

// The kx:: prefix is needed: without it the name would find this member and the call would
// recurse.
std::intptr_t CFxDataset::ToScriptingInstance(TDataSet* ADataSet) { return kx::ToScriptingInstance(ADataSet); }
std::intptr_t CFxDataset::KxToNativeInt(TDataSet* ADataSet) { return kx::KxToNativeInt(ADataSet); }
void* CFxDataset::ToPointer(TDataSet* ADataSet) { return kx::ToPointer(ADataSet); }
Variant CFxDataset::ToARCScriptingInstance(TDataSet* ADataSet) { return kx::ToARCScriptingInstance(ADataSet); }
Variant CFxDataset::ToARCScriptingInstance(TDataSet* ADataSet, TARCFreeProc AARCFreeProc) {
  return kx::ToARCScriptingInstance(ADataSet, std::move(AARCFreeProc));
}

}  // namespace kx
