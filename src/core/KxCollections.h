// The framework's generic collections: their interfaces, the error they share, the element
// type names their messages carry and the factories through which callers create them.
// Every collection is a counted object reached only through its interface; the factories hand
// the caller the only reference. A generic interface has one GUID for all its element types,
// so a query by that GUID finds "a list" whatever it holds; the typed queries (Supports, As)
// also compare the instantiation's tag and find only a list of the same element type. One
// object implements one instantiation.
// The string-list interfaces live in KxStrings.h.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/rtl/Controls.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace kx {

// ---------------------------------------------------------------------------------------------
// Platform generics the collections are built on.

template <typename T>
using TArray = std::vector<T>;

enum TCollectionNotification : std::uint8_t {
  cnAdding = 0,
  cnAdded = 1,
  cnExtracting = 2,
  cnExtracted = 3,
  cnDeleting = 4,
  cnRemoved = 5
};

// The platform dictionary's entry (its TPair<TKey, TValue>).
template <typename K, typename V>
struct TKeyValuePair {
  K Key{};
  V Value{};
  friend bool operator==(const TKeyValuePair&, const TKeyValuePair&) = default;
};

// Order of two elements: <0, 0 or >0.
template <typename T>
class IComparer : public IInterface {
 public:
  KX_GENERIC_INTERFACE(IInterface, "{B131C262-449F-454C-8D9B-D16C852D6AB1}");
  virtual int Compare(const T& Left, const T& Right) = 0;
};

// Equality and hash of keys.
template <typename T>
class IEqualityComparer : public IInterface {
 public:
  KX_GENERIC_INTERFACE(IInterface, "{E9E9842B-0816-41BD-BA9B-2FF071661357}");
  virtual bool Equals(const T& Left, const T& Right) = 0;
  virtual std::int32_t GetHashCode(const T& Value) = 0;
};

template <typename T>
class IEnumerator : public IInterface {
 public:
  KX_GENERIC_INTERFACE(IInterface, "{AE42632D-B03C-4E11-AC07-7AB73994B603}");
  virtual bool MoveNext() = 0;
  virtual T GetCurrent() = 0;
  virtual void Reset() = 0;
};

template <typename T>
class IEnumerable : public IInterface {
 public:
  KX_GENERIC_INTERFACE(IInterface, "{96BC277E-0E37-42F5-A6D6-66782EFAB089}");
  virtual Ref<IEnumerator<T>> GetEnumerator() = 0;
};

// An enumerator object owned by the caller (the platform's TEnumerator<T>).
template <typename T>
class TEnumerator {
 public:
  virtual ~TEnumerator() = default;
  virtual bool MoveNext() = 0;
  virtual T GetCurrent() = 0;
};

// ---------------------------------------------------------------------------------------------
// Default order, equality and hash of element types: identity for objects and interfaces,
// value for numbers, ordinal case-sensitive order for strings.

template <typename T>
struct KxDefaultCompare {
  static int Compare(const T& a, const T& b) {
    if (a < b) return -1;
    if (b < a) return 1;
    return 0;
  }
};
template <>
struct KxDefaultCompare<String> {
  static int Compare(const String& a, const String& b) {
    const int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  }
};
template <typename T>
struct KxDefaultCompare<T*> {
  static int Compare(T* a, T* b) {
    if (std::less<T*>()(a, b)) return -1;
    if (std::less<T*>()(b, a)) return 1;
    return 0;
  }
};
template <typename I>
struct KxDefaultCompare<Ref<I>> {
  static int Compare(const Ref<I>& a, const Ref<I>& b) { return KxDefaultCompare<I*>::Compare(a.get(), b.get()); }
};
template <>
struct KxDefaultCompare<TGUID> {
  static int Compare(const TGUID& a, const TGUID& b) {
    const int r = std::memcmp(&a, &b, sizeof(TGUID));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  }
};
template <>
struct KxDefaultCompare<TNotifyEvent> {
  static int Compare(const TNotifyEvent& a, const TNotifyEvent& b) { return TNotifyEvent::Compare(a, b); }
};

