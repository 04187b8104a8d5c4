#include "app/iProfilerACe.h"

#include <mutex>
#include <utility>

#include "app/uProjectExtension.h"

namespace kx {

namespace {

std::mutex& FactoryLock() {
  static std::mutex m;
  return m;
}
TKxProfilerProjectFactory& Factory() {
  static TKxProfilerProjectFactory factory;
  return factory;
}

}  // namespace

Ref<IKxProjectExtension> NewProfilerProject() {
  TKxProfilerProjectFactory factory;
  {
    std::lock_guard<std::mutex> guard(FactoryLock());
    factory = Factory();
  }
  if (factory) return factory();
  return MakeRef<TKxProjectExtension>();
}

void SetProfilerProjectFactory(TKxProfilerProjectFactory AFactory) {
  std::lock_guard<std::mutex> guard(FactoryLock());
  Factory() = std::move(AFactory);
}

}  // namespace kx
