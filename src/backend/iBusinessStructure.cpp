#include "backend/iBusinessStructure.h"

#include "core/uRegex.h"

namespace kx {

bool CFxStructure::ValidateNameForSQL(StringView AName) {
  // \A and \z anchor at the ends of the whole text ("$" would also accept a final line break).
  return KRLRegEx::Match(AName, u"\\A[a-zA-Z_][0-9a-zA-Z_$]*\\z");
}

}  // namespace kx
