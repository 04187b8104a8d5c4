// Test doubles of the data-collection tests: an item with a fixed key, ID and group key that
// counts its destruction, and a collection that records its wait texts and prefetches.
#pragma once

#include <utility>
#include <vector>

#include "bo/uDataCol.h"
#include "core/uKxError.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

namespace kx {

class TTestItem : public TKxDataItem {
 public:
  TTestItem(String AKey, String AID = String(), String AGroupKey = String(), int* ADestroyed = nullptr)
      : fKeyText(std::move(AKey)), fIDText(std::move(AID)), fGroupKeyText(std::move(AGroupKey)),
        fDestroyed(ADestroyed) {}
  ~TTestItem() override {
    if (fDestroyed != nullptr) ++*fDestroyed;
  }

  String GetKey() override {
    if (fKeyFails) throw EConvertError(u"key not readable");
    return fKeyText;
  }
  String GetGroupKey() override { return fGroupKeyText; }
  String GetID() override { return fIDText; }
  TBytes AsDataBookmark() override {
    if (fBookmarkFails) throw EConvertError(u"no bookmark");
    return TKxDataItem::AsDataBookmark();
  }
  void GetFieldValues(TKxParameters*) override {}
  void SetFieldValues(TKxParameters*) override {}
  void Refresh() override {}
  void Save() override {}
  void Delete() override {}

  // Changes the key and tells the collection.
  void ChangeKey(String AKey) {
    fKeyText = std::move(AKey);
    NotifyCollection(deChangeKey);
  }

  String fKeyText;
  String fIDText;
  String fGroupKeyText;
  int* fDestroyed;
  bool fKeyFails = false;
  bool fBookmarkFails = false;
};

// "<code> <message>" of the KxError F raises, with " fatal" for that severity.
template <typename F>
String KxErrorOf(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const KxError& e) {
    return Format(u"%d ", {e.ErrorCode()}) + e.Message() + (e.Severity() == esFatal ? u" fatal" : u"");
  }
  return u"<no exception>";
}

// The code of the KxError F raises; -1 when it raises none.
template <typename F>
std::int32_t KxErrorCodeOf(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const KxError& e) {
    return e.ErrorCode();
  }
  return -1;
}

// A collection that records what the base leaves to its subclasses.
class TRecordingCollection : public TKxDataCollection {
 public:
  explicit TRecordingCollection(bool* ADestroyed = nullptr) : TKxDataCollection(nullptr), fDestroyed(ADestroyed) {}
  ~TRecordingCollection() override {
    if (fDestroyed != nullptr) *fDestroyed = true;
  }
  void UpdateGroupIDs(std::int32_t AFromIndex) override {
    ++fRenumberings;
    TKxDataCollection::UpdateGroupIDs(AFromIndex);
  }
  void DataItemNotify(TKxDataItem* AItem, TKxDataItemEventType AEvent) override {
    fEvents.push_back(AEvent);
    TKxDataCollection::DataItemNotify(AItem, AEvent);
  }
  bool NeedPrefetch(std::int32_t, TKxPrefetchDirection) override { return fNeedPrefetch; }
  void DoPrefetch(const std::vector<TKxDataItem*>& AItems) override { fPrefetched.push_back(AItems); }
  void WaitWinStart(const String& AText) override { fWaitTexts.push_back(u"start:" + AText); }
  void WaitWinStop() override { fWaitTexts.push_back(u"stop"); }

  bool* fDestroyed;
  std::vector<TKxDataItemEventType> fEvents;
  int fRenumberings = 0;
  bool fNeedPrefetch = false;
  std::vector<std::vector<TKxDataItem*>> fPrefetched;
  std::vector<String> fWaitTexts;
};

}  // namespace kx
