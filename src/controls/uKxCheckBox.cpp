#include "controls/uKxCheckBox.h"

namespace kx {

const TClassInfo& TKxCheckBox::StaticClassInfo() {
  static const TClassInfo info(u"TKxCheckBox", &TKCLCheckBox::StaticClassInfo());
  return info;
}

}  // namespace kx
