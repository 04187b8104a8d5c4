// The platform's plain lists: TList, an ordered list of untyped pointers, and TObjectList, a list
// of objects that frees what it holds when it owns them. The object list is a template over the
// objects' type so that callers keep their type; TObjectList<> holds any TObject, as the
// platform's does.
#pragma once

#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Objects.h"

namespace kx {

enum TListNotification { lnAdded, lnExtracted, lnDeleted };

class TList : public TObject {
 public:
  TList() = default;
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;
  // A descendant that acts on removals empties itself in its own destructor.
  ~TList() override = default;

  String ClassName() const override { return u"TList"; }

  int Count() const { return static_cast<int>(items_.size()); }
  // Item access; an index outside 0..Count-1 raises EListError "List index out of bounds (%d)".
  void* Get(int index) const;
  // Replacing an item with a different one notifies the old one deleted and the new one added.
  void Put(int index, void* item);
  void* operator[](int index) const { return Get(index); }
  void* First() const { return Get(0); }
  void* Last() const { return Get(Count() - 1); }

  int Add(void* item);
  void Insert(int index, void* item);
  void Delete(int index);
  // Deletes the first occurrence; returns its former index, -1 when absent.
  int Remove(void* item);
  // Takes the first occurrence out without deleting it; returns it, or nil when absent.
  void* Extract(void* item);
  int IndexOf(void* item) const;
  void Exchange(int index1, int index2);
  void Move(int curIndex, int newIndex);
  void Clear();

 protected:
  virtual void Notify(void* item, TListNotification action);

 private:
  void CheckIndex(int index) const;
  std::vector<void*> items_;
};

template <typename T = TObject>
class TObjectList : public TList {
 public:
  explicit TObjectList(bool ownsObjects = true) : ownsObjects_(ownsObjects) {}
  ~TObjectList() override { Clear(); }

  String ClassName() const override { return u"TObjectList"; }

  T* Get(int index) const { return static_cast<T*>(TList::Get(index)); }
  T* operator[](int index) const { return Get(index); }
  int Add(T* object) { return TList::Add(object); }
  void Insert(int index, T* object) { TList::Insert(index, object); }
  int Remove(T* object) { return TList::Remove(object); }
  T* Extract(T* object) { return static_cast<T*>(TList::Extract(object)); }
  int IndexOf(T* object) const { return TList::IndexOf(object); }

  bool OwnsObjects() const { return ownsObjects_; }
  void SetOwnsObjects(bool value) { ownsObjects_ = value; }

 protected:
  void Notify(void* item, TListNotification action) override {
    if (ownsObjects_ && action == lnDeleted) delete static_cast<T*>(item);
    TList::Notify(item, action);
  }

 private:
  bool ownsObjects_;
};

}  // namespace kx
