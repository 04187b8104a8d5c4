// Data items and data collections: the in-memory row set behind the framework datasets and the
// business grids. A collection owns its items, tells its listeners of every change, numbers
// groups of neighbouring items that share a group key, hands out 8-byte data bookmarks, finds
// items by ID, asks a paging subclass to prefetch around a position, and keeps its items ordered
// by one key of a keys definition or by a key data type, ascending or descending.
//
// Ownership: an owned item holds a counted reference to its collection, so a collection that
// still owns items stays alive; whoever holds a collection clears it before releasing it.
// Choices of this build:
// - A data bookmark is the item's address; before it is used it is looked up among the data
//   items alive, so a stale bookmark (a freed item) raises "Invalid bookmark" instead of being
//   dereferenced, and Exists answers false for a bookmark shorter than 8 bytes.
// - Links are notified over a copy of the link list; a link that was unregistered meanwhile (by
//   itself or by an earlier link) is skipped.
// - An item is freed through Free, which tells its collection while the item is whole; a failure
//   there leaves the item alive. Sorted insertion of an item whose key cannot be read puts the
//   item back where it was before the error goes on.
#pragma once

#include <cstdint>
#include <vector>

#include "app/iProfiler.h"
#include "backend/iBusinessKeys.h"
#include "bo/uKeyStringsCollections.h"
#include "bo/uKeysDefinition.h"
#include "core/KxCollections.h"
#include "core/KxInterfacedObjects.h"
#include "core/uKxError.h"
#include "persist/uKxParameters.h"
#include "platform/db/DB.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SDataColUnit = u"base/lib/Core/uDataCol";

// The data collections' and navigators' errors, all fatal.
inline constexpr std::int32_t KxErrIndexOutOfBounds = 3400;
inline constexpr StringView SIndexOutOfBounds = u"IndexOutOfBounds";
inline constexpr std::int32_t KxErrBookmarkNotFound = 3401;
inline constexpr StringView SBookmarkNotFound = u"BookmarkNotFound";
inline constexpr std::int32_t KxErrDataCollectionNotConnected = 3403;
inline constexpr StringView SDataCollectionNotConnected = u"DataCollectionNotConnected";
inline constexpr std::int32_t KxErrKeyDataTypeCannotBeChanged = 3406;
inline constexpr StringView SKeyDataTypeCannotBeChanged = u"KeyDataTypeCannotBeChanged";
inline constexpr std::int32_t KxErrKeyDataTypeInvalid = 3407;
inline constexpr StringView SKeyDataTypeInvalid = u"KeyDataTypeInvalid";
inline constexpr std::int32_t KxErrDataCollectionInvalidOrder = 3408;
inline constexpr StringView SDataCollectionInvalidOrder = u"DataCollectionInvalidOrder";
inline constexpr StringView SDataCollectionInvalidOrderName = u"DataCollectionInvalidOrderName";

inline constexpr StringView SInvalidBookmark = u"Invalid bookmark";
// The wait text of a sort; the key part follows the first without a separator.
inline constexpr StringView SSortingCollection = u"Radenie kolekcie...";
inline constexpr StringView SSortingCollectionByKey = u"podľa kľúča: %s";

KX_EXCEPTION_CLASS(EBookmark, Exception);

enum TKxDataItemEventType : std::uint8_t {
  deRemove = 0,
  deInsert = 1,
  deChangeKey = 2,
  deDeleteData = 3,
  deChangeGroupKey = 4,
};

enum TKxPrefetchDirection : std::uint8_t { PrefetchPrev = 0, PrefetchNext = 1 };

class TKxDataItem;
class IKxCustomDataCollection;

using TKxDataItemNotifyEvent = TMethodEvent<TKxDataItem*>;
// A list of data items that never frees them.
using IKxDataItemList = IKxList<TKxDataItem*>;
using TKxDataItemList = TKxList<TKxDataItem*>;

