/*
 * Ties each key of the section to its field and default, with a range for the four integers.
 */
#include "app/uKestrelUnusedNumbersACe.h"

namespace kx {

std::span<const TKxKestrelUnusedNumbersSection::TKey> TKxKestrelUnusedNumbersACe::Keys() const {
  using S = TKxKestrelUnusedNumbersACe;
  // The largest 32-bit signed integer, so the upper bound excludes no std::int32_t; only the lower
  // limits, 10 or 1, restrict a value.
  constexpr std::int32_t kMax = 2147483647;
  static const TKey keys[] = {
      {u"CleanInterval", &S::fCleanInterval, 20, true, rdLimited, 10, kMax},
      {u"CleanCorrectedTimeDelta", &S::fCleanCorrectedTimeDelta, 30, true, rdLimited, 10, kMax},
      {u"NewOrdNumberTryInterval", &S::fNewOrdNumberTryInterval, 30, false, rdLimited, 1, kMax},
      {u"MaxProcessed", &S::fMaxProcessed, 20, false, rdLimited, 1, kMax},
      {u"CleanerDeactivate", &S::fCleanerDeactivate, false, false},
  };
  return keys;
}

}  // namespace kx
