// Dictionaries and hash sets of the framework. The case-insensitive dictionary folds every key
// to its upper-case form by the locale, so keys that differ only in letter case are one key
// (parameter sets find their members by name this way). The hash set refuses changes while an
// enumeration of it is alive, and its bulk operations work on a snapshot so that a callback
// may change the set.
#pragma once

#include <unordered_map>
#include <unordered_set>

#include "core/KxCollections.h"
#include "platform/rtl/Locale.h"

namespace kx {

// Source location of the hash set's programming-error checks.
inline constexpr StringView KxDictionaryUnit = u"core/KxDictionary.h";

// Handed to AssertionFailure when a hash set is about to change while an enumerator is alive; it
// tells the user that items cannot be changed during iteration.
inline constexpr StringView SKRLHashSetChangedDuringIteration =
    u"Nie je možné meniť položky v priebehu iterácie.\r\n"
    u"Bolo nájdené problematické miesto v programe.\r\n"
    u"\r\n"
    u"Prosím, zavolajte na zákaznícku podporu a povedzte jej, pri akej operácii došlo k tejto chybe.\r\n"
    u"\r\n"
    u"Zobrazenie tejto chyby súvisí s úpravou vykonanou v Bug (id=69133), ktorá zabezpečuje konzistenciu dát "
    u"priebehu iterácie.";

namespace kx_dictionary_detail {

// Hashes through the comparer when there is one. It must be the comparer that Equal holds, because
// keys that compare equal have to land in the same bucket.
template <typename K>
struct Hasher {
  Ref<IEqualityComparer<K>> comparer;
  std::size_t operator()(const K& key) const {
    // Going through 32 unsigned bits keeps a negative hash from being sign-extended: -1 becomes
    // 4294967295.
    if (comparer) return static_cast<std::size_t>(static_cast<std::uint32_t>(comparer->GetHashCode(key)));
    return KxDefaultHash<K>()(key);
  }
};

template <typename K>
struct Equal {
  Ref<IEqualityComparer<K>> comparer;
  bool operator()(const K& a, const K& b) const { return comparer ? comparer->Equals(a, b) : a == b; }
};

}  // namespace kx_dictionary_detail

// Wraps an unordered_map, so keys, values and pairs come in no defined order. V needs a default
// value for misses and an equality operator for ContainsValue.
template <typename K, typename V>
class TKxDictionary : public KxCollectionObject, public IKxDictionary<K, V> {
  KX_IMPLEMENTS(KxCollectionObject, IKxDictionary<K, V>)
 public:
  // No comparer means the default equality of K; the capacity is the inner table's initial size.
  TKxDictionary(const Ref<IEqualityComparer<K>>& AComparer, int ACapacity)
      : fInternalDictionary(CreateDictionary(AComparer, ACapacity)) {}
  String ClassName() const override { return u"TKxDictionary"; }

  void Add(const K& Key, const V& Value) override {
    // emplace leaves an existing entry untouched and reports false, so a duplicate raises and the
    // old value stays.
    if (!fInternalDictionary.emplace(Key, Value).second) throw EListError(SGenericDuplicateItem);
  }
  void Remove(const K& Key) override { fInternalDictionary.erase(Key); }
  TKeyValuePair<K, V> ExtractPair(const K& Key) override {
    auto it = fInternalDictionary.find(Key);
    // A missing key yields the key asked for with a default value, which looks the same as a
    // stored default; callers that care must test ContainsKey first.
    if (it == fInternalDictionary.end()) return TKeyValuePair<K, V>{Key, V{}};
    // The key is copied because map keys are const, while the value can be moved out as the entry
    // is erased next. The pair carries the stored key, which under a custom comparer may differ
    // from the argument.
    TKeyValuePair<K, V> pair{it->first, std::move(it->second)};
    fInternalDictionary.erase(it);
    return pair;
  }
  void Clear() override { fInternalDictionary.clear(); }
  // Rehashing to 0 asks the map for a bucket count that fits its present size.
  void TrimExcess() override { fInternalDictionary.rehash(0); }
  bool TryGetValue(const K& Key, V& Value) override {
    auto it = fInternalDictionary.find(Key);
    if (it == fInternalDictionary.end()) {
      // The output is overwritten on a miss too, so a default placed in Value beforehand does not
      // survive.
      Value = V{};
      return false;
    }
    Value = it->second;
    return true;
  }
  // For a key already present only the value is replaced; the stored key keeps its first form.
  void AddOrSetValue(const K& Key, const V& Value) override { fInternalDictionary.insert_or_assign(Key, Value); }
  bool ContainsKey(const K& Key) override { return fInternalDictionary.find(Key) != fInternalDictionary.end(); }
  // Values are not indexed, so this scans the entries one by one.
  bool ContainsValue(const V& Value) override {
    for (const auto& entry : fInternalDictionary)
      if (entry.second == Value) return true;
    return false;
  }
  std::unique_ptr<TEnumerator<TKeyValuePair<K, V>>> GetEnumerator() override {
    // The pairs are copied up front, so changes made during the enumeration neither disturb it nor
    // show up in it.
    TArray<TKeyValuePair<K, V>> pairs;
    pairs.reserve(fInternalDictionary.size());
    for (const auto& entry : fInternalDictionary) pairs.push_back(TKeyValuePair<K, V>{entry.first, entry.second});
    return std::make_unique<Enumerator>(Ref<IKxDictionary<K, V>>(this), std::move(pairs));
  }
  V GetItem(const K& Key) override {
    auto it = fInternalDictionary.find(Key);
    if (it == fInternalDictionary.end()) throw EListError(SGenericItemNotFound);
    return it->second;
  }
  // Replaces the value of an existing key and never adds one; AddOrSetValue does both.
  void SetItem(const K& Key, const V& Value) override {
    auto it = fInternalDictionary.find(Key);
    if (it == fInternalDictionary.end()) throw EListError(SGenericItemNotFound);
    it->second = Value;
  }
  int GetCount() override { return static_cast<int>(fInternalDictionary.size()); }
  TArray<K> GetKeys() override {
    TArray<K> keys;
    keys.reserve(fInternalDictionary.size());
    for (const auto& entry : fInternalDictionary) keys.push_back(entry.first);
    return keys;
  }
  // As long as the dictionary is not changed between the calls, the order matches GetKeys, so
  // values[i] belongs to keys[i].
  TArray<V> GetValues() override {
    TArray<V> values;
    values.reserve(fInternalDictionary.size());
    for (const auto& entry : fInternalDictionary) values.push_back(entry.second);
    return values;
  }

