// A small in-memory business layer for the tests of the data layer. Every fake records the calls
// it receives as texts ("Save", "Load {CLSID} 0000000001", ...) in a call log; fakes made by one
// object space share its log, so a test can check the order of calls across objects.
//
//   TFakeBusinessObject   state, OID, version, field values in a parameter set, field
//                         descriptions, data protection (disabled and hidden fields), validation
//                         results and message, changed fields, keys, extensions (registered ones
//                         answer the object's own queries), validation errors, rows and header,
//                         a store card's indivisible quantities, time stamp and data stream,
//                         field values by code, and the framework COM object behind it
//   TFakeMoniker          a real intrusive count; binds its object through its object space's
//                         Load (or the object it was given); key service, writer, load cache
//   TFakeMonikerFactory   the application context's moniker factory
//   TFakeObjectSpace      dummy objects per class, CreateObject, counted Load over stored objects,
//                         transactions, persistence objects with numbered actions
//   TFakePersistAction    input row, Execute, rows to read
//   TFakeBusinessContext, TFakeCompanyCache, TFakeCentralCache
//   TFakeSecurityPoint, TFakeSecurityDefinitionManager, TFakeSecurityManager
//   TFakeScriptingEngine  Run1 hands the argument array to the test's script, which may change it
//   TFakeMonikerCollection, TFakeRollFilters
//
// Any fake can be told not to answer an interface (Hide), to test the callers' cast errors.
// Objects hold their object space by plain pointer: the space must outlive them.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "bo/iBusinessObjects.h"
#include "bo/iBusinessServices.h"
#include "bo/iKxCore.h"
#include "bo/iObjectSpaces.h"
#include "backend/uData.h"
#include "core/KxInterfacedObjects.h"
#include "core/iKRLBuffers.h"
#include "core/uKxError.h"
#include "fakes/CallLog.h"
#include "fakes/FakeAppServices.h"
#include "fakes/FakeEntityClasses.h"
#include "platform/rtl/Exceptions.h"

namespace kx::fakes {

// What every fake of the business layer shares: its call log, the interfaces it is told to
// refuse, and further objects (extensions) whose interfaces it answers as its own.
class TFakeBusinessBase : public TKRLInterfacedObject {
 public:
  String ClassName() const override { return u"TFakeBusinessBase"; }
  // Three steps in a fixed order: a hidden interface is refused, then the object's own interfaces
  // are tried, then the extensions in the order they were added. An extension thus cannot take
  // over an interface the object already has.
  HRESULT QueryInterface(const TGUID& iid, void** obj) override {
    if (obj == nullptr) return E_NOINTERFACE;
    *obj = nullptr;
    // Checked before anything else, so hiding also blocks an extension that would have answered.
    if (std::find(hidden.begin(), hidden.end(), iid) != hidden.end()) return E_NOINTERFACE;
    if (TKRLInterfacedObject::QueryInterface(iid, obj) == S_OK) return S_OK;
    // The pointer handed out is the extension's own, so further queries on it go to the extension
    // and not back to this object.
    for (auto& extension : extensions)
      if (extension->QueryInterface(iid, obj) == S_OK) return S_OK;
    return E_NOINTERFACE;
  }
  // Affects queries made from now on. References obtained earlier keep working, and so do C++
  // casts that do not ask QueryInterface.
  void Hide(const TGUID& AIID) { hidden.push_back(AIID); }
  void Record(String ACall) { log->Add(std::move(ACall)); }
  std::vector<String> Calls() const { return log->Calls(); }

