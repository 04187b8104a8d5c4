// Lists of objects that may own them: an owning list frees every object that leaves it by
// deletion, and hands an extracted object to the caller alive. The thread-safe object list
// shares such a list between threads behind one reentrant lock.
#pragma once

#include "core/KxCollections.h"
#include "core/KxList.h"

namespace kx {

template <typename T>
class TKxObjectList : public TKxList<T*>, public IKxObjectList<T> {
  KX_IMPLEMENTS(TKxList<T*>, IKxObjectList<T>)
 public:
  TKxObjectList() : TKxObjectList(true) {}
  explicit TKxObjectList(bool AOwnsObjects) : fOwnsObjects(AOwnsObjects) {}
  String ClassName() const override { return u"TKxObjectList"; }

  bool GetOwnsObjects() override { return fOwnsObjects; }
  void SetOwnsObjects(bool AValue) override { fOwnsObjects = AValue; }

  void Pack() override {
    for (int i = this->GetCount() - 1; i >= 0; --i)
      if (this->GetItem(i) == nullptr) this->Delete(i);
  }

  // Storing the object a slot already holds back into it changes nothing for its owner: the
  // replaced element is still reported removed, but the object is not freed.
  void SetItem(int AIndex, T* const& AValue) override {
    T* value = AValue;
    if (AIndex >= 0 && AIndex < this->GetCount() && this->GetItem(AIndex) == value && value != nullptr) {
      KeepAlive keep(*this, value);
      TKxList<T*>::SetItem(AIndex, value);
      return;
    }
    TKxList<T*>::SetItem(AIndex, value);
  }

 protected:
  void DoNotify(T* const& Value, TCollectionNotification Action) override {
    TKxList<T*>::DoNotify(Value, Action);
    if (fOwnsObjects && Action == cnRemoved && Value != keep_) delete Value;
  }

 private:
  struct KeepAlive {
    KeepAlive(TKxObjectList& list, T* value) : list_(list) { list_.keep_ = value; }
    ~KeepAlive() { list_.keep_ = nullptr; }
    TKxObjectList& list_;
  };

  bool fOwnsObjects;
  T* keep_ = nullptr;
};

template <typename T>
class TKxThreadObjectList : public TKxThreadWrapper<IKxThreadObjectList<T>, IKxObjectList<T>, T> {
  using Wrapper = TKxThreadWrapper<IKxThreadObjectList<T>, IKxObjectList<T>, T>;

 public:
  explicit TKxThreadObjectList(bool AOwnsObjects) : Wrapper(MakeRef<TKxObjectList<T>>(AOwnsObjects)) {}
  String ClassName() const override { return u"TKxThreadObjectList"; }

  int Add(T* Value) override {
    typename Wrapper::TLockGuard guard(*this);
    return this->fInnerList->Add(Value);
  }
  int Remove(T* Value) override {
    typename Wrapper::TLockGuard guard(*this);
    return this->fInnerList->Remove(Value);
  }
};

}  // namespace kx