 protected:
  using TInternalDictionary =
      std::unordered_map<K, V, kx_dictionary_detail::Hasher<K>, kx_dictionary_detail::Equal<K>>;

  static TInternalDictionary CreateDictionary(const Ref<IEqualityComparer<K>>& AComparer, int ACapacity) {
    // Checked before the cast, which would turn -1 into an enormous bucket count.
    if (ACapacity < 0) throw EArgumentOutOfRangeException(SArgumentOutOfRange);
    return TInternalDictionary(static_cast<std::size_t>(ACapacity), kx_dictionary_detail::Hasher<K>{AComparer},
                               kx_dictionary_detail::Equal<K>{AComparer});
  }

  TInternalDictionary fInternalDictionary;

 private:
  // Walks the copied pairs by index. The reference to the owner keeps the dictionary alive as long
  // as the enumerator, though the pairs no longer depend on it.
  class Enumerator : public TEnumerator<TKeyValuePair<K, V>> {
   public:
    Enumerator(Ref<IKxDictionary<K, V>> owner, TArray<TKeyValuePair<K, V>> pairs)
        : owner_(std::move(owner)), pairs_(std::move(pairs)) {}
    bool MoveNext() override {
      // With two pairs the index runs -1, 0, 1 and then rests at 2, where further calls keep
      // returning false. The size is cast to signed because -1 compared with an unsigned size
      // would count as huge.
      if (index_ + 1 >= static_cast<std::ptrdiff_t>(pairs_.size())) {
        index_ = static_cast<std::ptrdiff_t>(pairs_.size());
        return false;
      }
      ++index_;
      return true;
    }
    TKeyValuePair<K, V> GetCurrent() override {
      // Throws before the first MoveNext and after the last pair.
      if (index_ < 0 || index_ >= static_cast<std::ptrdiff_t>(pairs_.size()))
        throw EArgumentOutOfRangeException(SArgumentOutOfRange);
      return pairs_[static_cast<std::size_t>(index_)];
    }

   private:
    Ref<IKxDictionary<K, V>> owner_;
    TArray<TKeyValuePair<K, V>> pairs_;
    std::ptrdiff_t index_ = -1;
  };
};

// Keys are stored in the upper case of the locale; every keyed operation folds its key first.
template <typename V>
class TKxCaseInsensitiveDictionary : public TKxDictionary<String, V> {
  using Inherited = TKxDictionary<String, V>;

 public:
  // A comparer given here sees only folded keys.
  TKxCaseInsensitiveDictionary(const Ref<IEqualityComparer<String>>& AComparer, int ACapacity)
      : Inherited(AComparer, ACapacity) {}
  String ClassName() const override { return u"TKxCaseInsensitiveDictionary"; }

