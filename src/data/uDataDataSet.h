// The data dataset: a framework data collection shown to data-aware controls and grids. The
// cursor runs over the collection through a navigator, a bookmark holds the reference of a data
// item, the field definitions come from the business-field descriptions the descendant supplies,
// and every write goes through the items (insert, post, delete, cached updates, save and delete
// validation with their questions, fake fields the application fills through events).
//
// Choices of this build:
// - A delete that the business layer refuses outright (canDelete false) stays refused under
//   doNoSoftDelete: the option skips only the soft question.
// - Closing applies pending cached updates; when an Apply fails the dataset still ends closed with
//   its collection, deleted items and update list cleared, and the error passes on.
// - Bookmarks become items only through the collection's checked lookup, so a stale bookmark is
//   refused instead of being dereferenced.
// - The platform posts an AppendRecord through InternalPost, so the "without data" flag of
//   AppendRecordWithoutData is honoured there too: the new item receives no values.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "backend/iBusinessStructure.h"
#include "bo/iBusinessObjects.h"
#include "bo/uContain.h"
#include "bo/uDataCol.h"
#include "bo/uDataColNavigator.h"
#include "bo/uKeysDefinition.h"
#include "bo/uKxDataSetNotifyEvents.h"
#include "data/uDataSet.h"

namespace kx {

inline constexpr StringView SNotAllowedInDesignMode = u"Not allowed in design mode.";
inline constexpr StringView SDataBookmarkNotFound = u"Bookmark not found";
inline constexpr StringView SNoRecords = u"No Records";
inline constexpr StringView SFakeFieldPrefix = u"FAKE_";
inline constexpr StringView SKxSoftValidateQuestion = u"Chcete záznam napriek tomu uložiť?";
inline constexpr StringView SKxSoftDeleteQuestion = u"Chcete záznam napriek tomu zmazať?";
inline constexpr StringView SKxCannotDeleteRecord = u"Záznam nie je možné zmazať.";
inline constexpr StringView SKxCannotSaveRecord = u"Záznam nie je možné uložiť.";
inline constexpr StringView SKxChangeNotAllowed = u"Zmena hodnoty niektorých položiek nie je povolená.";
inline constexpr StringView SKxWarningCaption = u"Upozornenie";
inline constexpr StringView SKxObjectCannotBeSaved =
    u"Objekt nespĺňa podmienky pre uloženie. Konkrétnu príčinu nie je možné v tejto chvíli špecifikovať.";
// The framework error an item raises when a value it was given may not change.
inline constexpr std::int32_t KxErrValueChangeNotAllowed = 1531;

enum TKxDataDataSetOption : std::uint8_t {
  doNoDelete = 0,
  doNoSave = 1,
  doNoRefresh = 2,
  doNoUpdate = 3,
  doAutoSelectOnPost = 4,
  doNoValidate = 5,
  doNoValidateDelete = 6,
  doNoSoftValidate = 7,
  doNoSoftDelete = 8,
};
using TKxDataDataSetOptions = TSet<TKxDataDataSetOption, std::uint16_t>;

enum TKxDataUpdateOperation : std::uint8_t { uoNew = 0, uoUpdate = 1, uoDelete = 2 };
using TKxDataUpdateOperations = TSet<TKxDataUpdateOperation, std::uint8_t>;

class TKxDataDataSet;

using TKxDataDataSetValidateEvent = TMethodEvent<TKxDataDataSet*, const String&, bool&>;
using TKxDataDataSetFakeFieldsEvent = TMethodEvent<TKxDataDataSet*, TKxParameters*>;
// Supplies the parent form; a function, since the handler's identity never matters.
using TKxDataDataParentFormEvent = std::function<TCustomForm*()>;
using TKxDataDatasetBeforeFocusControlEvent = TMethodEvent<TObject*, const String&, bool&>;
using TKxDataDatasetFocusControlEvent = TMethodEvent<TObject*, const String&, bool&>;
using TKxDataDataSetCorrectFieldEvent = TMethodEvent<TObject*, TField*>;

// The dataset's multicast dataset events, for frames that follow a dataset's scrolling.
class IKxDatasetEvents : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{FB9A2F37-0965-4302-968D-9EDCE2C27496}");
  virtual void AddEvent(const Ref<IKxDataSetNotifyEventHandler>& AEvent) = 0;
  virtual void RemoveEvent(const Ref<IKxDataSetNotifyEventHandler>& AEvent) = 0;
};

