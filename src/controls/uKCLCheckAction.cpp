/*
 * Gives the check action its class information, with TKCLAction as parent.
 */
#include "controls/uKCLCheckAction.h"

namespace kx {

const TClassInfo& TKCLCustCheckAction::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustCheckAction", &TKCLAction::StaticClassInfo());
  return info;
}

}  // namespace kx
