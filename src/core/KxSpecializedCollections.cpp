#include "core/KxSpecializedCollections.h"

namespace kx {

Ref<IComparer<TNotifyEvent>> TKxNotifyEventList::TKxComparer::New() {
  return Ref<IComparer<TNotifyEvent>>(new TKxComparer());
}

int TKxNotifyEventList::TKxComparer::Compare(const TNotifyEvent& Left, const TNotifyEvent& Right) {
  return TNotifyEvent::Compare(Left, Right);
}

Ref<IComparer<TNotifyEvent>> TKxNotifyEventList::GetComparer() { return TKxComparer::New(); }

Ref<IKxControlList> CFxSpecializedCollectionsFactory::NewControlList() {
  return Ref<IKxControlList>(new TKxControlList());
}

Ref<IKxNotifyEventList> CFxSpecializedCollectionsFactory::NewNotifyEventList() {
  return Ref<IKxNotifyEventList>(new TKxNotifyEventList());
}

Ref<IKxBookmarkList> CFxSpecializedCollectionsFactory::NewBookmarkList() {
  return Ref<IKxBookmarkList>(new TKxBookmarkList());
}

}  // namespace kx
