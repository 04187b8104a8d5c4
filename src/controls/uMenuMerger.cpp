/*
 * Copies the items of one menu into another and later puts both back. Merge pushes a record on a
 * stack, clones the target's items into a separate menu and walks the source: a child whose name
 * is found is descended into and overwrites the match, another is created and recorded. UnMerge
 * takes the top record, hands the created items' state back to the source, deletes them and
 * restores the rest from the clone. Each record describes the target as the merge before left it,
 * so merges have to be undone in reverse order.
 */
#include "controls/uMenuMerger.h"

#include <algorithm>

#include "app/iBuildInfoACe.h"
#include "core/iKRLBuffers.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

namespace {
constexpr StringView kMenuMergerUnit = u"base\\lib\\cmpl\\uMenuMerger";
// Beyond any real count of items: the menu index that moves an item to the last place.
constexpr int kRightmostIndex = 999;

bool IsRightmostCaption(StringView ACaption) { return !ACaption.empty() && ACaption.front() == u'>'; }
}  // namespace

TMenuItem* FindMenuItemByName(StringView AName, const TMenuItem* AParentItem) {
  if (AParentItem == nullptr) return nullptr;
  for (int i = 0; i < AParentItem->Count(); ++i) {
    TMenuItem* item = AParentItem->Items(i);
    if (SameText(item->GetName(), AName)) return item;
    if (TMenuItem* found = FindMenuItemByName(AName, item)) return found;
  }
  return nullptr;
}

// TKxPreviouslyMenuInfo

void TKxPreviouslyMenuInfo::DeleteCreatedMenuItem(int AIndex) {
  fCreatedMenuItems.erase(fCreatedMenuItems.begin() + AIndex);
}

int TKxPreviouslyMenuInfo::IndexOfAddRightmostMenuItem(const TMenuItem* AItem) const {
  auto it = std::find(fRightmostMenuItems.begin(), fRightmostMenuItems.end(), AItem);
  return it == fRightmostMenuItems.end() ? -1 : static_cast<int>(it - fRightmostMenuItems.begin());
}

// TKxMenuMerger

TKxMenuMerger::~TKxMenuMerger() = default;

TKxPreviouslyMenuInfo* TKxMenuMerger::GetLastMenuInfo() const {
  return fPreviouslyMenusList.empty() ? nullptr : fPreviouslyMenusList.back().get();
}

// On the way in ">Help" becomes "Help". When un-merging, an item that is not in the rightmost list
// leaves the destination's caption untouched.
void TKxMenuMerger::CopyMenuItem(TMenuItem* ADest, TMenuItem* ASource, bool AUnMerging, bool ACaptionOnly) {
  ADest->SetBreak(ASource->Break());
  if (!AUnMerging) {
    const String caption = ASource->Caption();
    ADest->SetCaption(IsRightmostCaption(caption) ? caption.substr(1) : caption);
  } else {
    // Only a rightmost item lost its ">" on the way into the target; it gets it back.
    const TKxPreviouslyMenuInfo* last = GetLastMenuInfo();
    if (last != nullptr && last->IndexOfAddRightmostMenuItem(ASource) >= 0) ADest->SetCaption(u">" + ASource->Caption());
  }
  if (ACaptionOnly) return;
  ADest->SetAutoCheck(ASource->AutoCheck());
  ADest->SetChecked(ASource->Checked());
  ADest->SetDefault(ASource->Default());
  ADest->SetEnabled(ASource->Enabled());
  ADest->SetGroupIndex(ASource->GroupIndex());
  ADest->SetHelpContext(ASource->HelpContext());
  ADest->SetHint(ASource->Hint());
  ADest->SetRadioItem(ASource->RadioItem());
  ADest->SetShortCut(ASource->ShortCut());
  ADest->SetVisible(ASource->Visible());
  ADest->SetAction(ASource->Action());
  // Assigned after the action, so the source's own handler is the one that stays.
  ADest->OnClick = ASource->OnClick;
}

void TKxMenuMerger::CloneMenuItems(TKxPreviouslyMenuInfo& AInfo, TMenuItem* ADest, TMenuItem* ASource) {
  for (int i = 0; i < ASource->Count(); ++i) {
    TMenuItem* child = ASource->Items(i);
    auto clone = std::make_unique<TMenuItem>(ASource->Owner());
    CopyMenuItem(clone.get(), child, false, false);
    // The clones share the owner of the target's items, where component names must be unique. The
    // merge's code in front keeps them apart, and RestoreMenuItems cuts it off again.
    clone->SetName(AInfo.OldMenuCode() + child->GetName());
    ADest->Add(clone.get());
    TMenuItem* added = clone.release();
    CloneMenuItems(AInfo, added, child);
  }
}

