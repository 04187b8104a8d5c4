// The data dataset whose items are monikers of business objects of one class: it finds its object
// space through an event or its owners, creates and prefills new objects for inserts, pushes single
// field changes into the object when asked to, reloads objects before edits and deletes and after
// failed saves, and refuses to show fields that data protection hides from the user.
//
// Choices of this build:
// - The insert event answers its object through its last, var argument, nil on entry.
// - Without the form layer, the object space is looked up as the least the forms ask: the event's
//   answer, else the first owner up the chain that keeps an object space.
// - The class identifier as a GUID is GetBusinessObjectCLSIDGuid (C++ cannot overload on the
//   result alone); the hash of the current object is that of an empty set without an object.
// - Mappings is published here, so every object dataset publishes it; it is kept as a string list
//   that is also an object, so that the property tables can hand it out and copy it.
// - The class, hash and context interfaces that the grids and dialogs ask for carry identifiers of
//   this build.
// - In the form designer a class without a registry object (or whose registry object is not
//   business data) has no field descriptions; an application context without the service
//   container raises the interface-cast error.
// - The packed class identifier is cached for the class it was made from, so that a class
//   changed while closed is answered anew.
// - A keys definition needs the object space: without one, "ObjectSpace is not Assigned.".
// Sound where the plain reading is not:
// - A silent abort raised while an object is saved or deleted (by the inherited save or delete,
//   the delete event, or a handler below them) passes on as the silent abort it is, not wrapped as
//   a data-set error: it means that the user has already been told (a validation warning, a reload
//   that found no object) or chose to stop, so a wrapped one would show an error box about nothing
//   and turn a quiet end into a failure the caller must handle.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "backend/uBackendContext.h"
#include "bo/iBusinessServices.h"
#include "bo/iDataSet.h"
#include "bo/iObjectSpaces.h"
#include "bo/iKxCore.h"
#include "bo/uDataPkg.h"
#include "bo/uKeysDefinition.h"
#include "bo/uMonikerData.h"
#include "core/KxCollections.h"
#include "data/iKALDataSet.h"
#include "data/uDataDataSet.h"
#include "data/uKxBlobStream.h"
#include "platform/rtl/PublishedStrings.h"

namespace kx {

inline constexpr StringView SObjectSpaceNotAssigned = u"ObjectSpace is not Assigned.";
inline constexpr StringView SDataSetNoInsert = u"DataSet doesn't support inserting data.";
inline constexpr StringView SDataProtectionCannotRead =
    u"Nemáte oprávnenie k hodnote chránenej položky \"%0:s\" z triedy \"%1:s\" záznamu \"%2:s\"!";
inline constexpr StringView SKxForcedFieldChangeRefused =
    u"Zmena hodnoty \"%s\" nie je povolená alebo nie je povolená zmena inej hodnoty, ktorá se zmení po zmene "
    u"položky \"%s\".\r\n%s";
inline constexpr StringView SKxRecordChangedBeforeEdit =
    u"Editovaný záznam bol zmenený iným užívateľom a už nie je platný.\r\n\r\nZáznam bude pred editáciou "
    u"občerstvený.";
inline constexpr StringView SKxInformationCaption = u"Informačný oznam";
inline constexpr StringView SKxRecordNotFound =
    u"Záznam nenájdený. Je možné, že ho zmazal iný užívateľ.\r\nOdporúčame občerstviť agendu.";
inline constexpr StringView SKxErrorCaption = u"Chyba";
inline constexpr StringView SKxReloadFailed =
    u"Dáta nebolo možné občerstviť. Záznam bol pravdepodobne zmazaný iným užívateľom. Odporúčame vám ukončiť "
    u"editáciu a občerstviť agendu.\r\n%s";
inline constexpr StringView SKxRecoveryText =
    u"\r\nPrípadné vami vykonané zmeny nebolo možné uložiť. Záznam bol znovu načítaný (obnovený podľa aktuálneho "
    u"stavu v databáze), teda vami vykonané zmeny boli zabudnuté. Teraz môžete v editácii pokračovať, požadované "
    u"zmeny zadať znovu a pokúsiť sa záznam opäť uložiť alebo celú editáciu zrušiť.";
inline constexpr StringView SKxRecoveryWithNote = u"%s\r\n\r\nHlásenie získané v priebehu ukladania:\r\n%s";

// Framework error codes with a meaning for object datasets.
inline constexpr std::int32_t KxErrObjectValidation = 1520;
inline constexpr std::int32_t KxErrNoBusinessObject = 3301;
inline constexpr std::int32_t KxErrReloadFoundNoObject = 1107;


class TKxCustomObjectDataSet;
class TControl;

// The business class of an object dataset, as a GUID and in packed form.
class IKxCustomObjectDataSet : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{745BF670-90AC-4793-9F3D-E5EA8D35B8C6}");
  virtual TGUID GetBusinessObjectCLSIDGuid() = 0;
  virtual String GetBusinessObjectCLSID() = 0;
};

