/*
 * Ties each key name of the section to the member that holds its value; the table is static
 * because the returned span points into it.
 */
#include "app/uThreadPoolConfigACe.h"

namespace kx {

std::span<const TKxThreadPoolConfigSection::TKey> TKxThreadPoolConfigACe::Keys() const {
  using S = TKxThreadPoolConfigACe;
  static const TKey keys[] = {
      {u"ThreadMaxAge", &S::fThreadMaxAge, 300, true, rdFixedDefault},
      {u"ThreadMainCount", &S::fThreadMainCount, 1},
      {u"ThreadExecutingCount", &S::fThreadExecutingCount, 1},
  };
  return keys;
}

}  // namespace kx