// One row of a data collection. Not counted: the collection that owns it frees it.
class TKxDataItem : public TKxNoRefCountObject, public IKxProfilerInjection2 {
 public:
  TKxDataItem();
  // An item deleted directly still leaves its collection first; a failure there is reported to
  // the debug output. Prefer Free.
  ~TKxDataItem() override;

  static StringView StaticClassName() { return u"TKxDataItem"; }
  String ClassName() const override { return u"TKxDataItem"; }
  HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TKxNoRefCountObject::QueryInterface(iid, obj); }
  std::int32_t _AddRef() override { return TKxNoRefCountObject::_AddRef(); }
  std::int32_t _Release() override { return TKxNoRefCountObject::_Release(); }

  // Leaves the collection (OnDeleteDataItem runs with the whole item), then frees the item. When
  // leaving fails the item stays alive and in its collection.
  void Free();

  String ID() { return GetID(); }
  String Key() { return GetKey(); }
  String GroupKey() { return GetGroupKey(); }
  const Ref<IKxCustomDataCollection>& Collection() const { return fCollection; }
  // Moves the item: the old collection is told deRemove, the new one deInsert.
  void SetCollection(const Ref<IKxCustomDataCollection>& Value);
  bool Selected() const { return fSelected; }
  void SetSelected(bool AValue) { fSelected = AValue; }
  std::int32_t GroupID() const { return fGroupID; }
  void SetGroupID(std::int32_t AValue) {
    if (fGroupID != AValue) fGroupID = AValue;
  }

  // Tells the collection (when there is one) of an event of this item.
  void NotifyCollection(TKxDataItemEventType Event);

  virtual String GetKey() = 0;
  virtual String GetGroupKeyName();
  virtual String GetGroupKey() { return String(); }
  virtual void GetFieldValues(TKxParameters* AParams) = 0;
  virtual void SetFieldValues(TKxParameters* AParams) = 0;
  virtual void Refresh() = 0;
  virtual void Save() = 0;
  virtual void Delete() = 0;
  // The name of the field in error (empty when none); Msg carries the message.
  virtual String Validate(String& Msg, bool& ACanSave);
  virtual bool ValidateDelete(String& Msg, bool& ACanDelete);
  virtual String GetID() { return String(); }
  virtual String GetAdditionalKey(std::int32_t AIndex);
  virtual String GetAdditionalKeyByName(const String& AName);
  virtual String GetAdditionalKeyByExpression(const String& AExpression);
  virtual String GetDisplayName() { return String(); }
  virtual bool NeedRefreshBeforeEdit() { return true; }
  // The item's 8-byte data bookmark.
  virtual TBytes AsDataBookmark();

  // The class id is not kept.
  void SetProfiler2(const Ref<IKxProfiler>& AValue, const String& APackedClsid) override;

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override {
    return FindInterface<TKxDataItem, IKxProfilerInjection2>(this, iid, obj) ||
           TKxNoRefCountObject::GetInterface(iid, obj);
  }
  // Bracket a measured operation; nothing without a profiler.
  void ProfileEnter(StringView AMethod);
  void ProfileExit(StringView AMethod);

 private:
  friend class TKxDataCollection;

  Ref<IKxCustomDataCollection> fCollection;
  bool fSelected = false;
  std::int32_t fGroupID = 0;
  Ref<IKxProfiler> fProfiler;
};

// The item a data bookmark refers to. A bookmark of another length than 8, or one that names no
// data item alive, raises EBookmark "Invalid bookmark".
TKxDataItem* DataBookmarkToDataItem(const TBytes& ABookmark);

class CFxDataItemListFactory {
 public:
  CFxDataItemListFactory() = delete;
  static Ref<IKxDataItemList> New();
};