template <typename T>
struct KxDefaultHash {
  std::size_t operator()(const T& v) const { return std::hash<T>()(v); }
};
template <>
struct KxDefaultHash<TGUID> {
  std::size_t operator()(const TGUID& v) const { return TGUIDHash()(v); }
};
template <typename I>
struct KxDefaultHash<Ref<I>> {
  std::size_t operator()(const Ref<I>& v) const { return std::hash<I*>()(v.get()); }
};
template <>
struct KxDefaultHash<TNotifyEvent> {
  std::size_t operator()(const TNotifyEvent& v) const {
    return std::hash<void*>()(reinterpret_cast<void*>(reinterpret_cast<std::intptr_t>(v.Code))) * 31u ^
           std::hash<void*>()(v.Data);
  }
};
template <>
struct KxDefaultHash<TBytes> {
  std::size_t operator()(const TBytes& v) const {
    std::uint64_t h = 1469598103934665603ull;
    for (auto b : v) h = (h ^ b) * 1099511628211ull;
    return static_cast<std::size_t>(h);
  }
};

// Comparers made from functions, and the default comparer as an interface.
template <typename T>
class TDelegatedComparer : public TInterfacedObject, public IComparer<T> {
  KX_IMPLEMENTS(TInterfacedObject, IComparer<T>)
 public:
  explicit TDelegatedComparer(std::function<int(const T&, const T&)> compare) : compare_(std::move(compare)) {}
  int Compare(const T& Left, const T& Right) override { return compare_(Left, Right); }

 private:
  std::function<int(const T&, const T&)> compare_;
};

template <typename T>
struct TComparer {
  static Ref<IComparer<T>> Default() { return MakeRef<TDelegatedComparer<T>>(&KxDefaultCompare<T>::Compare); }
  static Ref<IComparer<T>> Construct(std::function<int(const T&, const T&)> compare) {
    return MakeRef<TDelegatedComparer<T>>(std::move(compare));
  }
};

template <typename T>
class TDelegatedEqualityComparer : public TInterfacedObject, public IEqualityComparer<T> {
  KX_IMPLEMENTS(TInterfacedObject, IEqualityComparer<T>)
 public:
  TDelegatedEqualityComparer(std::function<bool(const T&, const T&)> equals, std::function<std::int32_t(const T&)> hash)
      : equals_(std::move(equals)), hash_(std::move(hash)) {}
  bool Equals(const T& Left, const T& Right) override { return equals_(Left, Right); }
  std::int32_t GetHashCode(const T& Value) override { return hash_(Value); }

 private:
  std::function<bool(const T&, const T&)> equals_;
  std::function<std::int32_t(const T&)> hash_;
};

template <typename T>
struct TEqualityComparer {
  static Ref<IEqualityComparer<T>> Construct(std::function<bool(const T&, const T&)> equals,
                                             std::function<std::int32_t(const T&)> hash) {
    return MakeRef<TDelegatedEqualityComparer<T>>(std::move(equals), std::move(hash));
  }
};

// ---------------------------------------------------------------------------------------------
// Element type names as the platform's run-time type information spells them; the
// collections' messages carry them. A class answers its own name through a static
// StaticClassName(); any other type is named with KX_DECLARE_TYPE_NAME (inside namespace kx).

template <typename T>
struct KxTypeName;

template <typename T>
  requires requires { T::StaticClassName(); }
struct KxTypeName<T> {
  static String Get() { return String(T::StaticClassName()); }
};
template <typename T>
struct KxTypeName<T*> {
  static String Get() { return KxTypeName<std::remove_cv_t<T>>::Get(); }
};
template <typename I>
struct KxTypeName<Ref<I>> {
  static String Get() { return KxTypeName<I>::Get(); }
};

#define KX_DECLARE_TYPE_NAME(Type, Name)      \
  template <>                                 \
  struct KxTypeName<Type> {                   \
    static ::kx::String Get() { return Name; } \
  }

