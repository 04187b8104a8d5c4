#include "platform/rtl/Objects.h"

#include <cstdint>
#include <memory_resource>
#include <mutex>
#include <unordered_set>

#include "platform/rtl/ThreadLocal.h"

namespace kx {

namespace objects_impl {

// Every object's construction and destruction passes here, so the addresses are spread over
// shards with a lock each (threads making objects at once rarely meet), and each shard's set takes
// its nodes from a pool of its own instead of the process heap.
struct TLiveShard {
  std::mutex Lock;
  std::pmr::unsynchronized_pool_resource Pool;
  std::pmr::unordered_set<const void*> Addresses{&Pool};
};

struct TLiveInstances {
  static constexpr std::size_t kShards = 64;
  TLiveShard Shards[kShards];

  TLiveShard& ShardOf(const void* AAddress) {
    const auto address = reinterpret_cast<std::uintptr_t>(AAddress);
    return Shards[((address >> 4) ^ (address >> 12)) % kShards];
  }
};

// Never destroyed: objects with static storage may outlive every other static.
TLiveInstances& LiveInstances() {
  static TNoDestructor<TLiveInstances> instances;
  return *instances;
}

}  // namespace objects_impl

TObject::TObject() {
  objects_impl::TLiveShard& shard = objects_impl::LiveInstances().ShardOf(this);
  std::lock_guard guard(shard.Lock);
  shard.Addresses.insert(this);
}

TObject::~TObject() {
  if (!fRegistered) return;
  objects_impl::TLiveShard& shard = objects_impl::LiveInstances().ShardOf(this);
  std::lock_guard guard(shard.Lock);
  shard.Addresses.erase(this);
}

bool IsLiveInstance(const void* AAddress) {
  objects_impl::TLiveShard& shard = objects_impl::LiveInstances().ShardOf(AAddress);
  std::lock_guard guard(shard.Lock);
  return shard.Addresses.count(AAddress) != 0;
}

}  // namespace kx