class IKxCustomDataCollection : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{84E71E07-00AB-420F-B0FA-2522C5E6F170}");
  virtual void DataItemNotify(TKxDataItem* AItem, TKxDataItemEventType AEvent) = 0;
  virtual TKxDataItem* CurrentItem() = 0;
  virtual bool GotoID(const String& AOID) = 0;
  virtual bool ExistsID(const String& AOID) = 0;
  virtual void MoveFirst() = 0;
  virtual void MoveLast() = 0;
  virtual bool MovePrev() = 0;
  virtual bool MoveNext() = 0;
  virtual void FindInSort(const String& ASortValue) = 0;
  virtual std::int32_t AddItem(TKxDataItem* Item) = 0;
  virtual void InsertItem(std::int32_t Index, TKxDataItem* Item) = 0;
  virtual void RegisterLink(TNotifyEvent EventProc, bool Register) = 0;
  virtual std::int32_t IndexOf(TKxDataItem* Item) = 0;
  virtual bool Exists(const TBytes& Item) = 0;
  virtual std::int32_t IndexOfKey(const String& AKey, bool Partial, bool Approx) = 0;
  virtual std::int32_t Remove(TKxDataItem* Item) = 0;
  virtual void Exchange(std::int32_t Index1, std::int32_t Index2) = 0;
  virtual void Move(std::int32_t CurIndex, std::int32_t NewIndex) = 0;
  virtual void Delete(std::int32_t Index) = 0;
  virtual void Clear() = 0;
  virtual void BeginGroupUpdate() = 0;
  virtual void EndGroupUpdate() = 0;
  virtual void SortedSoftly() = 0;
  virtual std::int32_t RecordCount() = 0;
  virtual bool IsEmpty() = 0;
  virtual bool Seek(const String& AKey, TKxSeekFlags AFlags, TBytes& DataBookmark) = 0;
  virtual bool SeekID(const String& AID, TBytes& DataBookmark) = 0;
  virtual void GetDataItemByBookmark(const TBytes& ABookmark, TKxDataItem*& DataItem) = 0;
  virtual std::int32_t GetDataItemIndexByOID(const String& AOID) = 0;
  virtual Ref<IKxDataItemList> GetAllItems() = 0;
  virtual bool GetSorted() = 0;
  virtual void SetSorted(bool AValue) = 0;
  virtual bool GetDescendingOrder() = 0;
  virtual void SetDescendingOrder(bool AValue) = 0;
  virtual std::int32_t GetCount() = 0;
  virtual TObject* GetDataPointer() = 0;
  virtual void SetDataPointer(TObject* AValue) = 0;
  virtual String GetGroupKeyName() = 0;
  virtual void SetGroupKeyName(const String& AValue) = 0;
  virtual std::int32_t GetOrder() = 0;
  virtual void SetOrder(std::int32_t AValue) = 0;
  virtual bool GetGrouped() = 0;
  virtual void SetGrouped(bool AValue) = 0;
  virtual TDataSet* GetDataset() = 0;
  virtual TKxDataItem* GetItem(std::int32_t AIndex) = 0;
  virtual Ref<IKxKeysDefinition> GetKeysDefinition() = 0;
  virtual void SetKeysDefinition(const Ref<IKxKeysDefinition>& AValue) = 0;
  virtual String GetKeyTitle() = 0;
  virtual void SetKeyTitle(const String& AValue) = 0;
  virtual bool GetCheckBeforeSort() = 0;
  virtual void SetCheckBeforeSort(bool AValue) = 0;
  virtual TKxKeyDataType GetKeyDataType() = 0;
  virtual void SetKeyDataType(TKxKeyDataType AValue) = 0;
  virtual TNotifyEvent GetOnDataChange() = 0;
  virtual void SetOnDataChange(TNotifyEvent AValue) = 0;
  virtual TKxDataItemNotifyEvent GetOnDeleteDataItem() = 0;
  virtual void SetOnDeleteDataItem(TKxDataItemNotifyEvent AValue) = 0;
  virtual String GetOrderKeyName() = 0;
  virtual void PostFinished(TKxDataItem* AValue) = 0;
  virtual void SetMaxCapacity(std::int32_t AValue) = 0;
  virtual void FillAllIDToParam(TKxParameter* AParam) = 0;
  virtual TKxDataItem* GetItemFromMemory(const String& AID) = 0;
  virtual std::int32_t GetOptimalPageItemsCount() = 0;
};

