/*
 * Maps a national localization to its two-letter code and builds the error text naming the current
 * one.
 */
#include "core/KxLocalization.h"

#include "platform/rtl/Format.h"

namespace kx {

StringView CFxLocalization::Codes(TKind kind) {
  switch (kind) {
    case lkCzech:
      return u"CZ";
    case lkSlovak:
      return u"SK";
    case lkSwitzer:
      return u"CH";
  }
  // Reached only by a value outside the enumeration.
  return StringView();
}

String CFxLocalization::UnknownLocalizationText() {
  return Format(u"Unknown national localization %0:s", {Code()});
}

}  // namespace kx
