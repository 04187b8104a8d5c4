// The ERP's business objects, their field access and their monikers, as the data layer calls
// them. The business layer implements all of them outside the module; only the operations the
// data items, packages, extensions and datasets call are declared, each with the arguments they
// pass. Interfaces whose identifier the callers never ask for carry identifiers of this build.
// Choice: the second argument of GetFieldValues is the data-protection bypass, as it is for
// ExcludeDisabledFields; the reduced list of ExcludeDisabledFields is a set the caller owns.
#pragma once

#include <cstdint>
#include <vector>

#include "backend/Backend.Db.Types.h"
#include "backend/iBusinessFields.h"
#include "backend/iBusinessStructure.h"
#include "backend/uBackendContext.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Sets.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace kx {

class IKxBusinessMoniker;
class IKxKeysDefinition;

// The state of a business object or moniker.
enum TKxBusinessObjectState : std::uint8_t { osNew, osUpdated, osInvalid, osDeleted, osMarkForDelete };
using TKxBusinessObjectStates = TSet<TKxBusinessObjectState, std::uint8_t>;

// What happens to a field that data protection left out when values are brought back from the
// reduced list: left as it is (writes), or cleared (reads).
enum TKxDataProtectionFillMode : std::uint8_t { dpfmIgnore, dpfmClear };

// Where a dataset takes its field descriptions from: the class's fixed fields, the user's, or both.
enum TKxFieldsSource : std::uint8_t { fsFixed, fsUser, fsBoth };

class IKxBusinessObject : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{C1DA54EB-5D06-4938-BE2F-15FF0A6D1319}");
  virtual TKxBusinessObjectStates GetState() = 0;
  virtual String GetOID() = 0;
  virtual std::int32_t GetVersion() = 0;
  virtual String GetDisplayTypeName() = 0;
  virtual String GetDisplayName() = 0;
  // Whether any of the fields, by name or by code, changed since the object was loaded.
  virtual bool IsFieldChange(const std::vector<String>& AFieldNames) = 0;
  virtual bool IsFieldChange(const std::vector<std::int32_t>& AFieldCodes) = 0;
  virtual String GetFieldValueAsString(const String& AFieldName) = 0;
  virtual std::int32_t GetFieldValueAsInteger(const String& AFieldName) = 0;
  virtual double GetFieldValueAsFloat(const String& AFieldName) = 0;
  virtual void New() = 0;
  virtual void NewWithoutIdentity() = 0;
  virtual void Prefill() = 0;
  // Loads the stored object of that OID into this instance; AData nil reads it from the database.
  virtual void Load(const String& AOID, TKxParameters* AData) = 0;
  virtual void Assign(const Ref<IKxBusinessObject>& ASource) = 0;
  virtual void Save() = 0;
  virtual void Delete() = 0;
  virtual void Refresh() = 0;
  virtual void MarkForDelete() = 0;
  virtual void Invalidate() = 0;
  // Hard validation: false when the object may not be saved.
  virtual bool Validate() = 0;
  // Soft validation: false when the user should be warned before saving.
  virtual bool SoftValidate() = 0;
  virtual bool SoftDelete() = 0;
  virtual bool CanDelete() = 0;
  virtual void ClearValidateErrors() = 0;
  // The message of the last failed validation; the name of the field in error goes to AErrorFld.
  virtual String GetErrorMsg(String& AErrorFld) = 0;
  virtual bool CanUpdateField(const String& AFieldName) = 0;
  virtual bool CanUpdateField(std::int32_t AFieldCode) = 0;
  virtual Ref<IKxBusinessMoniker> CreateMoniker() = 0;
  // The object's values of the definition's keys, appended to AList in key-index order.
  virtual void PopulateKeys(TStrings* AList, IKxKeysDefinition* AKeysDefinition) = 0;
};

