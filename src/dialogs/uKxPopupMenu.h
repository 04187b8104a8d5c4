// The business popup menu: a framework popup menu into which other menus can be merged (through
// one menu merger, made on first use) and whose items can be found by name.
//
// A menu with merges left is an inconsistency: Free raises it before anything is deleted. When
// the menu goes with its owner instead, the error is written to the system log, as a destructor
// may not raise.
#pragma once

#include <memory>

#include "controls/uMenuMerger.h"
#include "dialogs/uKCLPopupMenu.h"

namespace kx {

class TKxPopupMenu : public TKCLPopupMenu {
  KX_PUBLISHED(TKxPopupMenu)
 public:
  explicit TKxPopupMenu(TComponent* AOwner);
  ~TKxPopupMenu() override;

  // The first item below AIn (depth first) of that name, case-insensitively; nil when none.
  static TMenuItem* MenuItemByName(StringView AName, TMenuItem* AIn) { return FindMenuItemByName(AName, AIn); }
  // Merges ASourceMenu into this menu; the items it creates belong to this menu's owner.
  void Merge(TMenu* ASourceMenu);
  // Undoes the most recent merge.
  void UnMerge();
  // The consistency check of the merges: raises while merges are left; nothing without a merger.
  void UnMergeAll();
  // Checks the merges, then frees the menu; raises (and frees nothing) when merges are left.
  void Free();
  // The merger, nil before the first merge or un-merge.
  TKxMenuMerger* Merger() const { return fMenuMerger.get(); }

 private:
  TKxMenuMerger& MenuMerger();
  std::unique_ptr<TKxMenuMerger> fMenuMerger;
};

}  // namespace kx
