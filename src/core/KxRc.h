// Shared, counted ownership of one plain object: several closures and callers hold the same
// object through IRc<T> and none of them decides who frees it. When the last reference goes,
// the dispose procedure given at wrapping time gets the object, or else it is deleted.
#pragma once

#include <functional>
#include <utility>

#include "core/KxInterfacedObjects.h"

namespace kx {

// One GUID for every T; a typed query also compares the tag of the instantiation, so it finds
// only the IRc<T> of the same T.
template <typename T>
class IRc : public IInterface {
 public:
  KX_GENERIC_INTERFACE(IInterface, "{ADDA447F-CE87-4C80-9DE2-0ED373369EDE}");
  // The held object; ownership stays with the holder.
  virtual T* Get() = 0;
  virtual void Use(const std::function<void(T*)>& AProc) = 0;
};

template <typename T>
class TRc : public TKRLInterfacedObject, public IRc<T> {
  KX_IMPLEMENTS(TKRLInterfacedObject, IRc<T>)
 public:
  using TDisposeProc = std::function<void(T*)>;

  TRc(T* AValue, TDisposeProc ADispose) : fValue(AValue), fDispose(std::move(ADispose)) {}

  // The holder owns AValue from now on: callers leave its disposal to the holder.
  static Ref<IRc<T>> New(T* AValue, TDisposeProc ADispose = nullptr) {
    return MakeRef<TRc>(AValue, std::move(ADispose));
  }

  String ClassName() const override { return u"TRc<T>"; }
  T* Get() override { return fValue; }
  void Use(const std::function<void(T*)>& AProc) override { AProc(fValue); }

 protected:
  // The dispose procedure runs here, where a failure can still be reported and the holder
  // kept, rather than in the destructor.
  void BeforeDestruction() override {
    if (fDispose) {
      fDispose(fValue);
      fValue = nullptr;
    } else {
      delete std::exchange(fValue, nullptr);
    }
    TKRLInterfacedObject::BeforeDestruction();
  }

 private:
  T* fValue;
  TDisposeProc fDispose;
};

}  // namespace kx