class IKxDataCollection : public IKxCustomDataCollection {
 public:
  KX_INTERFACE(IKxCustomDataCollection, "{1A252A19-BF0E-4372-8108-214565C8773A}");
  // Hands the items of one page from AItem on in the direction to DoPrefetch, when the
  // collection needs it.
  virtual void Prefetch(std::int32_t AItem, TKxPrefetchDirection ADirection) = 0;
};

// The counted base: listeners, the owner's opaque pointer, the change events and the dataset.
class TKxDataItemCollection : public TKxInterfacedObject {
 public:
  explicit TKxDataItemCollection(TDataSet* ADataset);
  String ClassName() const override { return u"TKxDataItemCollection"; }

  TObject* DataPointer() const { return fDataPointer; }
  TNotifyEvent OnDataChange() const { return fOnDataChange; }
  TKxDataItemNotifyEvent OnDeleteDataItem() const { return fOnDeleteDataItem; }
  TDataSet* Dataset() const { return fDataset; }

  // The number of items one prefetch hands on.
  virtual std::int32_t GetOptimalPageItemsCount() { return 60; }

 protected:
  Ref<IKxNotifyEventList> fLinks;
  TObject* fDataPointer = nullptr;
  TNotifyEvent fOnDataChange;
  TKxDataItemNotifyEvent fOnDeleteDataItem;
  TDataSet* fDataset;
};

class TKxDataCollection : public TKxDataItemCollection, public IKxDataCollection {
  KX_IMPLEMENTS(TKxDataItemCollection, IKxDataCollection)
 public:
  // The comparers, one per key data type and direction.
  class TKxDataItemCustomComparer : public TInterfacedObject, public IComparer<TKxDataItem*> {
    KX_IMPLEMENTS(TInterfacedObject, IComparer<TKxDataItem*>)
   public:
    explicit TKxDataItemCustomComparer(bool ADescOrder) : fDescOrder(ADescOrder) {}
    String ClassName() const override { return u"TKxDataItemCustomComparer"; }
    // Items whose key cannot be read go after all others; equal keys are ordered by ID; a
    // descending comparer reverses the whole answer.
    int Compare(TKxDataItem* const& Left, TKxDataItem* const& Right) override;

   protected:
    virtual int CompareKeys(const String& ALeft, const String& ARight) = 0;

   private:
    bool fDescOrder;
  };
  class TKxDataItemStringComparer : public TKxDataItemCustomComparer {
   public:
    using TKxDataItemCustomComparer::TKxDataItemCustomComparer;
    String ClassName() const override { return u"TKxDataItemStringComparer"; }

   protected:
    int CompareKeys(const String& ALeft, const String& ARight) override;
  };
  class TKxDataItemASCIIComparer : public TKxDataItemCustomComparer {
   public:
    using TKxDataItemCustomComparer::TKxDataItemCustomComparer;
    String ClassName() const override { return u"TKxDataItemASCIIComparer"; }

   protected:
    int CompareKeys(const String& ALeft, const String& ARight) override;
  };
  class TKxDataItemIntegerComparer : public TKxDataItemCustomComparer {
   public:
    using TKxDataItemCustomComparer::TKxDataItemCustomComparer;
    String ClassName() const override { return u"TKxDataItemIntegerComparer"; }

   protected:
    int CompareKeys(const String& ALeft, const String& ARight) override;
  };
  class TKxDataItemFloatComparer : public TKxDataItemCustomComparer {
   public:
    using TKxDataItemCustomComparer::TKxDataItemCustomComparer;
    String ClassName() const override { return u"TKxDataItemFloatComparer"; }

