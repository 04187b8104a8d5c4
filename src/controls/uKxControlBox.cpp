/*
 * Holds the class information that links TKxControlBox to its framework parent.
 */
#include "controls/uKxControlBox.h"

namespace kx {

const TClassInfo& TKxControlBox::StaticClassInfo() {
  static const TClassInfo info(u"TKxControlBox", &TKCLControlBox::StaticClassInfo());
  return info;
}

}  // namespace kx
