/*
 * Implements the proposals shown while the user types: items with a generated identity, and a list
 * with a single cursor. A reader calls First, then alternates GetItem and Next until Next returns
 * false.
 */
#include "dialogs/Roll.Interfaces.h"

#include "core/iKRLBuffers.h"

namespace kx {

TKxWhispererItem::TKxWhispererItem(StringView AID, StringView AHaderCaption)
    : fIdentification(KRLGuid::CreateNewPacked()), fID(AID), fHaderCaption(AHaderCaption) {}

// An error item still gets its own generated identification; only its business identifier is the
// shared WhispererNoID.
TKxWhispererItem::TKxWhispererItem(ErrorTag, StringView AHaderCaption)
    : TKxWhispererItem(WhispererNoID, AHaderCaption) {
  fIsError = true;
}

TKxWhispererItemAutoComplete::TKxWhispererItemAutoComplete(StringView AID, StringView ACaption,
                                                           StringView AHaderCaption)
    : TKxWhispererItem(AID, AHaderCaption), fCaption(ACaption) {}

// Uses new directly because the error constructor is private; the caption stays empty.
Ref<TKxWhispererItemAutoComplete> TKxWhispererItemAutoComplete::CreateError(StringView AHaderCaption) {
  return Ref<TKxWhispererItemAutoComplete>(new TKxWhispererItemAutoComplete(ErrorTag{}, AHaderCaption));
}

bool TKxWhispererItems::First() {
  fActualItem = 0;
  fEof = Count() <= 0;
  return !fEof;
}

// At the last item this sets Eof and returns false without moving, so GetItem still gives that
// item. With three items, the third Next after First does this.
bool TKxWhispererItems::Next() {
  fEof = fActualItem + 1 >= Count();
  if (fActualItem >= Count() - 1) return false;
  ++fActualItem;
  return true;
}

Ref<IKxWhispererItem> TKxWhispererItems::GetItem() {
  if (fActualItem < Count()) return fItems[static_cast<std::size_t>(fActualItem)];
  return nullptr;
}

// Matches the generated identification, not GetID; null items must not be in the list.
Ref<IKxWhispererItem> TKxWhispererItems::FindItem(StringView AItemID) {
  for (const Ref<IKxWhispererItem>& item : fItems) {
    if (item->GetIdentification() == AItemID) return item;
  }
  return nullptr;
}

}  // namespace kx