   protected:
    int CompareKeys(const String& ALeft, const String& ARight) override;
  };
  using TKxDataItemComparer = Ref<IComparer<TKxDataItem*>>;

  // Each comparer is made on first use and kept.
  struct TKxComparerCache {
    TKxDataItemComparer fStringComparer;
    TKxDataItemComparer fStringComparerDesc;
    TKxDataItemComparer fASCIIComparer;
    TKxDataItemComparer fASCIIComparerDesc;
    TKxDataItemComparer fIntegerComparer;
    TKxDataItemComparer fIntegerComparerDesc;
    TKxDataItemComparer fFloatComparer;
    TKxDataItemComparer fFloatComparerDesc;
    // Nil for ktUnknown and ktCurrency.
    TKxDataItemComparer GetComparer(TKxKeyDataType AKeyDataType, bool ADescending);
  };

  explicit TKxDataCollection(TDataSet* ADataset);
  String ClassName() const override { return u"TKxDataCollection"; }

  // ---- Changes and group numbering
  virtual void DoDataChange();
  virtual void Regroup();
  virtual void UpdateGroupIDs(std::int32_t AFromIndex);
  // An empty item of the collection's item class; nil here.
  virtual TKxDataItem* CreateDataItem() { return nullptr; }
  virtual void Sort();
  virtual void WaitWinStart(const String& AText) { (void)AText; }
  virtual void WaitWinChangeText(const String& AText) { (void)AText; }
  virtual void WaitWinStop() {}
  virtual bool NeedPrefetch(std::int32_t AItem, TKxPrefetchDirection ADirection);
  virtual void DoPrefetch(const std::vector<TKxDataItem*>& AItems) { (void)AItems; }

  // While in force the links are not called; the last End calls each link once.
  void BeginStopNotifyLinks() { ++fStopNotifyLinks; }
  void EndStopNotifyLinks();

