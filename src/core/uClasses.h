// String lists and container helpers the framework's containers, repository and dialogs share:
// the hashed string list under its second name, a string list that owns the objects in its
// slots, a sorted set of keys each with one interface, constructors of empty lists, and an
// index-based quicksort and binary search over any container.
// The owning string list is a template over the type of its objects so that callers keep their
// type; TKxObjectStringList<> owns any TObject.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/KxStrings.h"
#include "core/uKRLHashes.h"
#include "core/uKRLScripting.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Objects.h"

namespace kx {

class TKxHashedStringList : public TKRLHashedStringList {
 public:
  String ClassName() const override { return u"TKxHashedStringList"; }
};

// The common base of the owning string lists, so that a list can tell that another one owns its
// objects too.
class TKxOwningStringList : public TKRLStringList {
 public:
  using TKRLStringList::AddStrings;

 protected:
  // Empties a slot without freeing its object: whoever called it owns the object now.
  void ReleaseObject(int AIndex) { TKRLStringList::PutObject(AIndex, nullptr); }
  static void ReleaseObjectOf(const TKxOwningStringList& AList, int AIndex) {
    const_cast<TKxOwningStringList&>(AList).ReleaseObject(AIndex);
  }
};

inline constexpr StringView SObjectStringListOtherType =
    u"An owning string list cannot take over objects of another type";

// A string list that owns the objects in its object slots: an object leaves the list freed.
// Lines copied from another owning list (AddStrings, Assign) move their objects: this list takes
// them over and the source keeps its lines with empty object slots, so that no object is ever
// owned twice. Lines copied from a list that does not own its objects hand them over as
// AddObject does. Copying a list into itself copies the lines without their objects.
template <typename T = TObject>
class TKxObjectStringList : public TKxOwningStringList {
 public:
  TKxObjectStringList() = default;
  // Change notifications are detached first, so destruction raises no change events.
  ~TKxObjectStringList() override {
    OnChange = nullptr;
    OnChanging = nullptr;
    Clear();
  }

  String ClassName() const override { return u"TKxObjectStringList"; }

  T* Objects(int AIndex) const { return static_cast<T*>(GetObject(AIndex)); }

