// Which product and edition this module belongs to. Log file names carry the identification
// text and the build information reports the id and the raw code. The id (1) and the raw code
// ("TD") are this build's own choice; only the identification text is fixed.
#pragma once

#include <cstdint>

#include "platform/rtl/Strings.h"

namespace kx {

class KRLTollanSystem {
 public:
  KRLTollanSystem() = delete;

  static constexpr std::uint8_t SystemID() { return 1; }
  static constexpr bool IsActualSystem(std::uint8_t ASystemID) { return ASystemID == SystemID(); }
  static StringView SystemIdentification() { return u"TOLLANDesk"; }
  static StringView RawSystemCode() { return u"TD"; }
};

}  // namespace kx