  // ---- IKxCustomDataCollection
  void DataItemNotify(TKxDataItem* AItem, TKxDataItemEventType AEvent) override;
  TKxDataItem* CurrentItem() override;
  bool GotoID(const String& AOID) override;
  bool ExistsID(const String& AOID) override;
  void MoveFirst() override;
  void MoveLast() override;
  bool MovePrev() override;
  bool MoveNext() override;
  void FindInSort(const String& ASortValue) override;
  std::int32_t AddItem(TKxDataItem* Item) override;
  void InsertItem(std::int32_t Index, TKxDataItem* Item) override;
  void RegisterLink(TNotifyEvent EventProc, bool Register) override;
  std::int32_t IndexOf(TKxDataItem* Item) override;
  bool Exists(const TBytes& Item) override;
  std::int32_t IndexOfKey(const String& AKey, bool Partial, bool Approx) override;
  std::int32_t Remove(TKxDataItem* Item) override;
  void Exchange(std::int32_t Index1, std::int32_t Index2) override;
  void Move(std::int32_t CurIndex, std::int32_t NewIndex) override;
  void Delete(std::int32_t Index) override;
  void Clear() override;
  void BeginGroupUpdate() override { ++fGroupUpdateCount; }
  void EndGroupUpdate() override;
  void SortedSoftly() override;
  std::int32_t RecordCount() override { return GetCount(); }
  bool IsEmpty() override { return GetCount() == 0; }
  bool Seek(const String& AKey, TKxSeekFlags AFlags, TBytes& DataBookmark) override;
  bool SeekID(const String& AID, TBytes& DataBookmark) override;
  void GetDataItemByBookmark(const TBytes& ABookmark, TKxDataItem*& DataItem) override;
  std::int32_t GetDataItemIndexByOID(const String& AOID) override;
  Ref<IKxDataItemList> GetAllItems() override;
  bool GetSorted() override { return fSorted; }
  void SetSorted(bool AValue) override;
  bool GetDescendingOrder() override { return fDescendingOrder; }
  void SetDescendingOrder(bool AValue) override;
  std::int32_t GetCount() override { return fItems->GetCount(); }
  TObject* GetDataPointer() override { return fDataPointer; }
  void SetDataPointer(TObject* AValue) override { fDataPointer = AValue; }
  String GetGroupKeyName() override { return fGroupKeyName; }
  void SetGroupKeyName(const String& AValue) override;
  std::int32_t GetOrder() override { return fOrder; }
  void SetOrder(std::int32_t AValue) override;
  bool GetGrouped() override { return fGrouped; }
  void SetGrouped(bool AValue) override;
  TDataSet* GetDataset() override { return fDataset; }
  // KxError 3400 outside 0..Count-1.
  TKxDataItem* GetItem(std::int32_t AIndex) override;
  Ref<IKxKeysDefinition> GetKeysDefinition() override { return fKeysDefinition; }
  void SetKeysDefinition(const Ref<IKxKeysDefinition>& AValue) override;
  String GetKeyTitle() override { return fKeyTitle; }
  void SetKeyTitle(const String& AValue) override { fKeyTitle = AValue; }
  bool GetCheckBeforeSort() override { return fCheckBeforeSort; }
  void SetCheckBeforeSort(bool AValue) override { fCheckBeforeSort = AValue; }
  TKxKeyDataType GetKeyDataType() override { return fKeyDataType; }
  void SetKeyDataType(TKxKeyDataType AValue) override;
  TNotifyEvent GetOnDataChange() override { return fOnDataChange; }
  void SetOnDataChange(TNotifyEvent AValue) override { fOnDataChange = AValue; }
  TKxDataItemNotifyEvent GetOnDeleteDataItem() override { return fOnDeleteDataItem; }
  void SetOnDeleteDataItem(TKxDataItemNotifyEvent AValue) override { fOnDeleteDataItem = AValue; }
  String GetOrderKeyName() override { return fOrderKeyName; }
  void PostFinished(TKxDataItem* AValue) override { (void)AValue; }
  void SetMaxCapacity(std::int32_t AValue) override;
  void FillAllIDToParam(TKxParameter* AParam) override;
  TKxDataItem* GetItemFromMemory(const String& AID) override;
  std::int32_t GetOptimalPageItemsCount() override { return TKxDataItemCollection::GetOptimalPageItemsCount(); }

  // ---- IKxDataCollection
  void Prefetch(std::int32_t AItem, TKxPrefetchDirection ADirection) override;

  TKxDataItemComparer GetComparer(TKxKeyDataType AKeyDataType, bool ADescending) {
    return fComparers.GetComparer(AKeyDataType, ADescending);
  }

 protected:
  void BeforeDestruction() override;
  // The sender the events and links receive: the collection.
  void* Sender() { return static_cast<TObject*>(this); }

 private:
  bool Owns(const TKxDataItem* AItem) const;
  // Clears the item's reference to this collection without telling anyone.
  static void DetachItem(TKxDataItem* AItem) { AItem->fCollection = nullptr; }
  void AttachItem(TKxDataItem* AItem);
  void NotifyLinks();
  void SortedGuard();
  void UpdateOrderKey();
  void Resort();
  // Puts the item at its key's place; the index it went to.
  std::int32_t InsertSorted(TKxDataItem* AItem);
  String ItemKeyForSearch(std::int32_t AIndex, const String& AKey, bool APartial);

  Ref<IKxDataItemList> fItems;
  bool fSorted = false;
  std::int32_t fOrder = -1;
  TKxKeyDataType fKeyDataType = ktString;
  Ref<IKxKeysDefinition> fKeysDefinition;
  String fOrderKeyName;
  String fGroupKeyName;
  bool fGrouped = false;
  std::int32_t fGroupUpdateCount = 0;
  std::int32_t fStopNotifyLinks = 0;
  bool fDescendingOrder = false;
  String fKeyTitle;
  bool fCheckBeforeSort = false;
  TKxComparerCache fComparers;
};

}  // namespace kx