  using TKxOwningStringList::AddStrings;
  void AddStrings(const TStrings& AStrings) override {
    if (&AStrings == this) {
      const std::vector<String> lines = ToStringArray();
      TKxOwningStringList::AddStrings(lines);
      return;
    }
    const auto* owner = dynamic_cast<const TKxOwningStringList*>(&AStrings);
    if (owner == nullptr) {
      TKxOwningStringList::AddStrings(AStrings);
      return;
    }
    if (dynamic_cast<const TKxObjectStringList*>(owner) == nullptr) throw EStringListError(SObjectStringListOtherType);
    BeginUpdate();
    try {
      for (int i = 0; i < owner->GetCount(); ++i) {
        TStringsObject object = owner->GetObject(i);
        const int index = AddObject(owner->Get(i), object);
        // A line the duplicates rule refused leaves its object with the source.
        if (object != nullptr && index >= 0 && index < GetCount() && GetObject(index) == object)
          ReleaseObjectOf(*owner, i);
      }
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
  }

  // Storing a different object frees the one that was there; storing the same one does nothing.
  void PutObject(int AIndex, TStringsObject AObject) override {
    TStringsObject old = GetObject(AIndex);
    if (old == AObject) return;
    TKRLStringList::PutObject(AIndex, AObject);
    delete static_cast<T*>(old);
  }

  void Delete(int AIndex) override {
    TStringsObject old = GetObject(AIndex);
    TKRLStringList::Delete(AIndex);
    delete static_cast<T*>(old);
  }

  void Clear() override {
    std::vector<TStringsObject> objects = ToObjectArray();
    TKRLStringList::Clear();
    for (TStringsObject object : objects) delete static_cast<T*>(object);
  }

  // The platform moves a line by deleting and inserting it again, which would free its object:
  // the object is taken out of the slot first and put back at the new place.
  void Move(int ACurIndex, int ANewIndex) override {
    if (ACurIndex == ANewIndex || Sorted() || ANewIndex < 0 || ANewIndex >= GetCount()) {
      TKRLStringList::Move(ACurIndex, ANewIndex);
      return;
    }
    TStringsObject object = GetObject(ACurIndex);
    BeginUpdate();
    try {
      TKRLStringList::PutObject(ACurIndex, nullptr);
      TKRLStringList::Move(ACurIndex, ANewIndex);
      TKRLStringList::PutObject(ANewIndex, object);
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
  }
};

// Sorted key texts, each with one reference-counted interface. The keys' data are indexes into a
// list of the objects; deleting a key clears its object slot but keeps it, so the object indexes
// of the other keys stay valid.
class TKxSortedInterfaceList : public TObject {
 public:
  explicit TKxSortedInterfaceList(TDuplicates ADuplicates = dupError);

  String ClassName() const override { return u"TKxSortedInterfaceList"; }

  // Stores the object, then adds the key with its object index; returns the object index. A
  // duplicate key under dupError raises the string list's error with the object already stored.
  int Add(StringView AValue, const Ref<IInterface>& AObject);
  // An absent key is ignored.
  void Delete(StringView AValue);
  void Delete(int AIndex);
  void Clear();
  int IndexOf(StringView AValue) const;
  bool Find(StringView AValue, int& AIndex) const;
  // Nil when the key is absent.
  Ref<IInterface> FindObject(StringView AValue) const;
  Ref<IInterface> FindObjectByKey(int AnIndex) const;
  String GetItem(int AIndex) const;
  Ref<IInterface> GetObject(int AIndex) const;
  void SetObject(int AIndex, const Ref<IInterface>& AValue);
  Ref<IInterface> GetObjectByObjectIndex(int AIndex) const;
  // An absent key fails with the string list's index error.
  int GetObjectIndexOf(StringView AValue) const;
  int Count() const;

  // The list object for scripts: its address, or a variant that holds it counted.
  std::intptr_t ToScriptingInstance() { return kx::ToScriptingInstance(this); }
  std::intptr_t KxToNativeInt() { return kx::KxToNativeInt(this); }
  void* ToPointer() { return kx::ToPointer(this); }
  Variant ToARCScriptingInstance() { return kx::ToARCScriptingInstance(this); }
  Variant ToARCScriptingInstance(TARCFreeProc AARCFreeProc) {
    return kx::ToARCScriptingInstance(this, std::move(AARCFreeProc));
  }

 private:
  Ref<IKxIntegerStrings> fValues;
  std::vector<Ref<IInterface>> fObjects;
};

// Constructors of empty lists; the caller owns what they return.
std::unique_ptr<TKRLStringList> NewStringList();
std::unique_ptr<TList> NewList();
template <typename T>
std::unique_ptr<TObjectList<T>> NewObjectList(bool AOwnsObjects) {
  return std::make_unique<TObjectList<T>>(AOwnsObjects);
}

// Quicksort of the index range L..R of any container through two callbacks: compare(container,
// i, j) answers negative, zero or positive, exchange(container, i, j) swaps two items. The pivot
// is an index that follows its element through the exchanges.
using TKxIndexCompare = int (*)(void* AContainer, int AIndex1, int AIndex2);
using TKxIndexExchange = void (*)(void* AContainer, int AIndex1, int AIndex2);
using TKxIndexCompareM = std::function<int(void* AContainer, int AIndex1, int AIndex2)>;
using TKxIndexExchangeM = std::function<void(void* AContainer, int AIndex1, int AIndex2)>;

void IndexQuickSort(int L, int R, void* AContainer, TKxIndexExchange AExchange, TKxIndexCompare ACompare);
void IndexQuickSortM(int L, int R, void* AContainer, const TKxIndexExchangeM& AExchange,
                     const TKxIndexCompareM& ACompare);

// Binary search over Count items that AGetItem(container, i) gives, ordered by ACompare(item, key).
// Returns the index of the first equal item met by the halving (AFound true), or the position
// where the key would be inserted (AFound false).
using TKxIndexGetItem = std::function<void*(void* AContainer, int AIndex)>;
using TKxIndexCompareKey = std::function<int(void* AItem, void* AKey)>;

int IndexBinarySearch(void* AContainer, void* AKey, int Count, const TKxIndexGetItem& AGetItem,
                      const TKxIndexCompareKey& ACompare, bool& AFound);

}  // namespace kx
