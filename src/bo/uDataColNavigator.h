// The cursor over a data collection: the current index, the item it stands on and whether it
// stands on a row, before the first, after the last, or on a row that has just left. The data
// dataset moves one navigator per collection; the navigator follows its item when the collection
// changes and asks the collection to prefetch in the direction of travel.
// Choices of this build: without a collection every operation that reads or moves over one
// raises 3403 (the navigator's own state - status, index, bookmarked item, OnSynchronize - stays
// readable, and ClearBookmark does nothing); GetBookmarkBytes with no item bookmarked answers an
// empty array; a data bookmark is resolved among the data items alive before it is used.
#pragma once

#include <cstdint>

#include "bo/uDataCol.h"
#include "core/KxInterfacedObjects.h"
#include "platform/db/DB.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

enum TKxNavigatorStatus : std::uint8_t { nsBrowse = 0, nsBOF = 1, nsEOF = 2, nsDeleted = 3 };

class TKxNavigator : public TKxInterfacedObject {
 public:
  String ClassName() const override { return u"TKxNavigator"; }

  TKxNavigatorStatus Status() const { return fStatus; }
  const Ref<IKxCustomDataCollection>& Collection() const { return fCollection; }
  TNotifyEvent OnSynchronize() const { return fOnSynchronize; }

  virtual void SetCollection(const Ref<IKxCustomDataCollection>& Value) = 0;
  virtual void Synchronize() = 0;

 protected:
  // Stores a new status and marks the change.
  void SetStatus(TKxNavigatorStatus AStatus);

  TKxNavigatorStatus fStatus = nsBrowse;
  bool fStatusChanged = false;
  Ref<IKxCustomDataCollection> fCollection;
  TNotifyEvent fOnSynchronize;
};

class IKxDataCollectionNavigator : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{D60A913E-50B7-4F25-89C5-F4942A29BBCD}");
  virtual bool InternalFirstGotoID(std::int32_t& fRecno, const String& fIDForOpen) = 0;
  virtual void SetPositionToID(std::int32_t& fRecno, const String& AID) = 0;
  virtual void SetChanged(const String& AId) = 0;
  virtual void Refresh() = 0;
  virtual void Resync() = 0;
  virtual void MoveFirst() = 0;
  virtual void MovePrev() = 0;
  virtual void MoveNext() = 0;
  virtual void MoveLast() = 0;
  virtual void Move(std::int32_t Rows) = 0;
  virtual void MoveFirstBeforeClose() = 0;
  virtual void MoveToNavigatorCountIncOne() = 0;
  virtual void FindInSort(const String& ASortValue) = 0;
  virtual bool IsEmpty() = 0;
  virtual bool IsBOF() = 0;
  virtual bool IsEOF() = 0;
  virtual void GotoBookmark(const TBytes& ABookmark, std::int32_t& fRecNo) = 0;
  virtual Ref<IKxCustomDataCollection> GetCollection() = 0;
  virtual void SetCollection(const Ref<IKxCustomDataCollection>& Value) = 0;
  virtual std::int32_t GetCurrent() = 0;
  virtual void SetCurrent(std::int32_t Value) = 0;
  virtual TKxDataItem* GetBookmark() = 0;
  virtual void SetBookmark(TKxDataItem* Value) = 0;
  virtual TKxDataItem* GetCurrentItem() = 0;
  virtual std::int32_t GetCount() = 0;
  virtual TKxNavigatorStatus GetStatus() = 0;
  virtual TBytes GetBookmarkBytes() = 0;
  virtual void SetBookmarkBytes(const TBytes& Value) = 0;
  virtual TNotifyEvent GetOnSynchronize() = 0;
  virtual void SetOnSynchronize(TNotifyEvent AValue) = 0;
  virtual void MoveToBOF() = 0;
  virtual void MoveToEOF() = 0;
  virtual void MovePrevAndGetResult(TGetResult& Result) = 0;
  virtual void ClearBookmark() = 0;
};

class TKxDataCollectionNavigator : public TKxNavigator, public IKxDataCollectionNavigator {
  KX_IMPLEMENTS(TKxNavigator, IKxDataCollectionNavigator)
 public:
  TKxDataCollectionNavigator() = default;
  // Unregisters the link from the collection.
  ~TKxDataCollectionNavigator() override;
  String ClassName() const override { return u"TKxDataCollectionNavigator"; }

  // ---- Virtual operations
  void SetCollection(const Ref<IKxCustomDataCollection>& Value) override;
  void Synchronize() override;
  TKxDataItem* GetBookmark() override { return fBookmark; }
  void SetBookmark(TKxDataItem* Value) override;
  TBytes GetBookmarkBytes() override;
  void SetBookmarkBytes(const TBytes& Value) override;
  virtual void MoveBy(std::int32_t Delta);
  virtual TKxDataItem* ResetToCurrent();
  virtual std::int32_t ResyncToBookmark();
  bool IsEmpty() override;

  // ---- IKxDataCollectionNavigator
  bool InternalFirstGotoID(std::int32_t& fRecno, const String& fIDForOpen) override;
  void SetPositionToID(std::int32_t& fRecno, const String& AID) override;
  void SetChanged(const String& AId) override;
  void Refresh() override;
  void Resync() override;
  void MoveFirst() override;
  void MovePrev() override { Move(-1); }
  void MoveNext() override { Move(1); }
  void MoveLast() override;
  void Move(std::int32_t Rows) override;
  void MoveFirstBeforeClose() override;
  void MoveToNavigatorCountIncOne() override;
  void FindInSort(const String& ASortValue) override;
  bool IsBOF() override;
  bool IsEOF() override;
  void GotoBookmark(const TBytes& ABookmark, std::int32_t& fRecNo) override;
  Ref<IKxCustomDataCollection> GetCollection() override { return fCollection; }
  std::int32_t GetCurrent() override { return fCurrent; }
  void SetCurrent(std::int32_t Value) override;
  TKxDataItem* GetCurrentItem() override;
  std::int32_t GetCount() override;
  TKxNavigatorStatus GetStatus() override { return fStatus; }
  TNotifyEvent GetOnSynchronize() override { return fOnSynchronize; }
  void SetOnSynchronize(TNotifyEvent AValue) override { fOnSynchronize = AValue; }
  void MoveToBOF() override;
  void MoveToEOF() override;
  void MovePrevAndGetResult(TGetResult& Result) override;
  void ClearBookmark() override {}

 private:
  // KxError 3403 without a collection.
  void CheckConnected();
  // The handler of the collection's link.
  void CollectionChanged(void* Sender);
  TNotifyEvent Link() { return TNotifyEvent::Of<&TKxDataCollectionNavigator::CollectionChanged>(this); }

  std::int32_t fCurrent = 0;
  TKxDataItem* fBookmark = nullptr;
  bool fIsClosing = false;
};

}  // namespace kx