void TKxMenuMerger::AddMergedItem(TKxPreviouslyMenuInfo& AInfo, TComponent* AOwner, TMenuItem* AParent,
                                  TMenuItem* ASource) {
  auto item = std::make_unique<TMenuItem>(AOwner);
  item->SetName(ASource->GetName());
  TMenuItem* created = item.get();
  if (IsRightmostCaption(ASource->Caption())) AInfo.AddRightmostMenuItem(created);
  // Parents are recorded before their children and UnMerge deletes from the end, so a child is
  // gone before its parent would free it.
  AInfo.AddCreatedMenuItem(created);
  // Recorded before it is placed: from here on an un-merge frees it.
  item.release();
  CopyMenuItem(created, ASource, false, false);
  AParent->Add(created);
  for (int i = 0; i < ASource->Count(); ++i) AddMergedItem(AInfo, AOwner, created, ASource->Items(i));
}

void TKxMenuMerger::MergeItems(TKxPreviouslyMenuInfo& AInfo, TComponent* AOwner, TMenuItem* ATarget,
                               TMenuItem* ASource) {
  for (int i = 0; i < ASource->Count(); ++i) {
    TMenuItem* child = ASource->Items(i);
    TMenuItem* found = nullptr;
    // Only direct children are compared, and with exact case, unlike in FindMenuItemByName.
    for (int j = 0; j < ATarget->Count() && found == nullptr; ++j)
      if (ATarget->Items(j)->GetName() == child->GetName()) found = ATarget->Items(j);
    if (found != nullptr) {
      MergeItems(AInfo, AOwner, found, child);
      CopyMenuItem(found, child, false, false);
    } else {
      AddMergedItem(AInfo, AOwner, ATarget, child);
    }
  }
  // Runs at each level after the children are added, since a later addition lands behind the
  // rightmost items. Moving them in list order keeps their order among themselves.
  for (int i = 0; i < AInfo.RightmostMenuItemCount(); ++i) AInfo.RightmostMenuItem(i)->SetMenuIndex(kRightmostIndex);
}

void TKxMenuMerger::Merge(TComponent* Owner, TMenu* ATargetMenu, TMenu* ASourceMenu) {
  Assert(Owner != nullptr, kMenuMergerUnit, 287);
  auto info = std::make_unique<TKxPreviouslyMenuInfo>();
  info->SetOldMenuCode(u"M" + KRLGuid::Pack(KRLGuid::CreateNew()));
  if (dynamic_cast<TPopupMenu*>(ATargetMenu) != nullptr)
    info->SetOldMenu(new TPopupMenu(ATargetMenu));
  else
    info->SetOldMenu(new TMainMenu(ATargetMenu));
  info->SetSourceMenu(ASourceMenu);
  TKxPreviouslyMenuInfo& added = *info;
  // On the stack before any item is touched, so that the UnMerge in the handler finds this record
  // and not an earlier one.
  fPreviouslyMenusList.push_back(std::move(info));
  try {
    CloneMenuItems(added, added.OldMenu()->Items(), ATargetMenu->Items());
    MergeItems(added, Owner, ATargetMenu->Items(), ASourceMenu->Items());
  } catch (...) {
    UnMerge(ATargetMenu->Items());
    throw;
  }
}

void TKxMenuMerger::RestoreMenuItems(const TKxPreviouslyMenuInfo& AInfo, TMenuItem* ATarget, TMenuItem* AClone) {
  const std::size_t codeLength = AInfo.OldMenuCode().size();
  for (int i = 0; i < AClone->Count(); ++i) {
    TMenuItem* clone = AClone->Items(i);
    const String name = clone->GetName();
    TMenuItem* item = FindMenuItemByName(name.size() > codeLength ? StringView(name).substr(codeLength) : StringView(),
                                         ATarget);
    // An item that has left the target since the merge is skipped together with its sub-items.
    if (item == nullptr) continue;
    CopyMenuItem(item, clone, false, true);
    RestoreMenuItems(AInfo, item, clone);
  }
}

void TKxMenuMerger::UnMerge(TMenuItem* Items) {
  TKxPreviouslyMenuInfo* info = GetLastMenuInfo();
  if (info == nullptr) return;
  while (info->CreatedMenuItemCount() > 0) {
    const int last = info->CreatedMenuItemCount() - 1;
    TMenuItem* created = info->CreatedMenuItem(last);
    TMenuItem* source =
        info->SourceMenu() != nullptr ? FindMenuItemByName(created->GetName(), info->SourceMenu()->Items()) : nullptr;
    // Changes made while merged, such as a new check mark or enabled state, travel back to the
    // source item before the merged one is deleted.
    if (source != nullptr) CopyMenuItem(source, created, true, false);
    delete created;
    info->DeleteCreatedMenuItem(last);
  }
  // This merge's own items are gone by now, so the name search cannot pick one of them instead of
  // the target's.
  RestoreMenuItems(*info, Items, info->OldMenu()->Items());
  fPreviouslyMenusList.pop_back();
}

void TKxMenuMerger::UnMergeAll(TMenuItem* Items) {
  (void)Items;
  // Checked only where BuildConfigurationKind() is 0; elsewhere leftover merges pass silently.
  if (BuildConfigurationKind() == 0 && !fPreviouslyMenusList.empty()) throw Exception(SMenuMergerInconsistency);
}

}  // namespace kx