  // "Name" and "NAME" both become "NAME", so adding the second raises the duplicate error. The
  // inherited GetKeys and GetEnumerator therefore return the upper-case form, not the spelling the
  // caller used.
  void Add(const String& Key, const V& Value) override { Inherited::Add(AnsiUpperCase(Key), Value); }
  void Remove(const String& Key) override { Inherited::Remove(AnsiUpperCase(Key)); }
  TKeyValuePair<String, V> ExtractPair(const String& Key) override {
    // A miss also returns the folded key in its pair.
    return Inherited::ExtractPair(AnsiUpperCase(Key));
  }
  bool TryGetValue(const String& Key, V& Value) override { return Inherited::TryGetValue(AnsiUpperCase(Key), Value); }
  void AddOrSetValue(const String& Key, const V& Value) override {
    Inherited::AddOrSetValue(AnsiUpperCase(Key), Value);
  }
  bool ContainsKey(const String& Key) override { return Inherited::ContainsKey(AnsiUpperCase(Key)); }
  V GetItem(const String& Key) override { return Inherited::GetItem(AnsiUpperCase(Key)); }
  void SetItem(const String& Key, const V& Value) override { Inherited::SetItem(AnsiUpperCase(Key), Value); }
};

// Members are compared by the default hash and equality of T; no comparer can be given. Add, Clear
// and removal by value first check fLock, while reading is allowed at any time.
template <typename T>
class TKxHashSet : public KxCollectionObject, public IKxHashSet<T> {
  KX_IMPLEMENTS(KxCollectionObject, IKxHashSet<T>)
 public:
  explicit TKxHashSet(int ACapacity) {
    if (ACapacity < 0) throw EArgumentOutOfRangeException(SArgumentOutOfRange);
    // Reserves room for that many members, whereas the dictionary takes its capacity as a bucket
    // count.
    fDict.reserve(static_cast<std::size_t>(ACapacity));
  }
  String ClassName() const override { return u"TKxHashSet"; }

  void Add(const T& AValue) override {
    // The check comes before the lookup, so even adding a value that is already present counts as
    // a change. The line number passed tells which operation was refused.
    CheckNotIterating(__LINE__);
    // A duplicate is ignored silently, unlike in the dictionary's Add.
    fDict.insert(AValue);
  }
  void Remove(const T& AValue) override {
    CheckNotIterating(__LINE__);
    fDict.erase(AValue);
  }
  void Remove(const std::function<bool(const T&)>& AWhen) override {
    // Iterating over a copy keeps v valid while the set loses its member. The guard is reached
    // only through Remove(v), so a pass in which nothing matches is accepted even while an
    // enumerator is alive.
    for (const T& v : ToArray())
      if (AWhen(v)) Remove(v);
  }
  void Each(const std::function<void(const T&)>& AProc) override {
    // AProc still receives members removed during the run and does not receive those added.
    for (const T& v : ToArray()) AProc(v);
  }
  bool Contains(const T& AValue) override { return fDict.find(AValue) != fDict.end(); }
  // Counts how many members of AValues are also in this set: {1, 2, 3} asked about {2, 3, 4}
  // answers 2. A null set counts as empty. AValues refuses changes until the local enumerator is
  // gone.
  int Contains(const Ref<IKxHashSet<T>>& AValues) override {
    if (!AValues) return 0;
    int found = 0;
    Ref<IEnumerator<T>> e = AValues->GetEnumerator();
    while (e->MoveNext())
      if (Contains(e->GetCurrent())) ++found;
    return found;
  }
  void Clear() override {
    CheckNotIterating(__LINE__);
    fDict.clear();
  }
  int GetCount() override { return static_cast<int>(fDict.size()); }
  Ref<IEnumerator<T>> GetEnumerator() override { return Ref<IEnumerator<T>>(new TEnumerator(this)); }
  TArray<T> ToArray() override { return TArray<T>(fDict.begin(), fDict.end()); }

  // The enumerator of the set's members. It keeps its set alive and holds the set's changes
  // off until it is destroyed.
  class TEnumerator : public TInterfacedObject, public IEnumerator<T> {
    KX_IMPLEMENTS(TInterfacedObject, IEnumerator<T>)
   public:
    explicit TEnumerator(TKxHashSet* set) : set_(set) {
      Assert(set != nullptr, KxDictionaryUnit, __LINE__);
      position_ = set_->fDict.begin();
      // An insertion may rehash the set and an erase may remove the current member, and either
      // would invalidate position_; the raised count holds both off.
      ++set_->fLock;
    }
    // The body runs before set_ is released, so the set still exists when its count drops.
    ~TEnumerator() override { --set_->fLock; }
    String ClassName() const override { return u"TEnumerator"; }

    bool MoveNext() override {
      // position_ already stands on the first member, so the first call only marks the start. With
      // one member the calls give true, then false, and later ones do not step past the end; an
      // empty set gives false at once.
      if (!started_) {
        started_ = true;
      } else if (position_ != set_->fDict.end()) {
        ++position_;
      }
      return position_ != set_->fDict.end();
    }
    T GetCurrent() override {
      if (!started_ || position_ == set_->fDict.end()) throw EArgumentOutOfRangeException(SArgumentOutOfRange);
      return *position_;
    }
    void Reset() override { throw ENotImplemented(u"not implemented"); }

   private:
    Ref<TKxHashSet> set_;
    typename std::unordered_set<T, KxDefaultHash<T>>::const_iterator position_;
    bool started_ = false;
  };

 private:
  void CheckNotIterating(int line) {
    // An enumerator that has reached its end still blocks changes until its last reference is
    // dropped.
    if (fLock.load() != 0) AssertionFailure(SKRLHashSetChangedDuringIteration, KxDictionaryUnit, line);
  }

  std::unordered_set<T, KxDefaultHash<T>> fDict;
  // Number of live enumerators; with two of them, both must be gone before the set may change.
  std::atomic<int> fLock{0};
};

}  // namespace kx
