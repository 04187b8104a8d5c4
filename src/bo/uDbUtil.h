// The common base of every business dataset: a load cache of business objects shared by the rows
// and kept for the dataset's life, a Resync that reports why reading a record from a business
// object failed, an activation that closes without cancelling, and the dataset as the expression
// evaluator and the object framework see it. It has no cursor: record buffers, navigation and
// field values belong to its descendants.
// The platform's Resync is not virtual here: the replacement of its database error applies to
// calls made through this class and its descendants.
#pragma once

#include "bo/iDataSet.h"
#include "core/KxInterfacedObjects.h"
#include "platform/db/DB.h"

namespace kx {

// Declared with the business-object cache; every dataset unit includes this header, so it does not
// pull the business layer's headers in.
class IKxBusinessObjectLoadCache;

class TKxCommonDataSet : public TDataSet, public IKxDataSetToEvaluator, public IKxHeldObject, public IKxInstance {
  KX_PUBLISHED(TKxCommonDataSet)
 public:
  explicit TKxCommonDataSet(TComponent* AOwner);
  ~TKxCommonDataSet() override;

  // The dataset's lifetime is the component's: references are not counted.
  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override;
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }

  // Whether the rows' monikers share one business-object load cache.
  bool LoadCache() const { return fLoadCache; }
  void SetLoadCache(bool AValue) { fLoadCache = AValue; }

  // The dataset's business-object load cache: made on the first read (whether or not LoadCache
  // is on), then ExternalLoadCacheCreated runs once; kept until the dataset is destroyed. Callers
  // include "bo/uKxBusinessObjectCache.h" to use it.
  Ref<IKxBusinessObjectLoadCache> ExternalLoadCache();

  // Sets the platform's Modified flag directly (a dataset marks its header dataset modified).
  void SetModifiedFlag(bool AValue) { SetModified(AValue); }

  virtual bool GetBOF() const { return TDataSet::Bof(); }
  virtual bool GetEOF() const { return TDataSet::Eof(); }
  bool Bof() const { return GetBOF(); }
  bool Eof() const { return GetEOF(); }

  // Opening as the platform opens; closing never cancels first: a dataset closed while editing,
  // inserting or setting a key drops the pending changes without the cancel events.
  void SetActive(bool AValue) override;
  // Nothing while editing or inserting; a database error of the platform's Resync becomes a
  // KxError with the last field-transfer error text when that text is not blank.
  void Resync(TResyncMode AMode);

  // IKxDataSetToEvaluator
  TFieldToEvaluatorData GetFieldToEvaluatorData(const String& AFieldName) override;
  String GetFieldDisplayText(const String& AFieldName) override;
  // IKxHeldObject
  void HoldSelf() override;
  void UnholdSelf() override;
  // IKxInstance
  IInterface* GetInstance() override { return static_cast<IInterface*>(static_cast<TDataSet*>(this)); }

 protected:
  // Hook called once, right after the external load cache has been created.
  virtual void ExternalLoadCacheCreated() {}
  // Empties the load cache of its business objects when LoadCache is on and the cache exists;
  // descendants call it from their own InternalClose.
  void InternalClose() override;

  // The message of the last exception raised while a descendant copied field values from a
  // business object into a record buffer; descendants clear it when they start reading a record.
  String fFieldValueFromBusinessObjectToDatasetLastErrorText;

 private:
  TKxSelfHolder fHolder;
  bool fLoadCache = false;
  Ref<IKxBusinessObjectLoadCache> fExternalLoadCache;
};

}  // namespace kx
