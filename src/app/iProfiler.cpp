#include "app/iProfiler.h"

#include <mutex>
#include <utility>

namespace kx {

namespace {

std::mutex& ProfilerLock() {
  static std::mutex m;
  return m;
}
Ref<IKxProfiler>& Global() {
  static Ref<IKxProfiler> profiler;
  return profiler;
}

}  // namespace

Ref<IKxProfiler> GlobalProfiler() {
  std::lock_guard<std::mutex> guard(ProfilerLock());
  return Global();
}

void SetGlobalProfiler(Ref<IKxProfiler> AProfiler) {
  Ref<IKxProfiler> previous;
  std::lock_guard<std::mutex> guard(ProfilerLock());
  previous = std::exchange(Global(), std::move(AProfiler));
}

}  // namespace kx
