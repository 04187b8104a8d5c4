/*
 * Orders event handlers through TNotifyEvent::Compare, for searching and sorting their list, and
 * creates the control, handler and bookmark lists as interface references.
 */
#include "core/KxSpecializedCollections.h"

namespace kx {

Ref<IComparer<TNotifyEvent>> TKxNotifyEventList::TKxComparer::New() {
  return Ref<IComparer<TNotifyEvent>>(new TKxComparer());
}

int TKxNotifyEventList::TKxComparer::Compare(const TNotifyEvent& Left, const TNotifyEvent& Right) {
  return TNotifyEvent::Compare(Left, Right);
}

// The base list keeps this comparer after its first request.
Ref<IComparer<TNotifyEvent>> TKxNotifyEventList::GetComparer() { return TKxComparer::New(); }

Ref<IKxControlList> CFxSpecializedCollectionsFactory::NewControlList() { return MakeRef<TKxControlList>(); }

Ref<IKxNotifyEventList> CFxSpecializedCollectionsFactory::NewNotifyEventList() { return MakeRef<TKxNotifyEventList>(); }

Ref<IKxBookmarkList> CFxSpecializedCollectionsFactory::NewBookmarkList() { return MakeRef<TKxBookmarkList>(); }

}  // namespace kx
