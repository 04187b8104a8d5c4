/*
 * Ties the section's three keys to their fields, with the defaults "localhost", port 8438 and
 * enabled.
 */
#include "app/uKestrelScriptDebuggerACe.h"

namespace kx {

std::span<const TKxKestrelScriptDebuggerSection::TKey> TKxKestrelScriptDebuggerACe::Keys() const {
  using S = TKxKestrelScriptDebuggerACe;
  static const TKey keys[] = {
      {u"IP", &S::fIP, u"localhost"},
      {u"PORT", &S::fPort, 8438},
      {u"Enabled", &S::fEnabled, true},
  };
  return keys;
}

}  // namespace kx
