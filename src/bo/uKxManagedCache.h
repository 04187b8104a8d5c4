// A key/value cache that forgets: entries older than a maximum age are dropped, and the oldest
// go first while it holds more than a maximum number; with only the count limited a hit moves
// the entry to the young end, so the cache is least-recently-used. Ages count on the framework's
// millisecond tick (CFxPerformance), so tests move time by pinning the clock.
//
// Choices made here where the behaviour is left open:
// - Entries are found through a framework dictionary and chained oldest first; GetAllItems
//   answers an immutable vector of key/value pairs in that order.
// - A policy object made on its own has both limits 0, as every new object's fields start.
// - Find of an absent key leaves the out value as it was.
// Guarded cases:
// - Assign from a nil source only clears, and Assign from the cache itself keeps the cache as it
//   is (clearing first would leave nothing to copy).
//
// No lock: every operation, Find included, changes the chain; one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "app/iPerformance.h"
#include "core/KxCollections.h"
#include "core/KxFunctional.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SKxManagedCacheUnit = u"uKxManagedCache";

// When entries are forgotten.
class TKxManagedCacheForgetWhen : public TObject {
 public:
  String ClassName() const override { return u"TKxManagedCacheForgetWhen"; }

  // Copies both limits; a nil source changes nothing.
  void Assign(const TKxManagedCacheForgetWhen* AValue);
  // No count limit.
  bool Unlimited() const { return MaxItems < 0; }
  // AValue is an age in milliseconds.
  bool IsOutdated(std::uint64_t AValue) const;
  // AValue is a number of entries.
  bool IsOverloaded(std::int32_t AValue) const;

  // Milliseconds; an entry older than this is forgotten. 0 or less: no age limit.
  std::int32_t AgeGreater = 0;
  // At most this many entries. Negative: no count limit.
  std::int32_t MaxItems = 0;
};

template <typename K, typename V>
class IKxManagedCache : public IInterface {
 public:
  KX_GENERIC_INTERFACE(IInterface, "{1D032DEF-E454-4CF2-BE87-303B821B888D}");
  // Clears, then adds the source's entries oldest first (new ages, own policy after each).
  virtual void Assign(const Ref<IKxManagedCache<K, V>>& ASource) = 0;
  virtual void Clear() = 0;
  // A present key gets the new value and keeps its age and place.
  virtual void Add(const K& AKey, const V& AValue) = 0;
  virtual bool Find(const K& AKey, V& AValue) = 0;
  // The cache's own policy: changing its fields changes the policy from the next purge on.
  virtual TKxManagedCacheForgetWhen* GetForgetWhen() = 0;
  // Copies AValue's limits into the own policy; purges nothing.
  virtual void SetForgetWhen(const TKxManagedCacheForgetWhen* AValue) = 0;
  // An absent key does nothing.
  virtual void Remove(const K& AKey) = 0;
  virtual std::int32_t GetCount() = 0;
};

template <typename K, typename V>
class IKxManagedCacheItems : public IInterface {
 public:
  KX_GENERIC_INTERFACE(IInterface, "{BF5EB935-C996-4462-A404-40C7B4E90C13}");
  // Every entry, oldest first.
  virtual TVec<TPair<K, V>> GetAllItems() = 0;
};

template <typename K, typename V>
class TKxManagedCache : public TInterfacedObject, public IKxManagedCache<K, V>, public IKxManagedCacheItems<K, V> {
  KX_IMPLEMENTS(TInterfacedObject, IKxManagedCache<K, V>, IKxManagedCacheItems<K, V>)
 public:
  // No comparer: the default equality of K (for text exact and case-sensitive).
  TKxManagedCache(std::int32_t AMaxAge, std::int32_t AMaxItems, const Ref<IEqualityComparer<K>>& AComparer = nullptr)
      : fForgetWhen(std::make_unique<TKxManagedCacheForgetWhen>()),
        fItems(CFxDictionaryFactory<K, TKxChainEye*>::New(AComparer)) {
    fForgetWhen->AgeGreater = AMaxAge;
    fForgetWhen->MaxItems = AMaxItems;
  }
  ~TKxManagedCache() override { Clear(); }
  String ClassName() const override { return u"TKxManagedCache"; }

  void Assign(const Ref<IKxManagedCache<K, V>>& ASource) override {
    if (static_cast<IKxManagedCache<K, V>*>(this) == ASource.get()) return;
    if (!ASource) {
      Clear();
      return;
    }
    const Ref<IKxManagedCacheItems<K, V>> items = As<IKxManagedCacheItems<K, V>>(ASource);
    Clear();
    for (const TPair<K, V>& item : items->GetAllItems()) Add(item.Key, item.Value);
  }