// Whether a character may be typed into a field; edit controls ask it before they accept a key.
class IKxValidationCharObject : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{31EE3889-B63C-49E7-ADBA-B9BD440AFAE1}");
  virtual bool IsValidChar(const String& AFieldName, char16_t AKey) = 0;
};

// The business grids' focus-highlight switch and the flash of the active control. Off until the
// grids install their own; the dataset flashes after a focus request only while it is on.
struct TKxFocusHighlightSeam {
  std::function<bool()> IsOn;
  std::function<void()> FlashActiveControl;
};
void SetFocusHighlightSeam(TKxFocusHighlightSeam ASeam);
bool FocusHighlightOn();
void FlashActiveControl();

// The field type of a business data type, and whether definitions of a field type carry no size.
TFieldType DataDataSetFieldType(TKxDataType AType);
bool DataDataSetFixedSizeType(TFieldType AType);

using IKxListOfMonikers = IKxList<Ref<IKxBusinessMoniker>>;

// One cached update: a data item with the operations waiting for it.
class TKxDataUpdateBucket : public TKxBucket {
 public:
  explicit TKxDataUpdateBucket(TKxDataItem* AItem);
  String ClassName() const override { return u"TKxDataUpdateBucket"; }

  TKxDataUpdateOperations State() const { return fState; }
  void SetState(TKxDataUpdateOperations AValue) { fState = AValue; }
  TKxDataItem* DataItem() const { return static_cast<TKxDataItem*>(GetAsPointer()); }
  TKxDataDataSet* DataSet() const;

  // Stores the item (deleting it unless its object is still new, or saving it), then leaves the
  // update list (and is freed).
  void Apply();
  // Undoes the operations (discards a new item, brings a deleted one back, reloads an edited
  // one), then leaves the update list (and is freed).
  void Cancel();

 private:
  TKxDataUpdateOperations fState;
};

// The cached updates of one data dataset, oldest first.
class TKxDataUpdateCollection : public TKxBasicCollection {
 public:
  explicit TKxDataUpdateCollection(TKxDataDataSet* ADataSet) : fDataSet(ADataSet) {}
  String ClassName() const override { return u"TKxDataUpdateCollection"; }
  TKxDataDataSet* DataSet() const { return fDataSet; }
  TKxDataUpdateBucket* Buckets(std::int32_t AIndex) { return static_cast<TKxDataUpdateBucket*>(GetBucket(AIndex)); }
  // The first bucket of the item; nil when none.
  TKxDataUpdateBucket* FindItem(const TKxDataItem* AItem);

 private:
  TKxDataDataSet* fDataSet;
};