// Hashes by which a grid tells whether the row it shows has changed.
class IKxDatasetHashOfCurrentObject : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{A7754B46-2C4A-4DDA-AC8C-A469AAA24956}");
  virtual std::uint32_t GetHashOfCurrentObject() = 0;
};

class IKxDatasetHashOfActiveBuffer : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{94F63A67-C8DE-4D79-8840-FE53379F9FB6}");
  virtual std::uint32_t GetHashOfActiveBuffer() = 0;
};

// Until the dialogs layer plugs in its own, a control becomes read-only through its published
// "ReadOnly" property; a control without one is left alone.
void SetControlsReadOnly(TControl* AControl, bool AReadOnly);
// The switch SetControlsReadOnly uses; an empty one restores the plain "ReadOnly" rule.
using TKxControlReadOnlySwitch = std::function<void(TControl* AControl, bool AReadOnly)>;
void SetControlReadOnlySwitch(TKxControlReadOnlySwitch ASwitch);

using TKxObjectDataSetInsertEvent = TMethodEvent<TKxCustomDataSet*, Ref<IKxBusinessObject>&>;
using TKxObjectDataSetDeleteEvent = TMethodEvent<TKxCustomObjectDataSet*, const Ref<IKxBusinessObject>&>;
using TKxObjectDataSetBeforePrefillEvent = TKxObjectDataSetDeleteEvent;
using TKxObjectDataSetFinalPrefillObjectEvent = TKxObjectDataSetDeleteEvent;


// The object space from the event; without an answer, the object space of the context found
// from AComponent: the component itself, its owner, a data source's dataset, then its parent
// control by the same search (the controls layer's lookup, which this layer cannot call).
// False when none is found.
bool FindObjectSpace(Ref<IKxObjectSpace>& AObjectSpace, const TKxOnGetObjectSpaceEvent& AEvent, TObject* ASender,
                     TComponent* AComponent);

