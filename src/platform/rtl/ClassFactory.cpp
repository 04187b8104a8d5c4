/*
 * Keeps one process-wide map from class to factory behind a mutex, so threads may register, remove
 * and create at once. NewInstanceOf copies the factory out under the lock and calls the copy
 * afterwards.
 */
#include "platform/rtl/ClassFactory.h"

#include <map>
#include <mutex>

namespace kx {

namespace class_factory_impl {

struct TRegistry {
  std::mutex Lock;
  std::map<TClass, TNewInstanceProc> Factories;
};

TRegistry& Registry() {
  static TRegistry registry;
  return registry;
}

}  // namespace class_factory_impl

void RegisterClassFactory(TClass AClass, TNewInstanceProc AFactory) {
  if (!AFactory) {
    UnregisterClassFactory(AClass);
    return;
  }
  auto& r = class_factory_impl::Registry();
  std::lock_guard<std::mutex> guard(r.Lock);
  r.Factories[AClass] = std::move(AFactory);
}

void UnregisterClassFactory(TClass AClass) {
  auto& r = class_factory_impl::Registry();
  std::lock_guard<std::mutex> guard(r.Lock);
  r.Factories.erase(AClass);
}

TObject* NewInstanceOf(TClass AClass) {
  TNewInstanceProc factory;
  {
    auto& r = class_factory_impl::Registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    auto it = r.Factories.find(AClass);
    if (it == r.Factories.end()) return nullptr;
    factory = it->second;
  }
  // Runs with the lock released, since a factory that registers or creates classes would otherwise
  // lock the same mutex twice.
  return factory();
}

}  // namespace kx
