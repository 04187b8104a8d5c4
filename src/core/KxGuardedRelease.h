// The one guarded final release of the framework's counted bases (the interfaced objects, the
// COM objects and the collections): a release that meets the destroying flag comes from the
// object's own end and answers 0; only the release that takes the count to zero sets the flag;
// the count changes atomically, so the last two references may be dropped on two threads at once.
// A base that may refuse its destruction (PrepareDestroy answers false) is kept with its count
// at zero, as one whose BeforeDestruction fails is.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/rtl/Strings.h"

namespace kx {

namespace kx_interfaced_objects {
// Writes "Error in <class>.ObjRelease()\r\n<message>" for the exception being handled.
void ReportReleaseFailure(StringView AClassName);
}  // namespace kx_interfaced_objects

struct KxGuardedRelease {
  template <typename TObject>
  static std::int32_t Release(TObject* AObject, std::atomic<std::int32_t>& ACount, bool AReraise) {
    if (AObject->fDestroying.load()) return 0;
    const std::int32_t r = --ACount;
    if (r != 0) return r;
    AObject->fDestroying.store(true);
    Destroy(AObject, AReraise);
    return 0;
  }

  template <typename TObject>
  static void Destroy(TObject* AObject, bool AReraise) {
    if constexpr (requires { AObject->PrepareDestroy(); }) {
      if (!AObject->PrepareDestroy()) {
        AObject->fDestroying.store(false);
        return;
      }
    }
    try {
      AObject->BeforeDestruction();
    } catch (...) {
      kx_interfaced_objects::ReportReleaseFailure(AObject->ClassName());
      // The object stays: deleting it after a failed end could free what is still in use.
      AObject->fDestroying.store(false);
      if (AReraise) throw;
      return;
    }
    delete AObject;
  }
};

}  // namespace kx
