// The result cache of the business data grid's expression columns: a fixed ring of slots,
// overwritten oldest first, with one hash chain per bucket for the lookups.
#include <cstdint>
#include <memory>
#include <vector>

#include "bizgrids/uKxDBGrid.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

// Keeps computed display values and condition results, so that a cell is not evaluated again for
// the same key, object version and sub key. A caller asks ValueResultOf or ValueConditionOf first;
// on cfsNotFound it adds an entry, on cfsNotValid it changes the one that is there. fItems owns
// the slots for the whole life of the cache, while fBuckets and Next hold plain pointers into
// them, so a slot must leave its chain before its key changes. NextSlot is where slots are
// recycled and linked.
TKxQREvResultCache::TKxQREvResultCache(int ASize) : fSize(ASize) {
  // There are as many buckets as slots, so a size of 0 would leave FindItem no bucket to look in.
  Assert(ASize > 0, u"uKxDBGrid", __LINE__);
  fItems.reserve(static_cast<std::size_t>(ASize));
  for (int i = 0; i < ASize; ++i) {
    fItems.push_back(std::make_unique<TQREvResultCacheItem>());
    ResetSlot(*fItems.back());
  }
  fBuckets.assign(static_cast<std::size_t>(ASize), nullptr);
}

TKxQREvResultCache::~TKxQREvResultCache() = default;

void TKxQREvResultCache::ResetSlot(TQREvResultCacheItem& AItem) {
  // ObjVersion, SubKey and IsValid keep their old content. With InUse false and the buckets
  // emptied by Clear, they are not read before an Add method sets them.
  AItem.Next = nullptr;
  AItem.Key = String(SKxEmptyCacheKey);
  AItem.Value_R.Data = String(SKxValueNotComputed);
  AItem.Value_R.DataBool = false;
  AItem.Value_R.DataExt = 0;
  AItem.Value_C = KxECRFalse;
  AItem.InUse = false;
}

std::int32_t TKxQREvResultCache::HashOf(StringView AKey, std::int32_t ASubKey) {
  if (AKey.size() < 3) return 0;
  const auto low = [](std::uint32_t AValue) { return AValue & 0xFFu; };
  // Key "ABC" with sub key 1 gives 0x41424301. The object version takes no part, so all versions
  // of one object share a chain.
  const std::uint32_t h = (low(AKey[0]) << 24) + (low(AKey[1]) << 16) + (low(AKey[2]) << 8) +
                          low(static_cast<std::uint32_t>(ASubKey));
  const auto hash = static_cast<std::int32_t>(h);
  // With a first character of 0x80 or above the top bit is set; the shift makes the hash
  // non-negative again, as 0x80424301 becomes 0x40212180.
  return hash < 0 ? static_cast<std::int32_t>(h >> 1) : hash;
}

// Returns the address of the link, not the item: on a miss it is the null link at the chain's end.
// The result itself is therefore never null, and callers dereference it once and test that.
TQREvResultCacheItem** TKxQREvResultCache::FindItem(StringView AKey, std::int32_t AObjVersion,
                                                    std::int32_t ASubKey) {
  TQREvResultCacheItem** link = &fBuckets[static_cast<std::size_t>(BucketOf(AKey, ASubKey))];
  while (*link != nullptr) {
    const TQREvResultCacheItem& item = **link;
    if (item.Key == AKey && item.ObjVersion == AObjVersion && item.SubKey == ASubKey) return link;
    link = &(*link)->Next;
  }
  return link;
}

std::vector<const TQREvResultCacheItem*> TKxQREvResultCache::Chain(int ABucket) const {
  std::vector<const TQREvResultCacheItem*> chain;
  for (const TQREvResultCacheItem* item = fBuckets.at(static_cast<std::size_t>(ABucket)); item != nullptr;
       item = item->Next)
    chain.push_back(item);
  return chain;
}