  TCallLog ownLog;
  // Points to the object's own log until it is redirected. Redirect it before the first call,
  // since entries already written stay in ownLog, and keep the other log alive as long as the fake
  // is used.
  TCallLog* log = &ownLog;
  std::vector<TGUID> hidden;
  std::vector<Ref<IInterface>> extensions;
};

inline String BoolText(bool AValue) { return AValue ? u"true" : u"false"; }
inline String IntText(std::int64_t AValue) { return IntToStr(AValue); }

class TFakeMoniker;

// Fields live in two places joined by name: descs says which fields exist, with their codes and
// types, and values holds one parameter for each. Calls that get a code first look up the name
// through Desc. Most answers are plain public members that a test sets beforehand.
class TFakeBusinessObject : public TFakeBusinessBase,
                            public IKxBusinessObject,
                            public IKxBusinessData,
                            public IKxBusinessObjectPersistence,
                            public IKxFieldAccess,
                            public IKxBusinessObjectFields,
                            public IKxBOExtensionLookup,
                            public IKxBOExtensionRegistration,
                            public IKxBusinessObjectExtensionInternals,
                            public IKxObtainObjectSpace,
                            public IKxBusinessKeyService,
                            public IKxValidationErrors,
                            public IKxRowsOwner,
                            public IKxDataRow,
                            public IKxStoreCardQuantities,
                            public IKxObjectTimeStamp,
                            public IKxObjectDataStream,
                            public IKxBusinessFieldValues,
                            public IKxInstance {
  KX_IMPLEMENTS(TFakeBusinessBase, IKxBusinessObject, IKxBusinessData, IKxBusinessObjectPersistence, IKxFieldAccess,
                IKxBusinessObjectFields, IKxBOExtensionLookup, IKxBOExtensionRegistration,
                IKxBusinessObjectExtensionInternals, IKxObtainObjectSpace, IKxBusinessKeyService,
                IKxValidationErrors, IKxRowsOwner, IKxDataRow, IKxStoreCardQuantities, IKxObjectTimeStamp,
                IKxObjectDataStream, IKxBusinessFieldValues, IKxInstance)

 public:
  // The format and its arguments are kept apart and not merged, so a test can check each of them.
  struct TValidationError {
    std::int32_t code;
    String format;
    std::vector<String> args;
  };

  TFakeBusinessObject() = default;
  // Sets the identity only. The object has no object space and logs to itself until
  // TFakeBusinessObjectSpace::Adopt connects it.
  TFakeBusinessObject(const TGUID& AClsid, const String& AOID) : clsid(AClsid), oid(AOID) {}
  String ClassName() const override { return u"TFakeBusinessObject"; }

  // ---- set-up
  // A field: its description and, for a value, a parameter of its data type.
  TFakeBusinessObject& AddField(const String& AName, std::int32_t ACode, TKxDataType ADataType) {
    // The description and the value must be added together and under the same name, as every
    // lookup by code goes from the description to the value by name.
    TKxBusinessFieldDescRecord desc;
    desc.Name = AName;
    desc.Code = ACode;
    desc.DataType = ADataType;
    desc.Kind.Include(fkPersistent);
    descs.push_back(desc);
    values->NewFromDataType(ADataType, AName);
    // Returns the object so that calls can be chained: AddField(a, 1, ...).AddField(b, 2, ...).
    return *this;
  }
  // Gives nil for an unknown field, where the private ValueOf raises.
  TKxParameter* Value(const String& AName) { return values->ParamByName(AName); }
  // The result points into the descs vector. A later AddField may move the elements, so do not
  // keep the pointer across one. This goes for GetFieldDesc and FindFieldDesc too, which return
  // the same pointer.
  TKxBusinessFieldDescRecord* Desc(const String& AName) {
    for (auto& desc : descs)
      if (desc.Name == AName) return &desc;
    return nullptr;
  }
  // If two fields share a code, the one added first is found.
  TKxBusinessFieldDescRecord* Desc(std::int32_t ACode) {
    for (auto& desc : descs)
      if (desc.Code == ACode) return &desc;
    return nullptr;
  }

  // ---- IKxBusinessObject
  TKxBusinessObjectStates GetState() override {
    // Logged before the failure, so an attempt that raises can still be seen in the calls.
    Record(u"GetState");
    if (failGetState) throw Exception(u"state cannot be read");
    return state;
  }
  String GetOID() override { return oid; }
  std::int32_t GetVersion() override { return version; }
  String GetDisplayTypeName() override { return displayTypeName; }
  String GetDisplayName() override { return displayName; }
  // True as soon as one of the names is in changedFields; an empty list of names gives false.
  bool IsFieldChange(const std::vector<String>& AFieldNames) override {
    for (const auto& name : AFieldNames)
      if (std::find(changedFields.begin(), changedFields.end(), name) != changedFields.end()) return true;
    return false;
  }
  // Each code is turned into a name and passed to the form above. Codes without a field are
  // skipped, so a list of unknown codes gives false and raises nothing.
  bool IsFieldChange(const std::vector<std::int32_t>& AFieldCodes) override {
    for (std::int32_t code : AFieldCodes)
      if (auto* desc = Desc(code); desc != nullptr && IsFieldChange(std::vector<String>{desc->Name})) return true;
    return false;
  }
  // The typed readers go through ValueOf, so an unknown field raises instead of giving a default.
  String GetFieldValueAsString(const String& AFieldName) override { return ValueOf(AFieldName)->GetAsString(); }
  std::int32_t GetFieldValueAsInteger(const String& AFieldName) override {
    return ValueOf(AFieldName)->GetAsInteger();
  }
  double GetFieldValueAsFloat(const String& AFieldName) override { return ValueOf(AFieldName)->GetAsFloat(); }
  // Replaces the whole state with osNew. The OID, the values and the list of changed fields stay
  // as they were.
  void New() override {
    Record(u"New");
    state = {osNew};
  }
  // Has the same effect as New; only the log tells the two apart.
  void NewWithoutIdentity() override {
    Record(u"NewWithoutIdentity");
    state = {osNew};
  }
  void Prefill() override { Record(u"Prefill"); }
  // Takes over the OID and nothing else: the state and the values stay, and AData shows up only as
  // the word "data" at the end of the log text.
  void Load(const String& AOID, TKxParameters* AData) override {
    Record(u"Load " + AOID + (AData == nullptr ? u"" : u" data"));
    oid = AOID;
  }
  void Assign(const Ref<IKxBusinessObject>& ASource) override {
    Record(u"Assign " + (ASource ? ASource->GetOID() : String(u"nil")));
  }
  // Empties the whole state, including a mark for deletion. changedFields is not cleared, so
  // IsFieldChange still answers true after a save unless the test empties the list.
  void Save() override {
    Record(u"Save");
    state = {};
  }
  void Delete() override {
    Record(u"Delete");
    state = {osDeleted};
  }
  void Refresh() override { Record(u"Refresh"); }
  // Adds its flag to the state and keeps the others, while New, Save and Delete replace the whole
  // set.
  void MarkForDelete() override {
    Record(u"MarkForDelete");
    state.Include(osMarkForDelete);
  }
  void Invalidate() override { Record(u"Invalidate"); }
  bool Validate() override {
    Record(u"Validate");
    // Runs after the call is logged and before the result is given. If it throws, the caller gets
    // that exception and validateResult plays no part.
    if (validateError) validateError();
    return validateResult;
  }
  bool SoftValidate() override {
    Record(u"SoftValidate");
    return softValidateResult;
  }
  bool SoftDelete() override {
    Record(u"SoftDelete");
    return softDeleteResult;
  }
  bool CanDelete() override {
    Record(u"CanDelete");
    return canDeleteResult;
  }
  void ClearValidateErrors() override { Record(u"ClearValidateErrors"); }
  String GetErrorMsg(String& AErrorFld) override {
    Record(u"GetErrorMsg");
    AErrorFld = errorField;
    return errorMessage;
  }
  // Every field may be updated unless it is listed in readOnlyFields; that includes names the
  // object does not have.
  bool CanUpdateField(const String& AFieldName) override {
    return std::find(readOnlyFields.begin(), readOnlyFields.end(), AFieldName) == readOnlyFields.end();
  }
  bool CanUpdateField(std::int32_t AFieldCode) override {
    auto* desc = Desc(AFieldCode);
    return desc == nullptr || CanUpdateField(desc->Name);
  }
  // Only declared here, because the body makes a TFakeMoniker, which is not yet a complete type at
  // this point.
  Ref<IKxBusinessMoniker> CreateMoniker() override;
  // Appends the prepared keyValues to whatever the list already holds and does not look at the
  // keys definition.
  void PopulateKeys(TStrings* AList, IKxKeysDefinition*) override {
    Record(u"PopulateKeys");
    for (const auto& key : keyValues) AList->Add(key);
  }

  // ---- IKxBusinessData
  // Nil names ask for every field.
  void GetFields(TStrings* AFieldNames, TKxParameters* ARow) override {
    // The parameters are added with a name and a type but without the object's values;
    // GetFieldValues fills them in a second step.
    if (AFieldNames == nullptr) {
      for (const auto& desc : descs) ARow->NewFromDataType(desc.DataType, desc.Name);
      return;
    }
    // Names without a description are skipped, so ARow can end up with fewer parameters than names
    // asked for.
    for (int i = 0; i < AFieldNames->Count(); ++i)
      if (auto* desc = Desc(AFieldNames->Get(i))) ARow->NewFromDataType(desc->DataType, desc->Name);
  }
  // Fills the parameters the caller has prepared, matching them by name. A parameter the object
  // has no value for is left as it was. AIgnoreDataProtection is only logged: disabled fields are
  // filled too.
  void GetFieldValues(TKxParameters* AParams, bool AIgnoreDataProtection) override {
    Record(u"GetFieldValues " + Names(AParams) + u" " + BoolText(AIgnoreDataProtection));
    for (int i = 0; i < AParams->Count(); ++i) {
      TKxParameter* param = AParams->GetParam(i);
      if (TKxParameter* value = values->ParamByName(param->Name())) param->Assign(value);
    }
  }
  void SetFieldValues(TKxParameters* AParams) override {
    Record(u"SetFieldValues " + Names(AParams));
    // Comes before the loop, so a refused call leaves every value, the changed fields and the
    // state untouched, though the attempt is in the log.
    if (failSetFieldValues) throw KxError(1531, u"the value may not be changed", esSerious);
    for (int i = 0; i < AParams->Count(); ++i) {
      TKxParameter* param = AParams->GetParam(i);
      if (TKxParameter* value = values->ParamByName(param->Name())) value->Assign(param);
      // Each name is noted once, however often it is set, and also when the new value equals the
      // old one. Read-only fields are not refused here; the caller has to ask CanUpdateField.
      if (std::find(changedFields.begin(), changedFields.end(), param->Name()) == changedFields.end())
        changedFields.push_back(param->Name());
    }
    // Added to the present state, so a new object that gets values is both osNew and osUpdated.
    state.Include(osUpdated);
  }
  bool ExcludeDisabledFields(TKxParameters* AParams, TKxParameters* AEnabled, bool AWrite,
                             bool AIgnoreDataProtection) override {
    Record(u"ExcludeDisabledFields " + BoolText(AWrite) + u" " + BoolText(AIgnoreDataProtection));
    // In this early exit AEnabled stays as it was passed, so on false the caller should go on with
    // AParams and not with AEnabled.
    if (AIgnoreDataProtection || disabledFields.empty()) return false;
    bool excluded = false;
    // With B disabled and parameters A, B and C, AEnabled receives clones of A and C and the
    // result is true. As they are clones, changing them leaves AParams alone. AWrite does not
    // influence the choice.
    for (int i = 0; i < AParams->Count(); ++i) {
      TKxParameter* param = AParams->GetParam(i);
      if (std::find(disabledFields.begin(), disabledFields.end(), param->Name()) != disabledFields.end())
        excluded = true;
      else
        AEnabled->Add(param->Clone());
    }
    return excluded;
  }
  // The counterpart of ExcludeDisabledFields: brings the enabled values back into the full set. If
  // AEnabled holds A and C, then A and C are copied, and B is cleared in mode dpfmClear but keeps
  // its old value otherwise.
  void FillValuesFromEnabledFields(TKxParameters* AParams, TKxParameters* AEnabled,
                                   TKxDataProtectionFillMode AMode) override {
    Record(u"FillValuesFromEnabledFields " + String(AMode == dpfmClear ? u"dpfmClear" : u"dpfmIgnore"));
    for (int i = 0; i < AParams->Count(); ++i) {
      TKxParameter* param = AParams->GetParam(i);
      if (TKxParameter* enabled = AEnabled->ParamByName(param->Name()))
        param->Assign(enabled);
      else if (AMode == dpfmClear)
        param->ClearData();
    }
  }
  // The structure gets copies of the descriptions, so it does not depend on descs afterwards.
  // Unknown names are left out, and unlike in GetFields the list of names must not be nil.
  Ref<IKxFieldsStructure> GetFieldDescriptions(TStrings* AFieldNames, TKxFieldsSource) override {
    auto structure = MakeRef<TFakeFieldsStructure>();
    for (int i = 0; i < AFieldNames->Count(); ++i)
      if (auto* desc = Desc(AFieldNames->Get(i))) structure->fields.push_back(*desc);
    return structure;
  }
  bool FindFieldDesc(const String& AFieldName, PKxBusinessFieldDescRecord& AFieldDesc) override {
    AFieldDesc = Desc(AFieldName);
    return AFieldDesc != nullptr;
  }
  // Returns 0 for an unknown field, so tests should give their fields codes other than 0.
  std::int32_t GetFieldCode(const String& AFieldName) override {
    auto* desc = Desc(AFieldName);
    return desc == nullptr ? 0 : desc->Code;
  }
  PKxBusinessFieldDescRecord GetFieldDesc(const String& AFieldName) override { return Desc(AFieldName); }
  PKxBusinessFieldDescRecord GetFieldDesc(std::int32_t AFieldCode) override { return Desc(AFieldCode); }
  TGUID GetFieldClassID(const String& AFieldName) override {
    auto* desc = Desc(AFieldName);
    return desc == nullptr ? TGUID{} : desc->CLSID;
  }
  // Gives nil when no reference was set for the code. The moniker itself is returned, and its
  // object is not loaded by this call.
  Ref<IKxBusinessMoniker> ResolveReference(std::int32_t AFieldCode) override {
    Record(u"ResolveReference " + IntText(AFieldCode));
    auto it = references.find(AFieldCode);
    return it == references.end() ? nullptr : it->second;
  }

  // ---- persistence, field access, field values by code
  Ref<IInterface> GetCompanyCache() override { return companyCache; }
  TGUID GetPersistClassID() override { return persistClassId; }
  Ref<IKxObjectSpace> GetObjectSpace() override { return Ref<IKxObjectSpace>(objectSpace); }
  // Uses hiddenFields, which concerns field names; the member hidden of the base class concerns
  // interfaces.
  bool IsFieldAccessible(const String& AFieldName) override {
    return std::find(hiddenFields.begin(), hiddenFields.end(), AFieldName) == hiddenFields.end();
  }
  void ReevaluateAccessibility() override { Record(u"ReevaluateAccessibility " + oid); }
  // Goes from the link code to the moniker in references, then to its object, and reads the target
  // field there. The object may be loaded on the way, which leaves a Load entry in the object
  // space's log. A missing link and an unknown target field both raise.
  String GetLinkedFieldText(std::int32_t ALinkCode, const String& ATargetField) override {
    Record(u"GetLinkedFieldText " + IntText(ALinkCode) + u" " + ATargetField);
    auto it = references.find(ALinkCode);
    if (it == references.end() || !it->second) throw Exception(u"no link");
    return it->second->GetBusinessObject()->GetFieldValueAsString(ATargetField);
  }
  bool CheckField(std::int32_t AFieldCode, bool AFull) override {
    Record(u"CheckField " + IntText(AFieldCode) + u" " + BoolText(AFull));
    return checkFieldResult;
  }
  // The object itself and the path as the field's name, unless a test resolves otherwise.
  Ref<IKxBusinessObject> ResolveFieldPath(const String& AFieldPath, String& AFieldName) override {
    Record(u"ResolveFieldPath " + AFieldPath);
    // A test's function takes over completely: it has to return the object and also set
    // AFieldName.
    if (resolveFieldPath) return resolveFieldPath(AFieldPath, AFieldName);
    AFieldName = AFieldPath;
    return Ref<IKxBusinessObject>(static_cast<IKxBusinessObject*>(this));
  }
  std::function<Ref<IKxBusinessObject>(const String&, String&)> resolveFieldPath;
  // The rules of roll fields: answered by the test's rules when set, else none.
  bool GetFieldRoll(std::int32_t ACode, TGUID& AClassID, std::int32_t& AMask) override {
    // Without rules the answer is false and AClassID and AMask are not written, so a caller must
    // not read them after false.
    return rollRules != nullptr && rollRules->GetFieldRoll(ACode, AClassID, AMask);
  }
  bool GetForcedField(std::int32_t ACode) override { return rollRules != nullptr && rollRules->GetForcedField(ACode); }
  bool PrepareRollParams(std::int32_t ACode, const TKxBOFieldRollParams& ARollParams) override {
    return rollRules != nullptr && rollRules->PrepareRollParams(ACode, ARollParams);
  }
  void BeforeRollValidate(std::int32_t ACode, const TKxBOFieldRollParams& ARollParams, std::int32_t AType) override {
    if (rollRules != nullptr) rollRules->BeforeRollValidate(ACode, ARollParams, AType);
  }
  void AfterRollValidate(std::int32_t ACode, std::int32_t AType, const TKxBOFieldRollParams& ARollParams,
                         bool AResult) override {
    if (rollRules != nullptr) rollRules->AfterRollValidate(ACode, AType, ARollParams, AResult);
  }
  // The rules must live as long as this object may be asked for them, as nothing here keeps them
  // alive.
  IKxBusinessObjectFields* rollRules = nullptr;  // not owned

  // ---- extensions and internals
  bool FindExtension(const TGUID& AIID, Ref<IInterface>& AExtension) override {
    // Only the extensions are searched, not the object's own interfaces, and the list of hidden
    // interfaces has no effect here. The first extension that answers wins.
    AExtension = nullptr;
    for (auto& extension : extensions) {
      void* p = nullptr;
      if (extension->QueryInterface(AIID, &p) == S_OK) {
        // A successful QueryInterface has already counted a reference. Adopt takes that one over;
        // a plain Ref would count again and the extension would not be freed.
        AExtension = Ref<IInterface>::Adopt(static_cast<IInterface*>(p));
        return true;
      }
    }
    return false;
  }
  // From now on the extension also answers QueryInterface on this object, after the object's own
  // interfaces.
  void AddExtension(const Ref<IInterface>& AExtension) override {
    Record(u"AddExtension");
    extensions.push_back(AExtension);
  }
  Ref<IKxBusinessMoniker> CreateOwnedCachedMoniker(std::int32_t AMonID, const TGUID& ACLSID,
                                                   const String& AName) override;
  void SetUpdated() override {
    Record(u"SetUpdated");
    state.Include(osUpdated);
  }

  // ---- keys of a class (dummy objects)
  Ref<IKxKeysStructure> GetKeysStructure(TStrings* AKeyNames) override {
    // A nil list and an empty one give different log texts, so a test can tell which was passed.
    // The same prepared structure is returned for both.
    Record(AKeyNames == nullptr ? String(u"GetKeysStructure nil") : u"GetKeysStructure " + AKeyNames->GetCommaText());
    return keysStructure;
  }

  // ---- rows and header
  void AddValidationError(std::int32_t AFieldCode, const String& AFormat, const std::vector<String>& AArgs) override {
    Record(u"AddValidationError " + IntText(AFieldCode));
    // The errors are only collected. They do not change what Validate returns, and
    // ClearValidateErrors does not empty this list.
    validationErrors.push_back({AFieldCode, AFormat, AArgs});
  }
  Ref<IKxBusinessMonikerCollection> GetRows() override { return rows; }
  Ref<IKxBusinessMoniker> GetHeader() override { return header; }

  // ---- store card, time stamp, data stream
  double GetIndivisibleQuantity(const String& AUnit) override {
    Record(u"GetIndivisibleQuantity " + AUnit);
    auto it = indivisibleQuantities.find(AUnit);
    // A unit the test did not set gives 0 and raises nothing.
    return it == indivisibleQuantities.end() ? 0 : it->second;
  }
  TDateTime GetTimeStamp() override { return timeStamp; }
  // The stream is a member: the caller must not free it or use it after the object is gone. Its
  // position is not reset between calls.
  TStream* GetDataStream() override { return &dataStream; }

  // ---- field values by code
  void GetFieldValueByCode(std::int32_t AFieldCode, TKxParameter* AValue, bool) override {
    // The code leads to the description and its name leads to the value; an error in either step
    // raises, so AValue is written only on success.
    auto* desc = Desc(AFieldCode);
    if (desc == nullptr) throw Exception(u"no field " + IntText(AFieldCode));
    AValue->SetAsVariant(ValueOf(desc->Name)->GetAsVariant());
  }

  // ---- the framework object behind the fake, as a business class's object is a TKxCOMObject:
  // aggregated, so that its queries and counting are the fake's
  TKxCOMObject* COMObject() {
    // Made on the first call and then kept, so each later call returns the same object. The fake
    // owns it, and it goes when the fake goes.
    if (!comObject)
      comObject.reset(TComObject::CreateFromFactory<TKxCOMObject>(nullptr, static_cast<IKxBusinessObject*>(this)));
    return comObject.get();
  }
  // Asking for the instance creates the framework object if COMObject was not called before.
  IInterface* GetInstance() override { return COMObject()->GetInstance(); }

  // ---- what the object holds and answers
  TGUID clsid;
  String oid;
  std::int32_t version = 1;
  TKxBusinessObjectStates state;
  String displayTypeName;
  String displayName;
  std::vector<TKxBusinessFieldDescRecord> descs;
  std::unique_ptr<TKxParameters> values = std::make_unique<TKxParameters>();
  // Filled by SetFieldValues or directly by a test. No method takes names out again.
  std::vector<String> changedFields;
  std::vector<String> readOnlyFields;
  // Left out by data protection (ExcludeDisabledFields), or hidden from the user (IKxFieldAccess).
  std::vector<String> disabledFields;
  std::vector<String> hiddenFields;
  bool validateResult = true;
  bool softValidateResult = true;
  bool softDeleteResult = true;
  bool canDeleteResult = true;
  bool checkFieldResult = true;
  std::function<void()> validateError;  // raises inside Validate when set
  String errorMessage;
  String errorField;
  bool failGetState = false;
  bool failSetFieldValues = false;  // SetFieldValues raises KxError 1531
  std::vector<String> keyValues;
  Ref<IKxKeysStructure> keysStructure;
  std::map<std::int32_t, Ref<IKxBusinessMoniker>> references;
  std::vector<TValidationError> validationErrors;
  Ref<IKxBusinessMonikerCollection> rows;
  Ref<IKxBusinessMoniker> header;
  Ref<IInterface> companyCache;
  TGUID persistClassId;
  // Not counted: the space holds its objects by reference, so counting back would form a ring that
  // is not released.
  IKxObjectSpace* objectSpace = nullptr;
  std::map<String, double> indivisibleQuantities;  // of a store card, by unit
  TDateTime timeStamp = 0;
  TMemoryStream dataStream;
  // Declared last and therefore destroyed first, while the other members of the object it belongs
  // to still exist.
  std::unique_ptr<TKxCOMObject> comObject;

 private:
  // The raising lookup behind the typed readers, so a misspelt field name in a test shows up at
  // once.
  TKxParameter* ValueOf(const String& AFieldName) {
    TKxParameter* value = values->ParamByName(AFieldName);
    if (value == nullptr) throw Exception(u"no field " + AFieldName);
    return value;
  }
  // Joins the names for the log with commas and no blank, for example "Code,Name" for two
  // parameters, in the order of the set.
  static String Names(TKxParameters* AParams) {
    String names;
    for (int i = 0; i < AParams->Count(); ++i) names += (i > 0 ? u"," : u"") + AParams->GetParam(i)->Name();
    return names;
  }
};

// A moniker: its object is the one it was given, or the one its object space loads on first use.
class TFakeMoniker : public TFakeBusinessBase,
                     public IKxBusinessMoniker,
                     public IKxMonikerKeyService,
                     public IKxMonikerWriter,
                     public IKxExternalLoadCache {
  KX_IMPLEMENTS(TFakeBusinessBase, IKxBusinessMoniker, IKxMonikerKeyService, IKxMonikerWriter, IKxExternalLoadCache)

 public:
  // An unbound moniker: it knows class and OID and needs an object space before its object can be
  // asked for.
  TFakeMoniker(const TGUID& AClsid, const String& AOID) : clsid(AClsid), oid(AOID) {}
  explicit TFakeMoniker(const Ref<TFakeBusinessObject>& AObject)
      : clsid(AObject->clsid), oid(AObject->oid), object(AObject) {}
  String ClassName() const override { return u"TFakeMoniker"; }

  // The space is kept as a plain pointer, so connecting a moniker does not keep the space alive.
  void ConnectToObjectSpace(const Ref<IKxObjectSpace>& AObjectSpace) override {
    Record(u"ConnectToObjectSpace");
    objectSpace = AObjectSpace.get();
  }
  bool GetBinded() override { return static_cast<bool>(object); }
  String GetOID() override { return oid; }
  // The object is kept after the first successful load, so a second call does not ask the space
  // again and LoadCount stays at 1. If nothing is found, object stays nil, the call raises 3301,
  // and the next call tries once more. A null moniker raises without asking the space.
  Ref<IKxBusinessObject> GetBusinessObject() override {
    if (!object && objectSpace != nullptr && !isNull) {
      Ref<IKxBusinessObject> loaded = objectSpace->Load(clsid, oid, false, sbocEnable);
      // The cast gives nil when the space found nothing, and also when the loaded object is not a
      // TFakeBusinessObject; both end in the error below.
      object = Ref<TFakeBusinessObject>(dynamic_cast<TFakeBusinessObject*>(loaded.get()));
    }
    if (!object) throw KxError(3301, u"the business object cannot be loaded", esSerious);
    return Ref<IKxBusinessObject>(static_cast<IKxBusinessObject*>(object.get()));
  }
  TGUID GetCLSID() override { return clsid; }
  bool GetIsNull() override { return isNull; }
  // The name of the bound object goes first; the moniker's own displayName counts only while it is
  // unbound.
  String GetDisplayName() override { return object ? object->displayName : displayName; }
  // Reads the object's state member directly, so no GetState entry is logged and failGetState has
  // no effect on this path.
  TKxBusinessObjectStates GetState() override { return object ? object->state : TKxBusinessObjectStates(); }
  bool IsLoaded() override { return static_cast<bool>(object); }
  Ref<IEntityValues> GetEntityValues() override { return entityValues; }
  void SetEntityValues(const Ref<IEntityValues>& AValues) override {
    Record(u"SetEntityValues");
    entityValues = AValues;
  }

  // Only the pointer is kept: the definition must exist for as long as GetKeysDefinition may be
  // used.
  void SetKeysDefinition(IKxKeysDefinition* AKeysDefinition) override {
    Record(u"SetKeysDefinition");
    keysDefinition = AKeysDefinition;
  }
  IKxKeysDefinition* GetKeysDefinition() override { return keysDefinition; }
  // Replaces the earlier values; they are not appended.
  void SetKeyValues(TStrings* AValues) override {
    Record(u"SetKeyValues " + AValues->GetCommaText());
    keyValues.clear();
    for (int i = 0; i < AValues->Count(); ++i) keyValues.push_back(AValues->Get(i));
  }
  // An index outside the list, negative ones included, gives an empty text and no error.
  String GetKeyValue(std::int32_t AIndex) override {
    return AIndex >= 0 && AIndex < static_cast<std::int32_t>(keyValues.size()) ? keyValues[AIndex] : String();
  }
  // Changes the OID alone. A bound object stays bound and a null moniker stays null, so
  // GetBusinessObject does not follow the new OID in those cases.
  void SetOID(const String& AOID) override {
    Record(u"SetOID " + AOID);
    oid = AOID;
  }
  // Takes the identity, the object and the null mark of ASource, which must not be nil. Afterwards
  // both monikers share one object. The object space is not taken over; this moniker keeps its
  // own.
  void TakeOver(const Ref<IKxBusinessMoniker>& ASource) override {
    Record(u"TakeOver " + ASource->GetOID());
    oid = ASource->GetOID();
    clsid = ASource->GetCLSID();
    auto* source = dynamic_cast<TFakeMoniker*>(ASource.get());
    // A source of another class cannot show its object, so this moniker becomes unbound and loads
    // the object itself when it is next needed.
    object = source != nullptr ? source->object : nullptr;
    isNull = ASource->GetIsNull();
  }
  void BindObject(const Ref<IKxBusinessObject>& AObject) override {
    Record(u"BindObject " + (AObject ? AObject->GetOID() : String(u"nil")));
    // Nil, or an object that is not a TFakeBusinessObject, unbinds the moniker and makes it null.
    // The moniker's own oid and clsid are not adjusted to the new object.
    object = Ref<TFakeBusinessObject>(dynamic_cast<TFakeBusinessObject*>(AObject.get()));
    isNull = !object;
  }
  Ref<IInterface> GetLoadCache() override { return loadCache; }
  void SetLoadCache(const Ref<IInterface>& ALoadCache) override {
    Record(u"SetLoadCache");
    loadCache = ALoadCache;
  }

  TGUID clsid;
  String oid;
  Ref<TFakeBusinessObject> object;
  IKxObjectSpace* objectSpace = nullptr;
  bool isNull = false;
  String displayName;
  Ref<IEntityValues> entityValues;
  Ref<IInterface> loadCache;
  IKxKeysDefinition* keysDefinition = nullptr;
  std::vector<String> keyValues;
};

inline Ref<IKxBusinessMoniker> TFakeBusinessObject::CreateMoniker() {
  Record(u"CreateMoniker");
  // The moniker is bound from the start and shares this object, so GetBusinessObject works without
  // a load. Its own calls go to its own log, as log is not passed on here.
  auto moniker = MakeRef<TFakeMoniker>(Ref<TFakeBusinessObject>(this));
  moniker->objectSpace = objectSpace;
  return moniker;
}

inline Ref<IKxBusinessMoniker> TFakeBusinessObject::CreateOwnedCachedMoniker(std::int32_t AMonID, const TGUID& ACLSID,
                                                                             const String& AName) {
  Record(u"CreateOwnedCachedMoniker " + IntText(AMonID) + u" " + ACLSID.ToString() + u" " + AName);
  auto moniker = MakeRef<TFakeMoniker>(ACLSID, String());
  moniker->objectSpace = objectSpace;
  // Starts as null, so GetBusinessObject raises until BindObject gives it an object or TakeOver
  // clears the mark; SetOID alone is not enough. The moniker ID and the name appear only in the
  // log.
  moniker->isNull = true;
  return moniker;
}

// The moniker factory of an application context; the monikers it makes are kept in order.
class TFakeMonikerFactory : public TFakeBusinessBase, public IKxMonikerFactory {
  KX_IMPLEMENTS(TFakeBusinessBase, IKxMonikerFactory)

