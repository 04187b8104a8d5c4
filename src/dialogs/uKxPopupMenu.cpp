/*
 * Implements a popup menu that hands merging and un-merging to a menu merger created on demand,
 * and checks for leftover merges before it goes away.
 */
#include "dialogs/uKxPopupMenu.h"

#include "core/KxAppServices.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

const TClassInfo& TKxPopupMenu::StaticClassInfo() {
  static const TClassInfo info(u"TKxPopupMenu", &TKCLPopupMenu::StaticClassInfo());
  return info;
}

TKxPopupMenu::TKxPopupMenu(TComponent* AOwner) : TKCLPopupMenu(AOwner) {}

TKxPopupMenu::~TKxPopupMenu() {
  try {
    UnMergeAll();
  } catch (const Exception& E) {
    CFxLog::Log(SystemLog(), llException, E.ClassName() + u": " + E.Message());
  }
}

TKxMenuMerger& TKxPopupMenu::MenuMerger() {
  if (!fMenuMerger) fMenuMerger = std::make_unique<TKxMenuMerger>();
  return *fMenuMerger;
}

void TKxPopupMenu::Merge(TMenu* ASourceMenu) { MenuMerger().Merge(Owner(), this, ASourceMenu); }

void TKxPopupMenu::UnMerge() { MenuMerger().UnMerge(Items()); }

void TKxPopupMenu::UnMergeAll() {
  // Tests the field instead of calling MenuMerger(), so the check does not create a merger for a
  // menu that never merged anything.
  if (fMenuMerger) fMenuMerger->UnMergeAll(Items());
}

void TKxPopupMenu::Free() {
  UnMergeAll();
  delete this;
}

}  // namespace kx
