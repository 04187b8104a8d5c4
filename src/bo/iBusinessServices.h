// The business layer's services that its callers know only by identifier and by the position of
// the operation they call. Each operation called gets one name here, and every unit of the
// framework that calls the same service uses that name:
//
//   service (identifier)                               position   name
//   moniker factory {6E6056A9-...}                     3rd        CreateMoniker
//                                                      6th        NewMoniker
//   moniker key service {26B60680-...}                 -          SetKeysDefinition, SetKeyValues, GetKeyValue
//   moniker writer {5B0190E0-...}                      2nd        SetOID
//                                                      3rd        TakeOver
//                                                      -          BindObject
//   business-object key service {A5F0BD80-...}         3rd        GetKeysStructure
//   persistence of an object {4ADA26E1-...}            2nd        GetCompanyCache
//                                                      -          GetPersistClassID, GetObjectSpace
//   field access IKxFieldAccess                        1st        IsFieldAccessible
//   field values IKxBusinessObjectFields               12th       CheckField
//                                                      -          GetFieldCode, GetLinkedFieldText,
//                                                                 ResolveFieldPath
//   extension lookup IKxBOExtensionLookup              1st        FindExtension
//   extension registration IKxBOExtensionRegistration  1st        AddExtension
//   rows owner IKxRowsOwner                            1st        GetRows
//   validation errors {A2284DF5-...}                   2nd        AddValidationError
//   document above a header {B32A8579-...}             1st        GetDocumentMoniker
//   indivisible-quantity switch {D71D4CC8-...}         1st        GetCheckIndivisibleQuantity
//   store card {275BF642-...}                          -          GetIndivisibleQuantity
//   time stamp {BB1D4AA0-...}                          7th        GetTimeStamp
//   data stream {F88E73CC-...}                         1st        GetDataStream
//   field values by code {978983EE-...}                1st        GetFieldValueByCode
//   stated total price {65D2126D-...}                  3rd        GetStatedTotalPrice
//   object space's persistence {72FC3661-...}          -          GetPersistObject
//   persistence object of a class                      -          GetAction
//   context set-up {AEB23C36-...}                      2nd        SetContextGUID
//   script component replacement {822CD4CD-...}        1st        ReplaceComponent
//
// Operations no unit calls are left out: no binary peer shares these tables.
#pragma once

#include <cstdint>
#include <vector>

#include "backend/iBusinessStructure.h"
#include "backend/uBackendContext.h"
#include "bo/iBusinessObjects.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace kx {

struct TKxBOFieldRollParams;

// The moniker factory, offered by the application context of an object space.
class IKxMonikerFactory : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{6E6056A9-E6FB-41FE-AE95-0E92A895FB3C}");
  // A moniker of the class and OID. Packages pass (nil, 3, class, OID, nil); datasets make the
  // moniker of a new object with (nil, 1, class, empty OID, nil).
  virtual Ref<IKxBusinessMoniker> CreateMoniker(const Ref<IInterface>& AOwner, std::int32_t AKind, const TGUID& ACLSID,
                                                const String& AOID, const Ref<IInterface>& ASource) = 0;  // 3
  // A moniker of the class and OID; ALoad false leaves the object unloaded until it is asked for.
  virtual Ref<IKxBusinessMoniker> NewMoniker(const TGUID& ACLSID, const String& AOID, bool ALoad) = 0;  // 6
};

// The keys a moniker carries without loading its object.
class IKxMonikerKeyService : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{26B60680-CD56-11D1-950D-0000E8D78F59}");
  virtual void SetKeysDefinition(IKxKeysDefinition* AKeysDefinition) = 0;
  // The definition last set, or nil; the key service keeps it alive.
  virtual IKxKeysDefinition* GetKeysDefinition() = 0;
  // The values of the definition's keys, in key-index order.
  virtual void SetKeyValues(TStrings* AValues) = 0;
  virtual String GetKeyValue(std::int32_t AIndex) = 0;
};

