/*
 * Forwards merging and un-merging to one menu merger, created on demand, and checks on the way out
 * that no merges are left.
 */
#include "controls/uKxMainMenu.h"

#include "core/KxAppServices.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

const TClassInfo& TKxMainMenu::StaticClassInfo() {
  static const TClassInfo info(u"TKxMainMenu", &TKCLMainMenu::StaticClassInfo());
  return info;
}

TKxMainMenu::TKxMainMenu(TComponent* AOwner) : TKCLMainMenu(AOwner) {}

TKxMainMenu::~TKxMainMenu() {
  try {
    UnMergeAll();
  } catch (const Exception& E) {
    CFxLog::Log(SystemLog(), llException, E.ClassName() + u": " + E.Message());
  }
}

TKxMenuMerger& TKxMainMenu::MenuMerger() {
  if (!fMerger) fMerger = std::make_unique<TKxMenuMerger>();
  return *fMerger;
}

void TKxMainMenu::Merge(TMenu* ASourceMenu) { MenuMerger().Merge(Owner(), this, ASourceMenu); }

void TKxMainMenu::UnMerge() { MenuMerger().UnMerge(Items()); }

void TKxMainMenu::UnMergeAll() {
  // Without a merger nothing was ever merged, so the check passes without creating one.
  if (fMerger) fMerger->UnMergeAll(Items());
}

void TKxMainMenu::Free() {
  // A raise here skips the delete, so the menu survives for the caller.
  UnMergeAll();
  delete this;
}

}  // namespace kx
