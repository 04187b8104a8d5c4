/*
 * Gives business datasets their opening, closing, row resync and lazily made cache of business
 * objects. Activation drives the platform's cursor calls directly, and the cache survives closing,
 * losing only its loaded objects. Descendants supply the error text that Resync reports in place
 * of a database error.
 */
#include "bo/uDbUtil.h"

#include "bo/uHelperTField.h"
#include "bo/uKxBusinessObjectCache.h"
#include "core/iKRLStrings.h"
#include "core/uKxError.h"

namespace kx {

const TClassInfo& TKxCommonDataSet::StaticClassInfo() {
  static const TClassInfo info(u"TKxCommonDataSet", &TDataSet::StaticClassInfo(),
                               {Published(u"LoadCache", &TKxCommonDataSet::LoadCache, &TKxCommonDataSet::SetLoadCache)});
  return info;
}

TKxCommonDataSet::TKxCommonDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

// Defined here because the header only forward declares the interface that fExternalLoadCache
// holds.
TKxCommonDataSet::~TKxCommonDataSet() = default;

// A match hands out the pointer without _AddRef, since this class counts no references.
HRESULT TKxCommonDataSet::QueryInterface(const TGUID& AIID, void** AObj) {
  if (AIID == IKxDataSetToEvaluator::IID) {
    *AObj = static_cast<IKxDataSetToEvaluator*>(this);
  } else if (AIID == IKxHeldObject::IID) {
    *AObj = static_cast<IKxHeldObject*>(this);
  } else if (AIID == IKxInstance::IID) {
    *AObj = static_cast<IKxInstance*>(this);
  } else {
    return TDataSet::QueryInterface(AIID, AObj);
  }
  return S_OK;
}

void TKxCommonDataSet::SetActive(bool AValue) {
  // While the component is being streamed in, the platform's own handling of the property applies.
  if (ComponentState().Contains(csReading) || ComponentState().Contains(csLoading)) {
    TDataSet::SetActive(AValue);
    return;
  }
  if (Active() == AValue) return;
  if (AValue) {
    DoBeforeOpen();
    try {
      OpenCursor(false);
    } catch (...) {
      // What the cursor opened is closed again before the failure goes on.
      if (State() != dsOpening) CloseCursor();
      throw;
    }
    // A cursor still in dsOpening is not completed here, just as the failure path above does not
    // close it.
    if (State() != dsOpening) OpenCursorComplete();
    return;
  }
  const bool destroying = ComponentState().Contains(csDestroying);
  // During destruction neither close event runs, but the cursor is still closed.
  if (!destroying) DoBeforeClose();
  SetState(dsInactive);
  CloseCursor();
  if (!destroying) DoAfterClose();
}

Ref<IKxBusinessObjectLoadCache> TKxCommonDataSet::ExternalLoadCache() {
  if (!fExternalLoadCache) {
    fExternalLoadCache = MakeRef<TKxBusinessObjectLoadCache>();
    // The field is already assigned, so a hook that calls ExternalLoadCache gets this cache
    // instead of recursing.
    ExternalLoadCacheCreated();
  }
  return fExternalLoadCache;
}

void TKxCommonDataSet::InternalClose() {
  if (fLoadCache && fExternalLoadCache) fExternalLoadCache->ClearLoadedBusinessObjects();
}

void TKxCommonDataSet::Resync(TResyncMode AMode) {
  if (State() == dsEdit || State() == dsInsert) return;
  try {
    TDataSet::Resync(AMode);
  } catch (const EDatabaseError&) {
    // Blank text means no field transfer explains the failure, so the database error goes on
    // unchanged.
    if (KRLString::IsBlank(fFieldValueFromBusinessObjectToDatasetLastErrorText)) throw;
    throw KxError(fFieldValueFromBusinessObjectToDatasetLastErrorText);
  }
}

TFieldToEvaluatorData TKxCommonDataSet::GetFieldToEvaluatorData(const String& AFieldName) {
  return TFieldToEvaluatorData::FromField(FindField(AFieldName));
}

String TKxCommonDataSet::GetFieldDisplayText(const String& AFieldName) {
  const TField* field = FindField(AFieldName);
  return field != nullptr ? GetDisplayText(field) : String();
}

void TKxCommonDataSet::HoldSelf() { fHolder.Hold(GetInstance()); }

void TKxCommonDataSet::UnholdSelf() { fHolder.Unhold(); }

}  // namespace kx
