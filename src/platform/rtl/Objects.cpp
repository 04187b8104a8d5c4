#include "platform/rtl/Objects.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_set>

namespace kx {

namespace objects_impl {

struct TLiveInstances {
  std::shared_mutex Lock;
  std::unordered_set<const void*> Addresses;
};

// Never destroyed: objects with static storage may outlive every other static.
TLiveInstances& LiveInstances() {
  static auto* instances = new TLiveInstances;
  return *instances;
}

}  // namespace objects_impl

TObject::TObject() {
  auto& live = objects_impl::LiveInstances();
  std::unique_lock<std::shared_mutex> guard(live.Lock);
  live.Addresses.insert(this);
}

TObject::~TObject() {
  auto& live = objects_impl::LiveInstances();
  std::unique_lock<std::shared_mutex> guard(live.Lock);
  live.Addresses.erase(this);
}

bool IsLiveInstance(const void* AAddress) {
  auto& live = objects_impl::LiveInstances();
  std::shared_lock<std::shared_mutex> guard(live.Lock);
  return live.Addresses.count(AAddress) != 0;
}

}  // namespace kx
