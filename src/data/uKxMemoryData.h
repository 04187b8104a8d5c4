// The memory dataset the business grids show: the business class bound to a column, the sort
// fields as text, the expression evaluator's view of the dataset, and the framework's own message
// for a record too large for a row.
// An open that fails for another reason is tried once more; what the failed attempt had opened is
// closed before the retry.
#pragma once

#include "bo/iDataSet.h"
#include "data/uKALMemoryData.h"

namespace kx {

class TKxMemoryDataset : public TKALMemoryDataset, public IKxDataSetToEvaluator {
  KX_PUBLISHED(TKxMemoryDataset)
 public:
  using TKxOnGetCLSIDForFieldEvent = TMethodEvent<TObject*, const String&, String&>;

  explicit TKxMemoryDataset(TComponent* AOwner);
  ~TKxMemoryDataset() override;

  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override;
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }

  // The packed CLSID text of the business class whose objects a column holds; empty unless
  // OnGetCLSIDForField says.
  String GetCLSIDForField(const String& AFieldName);
  // Each sort field's name followed by ";", in sort order.
  String IndexFields() const;

  // IKxDataSetToEvaluator
  TFieldToEvaluatorData GetFieldToEvaluatorData(const String& AFieldName) override;
  String GetFieldDisplayText(const String& AFieldName) override;

  TKxOnGetCLSIDForFieldEvent OnGetCLSIDForField;

 protected:
  void OpenCursor(bool AInfoQuery) override;
};

}  // namespace kx
