/*
 * Gives the panel class info of its own, chained to TKCLPanel's.
 */
#include "controls/uKxPanel.h"

namespace kx {

const TClassInfo& TKxPanel::StaticClassInfo() {
  static const TClassInfo info(u"TKxPanel", &TKCLPanel::StaticClassInfo());
  return info;
}

}  // namespace kx
