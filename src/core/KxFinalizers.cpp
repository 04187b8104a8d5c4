#include "core/KxFinalizers.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/KxInterfacedObjects.h"
#include "platform/rtl/ThreadLocal.h"

namespace kx {

namespace kx_finalizers {
// The list changes at start-up and shutdown only, but worker threads may take their snapshot
// at any time; the lock makes the snapshot safe instead of a race on the array.
std::mutex& Lock() {
  static std::mutex m;
  return m;
}
// Never destroyed (see the header): made at the first use, before any exit handler could run.
std::vector<TFinalizeProc>& Procs() {
  static TNoDestructor<std::vector<TFinalizeProc>> procs;
  return *procs;
}
}  // namespace kx_finalizers

void RegisterFinalizeProc(TFinalizeProc AProc) {
  std::lock_guard<std::mutex> guard(kx_finalizers::Lock());
  auto& procs = kx_finalizers::Procs();
  procs.insert(procs.begin(), AProc);
}

void UnregisterFinalizeProc(TFinalizeProc AProc) {
  {
    std::lock_guard<std::mutex> guard(kx_finalizers::Lock());
    auto& procs = kx_finalizers::Procs();
    auto it = std::find(procs.begin(), procs.end(), AProc);
    if (it == procs.end()) return;
    procs.erase(it);
  }
  if (AProc) AProc();
}

void CallFinalizeProcs() {
  std::vector<TFinalizeProc> snapshot;
  {
    std::lock_guard<std::mutex> guard(kx_finalizers::Lock());
    snapshot = kx_finalizers::Procs();
  }
  for (TFinalizeProc proc : snapshot) {
    if (proc == nullptr) continue;
    try {
      proc();
    } catch (...) {
      // One thread's failing clean-up must not keep the others from releasing their state.
      DebugOutputFailure(u"CallFinalizeProcs()");
    }
  }
}

void FinalizeKxFinalizers() {
  CallFinalizeProcs();
  std::lock_guard<std::mutex> guard(kx_finalizers::Lock());
  kx_finalizers::Procs().clear();
}

}  // namespace kx
