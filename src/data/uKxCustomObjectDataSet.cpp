/*
 * Implements a dataset whose records stand for business objects. During an insert the object is
 * fNewObject, kept until post or cancel; otherwise it comes from the moniker of a data item.
 * Values travel from the object through the shared Row() parameters into the record buffer,
 * limited to the fields the object leaves enabled, and linked datasets are then notified. Failed
 * saves and deletes are turned into messages, reloads or database errors. Creating objects and
 * reading the field structure at run time need an object space, found through an event or the
 * owning components.
 */
#include "data/uKxCustomObjectDataSet.h"

#include <utility>

#include "app/KxDialogs.h"
#include "app/uFrameworkHelpers.h"
#include "core/KALCRC32.h"
#include "core/iKRLBuffers.h"
#include "core/uKxError.h"
#include "bo/iKxCore.h"
#include "bo/uBusObjExt.h"
#include "bo/uKxBusinessObjectCache.h"
#include "core/KxAppServices.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TypInfo.h"
#include "platform/db/DB.h"
#include "platform/ui/Controls.h"

namespace kx {
namespace {

inline constexpr StringView SCustomObjectDataSetUnit = u"data/uKxCustomObjectDataSet";

// Runs the call when the scope ends, however it ends.
template <class F>
class TOnScopeExit {
 public:
  explicit TOnScopeExit(F ACall) : fCall(std::move(ACall)) {}
  // Copying is ruled out because a copy would run the call a second time.
  TOnScopeExit(const TOnScopeExit&) = delete;
  TOnScopeExit& operator=(const TOnScopeExit&) = delete;
  // Runs during stack unwinding too, so the call must not throw: an exception leaving a destructor
  // ends the program.
  ~TOnScopeExit() { fCall(); }