class TKxDataDataSet : public TKxCustomDataSet,
                       public IKxOwnGetInvalidBookmaks,
                       public IKxDatasetEvents,
                       public IKxValidationCharObject {
 public:
  explicit TKxDataDataSet(TComponent* AOwner);
  ~TKxDataDataSet() override;
  String ClassName() const override { return u"TKxDataDataSet"; }

  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override;
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }

  // ---- Properties
  TKxParameters* Row() override { return fRow.get(); }
  // The collection and its navigator are made on first use: the descendant that supplies them is
  // not yet constructed while this base is.
  const Ref<IKxCustomDataCollection>& Collection();
  const Ref<IKxDataCollectionNavigator>& Navigator();
  TKxDataUpdateCollection* Updates() const { return fUpdates.get(); }
  const Ref<IKxCustomDataCollection>& Deleted() const { return fDeleted; }
  TKxParameters* FakeFields() const { return fFakeFields.get(); }
  bool CachedUpdates() const { return fCachedUpdates; }
  void SetCachedUpdates(bool AValue);
  bool ReadOnly() const { return fReadOnly; }
  void SetReadOnly(bool AValue);
  String GroupFieldName() const { return fGroupFieldName; }
  void SetGroupFieldName(const String& AValue);
  String SelectFieldName() const { return fSelectFieldName; }
  void SetSelectFieldName(const String& AValue);
  String GroupKeyName() { return Collection()->GetGroupKeyName(); }
  void SetGroupKeyName(const String& AValue);
  bool Grouped() { return Collection()->GetGrouped(); }
  void SetGrouped(bool AValue);
  String KeyTitle() { return Collection()->GetKeyTitle(); }
  void SetKeyTitle(const String& AValue) { Collection()->SetKeyTitle(AValue); }
  bool CheckBeforeSort() { return Collection()->GetCheckBeforeSort(); }
  void SetCheckBeforeSort(bool AValue) { Collection()->SetCheckBeforeSort(AValue); }
  TKxDataDataSetOptions Options() const { return fOptions; }
  void SetOptions(TKxDataDataSetOptions AValue) { fOptions = AValue; }
  bool InteractiveErrorMessages() const { return fInteractiveErrorMessages; }
  void SetInteractiveErrorMessages(bool AValue) { fInteractiveErrorMessages = AValue; }

  TNotifyEvent OnChangeOrder;
  TKxDataDataSetValidateEvent OnValidate, OnValidateDelete, OnItemValidateCannotDeleteMessage;
  TKxDataDataSetFakeFieldsEvent OnGetFakeFields, OnSetFakeFields;
  TKxDataDatasetFocusControlEvent OnFocusControl;
  TKxDataDatasetBeforeFocusControlEvent OnBeforeFocusControl;
  TKxDataDataSetCorrectFieldEvent OnCorrectField;
  TDataSetNotifyEvent OnSoftValidateAbort;
  TKxDataDataParentFormEvent OnParentForm;

  // ---- TDataSet
  int RecordCount() const override;
  int RecNo() const override;
  void SetRecNo(int AValue) override;
  bool IsSequenced() const override;
  bool BookmarkValid(const TBookmark& ABookmark) const override;
  int CompareBookmarks(const TBookmark& ABookmark1, const TBookmark& ABookmark2) const override;
  using TKxCustomDataSet::GetFieldData;
  bool GetFieldData(const TField* AField, void* ABuffer, bool ANativeFormat = true) const override;
  bool Locate(StringView AKeyFields, const Variant& AKeyValues, TLocateOptions AOptions) override;
  bool IsCursorOpen() const { return fIsOpen; }
  bool GetActiveRecBuf(TRecordBuffer& ARecBuf) const override;
  TCustomForm* FindParentForm() override;

  // ---- Virtual operations
  virtual Ref<IKxFieldsStructure> GetFieldsStructure(TStrings* AFieldNames) = 0;
  virtual void PrepareRow(TStrings* AFieldNames, TKxParameters* ARow) = 0;
  virtual TKxDataItem* NewDataItem() = 0;
  virtual String GetSoftValidateQuestion() { return String(SKxSoftValidateQuestion); }
  virtual void RefreshItem(TKxDataItem* AItem);
  virtual void ItemToBuffer(TKxDataItem* AItem, TRecordBuffer ABuffer);
  virtual void BufferToItem(TKxDataItem* AItem, TRecordBuffer ABuffer);
  virtual void ValidateItem(TKxDataItem* AItem);
  virtual void ValidateDeleteItem(TKxDataItem* AItem);
  virtual void SaveItem(TKxDataItem* AItem);
  virtual void DoDeleteItem(TKxDataItem* AItem);
  virtual void DeleteItem(TKxDataItem* AItem) { DoDeleteItem(AItem); }
  virtual void DiscardNewItem(TKxDataItem*) {}
  virtual void RegisterUpdate(TKxDataItem* AItem, TKxDataUpdateOperation AOperation);
  virtual void DoOpen() {}
  virtual void DoClose() {}
  virtual Ref<IKxKeysDefinition> GetKeysDefinition();
  virtual void SetKeysDefinition(const Ref<IKxKeysDefinition>& AValue);
  virtual String GetItemCaption(TKxDataItem* AItem);
  virtual void GetFakeFieldValues(TRecordBuffer ABuffer);
  virtual void SetFakeFieldValues(TRecordBuffer ABuffer, TField* AField);
  virtual void SoftValidateAbort();
  virtual void LinkedDatasetNotification(TKxDataDataSet* ASender, std::int32_t ACode);
  virtual Ref<IKxCustomDataCollection> CreateCollection() = 0;
  virtual Ref<IKxDataCollectionNavigator> CreateNavigator();
  virtual void InsertDataItem(TKxDataItem* AItem, bool AAtEnd) = 0;
  virtual void UpdateRecNo(TGetResult AResult, bool ADoCheck, std::int32_t& ARecNo);
  virtual void InitRecordBookmark(TRecordBuffer ABuffer);
  virtual void InitBookmarkSize() { SetBookmarkSize(8); }
  virtual TBookmark ItemToBookmark(TKxDataItem* AItem);
  virtual Ref<IKxListOfMonikers> DoGetAllMonikers();
  virtual bool SeekID(const String& AID);
  virtual void BeginGroupUpdate() { Collection()->BeginGroupUpdate(); }
  virtual void EndGroupUpdate();
  virtual void AppendWithCarry() { Append(); }
  virtual bool ValidateNow();
  virtual void FillAllIDToParam(TKxParameter* AParam) { Collection()->FillAllIDToParam(AParam); }
  virtual Ref<IKxBookmarkList> SortBookmarkList(const Ref<IKxHashSet<TBytes>>& ABookmarks);

  // ---- Public operations
  TKxDataItem* GetCurrentItem();
  TKxDataItem* CurrentItem() { return GetCurrentItem(); }
  TKxDataItem* GetActiveItem();
  TKxDataItem* ActiveItem() { return GetActiveItem(); }
  TKxDataItem* GetDataBookmark();
  void SetDataBookmark(TKxDataItem* AItem);
  Ref<IKxListOfMonikers> GetAllMonikers() { return DoGetAllMonikers(); }
  void SortedSoftly() { Collection()->SortedSoftly(); }
  bool Seek(const String& AKey, TKxSeekFlags AFlags);
  void FindInSort(const String& ASortValue);
  void SetChanged(const String& AId) { Navigator()->SetChanged(AId); }
  void OpenWithSeek(const String& AID, bool ADoResync);
  void CreateDefaultFields();
  void PerfectFields();
  void AddEvent(const Ref<IKxDataSetNotifyEventHandler>& AEvent) override;
  void RemoveEvent(const Ref<IKxDataSetNotifyEventHandler>& AEvent) override;
  Ref<IKxHashSet<TBytes>> GetInvalidBookmarks(const Ref<IKxHashSet<TBytes>>& ABookmarkList) override;
  bool IsValidChar(const String& AFieldName, char16_t AKey) override;
  bool FocusControl(const String& AFieldName);
  void ApplyUpdates();
  void CancelUpdates();
  void AppendRecordWithoutData();
  void InsertRecordWithoutData();
  void AssignLinks(TKxDataDataSet* ASource);
  void AddLinkedDataset(TKxDataDataSet* ADataSet);
  void RemoveLinkedDataset(TKxDataDataSet* ADataSet);
  void NotifyLinkedDatasets(std::int32_t ACode);

  // A data field whose name starts with "FAKE_", without regard to case.
  static bool IsFakeFieldName(StringView AName);
  // A calculated field whose name holds exactly one ".".
  static bool IsDottedCalcField(const TField* AField);

 protected:
  friend class TKxDataUpdateBucket;

  // True while the calculated fields of a new record are worked out: the record is in its calc
  // state then, and descendants still answer for the new record rather than the current item.
  bool AfterInsertCalcFields() const { return fAfterInsertCalcFields; }
  void SetAfterInsertCalcFields(bool AValue) { fAfterInsertCalcFields = AValue; }

  // ---- TDataSet
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  TGetResult GetRecord(TRecordBuffer ABuffer, TGetMode AGetMode, bool ADoCheck) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalGotoBookmark(const TBookmark& ABookmark) override;
  void InternalAddRecord(TRecordBuffer ABuffer, bool AAppend) override;
  void InternalPost() override;
  void InternalDelete() override;
  bool GetCanModify() const override;
  void DirectReadField(const TField* AField, std::uint8_t* AData) override;

  void DoAfterCancel() override;
  void DoAfterClose() override;
  void DoAfterDelete() override;
  void DoAfterEdit() override;
  void DoAfterInsert() override;
  void DoAfterOpen() override;
  void DoAfterPost() override;
  void DoAfterScroll() override;
  void DoBeforeCancel() override;
  void DoBeforeClose() override;
  void DoBeforeDelete() override;
  void DoBeforeEdit() override;
  void DoBeforeInsert() override;
  void DoBeforeOpen() override;
  void DoBeforePost() override;
  void DoBeforeScroll() override;
  void DoOnCalcFields() override;

  // Clones of the parameters of the writable data fields (from AField's on; only AField's when
  // it is given), taken from the fake fields or the row.
  void CollectWritableParams(TKxParameters* AParams, TField* AField, bool AFromFakeFields);
  void AddCachedUpdate(TKxDataItem* AItem, TKxDataUpdateOperation AOperation);
  // The dataset error wrapping of an unexpected post failure.
  [[noreturn]] void RaisePostError(const Exception& AError);
  // Shows a framework message box through the message shortcuts.
  void ShowWarning(const String& ACaption, const String& AText);
  bool AskYesNo(const String& ACaption, const String& AText);

 private:
  IKxCustomDataCollection* Col() const;
  IKxDataCollectionNavigator* Nav() const;
  void InvokeHandlers(TKxDataSetNotifyEventType AType);
  void DurationGetText(TField* Sender, String& Text, bool DisplayText);
  bool RecordMatches(const std::vector<TField*>& AFields, const Variant& AKeyValues, TLocateOptions AOptions);
  bool HasActiveFetchedRecord() const;
  void ResyncWhenActive();
  void UpdateCursorPosition();

  bool fIsOpen = false;
  std::int32_t fRecNo = -1;
  std::unique_ptr<TKxParameters> fRow;
  Ref<IKxCustomDataCollection> fCollection;
  Ref<IKxDataCollectionNavigator> fNavigator;
  bool fCachedUpdates = false;
  std::unique_ptr<TKxDataUpdateCollection> fUpdates;
  Ref<IKxCustomDataCollection> fDeleted;
  bool fReadOnly = false;
  String fGroupFieldName;
  String fSelectFieldName;
  TKxDataDataSetOptions fOptions;
  std::unique_ptr<TKxParameters> fFakeFields;
  TRecordBuffer fFakeFieldsBuffer = nullptr;
  Ref<IKxList<TKxDataDataSet*>> fLinkedDatasetList;
  bool fAppendRecordWithoutData = false;
  bool fAfterInsertCalcFields = false;
  bool fInteractiveErrorMessages = true;
  String fIDForOpen;
  Ref<IKxDataSetNotifyEventHandlers> fEventHandlers;
};

}  // namespace kx