KX_DECLARE_TYPE_NAME(std::int8_t, u"ShortInt");
KX_DECLARE_TYPE_NAME(std::uint8_t, u"Byte");
KX_DECLARE_TYPE_NAME(std::int16_t, u"SmallInt");
KX_DECLARE_TYPE_NAME(std::uint16_t, u"Word");
KX_DECLARE_TYPE_NAME(int, u"Integer");
KX_DECLARE_TYPE_NAME(unsigned, u"Cardinal");
KX_DECLARE_TYPE_NAME(long, u"Int64");
KX_DECLARE_TYPE_NAME(long long, u"Int64");
KX_DECLARE_TYPE_NAME(unsigned long, u"UInt64");
KX_DECLARE_TYPE_NAME(unsigned long long, u"UInt64");
KX_DECLARE_TYPE_NAME(bool, u"Boolean");
KX_DECLARE_TYPE_NAME(float, u"Single");
KX_DECLARE_TYPE_NAME(double, u"Double");
KX_DECLARE_TYPE_NAME(char16_t, u"Char");
KX_DECLARE_TYPE_NAME(String, u"string");
KX_DECLARE_TYPE_NAME(TGUID, u"TGUID");
KX_DECLARE_TYPE_NAME(Currency, u"Currency");
KX_DECLARE_TYPE_NAME(TNotifyEvent, u"TNotifyEvent");
KX_DECLARE_TYPE_NAME(TControl, u"TControl");
KX_DECLARE_TYPE_NAME(TBytes, u"TArray<System.Byte>");
KX_DECLARE_TYPE_NAME(IInterface, u"IInterface");

template <typename T>
String TypeNameOf() {
  return KxTypeName<T>::Get();
}

// ---------------------------------------------------------------------------------------------
// The error of the framework collections.

KX_EXCEPTION_CLASS(EKRLGenericsCollectionsException, Exception);

// Formatted with the collection's class name and the element type's name.
inline constexpr StringView SKRLGenericsDuplicateItem = u"Pokus o pridanie duplicitnej položky do %s<%s> zoznamu.";
inline constexpr StringView SKRLGenericsLockedRelease = u"Pokus o uvoľnenie zamknutého %s<%s> zoznamu.";

// Where a thread-safe collection reports that its last reference went while another thread
// held its lock (a destructor may not raise, so the failure cannot reach the releasing caller).
// The default handler writes the message to the debug output (stderr when
// KESTREL_DEBUG_OUTPUT=1). Returns the previous handler; nullptr restores the default.
using TCollectionReleaseFailureHandler = void (*)(const Exception& error);
TCollectionReleaseFailureHandler SetCollectionReleaseFailureHandler(TCollectionReleaseFailureHandler handler);
void ReportCollectionReleaseFailure(const Exception& error) noexcept;

// The reentrant lock of a thread-safe collection. It knows its holder and how often the holder
// entered, so that a Leave by a thread that does not hold it is refused instead of corrupting
// the lock, and so that the holder may destroy the collection with the lock released cleanly.
class CollectionLock {
 public:
  void Enter();
  bool TryEnter();
  // Leaves once; false (and nothing changes) when the calling thread does not hold the lock.
  bool Leave();
  // The holder leaves every level it entered.
  void LeaveAll();

 private:
  std::recursive_mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;  // changed only by the holder
};

// Base of the framework collections. The final release runs the checks and notifications that
// need the whole object (a descendant's hooks are no longer reachable in a C++ destructor), and
// may refuse the destruction: the object is then kept and the failure reported.
// The release is the guarded one of the other counted bases: a reference that the end takes
// and drops again neither counts down nor starts a second destruction.
class KxCollectionObject : public TInterfacedObject {
 public:
  std::int32_t _Release() override;

  // Raises what the final release would report if this were the last reference now; used by
  // ReleaseCollection so that an explicit release can fail in the caller's hands.
  virtual void CheckFinalRelease() {}

 protected:
  // False keeps the object alive (the failure already reported).
  virtual bool PrepareDestroy() noexcept { return true; }
  virtual void BeforeDestruction() noexcept {}

 private:
  friend struct KxGuardedRelease;
  std::atomic<bool> fDestroying{false};
};

// Releases Collection. When this is the last reference and the collection cannot be
// destroyed now (a thread-safe collection locked by another thread), raises the collection's
// error and leaves both Collection and the collection as they were.
template <typename I>
void ReleaseCollection(Ref<I>& collection) {
  if (!collection) return;
  if (auto* object = dynamic_cast<KxCollectionObject*>(collection.get())) {
    if (object->RefCount() == 1) object->CheckFinalRelease();
  }
  collection.reset();
}

// The thread-safe collections: one reentrant lock, and a final release that refuses to destroy
// the collection while another thread holds it.
class ThreadCollectionBase : public KxCollectionObject {
 public:
  void CheckFinalRelease() override;