 public:
  String ClassName() const override { return u"TFakeMonikerFactory"; }
  // The owner, the kind and the source are logged but not passed to the moniker. It has no object
  // space yet, so it must be connected or bound before its object is asked for.
  Ref<IKxBusinessMoniker> CreateMoniker(const Ref<IInterface>& AOwner, std::int32_t AKind, const TGUID& ACLSID,
                                        const String& AOID, const Ref<IInterface>& ASource) override {
    Record(u"CreateMoniker " + String(AOwner ? u"owner" : u"nil") + u" " + IntText(AKind) + u" " + ACLSID.ToString() +
           u" " + AOID + u" " + String(ASource ? u"source" : u"nil"));
    auto moniker = MakeRef<TFakeMoniker>(ACLSID, AOID);
    made.push_back(moniker);
    return moniker;
  }
  // ALoad is only logged. The moniker comes back unbound even when a load was asked for.
  Ref<IKxBusinessMoniker> NewMoniker(const TGUID& ACLSID, const String& AOID, bool ALoad) override {
    Record(u"NewMoniker " + ACLSID.ToString() + u" " + AOID + u" " + BoolText(ALoad));
    auto moniker = MakeRef<TFakeMoniker>(ACLSID, AOID);
    made.push_back(moniker);
    return moniker;
  }

