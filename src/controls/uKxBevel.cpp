/*
 * Holds the class information that links TKxBevel to its framework parent.
 */
#include "controls/uKxBevel.h"

namespace kx {

const TClassInfo& TKxBevel::StaticClassInfo() {
  static const TClassInfo info(u"TKxBevel", &TKCLBevel::StaticClassInfo());
  return info;
}

}  // namespace kx
