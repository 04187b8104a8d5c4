/*
 * Ties the section's three text keys to their fields; each has an empty string as its default.
 */
#include "app/uKestrelServerACe.h"

namespace kx {

std::span<const TKxKestrelServerSection::TKey> TKxKestrelServerACe::Keys() const {
  using S = TKxKestrelServerACe;
  static const TKey keys[] = {
      {u"FBClientDLL", &S::fFBClientDLL, u""},
      {u"OCIDLL", &S::fOCIDLL, u""},
      {u"SQLNCLIGUID", &S::fSQLNCLIGUID, u""},
  };
  return keys;
}

}  // namespace kx