  // These references keep the monikers alive, so a test can still inspect one that the code under
  // test has already released.
  std::vector<Ref<TFakeMoniker>> made;
};

// A numbered action: the input row the caller fills, and the rows it reads after Execute.
class TFakePersistAction : public TFakeBusinessBase, public IKxPersistAction {
  KX_IMPLEMENTS(TFakeBusinessBase, IKxPersistAction)

 public:
  String ClassName() const override { return u"TFakePersistAction"; }
  // The same buffer is returned each time and Execute does not empty it, so input from an earlier
  // run stays until the caller overwrites it.
  TKxInputRowBuffer* GetInputParams() override { return &input; }
  void Execute(bool ACanCache) override {
    Record(u"Execute " + BoolText(ACanCache));
    // Goes back to the first row without removing any, so each execution reads the same rows
    // again.
    next = 0;
  }
  bool ReadLine() override {
    Record(u"ReadLine");
    // With two rows the calls give true, true, false. After the false the read buffer still points
    // to the last row.
    if (next >= rows.size()) return false;
    current = rows[next++].get();
    return true;
  }
  // Nil until the first successful ReadLine. Execute does not reset it, so call ReadLine before
  // reading the results of a new run.
  TKxCustomRowBuffer* GetReadBuffer() override { return current; }
  // A row to read; the test adds its columns (NewIntData, NewStrData, ...).
  TKxInputRowBuffer* AddRow() {
    // The rows are held by pointer, so the buffer returned for an earlier row stays valid when the
    // vector grows.
    rows.push_back(std::make_unique<TKxInputRowBuffer>());
    return rows.back().get();
  }

