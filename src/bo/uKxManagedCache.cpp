/*
 * Answers the two questions a cache's purge asks: is an entry too old, and are there too many.
 */
#include "bo/uKxManagedCache.h"

namespace kx {

void TKxManagedCacheForgetWhen::Assign(const TKxManagedCacheForgetWhen* AValue) {
  if (AValue == nullptr) return;
  AgeGreater = AValue->AgeGreater;
  MaxItems = AValue->MaxItems;
}

bool TKxManagedCacheForgetWhen::IsOutdated(std::uint64_t AValue) const {
  // With a limit of 1000, age 1000 stays and 1001 goes.
  return AgeGreater > 0 && AValue > static_cast<std::uint64_t>(AgeGreater);
}

bool TKxManagedCacheForgetWhen::IsOverloaded(std::int32_t AValue) const { return MaxItems >= 0 && AValue > MaxItems; }

}  // namespace kx
