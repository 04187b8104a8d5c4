#include "data/uFxDataset.h"

#include "backend/uData.h"
#include "data/uDataSet.h"
#include "platform/rtl/Strings.h"

namespace kx {
namespace {

inline constexpr StringView SFxDatasetUnit = u"data/uFxDataset";

TFieldType FieldTypeOfDataType(TKxDataType AType) {
  switch (AType) {
    case dtString: return ftWideString;
    case dtSmallint: return ftSmallint;
    case dtInteger: return ftInteger;
    case dtWord: return ftWord;
    case dtBoolean: return ftBoolean;
    case dtFloat: return ftFloat;
    case dtCurrency: return ftCurrency;
    case dtBCD: return ftBCD;
    case dtDate: return ftDate;
    case dtTime: return ftTime;
    case dtDateTime: return ftDateTime;
    case dtBytes:
    case dtVarBytes:
    case dtBlob: return ftBlob;
    case dtAutoInc: return ftAutoInc;
    case dtMemo: return ftWideMemo;
    case dtGraphic: return ftGraphic;
    case dtFmtMemo: return ftFmtMemo;
    case dtTypedBinary: return ftTypedBinary;
    case dtCursor: return ftCursor;
    case dtInt64: return ftLargeint;
    default: return ftUnknown;
  }
}

bool IsFixedSizeFieldType(TFieldType AType) {
  switch (AType) {
    case ftUnknown:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftAutoInc:
    case ftLargeint:
      return true;
    default:
      return false;
  }
}

}  // namespace

void CFxDataset::Append(TDataSet* ADataset) {
  Assert(ADataset != nullptr, SFxDatasetUnit, __LINE__);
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
    TFieldType type = FieldTypeOfDataType(field.fDataType);
    if (UpperCase(field.fFieldName).find(u"$DATE") != String::npos) type = ftDateTime;
    int size = 0;
    if (type == ftWideString) {
      size = field.GetCharLength();
    } else if (!IsFixedSizeFieldType(type)) {
      size = field.GetDataSize();
    }
    defs.Add(field.fFieldName, type, size, true);
  }
}

std::intptr_t CFxDataset::ToScriptingInstance(TDataSet* ADataSet) { return kx::ToScriptingInstance(ADataSet); }
std::intptr_t CFxDataset::KxToNativeInt(TDataSet* ADataSet) { return kx::KxToNativeInt(ADataSet); }
void* CFxDataset::ToPointer(TDataSet* ADataSet) { return kx::ToPointer(ADataSet); }
Variant CFxDataset::ToARCScriptingInstance(TDataSet* ADataSet) { return kx::ToARCScriptingInstance(ADataSet); }
Variant CFxDataset::ToARCScriptingInstance(TDataSet* ADataSet, TARCFreeProc AARCFreeProc) {
  return kx::ToARCScriptingInstance(ADataSet, std::move(AARCFreeProc));
}

}  // namespace kx