  TKxInputRowBuffer input;
  std::vector<std::unique_ptr<TKxInputRowBuffer>> rows;

 private:
  std::size_t next = 0;
  TKxInputRowBuffer* current = nullptr;
};

class TFakePersistObject : public TFakeBusinessBase, public IKxPersistObject {
  KX_IMPLEMENTS(TFakeBusinessBase, IKxPersistObject)

 public:
  String ClassName() const override { return u"TFakePersistObject"; }
  // AShared is only logged: shared or not, the same number gives the same action.
  Ref<IKxPersistAction> GetAction(std::int32_t ANumber, bool AShared) override {
    Record(u"GetAction " + IntText(ANumber) + u" " + BoolText(AShared));
    return Action(ANumber);
  }
  // The way for a test to reach an action without leaving a log entry. A test can fill the rows
  // before the code under test asks for the action, and both then work on the same object.
  Ref<TFakePersistAction> Action(std::int32_t ANumber) {
    auto& action = actions[ANumber];
    if (!action) {
      action = MakeRef<TFakePersistAction>();
      // The log is passed on once, when the action is made. Redirect this object's log before
      // that, or the action goes on writing to the old one.
      action->log = log;
    }
    return action;
  }

  std::map<std::int32_t, Ref<TFakePersistAction>> actions;
};

// An object space over stored objects. Its application context answers the moniker factory.
class TFakeBusinessObjectSpace : public TFakeBusinessBase, public IKxObjectSpace, public IKxObjectSpacePersistence {
  KX_IMPLEMENTS(TFakeBusinessBase, IKxObjectSpace, IKxObjectSpacePersistence)

 public:
  TFakeBusinessObjectSpace() {
    // The factory and the context are made by their member initialisers and exist by now. The
    // factory keeps a log of its own, so its calls do not appear in the log of the space.
    appContext->RegisterExtension(IKxMonikerFactory::IID,
                                  Ref<IInterface>(static_cast<IKxMonikerFactory*>(monikerFactory.get())));
  }
  String ClassName() const override { return u"TFakeBusinessObjectSpace"; }