// The writable side of a moniker.
class IKxMonikerWriter : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{5B0190E0-BCCA-11D1-950D-0000E8D78F59}");
  virtual void SetOID(const String& AOID) = 0;  // 2
  // The moniker takes over the object and OID of ASource.
  virtual void TakeOver(const Ref<IKxBusinessMoniker>& ASource) = 0;  // 3
  // Binds the moniker to an object the caller already holds (a new object being inserted).
  virtual void BindObject(const Ref<IKxBusinessObject>& AObject) = 0;
};

// The keys of a business class, asked of the class's dummy object.
class IKxBusinessKeyService : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{A5F0BD80-262C-11D2-950D-0000E8D78F59}");
  // The keys structure of the named keys; nil AKeyNames asks for all keys of the class.
  virtual Ref<IKxKeysStructure> GetKeysStructure(TStrings* AKeyNames) = 0;  // 3
};

// The persistence of a business object (also of a class's dummy object).
class IKxBusinessObjectPersistence : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{4ADA26E1-ACF9-11D1-950D-0000E8D78F59}");
  // The company cache the object works in (answers IKxCompanyCache).
  virtual Ref<IInterface> GetCompanyCache() = 0;  // 2
  virtual TGUID GetPersistClassID() = 0;
  virtual Ref<IKxObjectSpace> GetObjectSpace() = 0;
};

// Data protection of a business object's fields.
class IKxFieldAccess : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{BA56D23B-141D-4B2E-AFDF-E62AD086AD5F}");
  // False when data protection hides the field from the logged user.
  virtual bool IsFieldAccessible(const String& AFieldName) = 0;  // 1
  // Works out again which fields are hidden, after a field the protection depends on changed.
  virtual void ReevaluateAccessibility() = 0;
};

// Field values of a business object by code, through object links.
class IKxBusinessObjectFields : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{553C11C0-030B-11D3-9916-00E0ED0111A9}");
  virtual std::int32_t GetFieldCode(const String& AFieldName) = 0;
  // The text of ATargetField of the object that the link field ALinkCode refers to.
  virtual String GetLinkedFieldText(std::int32_t ALinkCode, const String& ATargetField) = 0;
  // The object's own check of one field; AFull asks for the complete check.
  virtual bool CheckField(std::int32_t AFieldCode, bool AFull) = 0;  // 12
  // The object that holds the last field of the field path AFieldPath (nil when the path leads
  // nowhere), with that field's own name in AFieldName.
  virtual Ref<IKxBusinessObject> ResolveFieldPath(const String& AFieldPath, String& AFieldName) = 0;
  // The rules of a roll field, as the roll columns of the grids ask them; an object without
  // them declares no roll. AType is the kind of the roll validation.
  virtual bool GetFieldRoll(std::int32_t /*AFieldCode*/, TGUID& /*AClassID*/, std::int32_t& /*AMask*/) { return false; }
  virtual bool GetForcedField(std::int32_t /*AFieldCode*/) { return false; }
  // Whether the object prepared roll parameters for the field into the record.
  virtual bool PrepareRollParams(std::int32_t /*AFieldCode*/, const TKxBOFieldRollParams& /*ARollParams*/) {
    return false;
  }
  virtual void BeforeRollValidate(std::int32_t /*AFieldCode*/, const TKxBOFieldRollParams& /*ARollParams*/,
                                  std::int32_t /*AType*/) {}
  virtual void AfterRollValidate(std::int32_t /*AFieldCode*/, std::int32_t /*AType*/,
                                 const TKxBOFieldRollParams& /*ARollParams*/, bool /*AResult*/) {}
};

// The extensions registered with a business object.
class IKxBOExtensionLookup : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{91C37461-6F65-421F-8A7B-D35C22B799B6}");
  // A registered extension that implements AIID; true and a counted reference when found.
  virtual bool FindExtension(const TGUID& AIID, Ref<IInterface>& AExtension) = 0;  // 1
};

class IKxBOExtensionRegistration : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{4CBBA8EB-74AC-447B-8F9D-CD58A874AC03}");
  virtual void AddExtension(const Ref<IInterface>& AExtension) = 0;  // 1
};

