// Merging the main menu of content shown inside a container form into the container's main menu,
// and taking the merge out again. Merges form a stack: every merge remembers what it changed
// (a clone of the target's items as they were, the items it created, the items to keep
// rightmost), and un-merging always undoes the most recent merge. Items are matched by their
// component name; a source caption beginning with ">" keeps its item last in its parent.
//
// Choices: the clone of the target's items lives in a plain main menu (a popup menu for a popup
// target) owned by the target menu, since only its items are used. The depth-first search of a
// menu item by name is the control functions' own; the merger is its first user, so it lives
// here and the control functions call this one.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Menus.h"

namespace kx {

// The fixed text of the consistency check of UnMergeAll.
inline constexpr StringView SMenuMergerInconsistency =
    u"Při slučování položek hlavního menu v agendách došlo k neočekávané nekonzistenci. Nahlaste prosím postup, "
    u"který k ní vedl.";

// The first item below AParentItem (depth first, its sub-items before its next sibling) whose
// name equals AName without regard to case; nil when none is, or for no parent item.
TMenuItem* FindMenuItemByName(StringView AName, const TMenuItem* AParentItem);

// One merge: what the merger needs to undo it. It frees none of the menu items.
class TKxPreviouslyMenuInfo {
 public:
  TKxPreviouslyMenuInfo() = default;
  TKxPreviouslyMenuInfo(const TKxPreviouslyMenuInfo&) = delete;
  TKxPreviouslyMenuInfo& operator=(const TKxPreviouslyMenuInfo&) = delete;

  TMenu* OldMenu() const { return fOldMenu; }
  void SetOldMenu(TMenu* AValue) { fOldMenu = AValue; }
  String OldMenuCode() const { return fOldMenuCode; }
  void SetOldMenuCode(const String& AValue) { fOldMenuCode = AValue; }
  TMenu* SourceMenu() const { return fSourceMenu; }
  void SetSourceMenu(TMenu* AValue) { fSourceMenu = AValue; }

  void AddCreatedMenuItem(TMenuItem* AItem) { fCreatedMenuItems.push_back(AItem); }
  void AddRightmostMenuItem(TMenuItem* AItem) { fRightmostMenuItems.push_back(AItem); }
  void DeleteCreatedMenuItem(int AIndex);
  // The item's index in the rightmost list; -1 when it is not there.
  int IndexOfAddRightmostMenuItem(const TMenuItem* AItem) const;
  TMenuItem* CreatedMenuItem(int AIndex) const { return fCreatedMenuItems.at(static_cast<std::size_t>(AIndex)); }
  int CreatedMenuItemCount() const { return static_cast<int>(fCreatedMenuItems.size()); }
  TMenuItem* RightmostMenuItem(int AIndex) const { return fRightmostMenuItems.at(static_cast<std::size_t>(AIndex)); }
  int RightmostMenuItemCount() const { return static_cast<int>(fRightmostMenuItems.size()); }

 private:
  TMenu* fOldMenu = nullptr;
  TMenu* fSourceMenu = nullptr;
  String fOldMenuCode;
  std::vector<TMenuItem*> fRightmostMenuItems;
  std::vector<TMenuItem*> fCreatedMenuItems;
};

class TKxMenuMerger {
 public:
  TKxMenuMerger() = default;
  TKxMenuMerger(const TKxMenuMerger&) = delete;
  TKxMenuMerger& operator=(const TKxMenuMerger&) = delete;
  ~TKxMenuMerger();

  // Merges ASourceMenu into ATargetMenu; Owner owns the items the merge creates. A failure undoes
  // what was done before it propagates.
  void Merge(TComponent* Owner, TMenu* ATargetMenu, TMenu* ASourceMenu);
  // Undoes the most recent merge; Items is the target menu's root item.
  void UnMerge(TMenuItem* Items);
  // Raises the inconsistency error while merges are left; it undoes nothing.
  void UnMergeAll(TMenuItem* Items);
  int MergeCount() const { return static_cast<int>(fPreviouslyMenusList.size()); }

 private:
  void CopyMenuItem(TMenuItem* ADest, TMenuItem* ASource, bool AUnMerging, bool ACaptionOnly);
  TKxPreviouslyMenuInfo* GetLastMenuInfo() const;
  void CloneMenuItems(TKxPreviouslyMenuInfo& AInfo, TMenuItem* ADest, TMenuItem* ASource);
  void RestoreMenuItems(const TKxPreviouslyMenuInfo& AInfo, TMenuItem* ATarget, TMenuItem* AClone);
  void MergeItems(TKxPreviouslyMenuInfo& AInfo, TComponent* AOwner, TMenuItem* ATarget, TMenuItem* ASource);
  void AddMergedItem(TKxPreviouslyMenuInfo& AInfo, TComponent* AOwner, TMenuItem* AParent, TMenuItem* ASource);

  std::vector<std::unique_ptr<TKxPreviouslyMenuInfo>> fPreviouslyMenusList;
};

}  // namespace kx
