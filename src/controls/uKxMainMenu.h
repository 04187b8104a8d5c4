// The business main menu: the main menu of a container form into which the menus of the content
// shown inside it are merged while that content is active (through one menu merger, made on
// first use).
//
// A menu with merges left is an inconsistency of the agendas: Free raises it before anything is
// deleted. When the menu goes with its owner instead, the error is written to the system log,
// as a destructor may not raise.
#pragma once

#include <memory>

#include "controls/uKCLMainMenu.h"
#include "controls/uMenuMerger.h"

namespace kx {

class TKxMainMenu : public TKCLMainMenu {
  KX_PUBLISHED(TKxMainMenu)
 public:
  explicit TKxMainMenu(TComponent* AOwner);
  ~TKxMainMenu() override;

  // Merges ASourceMenu into this menu; the items it creates belong to this menu's owner.
  void Merge(TMenu* ASourceMenu);
  // Undoes the most recent merge.
  void UnMerge();
  // The consistency check: raises while merges are left.
  void UnMergeAll();
  // Checks the merges, then frees the menu; raises (and frees nothing) when merges are left.
  void Free();
  static TMenuItem* MenuItemByName(StringView AName, TMenuItem* AIn) { return FindMenuItemByName(AName, AIn); }
  // The merger, nil before the first merge or un-merge.
  TKxMenuMerger* Merger() const { return fMerger.get(); }

 private:
  TKxMenuMerger& MenuMerger();
  std::unique_ptr<TKxMenuMerger> fMerger;
};

}  // namespace kx