  // ---- set-up
  // The dummy object of the class, made on first use.
  Ref<TFakeBusinessObject> Dummy(const TGUID& AClsid) {
    // Fields added to the dummy are the pattern for later CreateObject calls, so a test describes
    // a class here first.
    auto& dummy = dummies[AClsid.ToString()];
    if (!dummy) dummy = Adopt(MakeRef<TFakeBusinessObject>(AClsid, String()));
    return dummy;
  }
  // A stored object that Load finds.
  Ref<TFakeBusinessObject> Store(const TGUID& AClsid, const String& AOID) {
    // Storing again under the same class and OID replaces the object that Load returns; the old
    // one lives on where it is still referenced. Fields are not taken from the dummy, so the test
    // has to add them.
    auto object = Adopt(MakeRef<TFakeBusinessObject>(AClsid, AOID));
    stored[Key(AClsid, AOID)] = object;
    return object;
  }
  // Connects an object with the space and with the log the space has at this moment. If the space
  // is to use another log, set it before any objects are made.
  Ref<TFakeBusinessObject> Adopt(Ref<TFakeBusinessObject> AObject) {
    AObject->objectSpace = this;
    AObject->log = log;
    return AObject;
  }
  Ref<TFakePersistObject> PersistObject(const TGUID& AClassID) {
    auto& object = persistObjects[AClassID.ToString()];
    if (!object) {
      object = MakeRef<TFakePersistObject>();
      object->log = log;
    }
    return object;
  }
  // Counts the attempts, including those that found nothing.
  std::int32_t LoadCount(const TGUID& AClsid, const String& AOID) const {
    auto it = loads.find(Key(AClsid, AOID));
    return it == loads.end() ? 0 : it->second;
  }

  // ---- IKxObjectSpace
  Ref<IKxApplicationContext> GetAppContext() override { return appContext; }
  Ref<IConnectionItem> GetConnection() override { return connection; }
  // Logs the request and leaves the rest to Dummy, which a test can call without leaving an entry.
  Ref<IInterface> GetDummyObject(const TGUID& AClsid) override {
    Record(u"GetDummyObject " + AClsid.ToString());
    return Ref<IInterface>(static_cast<IKxBusinessObject*>(Dummy(AClsid).get()));
  }
  // The new object has no OID and an empty state; the caller has to call New if it needs osNew.
  Ref<IKxBusinessObject> CreateObject(const TGUID& AClsid) override {
    Record(u"CreateObject " + AClsid.ToString());
    auto object = Adopt(MakeRef<TFakeBusinessObject>(AClsid, String()));
    auto dummy = Dummy(AClsid);
    // The descriptions are copied and each value is made anew from its type, so the object starts
    // without the dummy's values. Fields added to the dummy later do not reach objects that
    // already exist.
    object->descs = dummy->descs;
    for (const auto& desc : dummy->descs) object->values->NewFromDataType(desc.DataType, desc.Name);
    for (const auto& extension : extensionsOfCreated) object->extensions.push_back(extension);
    created.push_back(object);
    return object;
  }
  // Unpacks the text and calls the form above, so the log shows the GUID in its usual text form.
  Ref<IKxBusinessObject> CreateObject(const String& APackedClsid) override {
    return CreateObject(KRLGuid::Unpack(APackedClsid));
  }
  // Returns the stored object itself, the same one for each call, and does not call its Load
  // method. ATest and ACaching change only the log text, such as "Load {CLSID} 0000000001 false
  // sbocEnable".
  Ref<IKxBusinessObject> Load(const TGUID& AClsid, const String& AOID, bool ATest,
                              TKxBusinessObjectCaching ACaching) override {
    Record(u"Load " + AClsid.ToString() + u" " + AOID + u" " + BoolText(ATest) + u" " +
           String(ACaching == sbocEnable ? u"sbocEnable" : u"sbocDisable"));
    ++loads[Key(AClsid, AOID)];
    auto it = stored.find(Key(AClsid, AOID));
    return it == stored.end() ? nullptr : Ref<IKxBusinessObject>(it->second);
  }
  bool GetInTransaction() override { return inTransaction; }
  // A flag, not a depth: after two starts a single Commit or RollBack ends the transaction.
  // Objects and values are not restored by a roll back.
  void StartTransaction(TKxTransactionType ATransactionType) override {
    Record(u"StartTransaction " + IntText(ATransactionType));
    inTransaction = true;
  }
  void Commit() override {
    Record(u"Commit");
    inTransaction = false;
  }
  void RollBack() override {
    Record(u"RollBack");
    inTransaction = false;
  }
  Ref<IInterface> GetQueryCache() override { return queryCache; }

  // ---- IKxObjectSpacePersistence
  Ref<IKxPersistObject> GetPersistObject(const TGUID& AClassID) override {
    Record(u"GetPersistObject " + AClassID.ToString());
    return PersistObject(AClassID);
  }

  Ref<TFakeApplicationContext> appContext = MakeRef<TFakeApplicationContext>();
  Ref<TFakeMonikerFactory> monikerFactory = MakeRef<TFakeMonikerFactory>();
  Ref<IConnectionItem> connection;
  Ref<IInterface> queryCache;
  bool inTransaction = false;
  std::map<String, Ref<TFakeBusinessObject>> dummies;
  std::map<String, Ref<TFakeBusinessObject>> stored;
  std::map<String, std::int32_t> loads;
  std::map<String, Ref<TFakePersistObject>> persistObjects;
  std::vector<Ref<TFakeBusinessObject>> created;
  // Extensions every object made by CreateObject answers for.
  std::vector<Ref<IInterface>> extensionsOfCreated;

 private:
  // Class and OID together identify an object, so the same OID may be used in two classes.
  static String Key(const TGUID& AClsid, const String& AOID) { return AClsid.ToString() + u"/" + AOID; }
};

// ---- Security

class TFakeSecurityPoint : public TFakeBusinessBase, public IKxSecurityPoint {
  KX_IMPLEMENTS(TFakeBusinessBase, IKxSecurityPoint)

 public:
  String ClassName() const override { return u"TFakeSecurityPoint"; }
  String Get_Name() override {
    if (failNames) throw Exception(u"the name cannot be read");
    return name;
  }
  // The ID is the position in operations: the first GUID gives 0, the second 1, and an unknown one
  // -1. Reordering the vector changes the IDs.
  std::int32_t GetOperationID(const TGUID& AOperation) override {
    for (std::size_t i = 0; i < operations.size(); ++i)
      if (operations[i] == AOperation) return static_cast<std::int32_t>(i);
    return -1;
  }
  String Get_GroupName() override { return groupName; }

  String name;
  String groupName;
  std::vector<TGUID> operations;
  bool failNames = false;
};

class TFakeSecurityDefinitionManager : public TFakeBusinessBase, public IKxSecurityDefinitionManager {
  KX_IMPLEMENTS(TFakeBusinessBase, IKxSecurityDefinitionManager)

 public:
  String ClassName() const override { return u"TFakeSecurityDefinitionManager"; }
  Ref<IKxSecurityPoint> GetPoint(const String& APackedPoint) override {
    Record(u"GetPoint " + APackedPoint);
    // Runs before the lookup, so a test can make the call raise even for a point that exists.
    if (getPointError) getPointError();
    auto it = points.find(APackedPoint);
    return it == points.end() ? nullptr : Ref<IKxSecurityPoint>(it->second);
  }
  void EnumClasses(TKxSecurityEnumProc AProc, const Ref<IInterface>& EnumData) override {
    Enum(classes, AProc, EnumData);
  }
  void EnumPoints(TKxSecurityEnumProc AProc, const Ref<IInterface>& EnumData) override {
    // The points come in the order of their packed GUIDs, as the map sorts them, and not in the
    // order they were added. The callback must not add or remove points while the loop runs.
    for (auto& [key, point] : points) AProc(Ref<IKxSecurityCommon>(point), EnumData);
  }
  void EnumPrivileges(TKxSecurityEnumProc AProc, const Ref<IInterface>& EnumData) override {
    Enum(privileges, AProc, EnumData);
  }

