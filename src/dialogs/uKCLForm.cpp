/*
 * Registers the form's one published property by name, with its getter and setter, under TForm's
 * class information.
 */
#include "dialogs/uKCLForm.h"

namespace kx {

const TClassInfo& TKCLForm::StaticClassInfo() {
  // Built on the first call; later calls return the same object.
  static const TClassInfo info(
      u"TKCLForm", &TForm::StaticClassInfo(),
      {Published(u"SuppressIconAndTitle", &TKCLForm::SuppressIconAndTitle, &TKCLForm::SetSuppressIconAndTitle)});
  return info;
}

}  // namespace kx