// The slot to write the entry into: the next one in ring order, taken out of its chain unless it
// already holds this very entry.
TQREvResultCacheItem& TKxQREvResultCache::NextSlot(StringView AKey, std::int32_t AObjVersion, std::int32_t ASubKey) {
  // With three slots fNewest runs -1, 0, 1, 2, 0 after a Clear.
  fNewest = fNewest + 1 > fSize - 1 ? 0 : fNewest + 1;
  TQREvResultCacheItem& slot = *fItems[static_cast<std::size_t>(fNewest)];
  fIsClear = false;
  if (slot.InUse && slot.Key == AKey && slot.ObjVersion == AObjVersion && slot.SubKey == ASubKey) return slot;
  // The old entry must be unlinked while slot.Key still holds the old key, because that key finds
  // its bucket.
  if (slot.InUse) {
    // By identity: the slot leaves exactly its own place in its chain.
    TQREvResultCacheItem** link = &fBuckets[static_cast<std::size_t>(BucketOf(slot.Key, slot.SubKey))];
    while (*link != nullptr && *link != &slot) link = &(*link)->Next;
    if (*link == &slot) *link = slot.Next;
  }
  slot.Key = String(AKey);
  slot.ObjVersion = AObjVersion;
  slot.SubKey = ASubKey;
  slot.InUse = true;
  TQREvResultCacheItem*& head = fBuckets[static_cast<std::size_t>(BucketOf(AKey, ASubKey))];
  slot.Next = head;
  head = &slot;
  return slot;
}

void TKxQREvResultCache::AddResult(const String& AKey, std::int32_t AObjVersion, std::int32_t ASubKey,
                                   const TKxEvalDisplayResult& AValue) {
  TQREvResultCacheItem& slot = NextSlot(AKey, AObjVersion, ASubKey);
  slot.Value_R = AValue;
  slot.IsValid = true;
}

void TKxQREvResultCache::AddCondition(const String& AKey, std::int32_t AObjVersion,
                                      TKxEvaluationConditionResult AValue) {
  // Sub key 1 is the place of conditions. A recycled slot keeps its former occupant's Value_R
  // here, so display results need other sub keys.
  TQREvResultCacheItem& slot = NextSlot(AKey, AObjVersion, 1);
  slot.Value_C = AValue;
  slot.IsValid = true;
}

void TKxQREvResultCache::ChangeValueResult(const String& AKey, std::int32_t AObjVersion, std::int32_t ASubKey,
                                           const TKxEvalDisplayResult& AValue) {
  TQREvResultCacheItem* item = *FindItem(AKey, AObjVersion, ASubKey);
  // A change needs an existing entry, valid or not. It does not move the ring, so the entry keeps
  // its age.
  if (item == nullptr) throw Exception(SKxCacheValueNotFound);
  item->Value_R = AValue;
  item->IsValid = true;
}

void TKxQREvResultCache::ChangeValueCondition(const String& AKey, std::int32_t AObjVersion,
                                              TKxEvaluationConditionResult AValue) {
  TQREvResultCacheItem* item = *FindItem(AKey, AObjVersion, 1);
  if (item == nullptr) throw Exception(SKxCacheValueNotFound);
  item->Value_C = AValue;
  item->IsValid = true;
}

TKxEvalDisplayResult TKxQREvResultCache::ValueResultOf(const String& AKey, std::int32_t AObjVersion,
                                                       std::int32_t ASubKey, TQREvResultCacheFoundState& AFound,
                                                       const TKxEvalDisplayResult& APrevious) {
  AFound = cfsNotFound;
  const TQREvResultCacheItem* item = *FindItem(AKey, AObjVersion, ASubKey);
  if (item == nullptr) return APrevious;
  // An invalid entry still hands back its old value, so callers must look at AFound before using
  // it.
  AFound = item->IsValid ? cfsValid : cfsNotValid;
  return item->Value_R;
}

TKxEvaluationConditionResult TKxQREvResultCache::ValueConditionOf(const String& AKey, std::int32_t AObjVersion,
                                                                  TQREvResultCacheFoundState& AFound) {
  AFound = cfsNotFound;
  const TQREvResultCacheItem* item = *FindItem(AKey, AObjVersion, 1);
  if (item == nullptr) return KxECRFalse;
  AFound = item->IsValid ? cfsValid : cfsNotValid;
  return item->Value_C;
}

bool TKxQREvResultCache::GetIsValid(const String& AKey, std::int32_t AObjVersion, std::int32_t ASubKey) {
  const TQREvResultCacheItem* item = *FindItem(AKey, AObjVersion, ASubKey);
  return item != nullptr && item->IsValid;
}

void TKxQREvResultCache::SetIsValid(const String& AKey, std::int32_t AObjVersion, std::int32_t ASubKey, bool AValue) {
  TQREvResultCacheItem* item = *FindItem(AKey, AObjVersion, ASubKey);
  // The entry stays in its chain, where a Change method can refresh it; an absent entry is
  // ignored.
  if (item != nullptr) item->IsValid = AValue;
}

void TKxQREvResultCache::Clear() {
  if (fIsClear) return;
  for (auto& item : fItems) ResetSlot(*item);
  fBuckets.assign(fBuckets.size(), nullptr);
  fNewest = -1;
  fIsClear = true;
}

}  // namespace kx