// A document header: its rows.
class IKxRowsOwner : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{36982360-40EE-11D2-9706-00A0245A4537}");
  virtual Ref<IKxBusinessMonikerCollection> GetRows() = 0;  // 1
};

// Validation errors a rule hands to its business object.
class IKxValidationErrors : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{A2284DF5-9307-4565-A85C-CDE5AD35D662}");
  // An error of the field: the format text and its arguments, already as texts.
  virtual void AddValidationError(std::int32_t AFieldCode, const String& AFormat,
                                  const std::vector<String>& AArgs) = 0;  // 2
};

// A header that belongs to a document above it.
class IKxDocumentOfHeader : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{B32A8579-5497-4E87-AB00-F24A742DCE8B}");
  virtual Ref<IKxBusinessMoniker> GetDocumentMoniker() = 0;  // 1
};

// A row that decides itself whether indivisible quantities are checked.
class IKxIndivisibleQuantitySwitch : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{D71D4CC8-BC1D-459C-B06E-7CF7D2E0C80A}");
  virtual bool GetCheckIndivisibleQuantity() = 0;  // 1
};

// A store card: the indivisible quantity of a unit of measure (0 when the unit has none).
class IKxStoreCardQuantities : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{275BF642-297F-11D3-9052-005004746B42}");
  virtual double GetIndivisibleQuantity(const String& AUnit) = 0;
};

// The time of the database server as the business object sees it.
class IKxObjectTimeStamp : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{BB1D4AA0-547A-11D5-A0BB-001060902721}");
  virtual TDateTime GetTimeStamp() = 0;  // 7
};

// The object's stored data as one stream (the object keeps it).
class IKxObjectDataStream : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{F88E73CC-8621-4496-9AA7-D03B831C4645}");
  virtual TStream* GetDataStream() = 0;  // 1
};

// A business object's field values read by field code into a parameter of the caller's type.
class IKxBusinessFieldValues : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{978983EE-A77E-486D-8F3B-3E4E7FEDFBE3}");
  // AIgnoreDataProtection true reads a field that data protection hides from the user.
  virtual void GetFieldValueByCode(std::int32_t AFieldCode, TKxParameter* AValue, bool AIgnoreDataProtection) = 0;  // 1
};

// Offered by a row whose total price the user may state instead of having it computed; the row
// then answers the stated total price.
class IKxStatedTotalPriceMarker : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{8DC7DB33-3464-42AF-B8A9-16AD7CEE9B37}");
};

class IKxStatedTotalPrice : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{65D2126D-9AE1-4117-9634-AC52A2968699}");
  virtual double GetStatedTotalPrice() = 0;  // 3
};

// The persistence object of one persist class: its numbered SQL actions.
class IKxPersistObject : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{BD37B066-C1D3-4B85-A80C-712D13D3D21E}");
  // Action ANumber; AShared lets the object hand out its prepared, cached instance.
  virtual Ref<IKxPersistAction> GetAction(std::int32_t ANumber, bool AShared) = 0;
};

// The object space's own persistence layer.
class IKxObjectSpacePersistence : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{72FC3661-AC39-11D1-950D-0000E8D78F59}");
  virtual Ref<IKxPersistObject> GetPersistObject(const TGUID& AClassID) = 0;
};

// The persistence object the version of a stored record is read through.
inline constexpr TGUID CLSID_ObjectVersionPersistence = TGUID::FromLiteral("{C5819FA0-EE61-11D1-950D-0000E8D78F59}");

// The set-up of a newly cloned context.
class IKxContextSetup : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{AEB23C36-82DF-4504-AF0A-1653F6472276}");
  virtual void SetContextGUID(const TGUID& AValue) = 0;  // 2
};

// The script engine's replacement of one component by another (a dataset copied from another).
class IKxScriptComponentReplacement : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{822CD4CD-9DF9-40B2-89E9-4C9ADDEC16F7}");
  virtual void ReplaceComponent(const String& AClassName, TObject* ASource, TObject* ADest) = 0;  // 1
};

}  // namespace kx