class TKxCustomObjectDataSet : public TKxDataDataSet,
                               public TKxBlobStreamObjectSource,
                               public IKxCustomObjectDataSet,
                               public IKxObjectSpaceKeeper,
                               public IKxDatasetDataProtection,
                               public IKxDatasetFields,
                               public IKxDatasetHashOfCurrentObject,
                               public IKxDatasetHashOfActiveBuffer,
                               public IKxContextualObject {
  KX_PUBLISHED(TKxCustomObjectDataSet)
 public:
  explicit TKxCustomObjectDataSet(TComponent* AOwner);
  ~TKxCustomObjectDataSet() override;

  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override;
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }

  // ---- Properties
  bool ForcedFieldUpdates() const { return fForcedFieldUpdates; }
  void SetForcedFieldUpdates(bool AValue) { fForcedFieldUpdates = AValue; }
  bool ForcedRefresh() const { return fForcedRefresh; }
  void SetForcedRefresh(bool AValue) { fForcedRefresh = AValue; }
  bool RefreshBeforeEdit() const { return fRefreshBeforeEdit; }
  void SetRefreshBeforeEdit(bool AValue) { fRefreshBeforeEdit = AValue; }
  bool RefreshBeforeDelete() const { return fRefreshBeforeDelete; }
  void SetRefreshBeforeDelete(bool AValue) { fRefreshBeforeDelete = AValue; }
  bool AutomaticRecover() const { return fAutomaticRecover; }
  void SetAutomaticRecover(bool AValue) { fAutomaticRecover = AValue; }
  bool InteractiveMode() const { return fInteractiveMode; }
  void SetInteractiveMode(bool AValue) { fInteractiveMode = AValue; }
  TKxFieldsSource FieldsSource() const { return fFieldsSource; }
  void SetFieldsSource(TKxFieldsSource AValue) { fFieldsSource = AValue; }
  bool RefreshCurrentItemMode() const { return fRefreshCurrentItemMode; }
  bool IsRefreshCurrentItemMode() const override { return fRefreshCurrentItemMode; }
  TStrings* Mappings() const { return fMappings.get(); }
  void SetMappings(TStrings* AValue);
  const Ref<IKxBusinessObject>& NewObject() const { return fNewObject; }

  TKxCustomDataSetEvent OnOpen, OnClose;
  TKxObjectDataSetInsertEvent OnInsertObject;
  TKxObjectDataSetBeforePrefillEvent OnBeforePrefillObject;
  TKxObjectDataSetFinalPrefillObjectEvent OnFinalPrefillObject;
  TKxObjectDataSetDeleteEvent OnDeleteObject;
  TKxObjectDataSetDeleteEvent OnValidateHide;
  TNotifyEvent OnAfterUpdateFields;
  const TKxOnGetObjectSpaceEvent& OnGetObjectSpace() const { return fOnGetObjectSpace; }
  virtual void SetOnGetObjectSpace(const TKxOnGetObjectSpaceEvent& AValue) { fOnGetObjectSpace = AValue; }

  // ---- Virtual operations
  // The datasets that name a stored class store it; this one has none to store.
  virtual void SetBusinessObjectCLSID(const String& AValue);
  virtual Ref<IKxBusinessObject> GetInsertObject();
  virtual Ref<IKxObjectSpace> DoGetObjectSpace();
  // The keys of the class in the object space; "ObjectSpace is not Assigned." without one.
  virtual Ref<IKxKeysDefinition> CreateKeysDefinition();
  virtual Ref<IKxBusinessObject> CreateBusinessObject();
  TGUID GetBusinessObjectCLSIDGuid() override = 0;
  virtual void RefreshCurrentItem();
  virtual void LastSelectedItemNotFound() {}
  virtual String DoBookmarkToID(const TBookmark& ABookmark);
  virtual void SetSelected(TKxDataItem* ADataItem, bool ARefresh);
  virtual void SetSelected(const String& AID, bool ARefresh);
  // Every item whose identifier is in AIDs, in the collection's order.
  virtual void SetSelected(const Ref<IKxHashSet<String>>& AIDs, bool ARefresh);
  virtual void DataChanged(const String& AID);
  virtual void RefreshDataItem(const String& AID);
  // "Invalid bookmark" for an identifier the collection does not hold.
  virtual Ref<IKxBusinessMoniker> GetMonikerById(const String& AID);
  virtual void AssignSorting(TKxDataDataSet* ASource);
  virtual void AssignGrouping(TKxDataDataSet* ASource);

  // ---- Public operations
  Ref<IKxObjectSpace> GetObjectSpace() override { return DoGetObjectSpace(); }
  // "ObjectSpace is not Assigned." without one.
  Ref<IKxObjectSpace> CheckObjectSpace();
  // The class identifier in packed form, computed once for each class the dataset names.
  String GetBusinessObjectCLSID() override;
  // The context made from the object space's caches; nil without an object space.
  Ref<IKxContext> GetContext() override;
  // Object datasets may hold text in any field.
  bool HasUnicodeData(const String&) override { return true; }
  Ref<IKxBusinessObject> GetCurrentObject();
  String GetCurrentObjectOID();
  Ref<IKxBusinessObject> GetActiveObject();
  void UpdateFields(bool AWithoutChilds, bool AWithChangeFields);
  void RefreshLinkedDataSets() { NotifyLinkedDatasets(1); }
  void Hide();
  String BookmarkToID(const TBookmark& ABookmark) { return DoBookmarkToID(ABookmark); }
  // Refreshes and comes back to the item that was active when it passed the filter; false when
  // there was none or it is gone.
  bool RefreshAndRestoreLastSelectedItem();
  // A control with a published "DataField" becomes read-only without a current object, and
  // otherwise exactly when the object may not change its field. AControl must be assigned.
  void UpdateReadOnlyControlsState(TControl* AControl);
  void UpdateReadOnlyControlsState(const std::vector<TControl*>& AControls);
  // The children of a windowed control first, then the control itself.
  void UpdateReadOnlyControlsStateRecursive(TControl* AControl);
  // Takes over a designed dataset: the scripts are told of the replacement, its fields move here,
  // and its settings and events are copied. Both must be assigned.
  void KxAssignDataset(TKxCustomObjectDataSet* ASource);
  bool AccessibleByField(TField* AField) override;
  bool Accessible(const String& AFieldName, const String& AObjectLinkField) override;
  // CRC-32 of the active record buffer's data area, and of the current object's values as text.
  std::uint32_t GetHashOfActiveBuffer() override;
  std::uint32_t GetHashOfCurrentObject() override;

  // ---- Overrides
  // In the form designer the class's registry object describes the fixed fields; at run time
  // the object space's dummy object describes those FieldsSource names.
  Ref<IKxFieldsStructure> GetFieldsStructure(TStrings* AFieldNames) override;
  void PrepareRow(TStrings* AFieldNames, TKxParameters* ARow) override;
  void SaveItem(TKxDataItem* AItem) override;
  void DeleteItem(TKxDataItem* AItem) override;
  void ValidateDeleteItem(TKxDataItem* AItem) override;
  void DoOpen() override;
  void DoClose() override;
  void SoftValidateAbort() override;
  void AppendWithCarry() override;
  using TKxDataDataSet::GetFieldData;
  using TKxDataDataSet::SetFieldData;
  bool GetFieldData(const TField* AField, void* ABuffer, bool ANativeFormat = true) const override;
  void SetFieldData(TField* AField, const void* ABuffer, bool ANativeFormat = true) override;
  Ref<IKxBusinessData> GetBlobStreamObject() override;

 protected:
  void DoAfterCancel() override;
  void DoAfterPost() override;
  void DoBeforeEdit() override;
  void DoBeforeDelete() override;
  void DoOnNewRecord() override;
  void DoOnCalcFields() override;
  void InternalCancel() override;
  // Float fields take their display format from the field infos of a new object of the class.
  void InternalInitFieldDefs() override;
  void FieldValueChanged(TField* AField, TRecordBuffer ARecBuf) override;
  void ExternalLoadCacheCreated() override;

  // Reads the object's values into the row, leaving out what data protection hides.
  void ReadProtectedValues(IKxBusinessData* AData);
  // The item's business object; nil without item or when it cannot be had.
  static Ref<IKxBusinessObject> ObjectOfItem(TKxDataItem* AItem);

 private:
  void CheckAccess(const TField* AField) const;
  // RefreshCurrentItem; any failure shows the record-not-found error and ends in a silent abort.
  void RefreshOrAbort();
  void InternalUpdateFields(bool AWithoutChilds, bool AWithChangeFields);
  // The item of the identifier through the collection's checked bookmark lookup; nil when absent.
  TKxDataItem* FindItemByID(const String& AID);

  Ref<IKxBusinessObject> fNewObject;
  Ref<IKxBusinessObject> fCarriedObject;
  TKxOnGetObjectSpaceEvent fOnGetObjectSpace;
  bool fForcedFieldUpdates = false;
  bool fForcedRefresh = false;
  bool fRefreshBeforeEdit = false;
  bool fRefreshBeforeDelete = true;
  bool fRefreshCurrentItemMode = false;
  TKxFieldsSource fFieldsSource = fsFixed;
  bool fDoNotNotifyChilds = false;
  bool fAutomaticRecover = true;
  bool fTemporaryDelete = false;
  bool fInteractiveMode = true;
  std::unique_ptr<TPublishedStringList> fMappings;
  TRecordBuffer fActiveBufferFromInsert = nullptr;
  String fPackedBusinessObjectCLSID;
  TGUID fPackedFrom{};
};

}  // namespace kx