  // Points by packed GUID.
  std::map<String, Ref<TFakeSecurityPoint>> points;
  std::vector<Ref<IKxSecurityCommon>> classes;
  std::vector<Ref<IKxSecurityCommon>> privileges;
  std::function<void()> getPointError;  // raises inside GetPoint when set

 private:
  // Calls the callback once for each item in the order of the vector; the vector must not change
  // meanwhile.
  static void Enum(const std::vector<Ref<IKxSecurityCommon>>& AItems, TKxSecurityEnumProc AProc,
                   const Ref<IInterface>& EnumData) {
    for (const auto& item : AItems) AProc(item, EnumData);
  }
};

class TFakeSecurityManager : public TFakeBusinessBase, public IKxSecurityManager {
  KX_IMPLEMENTS(TFakeBusinessBase, IKxSecurityManager)

 public:
  String ClassName() const override { return u"TFakeSecurityManager"; }
  // All bits of AMask must be allowed. With allowedMask 6, a mask of 2 passes (6 & 2 = 2), while 3
  // fails (6 & 3 = 2, not 3). A mask of 0 passes in every case. When check is set it decides alone
  // and allowedMask is not used.
  bool PointAccessCheck(const String& ALoginID, const String& APoint, std::int32_t AMask) override {
    Record(u"PointAccessCheck " + ALoginID + u" " + APoint + u" " + IntText(AMask));
    if (check) return check(ALoginID, APoint, AMask);
    return (allowedMask & AMask) == AMask;
  }

  // The starting value 0 refuses every mask that has a bit set, so a test has to grant rights
  // explicitly.
  std::int32_t allowedMask = 0;
  std::function<bool(const String&, const String&, std::int32_t)> check;  // answers (or raises) when set
};

// ---- Scripting

class TFakeScriptingEngine : public TFakeBusinessBase, public IKxScriptingEngine, public IKxScriptComponentReplacement {
  KX_IMPLEMENTS(TFakeBusinessBase, IKxScriptingEngine, IKxScriptComponentReplacement)

 public:
  String ClassName() const override { return u"TFakeScriptingEngine"; }
  // One switch answers for all kinds and IDs, and it does not stop Run or Run1 from running.
  bool IsAvailableScript(TKxScriptKind AScriptKind, const String& AScriptID) override {
    Record(u"IsAvailableScript " + IntText(AScriptKind) + u" " + AScriptID);
    return available;
  }
  Variant Run1(TKxScriptKind AScriptKind, const String& AScriptID, const String& AHookName,
               Variant& AParams) override {
    Record(u"Run1 " + IntText(AScriptKind) + u" " + AScriptID + u" " + AHookName);
    // Added before the hook runs, so the entry is there even when script throws.
    received.push_back(AParams);
    if (script) script(AParams);
    return result;
  }
  // Does not call script: the arguments are constant here, so a hook could not change them. Only
  // the prepared result comes back.
  Variant Run(TKxScriptKind AScriptKind, const String& AScriptID, const String& AHookName,
              const Variant& AParams) override {
    Record(u"Run " + IntText(AScriptKind) + u" " + AScriptID + u" " + AHookName);
    received.push_back(AParams);
    return result;
  }
  bool HasScript(TKxScriptKind AScriptKind, const String& AScriptID, const String& AHookName) override {
    Record(u"HasScript " + IntText(AScriptKind) + u" " + AScriptID + u" " + AHookName);
    return available;
  }
  Variant CreateScriptingArgs(const std::vector<Variant>& AArgs) override { return VarArrayOf(AArgs); }
  void ClearCache(TKxScriptKind AScriptKind) override { Record(u"ClearCache " + IntText(AScriptKind)); }
  String ScriptSignature(TKxScriptKind AScriptKind, const String& AScriptID, const String& AHookName) override {
    Record(u"ScriptSignature " + IntText(AScriptKind) + u" " + AScriptID + u" " + AHookName);
    return String();
  }
  // The filter is not called and the result is nil, not an empty list.
  Ref<IKxList<TScriptFunction>> GetScriptFuncs(TKxScriptKinds AKinds,
                                               std::function<bool(const TScriptFunction&)>) override {
    Record(u"GetScriptFuncs " + IntText(AKinds.Bits()));
    return nullptr;
  }
  void ReplaceComponent(const String& AClassName, TObject* ASource, TObject* ADest) override {
    Record(u"ReplaceComponent " + AClassName);
    // Only the two pointers are noted. The components are neither changed nor owned, so a test
    // must not follow them after they are freed.
    replaced.push_back({ASource, ADest});
  }

  bool available = true;
  // The hook's body: it may change the elements of the argument array.
  std::function<void(Variant&)> script;
  Variant result;
  std::vector<Variant> received;
  std::vector<std::pair<TObject*, TObject*>> replaced;
};

// ---- Contexts and caches

class TFakeCentralCache;

class TFakeCompanyCache : public TFakeBusinessBase, public IKxCompanyCache {
  KX_IMPLEMENTS(TFakeBusinessBase, IKxCompanyCache)

 public:
  String ClassName() const override { return u"TFakeCompanyCache"; }
  String GetLoginID() override { return loginID; }
  String GetUserID() override { return userID; }
  // A parameter that was not set gives an empty Variant, so a caller's handling of absent values
  // can be tested.
  Variant GetParameterValue(const TGUID& AParameterId) override {
    auto it = parameters.find(AParameterId.ToString());
    return it == parameters.end() ? Variant() : it->second;
  }
  Ref<IInterface> CreateContext() override;
  // The passed parameters are not touched: loading leaves them as the caller made them and saving
  // stores nothing.
  void LoadProperties(const String& ASubKey, TKxParameters*) override { Record(u"LoadProperties " + ASubKey); }
  void SaveProperties(const String& ASubKey, TKxParameters*) override { Record(u"SaveProperties " + ASubKey); }
  void LoadPropertiesForCompany(const String& ASubKey, TKxParameters*) override {
    Record(u"LoadPropertiesForCompany " + ASubKey);
  }
  void SavePropertiesForCompany(const String& ASubKey, TKxParameters*) override {
    Record(u"SavePropertiesForCompany " + ASubKey);
  }

  String loginID = u"ADMIN";
  String userID = u"ADMIN00000";
  std::map<String, Variant> parameters;
  // The central cache of the contexts this cache creates (not counted: it outlives them).
  TFakeCentralCache* central = nullptr;
};

class TFakeCentralCache : public TFakeBusinessBase, public IKxCentralCache {
  KX_IMPLEMENTS(TFakeBusinessBase, IKxCentralCache)

 public:
  String ClassName() const override { return u"TFakeCentralCache"; }
  Ref<IKxSecurityDefinitionManager> GetSecurityDefinitionManager() override { return definitions; }
  Ref<IKxSecurityManager> GetSecurityManager() override { return security; }
  Ref<IKxScriptingEngine> GetScriptEngine() override { return scripting; }
  Ref<IKxContext> CreateContext() override;

  // The three services are made with the cache and each starts with its own log. They must be
  // redirected one by one, as TFakeBusinessLayer does.
  Ref<TFakeSecurityDefinitionManager> definitions = MakeRef<TFakeSecurityDefinitionManager>();
  Ref<TFakeSecurityManager> security = MakeRef<TFakeSecurityManager>();
  Ref<TFakeScriptingEngine> scripting = MakeRef<TFakeScriptingEngine>();
};

// A context; origin tells who made it ("central", "company", "clone").
class TFakeBusinessContext : public TFakeBusinessBase, public IKxContext, public IKxContextSetup, public IKxInstance {
  KX_IMPLEMENTS(TFakeBusinessBase, IKxContext, IKxContextSetup, IKxInstance)