  void Clear() override {
    TKxChainEye* eye = std::exchange(fHead, nullptr);
    fTail = nullptr;
    fItems->Clear();
    // Unlinked before any value is released, so a release that reaches the cache finds it empty.
    while (eye != nullptr) delete std::exchange(eye, eye->fNext);
  }

  void Add(const K& AKey, const V& AValue) override {
    TKxChainEye* eye = nullptr;
    if (fItems->TryGetValue(AKey, eye)) {
      eye->fValue = AValue;
    } else {
      auto created = std::make_unique<TKxChainEye>(AKey, AValue, CFxPerformance::GetTickCount64());
      fItems->Add(AKey, created.get());
      Link(created.release());
    }
    Purge();
  }

  bool Find(const K& AKey, V& AValue) override {
    Purge();
    TKxChainEye* eye = nullptr;
    if (!fItems->TryGetValue(AKey, eye)) return false;
    AValue = eye->fValue;
    if (fForgetWhen->MaxItems >= 0 && fForgetWhen->AgeGreater == 0 && eye != fTail) {
      const K key = eye->fKey;
      const V value = eye->fValue;
      Remove(key);
      Add(key, value);
    }
    return true;
  }

  TKxManagedCacheForgetWhen* GetForgetWhen() override { return fForgetWhen.get(); }
  void SetForgetWhen(const TKxManagedCacheForgetWhen* AValue) override { fForgetWhen->Assign(AValue); }

  void Remove(const K& AKey) override {
    TKxChainEye* eye = nullptr;
    if (!fItems->TryGetValue(AKey, eye)) return;
    Unlink(eye);
    fItems->Remove(AKey);
    delete eye;
  }

  std::int32_t GetCount() override { return fItems->GetCount(); }

  TVec<TPair<K, V>> GetAllItems() override {
    const std::int32_t count = GetCount();
    std::vector<TPair<K, V>> items;
    items.reserve(static_cast<std::size_t>(count));
    for (TKxChainEye* eye = fHead; eye != nullptr; eye = eye->fNext) items.push_back(TPair<K, V>::Create(eye->fKey, eye->fValue));
    Assert(static_cast<std::int32_t>(items.size()) == count, SKxManagedCacheUnit, __LINE__);
    return TVec<TPair<K, V>>::Create(std::move(items));
  }

 private:
  // One entry of the chain, oldest first.
  class TKxChainEye : public TObject {
   public:
    TKxChainEye(const K& AKey, const V& AValue, std::uint64_t ACreateTime)
        : fKey(AKey), fCreateTime(ACreateTime), fValue(AValue) {}
    String ClassName() const override { return u"TKxChainEye"; }

    TKxChainEye* fPrevious = nullptr;
    TKxChainEye* fNext = nullptr;
    K fKey;
    std::uint64_t fCreateTime;
    V fValue;
  };

  void Link(TKxChainEye* AEye) {
    AEye->fPrevious = fTail;
    if (fTail != nullptr)
      fTail->fNext = AEye;
    else
      fHead = AEye;
    fTail = AEye;
  }

  void Unlink(TKxChainEye* AEye) {
    (AEye->fPrevious != nullptr ? AEye->fPrevious->fNext : fHead) = AEye->fNext;
    (AEye->fNext != nullptr ? AEye->fNext->fPrevious : fTail) = AEye->fPrevious;
    AEye->fPrevious = nullptr;
    AEye->fNext = nullptr;
  }

  // Only the oldest end is examined: the chain is in order of creation.
  void Purge() {
    if (fForgetWhen->AgeGreater == 0 && fForgetWhen->MaxItems < 0) return;
    const std::uint64_t now = CFxPerformance::GetTickCount64();
    while (fHead != nullptr) {
      if (!fForgetWhen->IsOutdated(now - fHead->fCreateTime) && !fForgetWhen->IsOverloaded(GetCount())) break;
      const K key = fHead->fKey;
      Remove(key);
    }
  }

  std::unique_ptr<TKxManagedCacheForgetWhen> fForgetWhen;
  Ref<IKxDictionary<K, TKxChainEye*>> fItems;
  TKxChainEye* fHead = nullptr;
  TKxChainEye* fTail = nullptr;
};

}  // namespace kx