 private:
  F fCall;
};

// Nil both for a nil object and for one that does not offer IKxBusinessData, so callers need a
// single test.
Ref<IKxBusinessData> DataOf(const Ref<IKxBusinessObject>& AObject) {
  Ref<IKxBusinessData> data;
  if (AObject) Supports<IKxBusinessData>(AObject, data);
  return data;
}

// The business classes whose objects decide, through a link to them, which fields of the linking
// object the logged user may see.
inline constexpr TGUID ProtectionDecidingClasses[] = {
    TGUID::FromLiteral("{C8AE0624-B1B5-11D1-950D-0000E8D78F59}"),
    TGUID::FromLiteral("{6817F487-E1E5-40CA-9724-8F7C5944F2F1}"),
    TGUID::FromLiteral("{5B0190E2-BCCA-11D1-950D-0000E8D78F59}"),
    TGUID::FromLiteral("{C78C0122-2625-4298-94C3-E789E6116CFC}"),
};

// Owned objects do not count, even when their class is in the list: the field must be a plain link
// to an object of its own.
bool DecidesProtection(const TKxBusinessFieldDescRecord& ADesc) {
  if (!ADesc.Kind.Contains(fkObjectLink) || ADesc.Kind.Contains(fkOwned)) return false;
  for (const TGUID& clsid : ProtectionDecidingClasses)
    if (ADesc.CLSID == clsid) return true;
  return false;
}

// Answers a query for one interface of the dataset.
template <class I>
bool Answer(TKxCustomObjectDataSet* ADataSet, const TGUID& AIID, void** AObj) {
  if (AIID != I::IID) return false;
  *AObj = static_cast<I*>(ADataSet);
  return true;
}

}  // namespace

template <>
PTypeInfo TypeInfoOf<TKxFieldsSource>() {
  static const TTypeInfo info = EnumTypeInfo(u"TKxFieldsSource", {u"fsFixed", u"fsUser", u"fsBoth"});
  return &info;
}

namespace {
Ref<IKxContext> OwnContext(TComponent* AComponent) {
  if (AComponent == nullptr) return nullptr;
  Ref<IKxContextualObject> contextual;
  auto* asInterface = dynamic_cast<IInterface*>(static_cast<TObject*>(AComponent));
  // A cast to IInterface gives null when the component inherits it along several interface bases,
  // because the target is ambiguous. The second cast goes through IKxContextualObject, which names
  // one path.
  if (asInterface == nullptr) {
    auto* direct = dynamic_cast<IKxContextualObject*>(static_cast<TObject*>(AComponent));
    asInterface = direct != nullptr ? static_cast<IInterface*>(direct) : nullptr;
  }
  if (!Supports<IKxContextualObject>(asInterface, contextual)) return nullptr;
  return contextual->GetContext();
}

// Searches from near to far: the component, its owner, the dataset of a data source, then for a
// control the parent, where the same search starts again. It ends at a control without a parent,
// since nil answers nil.
Ref<IKxContext> ContextOfComponent(TComponent* AComponent) {
  if (AComponent == nullptr) return nullptr;
  if (Ref<IKxContext> context = OwnContext(AComponent)) return context;
  if (Ref<IKxContext> context = OwnContext(AComponent->Owner())) return context;
  if (auto* source = dynamic_cast<TDataSource*>(AComponent))
    if (Ref<IKxContext> context = OwnContext(source->DataSet())) return context;
  if (auto* control = dynamic_cast<TControl*>(AComponent)) return ContextOfComponent(control->Parent());
  return nullptr;
}
}  // namespace

bool FindObjectSpace(Ref<IKxObjectSpace>& AObjectSpace, const TKxOnGetObjectSpaceEvent& AEvent, TObject* ASender,
                     TComponent* AComponent) {
  // Cleared first, so that a failed search does not leave the caller with the object space it
  // passed in. The event has precedence; the components are searched when it is not assigned or
  // answers nil.
  AObjectSpace = nullptr;
  if (AEvent) AObjectSpace = AEvent(ASender);
  if (!AObjectSpace)
    if (Ref<IKxContext> context = ContextOfComponent(AComponent)) AObjectSpace = context->GetObjectSpace();
  return static_cast<bool>(AObjectSpace);
}

namespace {
TKxControlReadOnlySwitch& ControlReadOnlySwitch() {
  // A local static is built on first use, so a switch can be set during start-up whatever the
  // order in which units are initialised.
  static TKxControlReadOnlySwitch gSwitch;
  return gSwitch;
}
}  // namespace

void SetControlReadOnlySwitch(TKxControlReadOnlySwitch ASwitch) { ControlReadOnlySwitch() = std::move(ASwitch); }

void SetControlsReadOnly(TControl* AControl, bool AReadOnly) {
  if (AControl == nullptr) return;
  // An installed switch replaces the default wholly. Without one the published ReadOnly property
  // is set, and a control that has none is left as it is.
  if (const TKxControlReadOnlySwitch& custom = ControlReadOnlySwitch()) {
    custom(AControl, AReadOnly);
    return;
  }
  if (PPropInfo readOnly = GetPropInfo(AControl, u"ReadOnly")) SetOrdProp(AControl, readOnly, AReadOnly ? 1 : 0);
}

// The data dataset publishes no table of its own, so the object dataset's names the framework
// dataset's. The class identifier and the key names are published by the concrete datasets.
const TClassInfo& TKxCustomObjectDataSet::StaticClassInfo() {
  using C = TKxCustomObjectDataSet;
  static const TClassInfo info(
      u"TKxCustomObjectDataSet", &TKxCustomDataSet::StaticClassInfo(),
      {Published(u"ForcedFieldUpdates", &C::ForcedFieldUpdates, &C::SetForcedFieldUpdates),
       Published(u"ForcedRefresh", &C::ForcedRefresh, &C::SetForcedRefresh),
       Published(u"RefreshBeforeEdit", &C::RefreshBeforeEdit, &C::SetRefreshBeforeEdit),
       Published(u"RefreshBeforeDelete", &C::RefreshBeforeDelete, &C::SetRefreshBeforeDelete),
       Published(u"AutomaticRecover", &C::AutomaticRecover, &C::SetAutomaticRecover),
       Published(u"InteractiveMode", &C::InteractiveMode, &C::SetInteractiveMode),
       Published(u"FieldsSource", &C::FieldsSource, &C::SetFieldsSource),
       PublishedStrings(u"Mappings", &C::Mappings, &C::SetMappings),
       PublishedEvent(u"OnOpen", &C::OnOpen), PublishedEvent(u"OnClose", &C::OnClose),
       PublishedEvent(u"OnInsertObject", &C::OnInsertObject),
       PublishedEvent(u"OnBeforePrefillObject", &C::OnBeforePrefillObject),
       PublishedEvent(u"OnFinalPrefillObject", &C::OnFinalPrefillObject),
       PublishedEvent(u"OnDeleteObject", &C::OnDeleteObject), PublishedEvent(u"OnValidateHide", &C::OnValidateHide),
       PublishedEvent(u"OnAfterUpdateFields", &C::OnAfterUpdateFields)});
  return info;
}

TKxCustomObjectDataSet::TKxCustomObjectDataSet(TComponent* AOwner)
    : TKxDataDataSet(AOwner), fMappings(std::make_unique<TPublishedStringList>()) {}

TKxCustomObjectDataSet::~TKxCustomObjectDataSet() = default;

HRESULT TKxCustomObjectDataSet::QueryInterface(const TGUID& AIID, void** AObj) {
  if (Answer<IKxCustomObjectDataSet>(this, AIID, AObj) || Answer<IKxObjectSpaceKeeper>(this, AIID, AObj) ||
      Answer<IKxDatasetDataProtection>(this, AIID, AObj) || Answer<IKxDatasetFields>(this, AIID, AObj) ||
      Answer<IKxDatasetHashOfCurrentObject>(this, AIID, AObj) ||
      Answer<IKxDatasetHashOfActiveBuffer>(this, AIID, AObj) || Answer<IKxContextualObject>(this, AIID, AObj))
    return S_OK;
  return TKxDataDataSet::QueryInterface(AIID, AObj);
}

void TKxCustomObjectDataSet::SetBusinessObjectCLSID(const String&) {
  Assert(false, SCustomObjectDataSetUnit, __LINE__);
}

void TKxCustomObjectDataSet::SetMappings(TStrings* AValue) {
  // Nil leaves the present mappings alone; to clear them, pass an empty list.
  if (AValue != nullptr) fMappings->Assign(*AValue);
}

// ---- Object space and class

Ref<IKxObjectSpace> TKxCustomObjectDataSet::DoGetObjectSpace() {
  Ref<IKxObjectSpace> objectSpace;
  FindObjectSpace(objectSpace, fOnGetObjectSpace, this, Owner());
  return objectSpace;
}

// For callers that cannot go on without an object space. GetObjectSpace is for those that treat
// nil as a normal answer, such as InternalInitFieldDefs.
Ref<IKxObjectSpace> TKxCustomObjectDataSet::CheckObjectSpace() {
  Ref<IKxObjectSpace> objectSpace = GetObjectSpace();
  if (!objectSpace) throw Exception(SObjectSpaceNotAssigned);
  return objectSpace;
}

String TKxCustomObjectDataSet::GetBusinessObjectCLSID() {
  // The packed form is kept for the class it was made from: a dataset whose class changes while
  // closed must not go on answering the old one.
  const TGUID clsid = GetBusinessObjectCLSIDGuid();
  // Packs again when nothing usable is kept or when the class differs from the one packed last;
  // otherwise the kept text is returned.
  if (!KRLGuid::IsValidPackedGUID(fPackedBusinessObjectCLSID) || KRLGuid::IsNull(fPackedBusinessObjectCLSID) ||
      !(fPackedFrom == clsid)) {
    fPackedBusinessObjectCLSID = KRLGuid::Pack(clsid);
    fPackedFrom = clsid;
  }
  return fPackedBusinessObjectCLSID;
}

Ref<IKxContext> TKxCustomObjectDataSet::GetContext() {
  return CreateContextFromCache(Ref<IInterface>(GetObjectSpace()));
}

Ref<IKxKeysDefinition> TKxCustomObjectDataSet::CreateKeysDefinition() {
  const Ref<IKxObjectSpace> objectSpace = CheckObjectSpace();
  return CfxKeysDefinitionFactory::New(GetBusinessObjectCLSIDGuid(), static_cast<TStrings*>(nullptr), objectSpace);
}

Ref<IKxFieldsStructure> TKxCustomObjectDataSet::GetFieldsStructure(TStrings* AFieldNames) {
  if (ComponentState().Contains(csDesigning)) {
    // The designer has no object space: the class's registry object describes it.
    const Ref<IKxServiceContainer> services = As<IKxServiceContainer>(ApplicationContext());
    Ref<IKxBusinessData> registered;
    if (services) Supports<IKxBusinessData>(services->GetClassRegistryObject(GetBusinessObjectCLSIDGuid()), registered);
    // At design time the fixed fields are asked for, whatever FieldsSource says, and the answer is
    // nil when the registry has no object with business data for the class.
    return registered ? registered->GetFieldDescriptions(AFieldNames, fsFixed) : nullptr;
  }
  const Ref<IKxObjectSpace> objectSpace = CheckObjectSpace();
  Ref<IKxBusinessData> dummy = As<IKxBusinessData>(objectSpace->GetDummyObject(GetBusinessObjectCLSIDGuid()));
  return dummy->GetFieldDescriptions(AFieldNames, fFieldsSource);
}

void TKxCustomObjectDataSet::PrepareRow(TStrings* AFieldNames, TKxParameters* ARow) {
  const Ref<IKxObjectSpace> objectSpace = CheckObjectSpace();
  // The dummy object stands in for a real record: the row's parameters come from the class, so
  // this works while the dataset has no records.
  Ref<IKxBusinessData> dummy = As<IKxBusinessData>(objectSpace->GetDummyObject(GetBusinessObjectCLSIDGuid()));
  dummy->GetFields(AFieldNames, ARow);
}

// ---- Objects

Ref<IKxBusinessObject> TKxCustomObjectDataSet::GetInsertObject() {
  Ref<IKxBusinessObject> object;
  if (OnInsertObject) OnInsertObject(this, object);
  return object;
}

// An object from OnInsertObject is taken as it is: New, OnBeforePrefillObject and Prefill run just
// for an object created here. OnFinalPrefillObject runs for both, which makes it the place for
// values every new record needs.
Ref<IKxBusinessObject> TKxCustomObjectDataSet::CreateBusinessObject() {
  Ref<IKxBusinessObject> object = GetInsertObject();
  if (!object) {
    const Ref<IKxObjectSpace> objectSpace = CheckObjectSpace();
    object = objectSpace->CreateObject(GetBusinessObjectCLSIDGuid());
    if (object) {
      object->New();
      if (OnBeforePrefillObject) OnBeforePrefillObject(this, object);
      object->Prefill();
    }
  }
  // Reached with nil when neither the handler nor the object space supplied an object; the insert
  // cannot continue without one.
  if (!object) RaiseDatabaseError(SDataSetNoInsert, this, 0);
  if (OnFinalPrefillObject) OnFinalPrefillObject(this, object);
  return object;
}

// Nil means that there is no object to work with: the item is of another class, has no moniker, or
// its moniker reports KxErrNoBusinessObject. Other errors pass through, so a failed load is not
// mistaken for a missing object.
Ref<IKxBusinessObject> TKxCustomObjectDataSet::ObjectOfItem(TKxDataItem* AItem) {
  auto* item = dynamic_cast<TKxMonikerData*>(AItem);
  if (item == nullptr || !item->HasMoniker()) return nullptr;
  try {
    return item->Moniker()->GetBusinessObject();
  } catch (const KxError& e) {
    if (e.ErrorCode() == KxErrNoBusinessObject) return nullptr;
    throw;
  }
}

Ref<IKxBusinessObject> TKxCustomObjectDataSet::GetCurrentObject() {
  // During an insert no data item holds the object yet. The second test covers the calculation of
  // fields for the new record, when the state alone may not show the insert.
  if (State() == dsInsert || AfterInsertCalcFields()) return fNewObject;
  TKxDataItem* item = nullptr;
  try {
    item = GetCurrentItem();
  } catch (const EDatabaseError&) {
    item = nullptr;
  }
  return ObjectOfItem(item);
}

String TKxCustomObjectDataSet::GetCurrentObjectOID() {
  if (!Active()) return String();
  const Ref<IKxBusinessObject> object = GetCurrentObject();
  return object ? object->GetOID() : String();
}

// Differs from GetCurrentObject during an insert: the new object is answered just while the active
// buffer is the one DoOnNewRecord filled. For another record's buffer the object is that record's,
// so access checks ask the right one.
Ref<IKxBusinessObject> TKxCustomObjectDataSet::GetActiveObject() {
  if (AfterInsertCalcFields()) return fNewObject;
  if (State() == dsInsert && ActiveBuffer() == fActiveBufferFromInsert) return fNewObject;
  TKxDataItem* item = nullptr;
  try {
    item = GetActiveItem();
  } catch (const EDatabaseError&) {
    item = nullptr;
  }
  return ObjectOfItem(item);
}

Ref<IKxBusinessData> TKxCustomObjectDataSet::GetBlobStreamObject() { return DataOf(GetCurrentObject()); }

// ---- New records

void TKxCustomObjectDataSet::ReadProtectedValues(IKxBusinessData* AData) {
  TKxParameters enabled;
  // When the call answers true, values are read for the reduced set alone and then merged into
  // Row(), so the disabled fields are never asked of the object. Otherwise Row() is read directly.
  if (AData->ExcludeDisabledFields(Row(), &enabled, false, false)) {
    AData->GetFieldValues(&enabled, false);
    AData->FillValuesFromEnabledFields(Row(), &enabled, dpfmClear);
  } else {
    AData->GetFieldValues(Row(), false);
  }
}

// The order matters. The carried object is assigned after the prefill, so its values win over the
// defaults; the row is read after that, and the inherited call comes last, when the buffer already
// shows the finished object.
void TKxCustomObjectDataSet::DoOnNewRecord() {
  fNewObject = CreateBusinessObject();
  if (fCarriedObject) fNewObject->Assign(fCarriedObject);
  ProfilerEnter(u"DataProtectionDoOnNewRecord");
  {
    TOnScopeExit done([this] { ProfilerExit(u"DataProtectionDoOnNewRecord"); });
    if (const Ref<IKxBusinessData> data = DataOf(fNewObject)) ReadProtectedValues(data.get());
  }
  ParamsToBuffer(Row(), ActiveBuffer(), true, false);
  // Remembered so that GetActiveObject can tell the inserted record from others; it must be the
  // buffer just filled.
  fActiveBufferFromInsert = ActiveBuffer();
  NotifyLinkedDatasets(1);
  TKxDataDataSet::DoOnNewRecord();
}

void TKxCustomObjectDataSet::AppendWithCarry() {
  // Taken before Append, because once the dataset is inserting GetCurrentObject answers the new
  // object. The guard drops the reference even if Append raises, so a later plain insert carries
  // nothing over.
  fCarriedObject = GetCurrentObject();
  TOnScopeExit done([this] { fCarriedObject = nullptr; });
  Append();
}

void TKxCustomObjectDataSet::DoAfterCancel() {
  // All three belong to one insert and are dropped together, before the inherited call, so code
  // run from there cannot pick up the cancelled object.
  fNewObject = nullptr;
  fCarriedObject = nullptr;
  fActiveBufferFromInsert = nullptr;
  TKxDataDataSet::DoAfterCancel();
}

void TKxCustomObjectDataSet::DoAfterPost() {
  // The posted record has its data item by now, so the object is found through the item's moniker
  // from here on.
  fNewObject = nullptr;
  fCarriedObject = nullptr;
  fActiveBufferFromInsert = nullptr;
  TKxDataDataSet::DoAfterPost();
}

// ---- Field changes and data protection

void TKxCustomObjectDataSet::FieldValueChanged(TField* AField, TRecordBuffer ARecBuf) {
  TKxDataDataSet::FieldValueChanged(AField, ARecBuf);
  // Without ForcedFieldUpdates the object is not told of the change at this point, and none of the
  // steps below run.
  if (Options().Contains(doNoUpdate) || !fForcedFieldUpdates) return;
  const Ref<IKxBusinessData> data = DataOf(GetCurrentObject());
  if (!data) return;
  // A round trip: the buffer goes to Row(), the writable values go to the object, and the object's
  // values come back into the buffer. Fields that the object changed in answer to this one thus
  // show at once.
  BufferToParams(Row(), ARecBuf, true);
  TKxParameters params;
  CollectWritableParams(&params, AField, false);
  try {
    data->SetFieldValues(&params);
  } catch (const KxError& e) {
    // Just a refused change becomes a warning and a silent abort; other errors keep their own
    // message.
    if (e.ErrorCode() != KxErrValueChangeNotAllowed) throw;
    ShowWarning(String(SKxWarningCaption),
                Format(SKxForcedFieldChangeRefused, {AField->DisplayLabel(), AField->DisplayLabel(), e.Message()}));
    throw EAbort(SOperationAborted);
  }
  // This call and GetFakeFieldValues stand on either side of the rewriting of the buffer. Moving
  // one across ParamsToBuffer changes the buffer contents it works on.
  SetFakeFieldValues(ARecBuf, AField);
  ReadProtectedValues(data.get());
  ParamsToBuffer(Row(), ARecBuf, true, false);
  GetFakeFieldValues(ARecBuf);
  DataEvent(deRecordChange, 0);
  // InternalUpdateFields can set the flag, so that changes made while fields are calculated do not
  // reach the linked datasets.
  if (!fDoNotNotifyChilds) NotifyLinkedDatasets(2);
}

// Access is granted unless an object says no: a nil field, no active object or an object without
// IKxFieldAccess all answer true.
bool TKxCustomObjectDataSet::AccessibleByField(TField* AField) {
  if (AField == nullptr) return true;
  const Ref<IKxBusinessObject> object = GetActiveObject();
  if (!object) return true;
  Ref<IKxFieldAccess> access;
  if (!Supports<IKxFieldAccess>(object, access)) return true;
  return access->IsFieldAccessible(AField->FieldName());
}

bool TKxCustomObjectDataSet::Accessible(const String& AFieldName, const String& AObjectLinkField) {
  // A link field that is named decides for the field behind it. A name the dataset does not know
  // gives a nil field, which counts as accessible.
  return AccessibleByField(FindField(Trim(AObjectLinkField).empty() ? AFieldName : AObjectLinkField));
}

// Called by GetFieldData and SetFieldData before the inherited access, so a protected value is
// neither handed out nor overwritten. The casts are needed because finding the active object is
// not a const operation.
void TKxCustomObjectDataSet::CheckAccess(const TField* AField) const {
  auto* self = const_cast<TKxCustomObjectDataSet*>(this);
  const Ref<IKxBusinessObject> object = self->GetActiveObject();
  if (!object || self->AccessibleByField(const_cast<TField*>(AField))) return;
  throw EDataProtection_CannotRead(
      Format(SDataProtectionCannotRead, {AField->FieldName(), object->GetDisplayTypeName(), object->GetOID()}));
}

bool TKxCustomObjectDataSet::GetFieldData(const TField* AField, void* ABuffer, bool ANativeFormat) const {
  CheckAccess(AField);
  return TKxDataDataSet::GetFieldData(AField, ABuffer, ANativeFormat);
}

void TKxCustomObjectDataSet::SetFieldData(TField* AField, const void* ABuffer, bool ANativeFormat) {
  CheckAccess(AField);
  TKxDataDataSet::SetFieldData(AField, ABuffer, ANativeFormat);
  // A new link to one of the deciding objects may hide or show other fields of this object.
  if (AField == nullptr || !IsIDFieldName(AField->FieldName())) return;
  const Ref<IKxBusinessObject> object = GetActiveObject();
  const Ref<IKxBusinessData> data = DataOf(object);
  PKxBusinessFieldDescRecord desc = nullptr;
  // Reevaluation is limited to links that DecidesProtection accepts; for other fields the access
  // rights stay as they were. It follows the inherited call, so the new link has been stored by
  // then.
  if (!data || !data->FindFieldDesc(AField->FieldName(), desc) || desc == nullptr || !DecidesProtection(*desc)) return;
  Ref<IKxFieldAccess> access;
  if (Supports<IKxFieldAccess>(object, access)) access->ReevaluateAccessibility();
}

// ---- Refreshing

void TKxCustomObjectDataSet::RefreshCurrentItem() {
  fRefreshCurrentItemMode = true;
  TOnScopeExit done([this] { fRefreshCurrentItemMode = false; });
  RefreshItem(GetCurrentItem());
  // The first argument keeps linked datasets quiet during the update; they are notified once,
  // after it.
  UpdateFields(true, false);
  NotifyLinkedDatasets(1);
}

// Turns whatever went wrong into one message and an EAbort, which stops the calling operation
// without a second message.
void TKxCustomObjectDataSet::RefreshOrAbort() {
  try {
    RefreshCurrentItem();
  } catch (const Exception&) {
    ShowMessageEx(String(SKxErrorCaption), String(SKxRecordNotFound), mdError, FindParentForm(), false, 0);
    throw EAbort(SOperationAborted);
  }
}

void TKxCustomObjectDataSet::DoBeforeEdit() {
  if (fRefreshBeforeEdit) {
    try {
      TKxDataItem* item = GetCurrentItem();
      // NeedRefreshBeforeEdit is asked before InteractiveMode is tested, so the question is put,
      // and its errors are caught, in both modes. The mode decides just whether the user is told.
      if (item != nullptr && item->NeedRefreshBeforeEdit() && fInteractiveMode) {
        ShowMessageEx(String(SKxInformationCaption), String(SKxRecordChangedBeforeEdit), mdInformation,
                      FindParentForm(), false, 0);
      }
    } catch (const Exception&) {
      ShowMessageEx(String(SKxErrorCaption), String(SKxRecordNotFound), mdError, FindParentForm(), false, 0);
      throw EAbort(SOperationAborted);
    }
    // The reload runs whether or not a change was found. It stays outside the try block above,
    // because RefreshOrAbort has shown its own message and its EAbort would be caught there and
    // reported again.
    RefreshOrAbort();
  }
  TKxDataDataSet::DoBeforeEdit();
}

void TKxCustomObjectDataSet::DoBeforeDelete() {
  if (fRefreshBeforeDelete) RefreshOrAbort();
  TKxDataDataSet::DoBeforeDelete();
}

void TKxCustomObjectDataSet::UpdateFields(bool AWithoutChilds, bool AWithChangeFields) {
  if (!Active()) return;
  InternalUpdateFields(AWithoutChilds, AWithChangeFields);
  OnAfterUpdateFields(this);
}

void TKxCustomObjectDataSet::InternalUpdateFields(bool AWithoutChilds, bool AWithChangeFields) {
  TRecordBuffer buffer = ActiveBuffer();
  if (buffer == nullptr) return;
  // Without an object Row() is not read again, and the values it already holds go into the buffer.
  if (const Ref<IKxBusinessData> data = DataOf(GetCurrentObject())) {
    ProfilerEnter(u"DataProtectionInternalUpdateFields");
    TOnScopeExit done([this] { ProfilerExit(u"DataProtectionInternalUpdateFields"); });
    ReadProtectedValues(data.get());
  }
  ParamsToBuffer(Row(), buffer, true, AWithChangeFields);
  {
    // Both flags are put back to what they were, not simply cleared, so that a nested call does
    // not disturb the outer one. The guard does this even when the calculation raises.
    const bool keepNotify = fDoNotNotifyChilds;
    const bool keepAfterInsert = AfterInsertCalcFields();
    fDoNotNotifyChilds = AWithoutChilds;
    // Lets GetCurrentObject and DoOnCalcFields find the new object while the fields are
    // calculated, without relying on the state.
    if (State() == dsInsert) SetAfterInsertCalcFields(true);
    TOnScopeExit restore([this, keepNotify, keepAfterInsert] {
      fDoNotNotifyChilds = keepNotify;
      SetAfterInsertCalcFields(keepAfterInsert);
    });
    GetCalcFields(buffer);
  }
  // Values brought in while editing count as changes, so a later Post does not take the record for
  // an untouched one.
  if (IsEditMode(State())) SetModified(true);
  DataEvent(deRecordChange, 0);
}

void TKxCustomObjectDataSet::InternalInitFieldDefs() {
  TKxDataDataSet::InternalInitFieldDefs();
  const Ref<IKxObjectSpace> objectSpace = GetObjectSpace();
  // The object is needed just for display formats, so without an object space the definitions
  // stand as the inherited call made them.
  if (!objectSpace) return;
  const Ref<IKxBusinessObject> object = objectSpace->CreateObject(GetBusinessObjectCLSID());
  Ref<IKxFieldInfoExtension> infos;
  if (!object || !Supports<IKxFieldInfoExtension>(object, infos)) return;
  // This object serves to answer questions about its fields and is dropped at the end of the
  // method, so it gets no identity.
  object->NewWithoutIdentity();
  for (TField* field : Fields()) {
    auto* floatField = dynamic_cast<TFloatField*>(field);
    if (floatField == nullptr) continue;
    if (const Ref<IKxFieldInfo> info = infos->FindField(field->FieldName()))
      floatField->SetDisplayFormat(info->GetDisplayFormat());
  }
}

void TKxCustomObjectDataSet::InternalCancel() {
  try {
    const Ref<IKxBusinessObject> object = GetCurrentObject();
    if (object) {
      const TKxBusinessObjectStates state = object->GetState();
      // A new object has no stored state to return to. An existing one is reloaded when it was
      // changed, or in every case with ForcedRefresh, and this happens before the inherited
      // cancel.
      if (!state.Contains(osNew) && (fForcedRefresh || state.Contains(osUpdated))) RefreshItem(GetCurrentItem());
    }
  } catch (...) {
    // A reload that fails leaves the cancel to go on.
  }
  TKxDataDataSet::InternalCancel();
}

void TKxCustomObjectDataSet::SoftValidateAbort() {
  UpdateFields(false, false);
  TKxDataDataSet::SoftValidateAbort();
}

// ---- Saving and deleting

void TKxCustomObjectDataSet::SaveItem(TKxDataItem* AItem) {
  // Failures take one of three ways. A validation error on a usable object warns and aborts; an
  // object marked invalid is reloaded or rebuilt before the error is raised; other errors are
  // raised with a note that the record cannot be saved.
  try {
    TKxDataDataSet::SaveItem(AItem);
    return;
  } catch (const EAbort&) {
    throw;
  } catch (const Exception& E) {
    const auto* kxError = dynamic_cast<const KxError*>(&E);
    const bool isValidation = kxError != nullptr && kxError->ErrorCode() == KxErrObjectValidation;
    const bool known = kxError != nullptr && kxError->Known();
    const Ref<IKxBusinessObject> object = ObjectOfItem(AItem);
    const TKxBusinessObjectStates state = object ? object->GetState() : TKxBusinessObjectStates();
    String suffix;
    if (!state.Contains(osInvalid) && isValidation) {
      String field;
      // GetErrorMsg also fills in the field at fault, which FocusControl uses so that the user
      // lands where the correction is needed.
      const String message = object ? object->GetErrorMsg(field) : E.Message();
      ShowWarning(GetItemCaption(AItem), message);
      FocusControl(field);
      // The message has been shown, so the post ends silently.
      throw EAbort(SOperationAborted);
    }
    if (state.Contains(osInvalid)) {
      String note;
      // The text is fetched before the recovery below, since reloading or renewing the object may
      // discard it.
      if (isValidation && object) {
        String field;
        note = object->GetErrorMsg(field);
      }
      bool recovered = false;
      if (!state.Contains(osNew)) {
        try {
          RefreshItem(AItem);
        } catch (const Exception& reload) {
          const auto* reloadKx = dynamic_cast<const KxError*>(&reload);
          // A known error of the reload replaces the one that made the save fail; an unknown one
          // is wrapped as a database error.
          if (reloadKx != nullptr && reloadKx->Known()) throw;
          const String text = InteractiveErrorMessages()
                                  ? Format(SKxReloadFailed, {reload.Message()}) + u"\r\n" + String(SKxCannotSaveRecord)
                                  : reload.Message();
          RaiseDatabaseError(text, this, 0);
        }
        recovered = true;
      } else if (fAutomaticRecover && object) {
        // A new object cannot be reloaded, so it starts again from its defaults, and what the user
        // entered in it is lost. This happens just with AutomaticRecover.
        object->New();
        object->Prefill();
        recovered = true;
      }
      if (recovered) {
        // The object has changed under the dataset, so linked datasets and the record buffer must
        // follow before the error reaches the user.
        NotifyLinkedDatasets(1);
        UpdateFields(true, false);
        suffix = note.empty() ? String(SKxRecoveryText) : Format(SKxRecoveryWithNote, {String(SKxRecoveryText), note});
      }
    } else {
      suffix = u"\r\n" + String(SKxCannotSaveRecord);
    }
    // A known error goes on unchanged, without the suffix, but after the recovery has been done.
    if (known) throw;
    RaiseDatabaseError(InteractiveErrorMessages() ? E.Message() + suffix : E.Message(), this, 0);
  }
}

void TKxCustomObjectDataSet::DeleteItem(TKxDataItem* AItem) {
  try {
    // A handler takes over the deletion completely; the inherited one is not run as well.
    if (OnDeleteObject) {
      OnDeleteObject(this, ObjectOfItem(AItem));
    } else {
      TKxDataDataSet::DeleteItem(AItem);
    }
  } catch (const EAbort&) {
    throw;
  } catch (const Exception& E) {
    const auto* kxError = dynamic_cast<const KxError*>(&E);
    // The text is fixed before the reload, which may change what the object reports about its
    // error.
    String text = E.Message();
    if (kxError != nullptr && kxError->ErrorCode() == KxErrObjectValidation) {
      if (const Ref<IKxBusinessObject> object = ObjectOfItem(AItem)) {
        String field;
        text = object->GetErrorMsg(field);
      }
    }
    try {
      // The failed delete may have left the object altered, so it is read again. When the reload
      // finds no object the operation just aborts; other KxError failures are dropped in favour of
      // the original error.
      RefreshItem(AItem);
    } catch (const KxError& reload) {
      if (reload.ErrorCode() == KxErrReloadFoundNoObject) throw EAbort(SOperationAborted);
    }
    if (kxError != nullptr && kxError->Known()) throw;
    RaiseDatabaseError(text, this, 0);
  }
}

void TKxCustomObjectDataSet::ValidateDeleteItem(TKxDataItem* AItem) {
  // The flag is on just while Hide runs. Without an OnValidateHide handler, hiding is validated
  // like a real delete.
  if (fTemporaryDelete && OnValidateHide) {
    OnValidateHide(this, ObjectOfItem(AItem));
  } else {
    TKxDataDataSet::ValidateDeleteItem(AItem);
  }
}

void TKxCustomObjectDataSet::Hide() {
  fTemporaryDelete = true;
  TOnScopeExit done([this] { fTemporaryDelete = false; });
  // Goes through the ordinary Delete, so the checks and events of a delete apply; the flag merely
  // changes how the item is validated.
  Delete();
}

// ---- Items by identifier

TKxDataItem* TKxCustomObjectDataSet::FindItemByID(const String& AID) {
  TBytes bookmark;
  // The identifier is turned into a bookmark and the bookmark into an item. An unknown identifier
  // gives nil here, while GetMonikerById raises for it.
  if (!Collection()->SeekID(AID, bookmark)) return nullptr;
  TKxDataItem* item = nullptr;
  Collection()->GetDataItemByBookmark(bookmark, item);
  return item;
}

String TKxCustomObjectDataSet::DoBookmarkToID(const TBookmark& ABookmark) {
  TKxDataItem* item = nullptr;
  // The bookmark must belong to a record of this collection.
  Collection()->GetDataItemByBookmark(ABookmark, item);
  return item->GetID();
}

void TKxCustomObjectDataSet::SetSelected(TKxDataItem* ADataItem, bool ARefresh) {
  ADataItem->SetSelected(true);
  if (ARefresh) ADataItem->Refresh();
}

void TKxCustomObjectDataSet::SetSelected(const String& AID, bool ARefresh) {
  if (TKxDataItem* item = FindItemByID(AID)) SetSelected(item, ARefresh);
}

void TKxCustomObjectDataSet::SetSelected(const Ref<IKxHashSet<String>>& AIDs, bool ARefresh) {
  if (!AIDs) return;
  const Ref<IKxCustomDataCollection>& collection = Collection();
  // One pass over the collection, so identifiers without a record are ignored. Items outside the
  // set keep the selection they had; nothing is deselected.
  for (std::int32_t i = 0; i < collection->GetCount(); ++i) {
    TKxDataItem* item = collection->GetItem(i);
    if (AIDs->Contains(item->GetID())) SetSelected(item, ARefresh);
  }
}

void TKxCustomObjectDataSet::DataChanged(const String& AID) {
  if (auto* item = dynamic_cast<TKxMonikerData*>(FindItemByID(AID))) item->DataChanged();
}

void TKxCustomObjectDataSet::RefreshDataItem(const String& AID) {
  if (TKxDataItem* item = FindItemByID(AID)) item->Refresh();
}

Ref<IKxBusinessMoniker> TKxCustomObjectDataSet::GetMonikerById(const String& AID) {
  TBytes bookmark;
  // The caller expects a moniker and has no nil to test for: an unknown identifier raises, and an
  // item without a moniker is a programming error.
  if (!Collection()->SeekID(AID, bookmark)) throw EBookmark(SInvalidBookmark);
  TKxDataItem* item = nullptr;
  Collection()->GetDataItemByBookmark(bookmark, item);
  auto* monikerItem = dynamic_cast<TKxMonikerData*>(item);
  Assert(monikerItem != nullptr && monikerItem->HasMoniker(), SCustomObjectDataSetUnit, __LINE__);
  return monikerItem->Moniker();
}

bool TKxCustomObjectDataSet::RefreshAndRestoreLastSelectedItem() {
  ProfilerEnter(u"RefreshAndRestoreLastSelectedItem");
  TOnScopeExit done([this] { ProfilerExit(u"RefreshAndRestoreLastSelectedItem"); });
  // This value marks that no identifier was taken; it is compared again after the refresh. An
  // accepted active record replaces it.
  String id = u"0000000000";
  try {
    if (TKxDataItem* item = GetActiveItem(); item != nullptr && IsCurrentRecordAccepted()) id = item->GetID();
  } catch (const Exception&) {
    // Without an identifier the dataset only refreshes.
  }
  {
    // The handler is taken off so that it does not run for whatever record the refresh passes
    // through. It is put back when the block ends, even if Refresh raises, and so before the
    // record is looked for.
    const TDataSetNotifyEvent afterScroll = AfterScroll;
    AfterScroll = nullptr;
    TOnScopeExit attach([this, afterScroll] { AfterScroll = afterScroll; });
    Refresh();
  }
  if (id != u"0000000000") {
    const bool found = SeekID(id);
    // A lost record is reported first and the scroll event follows, since the dataset now stands
    // on another record. True is returned just when the same record was found again.
    if (!found) {
      LastSelectedItemNotFound();
      DoAfterScroll();
    }
    return found;
  }
  DoAfterScroll();
  return false;
}

// ---- Read-only controls

void TKxCustomObjectDataSet::UpdateReadOnlyControlsState(TControl* AControl) {
  Assert(AControl != nullptr, SCustomObjectDataSetUnit, __LINE__);
  // Controls that do not publish DataField are skipped, which lets the recursive method pass
  // containers through here unharmed.
  PPropInfo dataField = GetPropInfo(AControl, u"DataField");
  if (dataField == nullptr) return;
  const Ref<IKxBusinessObject> object = GetCurrentObject();
  // With no object there is nothing to edit, so the control is locked. A blank field name, by
  // contrast, leaves the control's state alone.
  if (!object) {
    SetControlsReadOnly(AControl, true);
    return;
  }
  const String fieldName = Trim(GetStrProp(AControl, dataField));
  if (!fieldName.empty()) SetControlsReadOnly(AControl, !object->CanUpdateField(fieldName));
}

void TKxCustomObjectDataSet::UpdateReadOnlyControlsState(const std::vector<TControl*>& AControls) {
  for (TControl* control : AControls) UpdateReadOnlyControlsState(control);
}

void TKxCustomObjectDataSet::UpdateReadOnlyControlsStateRecursive(TControl* AControl) {
  Assert(AControl != nullptr, SCustomObjectDataSetUnit, __LINE__);
  if (auto* parent = dynamic_cast<TWinControl*>(AControl)) {
    // Children come before the control itself. Controls without children go straight to the update
    // below.
    for (int i = 0; i < parent->ControlCount(); ++i) UpdateReadOnlyControlsStateRecursive(parent->Controls(i));
  }
  UpdateReadOnlyControlsState(AControl);
}

// ---- Taking over a designed dataset

void TKxCustomObjectDataSet::AssignSorting(TKxDataDataSet* ASource) {
  // Sorting is off while the direction and the key title change, and takes the source's setting
  // last, when both are in place.
  Collection()->SetSorted(false);
  Collection()->SetDescendingOrder(ASource->Collection()->GetDescendingOrder());
  SetKeyTitle(ASource->KeyTitle());
  Collection()->SetSorted(ASource->Collection()->GetSorted());
}

void TKxCustomObjectDataSet::AssignGrouping(TKxDataDataSet* ASource) {
  SetGrouped(ASource->Grouped());
  SetGroupFieldName(ASource->GroupFieldName());
  SetGroupKeyName(ASource->GroupKeyName());
}

// Fields are moved, not copied: the loop takes the first field until the source has none left, so
// the source cannot serve as a dataset afterwards. Settings and events are copied and stay on the
// source too.
void TKxCustomObjectDataSet::KxAssignDataset(TKxCustomObjectDataSet* ASource) {
  Assert(ASource != nullptr, SCustomObjectDataSetUnit, __LINE__);
  if (const Ref<IKxObjectSpace> objectSpace = ASource->GetObjectSpace()) {
    const Ref<IKxContext> context = CreateContextFromCache(objectSpace);
    Ref<IKxScriptComponentReplacement> replacement;
    // The script engine is told to use this dataset in place of the designed one, under the
    // source's class name. This is skipped when there is no object space or the engine does not
    // support replacement.
    if (context && Supports<IKxScriptComponentReplacement>(context->GetCentralCache()->GetScriptEngine(),
                                                           replacement)) {
      replacement->ReplaceComponent(ASource->ClassName(), ASource, this);
    }
  }
  // A concrete dataset that publishes its class identifier takes the designed one's.
  if (PPropInfo clsid = GetPropInfo(this, u"BusinessObjectCLSID"); clsid != nullptr && clsid->Set)
    SetStrProp(this, clsid, ASource->GetBusinessObjectCLSID());
  while (ASource->FieldCount() > 0) ASource->Fields()[0]->SetDataSet(this);
  SetAutoCalcFields(ASource->AutoCalcFields());
  SetCachedUpdates(ASource->CachedUpdates());
  SetFiltered(ASource->Filtered());
  fForcedFieldUpdates = ASource->fForcedFieldUpdates;
  fRefreshBeforeEdit = ASource->fRefreshBeforeEdit;
  fRefreshBeforeDelete = ASource->fRefreshBeforeDelete;
  fForcedRefresh = ASource->fForcedRefresh;
  SetMasterSource(ASource->MasterSource());
  SetMasterFields(ASource->MasterFields());
  SetOptions(ASource->Options());
  SetSelectFieldName(ASource->SelectFieldName());
  AssignSorting(ASource);
  SetReadOnly(ASource->ReadOnly());
  AssignGrouping(ASource);
  SetLoadCache(ASource->LoadCache());
  for (StringView name : {StringView(u"KeyNames"), StringView(u"Mappings")}) {
    PPropInfo mine = GetPropInfo(this, name);
    PPropInfo theirs = GetPropInfo(ASource, name);
    // These are looked up by name because the concrete datasets publish them. Both sides must be
    // object properties and this one must have a setter; otherwise the list is left as it is.
    if (mine != nullptr && theirs != nullptr && mine->Set && mine->PropType()->Kind == tkClass &&
        theirs->PropType()->Kind == tkClass)
      SetObjectProp(this, mine, GetObjectProp(ASource, theirs));
  }
  // The events, in the order the designer lists them; those this build does not have yet are left out.
  OnClose = ASource->OnClose;
  OnInsertObject = ASource->OnInsertObject;
  OnBeforePrefillObject = ASource->OnBeforePrefillObject;
  OnFinalPrefillObject = ASource->OnFinalPrefillObject;
  OnDeleteObject = ASource->OnDeleteObject;
  OnChangeOrder = ASource->OnChangeOrder;
  SetOnGetObjectSpace(ASource->OnGetObjectSpace());
  AfterCancel = ASource->AfterCancel;
  AfterClose = ASource->AfterClose;
  AfterDelete = ASource->AfterDelete;
  AfterEdit = ASource->AfterEdit;
  AfterInsert = ASource->AfterInsert;
  AfterPost = ASource->AfterPost;
  AfterScroll = ASource->AfterScroll;
  AfterOpen = ASource->AfterOpen;
  BeforeCancel = ASource->BeforeCancel;
  BeforeClose = ASource->BeforeClose;
  BeforeDelete = ASource->BeforeDelete;
  BeforeEdit = ASource->BeforeEdit;
  BeforeInsert = ASource->BeforeInsert;
  BeforeOpen = ASource->BeforeOpen;
  BeforePost = ASource->BeforePost;
  BeforeScroll = ASource->BeforeScroll;
  OnCalcFields = ASource->OnCalcFields;
  OnDeleteError = ASource->OnDeleteError;
  OnEditError = ASource->OnEditError;
  SetOnFilterRecord(ASource->OnFilterRecord);
  OnNewRecord = ASource->OnNewRecord;
  OnPostError = ASource->OnPostError;
  OnValidate = ASource->OnValidate;
  OnValidateDelete = ASource->OnValidateDelete;
  OnGetFakeFields = ASource->OnGetFakeFields;
  OnSetFakeFields = ASource->OnSetFakeFields;
  OnFocusControl = ASource->OnFocusControl;
  OnBeforeFocusControl = ASource->OnBeforeFocusControl;
  OnValidateHide = ASource->OnValidateHide;
  OnAfterUpdateFields = ASource->OnAfterUpdateFields;
  OnCorrectField = ASource->OnCorrectField;
  OnSoftValidateAbort = ASource->OnSoftValidateAbort;
  OnItemValidateCannotDeleteMessage = ASource->OnItemValidateCannotDeleteMessage;
  // The index and sort events belong to the concrete datasets: copied when both publish them.
  for (StringView name : {StringView(u"OnCanAddIndex"), StringView(u"OnAddIndex"), StringView(u"OnAfterSort")}) {
    PPropInfo mine = GetPropInfo(this, name);
    PPropInfo theirs = GetPropInfo(ASource, name);
    if (mine != nullptr && theirs != nullptr && mine->Set) SetMethodProp(this, mine, GetMethodProp(ASource, theirs));
  }
  OnParentForm = ASource->OnParentForm;
}

void TKxCustomObjectDataSet::ExternalLoadCacheCreated() {
  TKxDataDataSet::ExternalLoadCacheCreated();
  Ref<IKxObjectSpaceInjection> injection;
  // The cache receives the object space just when one is found and the cache can take it; failing
  // that, it keeps what the inherited call set up.
  if (const Ref<IKxObjectSpace> objectSpace = GetObjectSpace();
      objectSpace && Supports<IKxObjectSpaceInjection>(ExternalLoadCache(), injection)) {
    injection->SetObjectSpace(objectSpace);
  }
}

// ---- Calculated link fields

void TKxCustomObjectDataSet::DoOnCalcFields() {
  ProfilerEnter(u"DoOnCalcFields");
  TOnScopeExit done([this] { ProfilerExit(u"DoOnCalcFields"); });
  try {
    Ref<IKxBusinessObject> object;
    // The object is looked up once, at the first visible dotted field, so records without such
    // fields cost no lookup. The flag is needed beside the pointer because nil is a valid result
    // that must not be looked up again.
    bool taken = false;
    for (TField* field : Fields()) {
      if (!field->Visible() || !IsDottedCalcField(field)) continue;
      if (!taken) {
        taken = true;
        if (State() == dsInsert || AfterInsertCalcFields()) {
          object = fNewObject;
        } else if (!Navigator()->IsEmpty()) {
          // Asks the navigator for the item, because fields are calculated for the record it
          // stands on.
          object = ObjectOfItem(Navigator()->GetCurrentItem());
        }
      }
      Ref<IKxBusinessObjectFields> values;
      if (!object || !Supports<IKxBusinessObjectFields>(object, values)) continue;
      const String name = field->FieldName();
      // Splits at the first dot. "Firm_ID.Name" has it at index 7, giving the link "Firm_ID" and
      // the path "Name"; in "A_ID.B_ID.Name" the rest, "B_ID.Name", is passed on whole.
      const std::size_t dot = name.find(u'.');
      try {
        const std::int32_t code = values->GetFieldCode(name.substr(0, dot));
        field->SetAsString(values->GetLinkedFieldText(code, name.substr(dot + 1)));
      } catch (const Exception&) {
        // A link that cannot be followed leaves the field as it was.
      }
    }
    // Comes last, so that calculations of the inherited class find the link fields already filled.
    TKxDataDataSet::DoOnCalcFields();
  } catch (const Exception&) {
    // Calculating never stops a record from being shown.
  }
}

// ---- Opening, closing, hashes

void TKxCustomObjectDataSet::DoOpen() { OnOpen(this); }
void TKxCustomObjectDataSet::DoClose() { OnClose(this); }

std::uint32_t TKxCustomObjectDataSet::GetHashOfActiveBuffer() {
  TRecordBuffer buffer = ActiveBuffer();
  if (buffer == nullptr) return 0;
  // Covers the raw bytes of the record, so the result can be compared with other buffer hashes but
  // not with GetHashOfCurrentObject, which hashes text. Without a buffer the answer is 0.
  return KALCRC32::Calc(buffer, RecordSize());
}

std::uint32_t TKxCustomObjectDataSet::GetHashOfCurrentObject() {
  const Ref<IKxBusinessData> data = DataOf(GetCurrentObject());
  // Without a current object the set stays empty and so does its text.
  if (!data) return KALCRC32::Calc(nullptr, 0);
  TKxParameters values;
  // The parameters are set up first, with no list of names, and filled by the next call; the hash
  // is taken over their text.
  data->GetFields(nullptr, &values);
  data->GetFieldValues(&values, false);
  const String text = values.Text();
  // The length is given in bytes, two for each UTF-16 unit: a text of 5 units is hashed as 10
  // bytes.
  return KALCRC32::Calc(text.data(), static_cast<std::uint32_t>(2 * text.size()));
}

}  // namespace kx