 protected:
  virtual String ElementTypeName() const = 0;
  // Releases the inner collection; runs under the lock.
  virtual void ReleaseInner() noexcept = 0;
  bool PrepareDestroy() noexcept override;
  EKRLGenericsCollectionsException LockedReleaseError() const;
  [[noreturn]] void RaiseDuplicate() const;

  // Holds the collection's lock for one operation.
  class LockGuard {
   public:
    explicit LockGuard(ThreadCollectionBase& collection) : lock_(collection.fLock) { lock_.Enter(); }
    ~LockGuard() { lock_.Leave(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

   private:
    CollectionLock& lock_;
  };

  CollectionLock fLock;
};

// The one wrapper behind the thread-safe collections: an inner collection of interface TInner
// behind the lock, handed out by LockList until UnlockList, and adding under a duplicates mode.
template <typename TInterface, typename TInner, typename TElement>
class TKxThreadWrapper : public ThreadCollectionBase, public TInterface {
  KX_IMPLEMENTS(ThreadCollectionBase, TInterface)
 public:
  void Clear() override {
    LockGuard guard(*this);
    fInnerList->Clear();
  }
  Ref<TInner> LockList() override {
    fLock.Enter();
    return fInnerList;
  }
  // Leaves the lock once; a thread that does not hold it changes nothing.
  void UnlockList() override { fLock.Leave(); }

 protected:
  using TLockGuard = LockGuard;

  explicit TKxThreadWrapper(Ref<TInner> AInnerList, TDuplicates ADuplicates = dupAccept)
      : fInnerList(std::move(AInnerList)), fDuplicates(ADuplicates) {}
  String ElementTypeName() const override { return TypeNameOf<TElement>(); }
  void ReleaseInner() noexcept override { fInnerList = nullptr; }

  // Runs under the lock. Under dupIgnore an item already present is not added and the result
  // is -1; under dupError it raises; APresent is asked only when duplicates matter.
  template <typename FPresent, typename FAdd>
  int AddChecked(FPresent APresent, FAdd AAdd) {
    if (fDuplicates == dupAccept || !APresent()) return AAdd();
    if (fDuplicates == dupError) RaiseDuplicate();
    return -1;
  }

