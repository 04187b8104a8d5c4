/*
 * Holds one replaceable popup menu factory in a function-local static, built on first use, and
 * asks it anew at each creation.
 */
#include "controls/uKCLPopupMenu.h"

#include <utility>

namespace kx {

namespace {
TKCLPopupMenuFactory& Factory() {
  static TKCLPopupMenuFactory factory;
  return factory;
}
}  // namespace

void SetKCLPopupMenuFactory(TKCLPopupMenuFactory AFactory) { Factory() = std::move(AFactory); }

TPopupMenu* CreateKCLPopupMenu(TComponent* AOwner) {
  if (Factory()) return Factory()(AOwner);
  return new TPopupMenu(AOwner);
}

}  // namespace kx