// Field access of a business object (also of a class's dummy object, for descriptions).
class IKxBusinessData : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{4ADA26F7-ACF9-11D1-950D-0000E8D78F59}");
  // Adds to ARow one parameter of the field's type for each named field.
  virtual void GetFields(TStrings* AFieldNames, TKxParameters* ARow) = 0;
  virtual void GetFieldValues(TKxParameters* AParams, bool AIgnoreDataProtection) = 0;
  // Raises KxError 1531 when a value may not be changed.
  virtual void SetFieldValues(TKxParameters* AParams) = 0;
  // True when data protection leaves some of AParams out; AEnabled then receives the others.
  virtual bool ExcludeDisabledFields(TKxParameters* AParams, TKxParameters* AEnabled, bool AWrite,
                                     bool AIgnoreDataProtection) = 0;
  // Brings the values of AEnabled back into AParams; the fields left out follow AMode.
  virtual void FillValuesFromEnabledFields(TKxParameters* AParams, TKxParameters* AEnabled,
                                           TKxDataProtectionFillMode AMode) = 0;
  virtual Ref<IKxFieldsStructure> GetFieldDescriptions(TStrings* AFieldNames, TKxFieldsSource ASource) = 0;
  virtual bool FindFieldDesc(const String& AFieldName, PKxBusinessFieldDescRecord& AFieldDesc) = 0;
  // The field's code; 0 when the class has no such field.
  virtual std::int32_t GetFieldCode(const String& AFieldName) = 0;
  // The field's description; nil when there is none.
  virtual PKxBusinessFieldDescRecord GetFieldDesc(const String& AFieldName) = 0;
  virtual PKxBusinessFieldDescRecord GetFieldDesc(std::int32_t AFieldCode) = 0;
  // The class of an object-link field.
  virtual TGUID GetFieldClassID(const String& AFieldName) = 0;
  // The moniker of the object an object-link field refers to.
  virtual Ref<IKxBusinessMoniker> ResolveReference(std::int32_t AFieldCode) = 0;
};

// A lazy reference to one business object; its reference count counts every holder.
class IKxBusinessMoniker : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{7FB4A881-3724-48B1-B8FC-45CD4583863C}");
  virtual void ConnectToObjectSpace(const Ref<IKxObjectSpace>& AObjectSpace) = 0;
  // Whether the moniker holds its business object.
  virtual bool GetBinded() = 0;
  virtual String GetOID() = 0;
  // Loads the object when needed; raises KxError 3301 when it cannot.
  virtual Ref<IKxBusinessObject> GetBusinessObject() = 0;
  virtual TGUID GetCLSID() = 0;
  virtual bool GetIsNull() = 0;
  virtual String GetDisplayName() = 0;
  virtual TKxBusinessObjectStates GetState() = 0;
  virtual bool IsLoaded() = 0;
  // Field values loaded ahead of the object (nil when none).
  virtual Ref<IEntityValues> GetEntityValues() = 0;
  virtual void SetEntityValues(const Ref<IEntityValues>& AValues) = 0;
};

// Walks the monikers of a moniker collection.
class IKxBusinessMonikerEnumerator : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{DD0A7D7F-7E9D-4A8A-BEBD-0B6F9C550588}");
  virtual bool MoveNext() = 0;
  virtual Ref<IKxBusinessMoniker> GetCurrent() = 0;
};

// The row objects of a document, or any list of business objects of one class.
class IKxBusinessMonikerCollection : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{C65AE5B1-1C74-4C71-AF6A-DDE8AC7D7FBB}");
  // The rows that pass AFilter (0: all rows, deleted ones included).
  virtual Ref<IKxBusinessMonikerEnumerator> GetEnumerator(std::int32_t AFilter) = 0;
  virtual std::int32_t GetCount() = 0;
  virtual TGUID GetCLSID() = 0;
  virtual Ref<IKxObjectSpace> GetObjectSpace() = 0;
  // Appends a new object of the collection's class and returns it.
  virtual Ref<IKxBusinessObject> AddNewObject() = 0;
  // The position of the object; -1 when it is not in the collection.
  virtual std::int32_t IndexOfObject(const Ref<IKxBusinessObject>& AObject) = 0;
  virtual void Remove(std::int32_t AIndex) = 0;
  virtual Ref<IKxBusinessObject> GetBusinessObject(std::int32_t AIndex) = 0;
  virtual String GetOID(std::int32_t AIndex) = 0;
};

// What field extensions reach inside their business object.
class IKxBusinessObjectExtensionInternals : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{F63E7A76-F325-4CCD-B057-A58812902B9A}");
  // A moniker the object owns and caches, numbered AMonID among the object's monikers.
  virtual Ref<IKxBusinessMoniker> CreateOwnedCachedMoniker(std::int32_t AMonID, const TGUID& ACLSID,
                                                           const String& AName) = 0;
  virtual void SetUpdated() = 0;
};

// The load cache a moniker loads its business object through; monikers offer it so that all
// monikers of a dataset share one cache. The cache is the data layer's business-object load cache.
class IKxExternalLoadCache : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{D8BD457B-5C0B-4D7F-9978-80300750BCC1}");
  virtual Ref<IInterface> GetLoadCache() = 0;                      // 1
  virtual void SetLoadCache(const Ref<IInterface>& ALoadCache) = 0;  // 2
};

// A document row: its header object.
class IKxDataRow : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{7B8A5716-50EF-43C9-9029-49ED95D8AE22}");
  virtual Ref<IKxBusinessMoniker> GetHeader() = 0;
};

}  // namespace kx