  Ref<TInner> fInnerList;
  TDuplicates fDuplicates;
};

// ---------------------------------------------------------------------------------------------
// Interfaces.

template <typename T>
class IKxList : public IInterface {
 public:
  KX_GENERIC_INTERFACE(IInterface, "{CBE541FE-5F31-49DD-997F-7C1760A4B866}");
  virtual int Add(const T& Value) = 0;
  virtual void AddList(const Ref<IKxList<T>>& List) = 0;
  virtual void AddRange(const TArray<T>& Values) = 0;
  virtual void AddRange(const Ref<IEnumerable<T>>& Collection) = 0;
  virtual void Insert(int Index, const T& Value) = 0;
  virtual void InsertRange(int Index, const TArray<T>& Values) = 0;
  virtual void InsertRange(int Index, const Ref<IEnumerable<T>>& Collection) = 0;
  virtual int Remove(const T& Value) = 0;
  virtual void Delete(int Index) = 0;
  virtual void DeleteRange(int AIndex, int ACount) = 0;
  virtual T Extract(const T& Value) = 0;
  virtual void Exchange(int Index1, int Index2) = 0;
  virtual void Move(int CurIndex, int NewIndex) = 0;
  virtual T First() = 0;
  virtual T Last() = 0;
  virtual void Clear() = 0;
  virtual bool Contains(const T& Value) = 0;
  virtual int IndexOf(const T& Value) = 0;
  virtual int LastIndexOf(const T& Value) = 0;
  virtual void Reverse() = 0;
  virtual void Sort() = 0;
  virtual void Sort(const Ref<IComparer<T>>& AComparer) = 0;
  virtual bool BinarySearch(const T& Item, int& Index) = 0;
  virtual bool BinarySearch(const T& Item, int& Index, const Ref<IComparer<T>>& AComparer) = 0;
  virtual void TrimExcess() = 0;
  virtual TArray<T> ToArray() = 0;
  virtual int GetCapacity() = 0;
  virtual void SetCapacity(int AValue) = 0;
  virtual int GetCount() = 0;
  virtual void SetCount(int AValue) = 0;
  // The enumerator keeps the list alive while it exists.
  virtual std::unique_ptr<TEnumerator<T>> GetEnumerator() = 0;
  virtual T GetItem(int AIndex) = 0;
  virtual void SetItem(int AIndex, const T& AValue) = 0;
};

template <typename T>
class IKxThreadList : public IInterface {
 public:
  KX_GENERIC_INTERFACE(IInterface, "{1CE6184E-9947-45BA-8214-83CBFFFF9B70}");
  virtual int Add(const T& Value) = 0;
  virtual void Clear() = 0;
  virtual int Remove(const T& Value) = 0;
  virtual Ref<IKxList<T>> LockList() = 0;
  virtual void UnlockList() = 0;
};

// A list of objects of class T (elements are T*), optionally owning them.
template <typename T>
class IKxObjectList : public virtual IKxList<T*> {
 public:
  KX_GENERIC_INTERFACE(IKxList<T*>, "{426838EE-DBDB-4C18-8F3E-5191C0285481}");
  virtual bool GetOwnsObjects() = 0;
  virtual void SetOwnsObjects(bool AValue) = 0;
  virtual void Pack() = 0;
};

template <typename T>
class IKxThreadObjectList : public IInterface {
 public:
  KX_GENERIC_INTERFACE(IInterface, "{639744E2-ED10-4F8E-8495-BF0E4B5BD347}");
  virtual int Add(T* Value) = 0;
  virtual void Clear() = 0;
  virtual int Remove(T* Value) = 0;
  virtual Ref<IKxObjectList<T>> LockList() = 0;
  virtual void UnlockList() = 0;
};

template <typename K, typename V>
class IKxDictionary : public IInterface {
 public:
  KX_GENERIC_INTERFACE(IInterface, "{159D94F0-E6BE-4CF6-8AB9-F72C57529DD9}");
  virtual void Add(const K& Key, const V& Value) = 0;
  virtual void Remove(const K& Key) = 0;
  virtual TKeyValuePair<K, V> ExtractPair(const K& Key) = 0;
  virtual void Clear() = 0;
  virtual void TrimExcess() = 0;
  virtual bool TryGetValue(const K& Key, V& Value) = 0;
  virtual void AddOrSetValue(const K& Key, const V& Value) = 0;
  virtual bool ContainsKey(const K& Key) = 0;
  virtual bool ContainsValue(const V& Value) = 0;
  // The entries as they were when the enumerator was made; it keeps the dictionary alive.
  virtual std::unique_ptr<TEnumerator<TKeyValuePair<K, V>>> GetEnumerator() = 0;
  virtual V GetItem(const K& Key) = 0;
  virtual void SetItem(const K& Key, const V& Value) = 0;
  virtual int GetCount() = 0;
  // Copies of the keys and of the values, in the inner table's order.
  virtual TArray<K> GetKeys() = 0;
  virtual TArray<V> GetValues() = 0;
};

template <typename T>
class IKxHashSet : public IInterface {
 public:
  KX_GENERIC_INTERFACE(IInterface, "{DB8CE26C-49E1-46CC-8E37-FADD5C79D139}");
  virtual void Add(const T& AValue) = 0;
  virtual void Remove(const T& AValue) = 0;
  virtual void Remove(const std::function<bool(const T&)>& AWhen) = 0;
  virtual void Each(const std::function<void(const T&)>& AProc) = 0;
  virtual bool Contains(const T& AValue) = 0;
  virtual int Contains(const Ref<IKxHashSet<T>>& AValues) = 0;
  virtual void Clear() = 0;
  virtual int GetCount() = 0;
  // While an enumerator is alive the set refuses Add, Remove and Clear.
  virtual Ref<IEnumerator<T>> GetEnumerator() = 0;
  virtual TArray<T> ToArray() = 0;
};

class IKxNotifyEventList : public virtual IKxList<TNotifyEvent> {
 public:
  KX_INTERFACE(IKxList<TNotifyEvent>, "{42EFFBD8-B324-4BDC-9422-C7AD9D37C8A1}");
};

class IKxControlList : public virtual IKxList<TControl*> {
 public:
  KX_INTERFACE(IKxList<TControl*>, "{CA8682CA-6B14-4BC9-96BA-DEAB1FF1ABBB}");
};

class IKxBookmarkList : public virtual IKxList<TBytes> {
 public:
  KX_INTERFACE(IKxList<TBytes>, "{C0778C61-5398-4FF4-AFF8-3468AB8ED72C}");
};

// A dataset that can tell cheaply which of a set of bookmarks no longer designate one of its
// records; the result is a new set, the given one is not changed.
class IKxOwnGetInvalidBookmaks : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{96653049-167E-490F-91D0-62D2AB38A3F9}");
  virtual Ref<IKxHashSet<TBytes>> GetInvalidBookmarks(const Ref<IKxHashSet<TBytes>>& ABookmarkList) = 0;
};

// ---------------------------------------------------------------------------------------------
// The classes (defined in KxList.h, KxObjectList.h, KxDictionary.h, KxSpecializedCollections.h).

template <typename T>
class TKxList;
template <typename T>
class TKxThreadList;
template <typename T>
class TKxObjectList;
template <typename T>
class TKxThreadObjectList;
template <typename K, typename V>
class TKxDictionary;
template <typename V>
class TKxCaseInsensitiveDictionary;
template <typename T>
class TKxHashSet;
// The string lists (KxStrings.h).
template <typename T>
class IKxStrings;
template <typename T>
class IKxThreadStrings;
class IKxIntegerStrings;
class IKxInterfaceStrings;
template <typename T>
class TKxStrings;
template <typename T>
class TKxThreadStrings;

// ---------------------------------------------------------------------------------------------
// Factories: the way framework collections are created. Each call makes a new collection and
// the caller holds its only reference.

template <typename T>
struct CFxCollectionsFactory {
  static Ref<IKxList<T>> NewList() { return MakeRef<TKxList<T>>(); }
  static Ref<IKxThreadList<T>> NewThreadList(TDuplicates ADuplicates) { return MakeRef<TKxThreadList<T>>(ADuplicates); }
  static Ref<IKxStrings<T>> NewStrings() { return MakeRef<TKxStrings<T>>(); }
  static Ref<IKxThreadStrings<T>> NewThreadStrings(TDuplicates ADuplicates) {
    return MakeRef<TKxThreadStrings<T>>(ADuplicates);
  }
};

template <typename T>
struct CFxObjectCollectionsFactory {
  static Ref<IKxObjectList<T>> NewObjectList(bool AOwnsObjects) { return MakeRef<TKxObjectList<T>>(AOwnsObjects); }
  static Ref<IKxThreadObjectList<T>> NewThreadObjectList(bool AOwnsObjects) {
    return MakeRef<TKxThreadObjectList<T>>(AOwnsObjects);
  }
};

template <typename K, typename V>
struct CFxDictionaryFactory {
  static Ref<IKxDictionary<K, V>> New(const Ref<IEqualityComparer<K>>& AComparer = nullptr, int ACapacity = 0) {
    return MakeRef<TKxDictionary<K, V>>(AComparer, ACapacity);
  }
};

template <typename T>
struct CFxHashSetFactory {
  static Ref<IKxHashSet<T>> New(int ACapacity = 0) { return MakeRef<TKxHashSet<T>>(ACapacity); }
};

// The specialised collections. A class cannot share its name with a class template, so the
// generic companion that makes case-insensitive dictionaries is the member template
// NewCaseInsensitiveDictionary<V>.
struct CFxSpecializedCollectionsFactory {
  static Ref<IKxIntegerStrings> NewIntegerStrings();
  static Ref<IKxInterfaceStrings> NewInterfaceStrings();
  static Ref<IKxControlList> NewControlList();
  static Ref<IKxNotifyEventList> NewNotifyEventList();
  static Ref<IKxBookmarkList> NewBookmarkList();

  template <typename V>
  static Ref<IKxDictionary<String, V>> NewCaseInsensitiveDictionary() {
    return MakeRef<TKxCaseInsensitiveDictionary<V>>(nullptr, 0);
  }
};

}  // namespace kx

// The generic classes, so that every factory call finds what it creates.
#include "core/KxList.h"
#include "core/KxObjectList.h"
#include "core/KxDictionary.h"
#include "core/KxStrings.h"
