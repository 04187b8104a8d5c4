/*
 * Carries a data item's operations out on the business object behind its moniker. Each operation
 * first gets the object through BusinessObject() or the moniker, then casts it to the interface it
 * needs: IKxBusinessData for field values, IKxBusinessObjectPersistence for the object space and
 * the stored version. Field writes, refreshes and saves end in DataChanged(), reached only when
 * the call before it did not throw. Both validation methods take their message from GetErrorMsg().
 */
#include "bo/uMonikerData.h"

#include <memory>

#include "bo/iBusinessServices.h"
#include "bo/uKxObjectSpaceHelpers.h"

namespace kx {

namespace {

inline constexpr StringView SGetFieldValues = u"GetFieldValues";
inline constexpr StringView SSetFieldValues = u"SetFieldValues";

}  // namespace

String TKxMonikerData::GetErrorMsg(String& ErrorFld) { return BusinessObject()->GetErrorMsg(ErrorFld); }

// The inner try covers just fetching the object and its state, so a failure there clears the
// parameters; an error while the values are read passes on to the caller after the profile section
// is closed.
void TKxMonikerData::GetFieldValues(TKxParameters* AParams) {
  ProfileEnter(SGetFieldValues);
  try {
    Ref<IKxBusinessObject> object;
    bool invalid;
    try {
      object = BusinessObject();
      invalid = object->GetState().Contains(osInvalid);
    } catch (...) {
      invalid = true;
    }
    if (invalid) {
      for (int i = 0; i < AParams->Count(); ++i) AParams->GetParam(i)->ClearData();
    } else {
      Ref<IKxBusinessData> data = As<IKxBusinessData>(object);
      TKxParameters enabled;
      // True means that the work goes on with the reduced list: the values are read into enabled
      // and then carried back to AParams, the list the caller looks at.
      if (data->ExcludeDisabledFields(AParams, &enabled, false, false)) {
        data->GetFieldValues(&enabled, false);
        data->FillValuesFromEnabledFields(AParams, &enabled, dpfmClear);
      } else {
        data->GetFieldValues(AParams, false);
      }
    }
  } catch (...) {
    ProfileExit(SGetFieldValues);
    throw;
  }
  ProfileExit(SGetFieldValues);
}

// Unlike the read, this has no fallback for an object that cannot be fetched: the error reaches
// the caller. DataChanged() stays inside the try so that ProfileExit also runs when a notification
// throws.
void TKxMonikerData::SetFieldValues(TKxParameters* AParams) {
  ProfileEnter(SSetFieldValues);
  try {
    Ref<IKxBusinessData> data = As<IKxBusinessData>(BusinessObject());
    TKxParameters enabled;
    if (data->ExcludeDisabledFields(AParams, &enabled, true, false)) {
      data->SetFieldValues(&enabled);
      data->FillValuesFromEnabledFields(AParams, &enabled, dpfmIgnore);
    } else {
      data->SetFieldValues(AParams);
    }
    DataChanged();
  } catch (...) {
    ProfileExit(SSetFieldValues);
    throw;
  }
  ProfileExit(SSetFieldValues);
}

void TKxMonikerData::Refresh() {
  if (!HasMoniker()) return;
  Ref<IKxBusinessMoniker> moniker = GetMoniker();
  // Tested on the moniker before GetBusinessObject() is called, so an object not yet loaded is
  // left alone here.
  if (!moniker->IsLoaded() || moniker->GetState().Contains(osNew)) return;
  moniker->GetBusinessObject()->Refresh();
  DataChanged();
}

void TKxMonikerData::Save() {
  BusinessObject()->Save();
  DataChanged();
}

void TKxMonikerData::Delete() { BusinessObject()->Delete(); }

// ACanSave carries the hard result, while Msg is also set when just the soft check fails. With
// Validate() true and SoftValidate() false, ACanSave is true and Msg holds the soft message. The
// returned string is the field in error, which GetErrorMsg() writes into result; it stays empty
// when both checks pass.
String TKxMonikerData::Validate(String& Msg, bool& ACanSave) {
  Msg.clear();
  String result;
  bool ok = false;
  Ref<IKxBusinessObject> object = BusinessObject();
  Ref<IKxObjectSpace> objectSpace = As<IKxBusinessObjectPersistence>(object)->GetObjectSpace();
  const bool wasInTransaction = objectSpace->GetInTransaction();
  if (!wasInTransaction) objectSpace->StartTransaction(taReadCommited);
  try {
    object->Invalidate();
    ACanSave = object->Validate();
    if (ACanSave) ok = object->SoftValidate();
    if (!ok) Msg = GetErrorMsg(result);
    // A failed check is still committed; an exception is what leads to the rollback, including one
    // from Commit() itself. A transaction of the caller is neither committed nor rolled back here.
    if (!wasInTransaction) objectSpace->Commit();
  } catch (...) {
    if (!wasInTransaction) objectSpace->RollBack();
    throw;
  }
  return result;
}

// True needs both CanDelete() and SoftDelete(); ACanDelete alone tells of the first. The second is
// not called when the first refuses, and the field in error is dropped.
bool TKxMonikerData::ValidateDelete(String& Msg, bool& ACanDelete) {
  Msg.clear();
  bool result = false;
  Ref<IKxBusinessObject> object = BusinessObject();
  object->ClearValidateErrors();
  ACanDelete = object->CanDelete();
  if (ACanDelete) result = object->SoftDelete();
  if (!result) {
    String errorField;
    Msg = GetErrorMsg(errorField);
  }
  return result;
}

String TKxMonikerData::GetDisplayName() { return GetMoniker()->GetDisplayName(); }

bool TKxMonikerData::NeedRefreshBeforeEdit() {
  Ref<IKxBusinessObject> object = BusinessObject();
  Ref<IKxBusinessObjectPersistence> persistence = As<IKxBusinessObjectPersistence>(object);
  const TGUID persistClassId = persistence->GetPersistClassID();
  Ref<IKxObjectSpace> objectSpace = persistence->GetObjectSpace();
  const String oid = GetMonikerOID();
  std::int32_t storedVersion = 0;
  if (!CFxDynammicSqlClass::GetObjectVersion(objectSpace, persistClassId, oid, storedVersion)) return false;
  // Compared for difference, not for age: object version 4 needs a refresh against a stored 5 and
  // against a stored 3.
  return object->GetVersion() != storedVersion;
}

}  // namespace kx
