/*
 * Extends the memory dataset with what the business grids and the expression evaluator ask of it.
 * Field questions are answered from the field found by name or, for the class of a column, by an
 * event handler. Opening goes through the inherited OpenCursor, with a size overflow translated
 * and other failures retried once.
 */
#include "data/uKxMemoryData.h"

#include "bo/uHelperTField.h"
#include "data/uDataSet.h"

namespace kx {

const TClassInfo& TKxMemoryDataset::StaticClassInfo() {
  static const TClassInfo info(u"TKxMemoryDataset", &TKALMemoryDataset::StaticClassInfo(),
                               {PublishedEvent(u"OnGetCLSIDForField", &TKxMemoryDataset::OnGetCLSIDForField)});
  return info;
}

TKxMemoryDataset::TKxMemoryDataset(TComponent* AOwner) : TKALMemoryDataset(AOwner) {}

TKxMemoryDataset::~TKxMemoryDataset() = default;

HRESULT TKxMemoryDataset::QueryInterface(const TGUID& AIID, void** AObj) {
  // The pointer goes out without a counted reference: _AddRef and _Release of this class count
  // nothing, so holding the interface does not keep the dataset alive.
  if (AIID == IKxDataSetToEvaluator::IID) {
    *AObj = static_cast<IKxDataSetToEvaluator*>(this);
    return S_OK;
  }
  return TKALMemoryDataset::QueryInterface(AIID, AObj);
}

String TKxMemoryDataset::GetCLSIDForField(const String& AFieldName) {
  String clsid;
  if (OnGetCLSIDForField) OnGetCLSIDForField(this, AFieldName, clsid);
  return clsid;
}

String TKxMemoryDataset::IndexFields() const {
  String result;
  // Sort fields A and B give "A;B;", and no sort fields give an empty string.
  for (int i = 0; i < IndexFieldCount(); ++i) result += IndexField(i)->FieldName() + u";";
  return result;
}

TFieldToEvaluatorData TKxMemoryDataset::GetFieldToEvaluatorData(const String& AFieldName) {
  return TFieldToEvaluatorData::FromField(FindField(AFieldName));
}

String TKxMemoryDataset::GetFieldDisplayText(const String& AFieldName) {
  const TField* field = FindField(AFieldName);
  return field != nullptr ? GetDisplayText(field) : String();
}

void TKxMemoryDataset::OpenCursor(bool AInfoQuery) {
  try {
    TKALMemoryDataset::OpenCursor(AInfoQuery);
  } catch (const ERxMemDSRecordSizeOverflow&) {
    throw EKxDataSetException(SKxRecordSizeExceeded);
  } catch (...) {
    // The one retry starts from a closed cursor: what the failed attempt opened (its default
    // fields, its buffers) would otherwise be taken for the dataset's own.
    CloseCursor();
    // A failure of this second attempt goes on to the caller.
    TKALMemoryDataset::OpenCursor(AInfoQuery);
  }
}

}  // namespace kx