 public:
  TFakeBusinessContext(Ref<TFakeCentralCache> ACentral, Ref<TFakeCompanyCache> ACompany, String AOrigin)
      : central(std::move(ACentral)), company(std::move(ACompany)), origin(std::move(AOrigin)) {}
  String ClassName() const override { return u"TFakeBusinessContext"; }
  Ref<IKxCentralCache> GetCentralCache() override { return central; }
  Ref<IKxCompanyCache> GetCompanyCache() override { return company; }
  // The clone shares both caches and the log. The access data and the object space are not copied,
  // so a test that needs them in the clone sets them there. ALevel is only logged.
  Ref<IKxContext> Clone(TKxContextLevel ALevel) override {
    Record(u"Clone " + IntText(ALevel));
    auto clone = MakeRef<TFakeBusinessContext>(central, company, u"clone");
    clone->log = log;
    clones.push_back(clone);
    return clone;
  }
  TJWTAccessData NewJWTAccess() override { return jwt; }
  Ref<IKxObjectSpace> GetObjectSpace() override { return objectSpace; }
  void SetContextGUID(const TGUID& AValue) override {
    Record(u"SetContextGUID " + AValue.ToString());
    contextGUIDs.push_back(AValue);
  }
  IInterface* GetInstance() override { return static_cast<IKxContext*>(this); }

  Ref<TFakeCentralCache> central;
  Ref<TFakeCompanyCache> company;
  String origin;
  TJWTAccessData jwt;
  Ref<IKxObjectSpace> objectSpace;
  // Keeps each clone alive so that a test can look at it after the code under test has let it go.
  std::vector<Ref<TFakeBusinessContext>> clones;
  std::vector<TGUID> contextGUIDs;
};

inline Ref<IInterface> TFakeCompanyCache::CreateContext() {
  Record(u"CompanyCache.CreateContext");
  // The context holds counted references to both caches, while this cache has just a plain pointer
  // to the central one. The context is not linked to this cache's log and writes to its own.
  auto context = MakeRef<TFakeBusinessContext>(Ref<TFakeCentralCache>(central), Ref<TFakeCompanyCache>(this), u"company");
  return Ref<IInterface>(static_cast<IKxContext*>(context.get()));
}

inline Ref<IKxContext> TFakeCentralCache::CreateContext() {
  Record(u"CentralCache.CreateContext");
  // Such a context has no company cache, so GetCompanyCache gives nil.
  return MakeRef<TFakeBusinessContext>(Ref<TFakeCentralCache>(this), nullptr, u"central");
}

// A whole business layer: central and company caches and a context over them.
struct TFakeBusinessLayer {
  // Connects the fakes after they are made: the company cache learns its central cache, and all of
  // them write to one log, so the order of calls can be checked across the layer. The fakes then
  // hold the address of calls, so the layer must stay where it was built.
  TFakeBusinessLayer() {
    company->central = central.get();
    company->log = &calls;
    central->log = &calls;
    context->log = &calls;
    central->definitions->log = &calls;
    central->security->log = &calls;
    central->scripting->log = &calls;
  }

  // Declared first so that it is destroyed last, after the layer has released the fakes that write
  // to it. A reference to a fake kept beyond the layer must not be used for logged calls.
  TCallLog calls;
  Ref<TFakeCentralCache> central = MakeRef<TFakeCentralCache>();
  Ref<TFakeCompanyCache> company = MakeRef<TFakeCompanyCache>();
  // Built from the two members above, which therefore have to be declared before it.
  Ref<TFakeBusinessContext> context = MakeRef<TFakeBusinessContext>(central, company, u"root");
};

// ---- Collections and roll filters

class TFakeMonikerCollection : public TFakeBusinessBase, public IKxBusinessMonikerCollection {
  KX_IMPLEMENTS(TFakeBusinessBase, IKxBusinessMonikerCollection)

  class TEnumerator : public TKRLInterfacedObject, public IKxBusinessMonikerEnumerator {
    KX_IMPLEMENTS(TKRLInterfacedObject, IKxBusinessMonikerEnumerator)

   public:
    // Works on its own copy of the list, so objects added to or removed from the collection during
    // a loop do not disturb it, and do not show up in it either.
    explicit TEnumerator(std::vector<Ref<TFakeMoniker>> AItems) : fItems(std::move(AItems)) {}
    // fIndex starts at the largest std::size_t, and the first increment wraps round to 0, which is
    // well defined for unsigned types. With two items the index goes 0, 1, 2 and the results are
    // true, true, false.
    bool MoveNext() override { return ++fIndex < fItems.size(); }
    // Needs a MoveNext that returned true; before the first one and after the end, at() throws
    // std::out_of_range.
    Ref<IKxBusinessMoniker> GetCurrent() override { return fItems.at(fIndex); }

   private:
    std::vector<Ref<TFakeMoniker>> fItems;
    std::size_t fIndex = static_cast<std::size_t>(-1);
  };

 public:
  String ClassName() const override { return u"TFakeMonikerCollection"; }
  // The filter is only logged: the enumerator goes through all monikers whatever its value.
  Ref<IKxBusinessMonikerEnumerator> GetEnumerator(std::int32_t AFilter) override {
    Record(u"GetEnumerator " + IntText(AFilter));
    return MakeRef<TEnumerator>(monikers);
  }
  std::int32_t GetCount() override { return static_cast<std::int32_t>(monikers.size()); }
  TGUID GetCLSID() override { return clsid; }
  Ref<IKxObjectSpace> GetObjectSpace() override { return Ref<IKxObjectSpace>(objectSpace); }
  // Needs objectSpace to be set. The space creates the object with the fields of the class's
  // dummy, New gives it the state osNew, and a moniker already bound to it goes to the end of the
  // list.
  Ref<IKxBusinessObject> AddNewObject() override {
    Record(u"AddNewObject");
    Ref<IKxBusinessObject> object = objectSpace->CreateObject(clsid);
    object->New();
    monikers.push_back(MakeRef<TFakeMoniker>(
        Ref<TFakeBusinessObject>(dynamic_cast<TFakeBusinessObject*>(object.get()))));
    return object;
  }
  // Compares identity and not OIDs. Monikers whose object is not bound yet are passed over and not
  // loaded, so an object that was never bound here gives -1.
  std::int32_t IndexOfObject(const Ref<IKxBusinessObject>& AObject) override {
    for (std::size_t i = 0; i < monikers.size(); ++i)
      if (monikers[i]->object && static_cast<IKxBusinessObject*>(monikers[i]->object.get()) == AObject.get())
        return static_cast<std::int32_t>(i);
    return -1;
  }
  // The index is not checked: it must lie between 0 and GetCount() - 1. Later items move up by
  // one, so remove from the end when going through several.
  void Remove(std::int32_t AIndex) override {
    Record(u"Remove " + IntText(AIndex));
    monikers.erase(monikers.begin() + AIndex);
  }
  // May load the object through the moniker and raises 3301 if that fails. A negative index turns
  // into a huge unsigned number, so at() throws for it as for one past the end.
  Ref<IKxBusinessObject> GetBusinessObject(std::int32_t AIndex) override {
    return monikers.at(static_cast<std::size_t>(AIndex))->GetBusinessObject();
  }
  // Reads the moniker's OID without loading its object.
  String GetOID(std::int32_t AIndex) override { return monikers.at(static_cast<std::size_t>(AIndex))->oid; }

  TGUID clsid;
  IKxObjectSpace* objectSpace = nullptr;
  std::vector<Ref<TFakeMoniker>> monikers;
};

class TFakeRollFilters : public TFakeBusinessBase, public IKxRollFilters {
  KX_IMPLEMENTS(TFakeBusinessBase, IKxRollFilters)

 public:
  String ClassName() const override { return u"TFakeRollFilters"; }
  // The handler is kept and not called here; a test calls onGetObjectSpace itself to check what
  // the code under test has installed.
  void SetOnGetObjectSpace(const TKxOnGetObjectSpaceEvent& AValue) override {
    Record(u"SetOnGetObjectSpace");
    onGetObjectSpace = AValue;
  }

  TKxOnGetObjectSpaceEvent onGetObjectSpace;
};

}  // namespace kx::fakes
