/*
 * Gives the section's single key its field, its default of 36000 and the rdFixedDefault mode.
 */
#include "app/uKestrelDataProtectionACe.h"

namespace kx {

std::span<const TKxKestrelDataProtectionSection::TKey> TKxKestrelDataProtectionACe::Keys() const {
  static const TKey keys[] = {
      {u"CacheLifeSpan", &TKxKestrelDataProtectionACe::fCacheLifeSpan, 36000, true, rdFixedDefault},
  };
  return keys;
}

}  // namespace kx
