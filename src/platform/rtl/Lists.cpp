/*
 * Keeps untyped pointers in order and reports items that come and go through Notify. Insert, Put,
 * Delete and Extract change items_ first and notify afterwards, so a handler sees the list in its
 * new state. Add goes through Insert, while Remove and Clear go through Delete, so their notices
 * come from there.
 */
#include "platform/rtl/Lists.h"

#include <algorithm>

namespace kx {

void TList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format(SListIndexError, {index}));
}

void TList::Notify(void*, TListNotification) {}

void* TList::Get(int index) const {
  CheckIndex(index);
  return items_[static_cast<std::size_t>(index)];
}

void TList::Put(int index, void* item) {
  CheckIndex(index);
  void*& slot = items_[static_cast<std::size_t>(index)];
  // Storing the same pointer again must not notify, or an owner that frees on lnDeleted would free
  // an item still in the list.
  if (slot == item) return;
  void* old = slot;
  slot = item;
  if (old != nullptr) Notify(old, lnDeleted);
  if (item != nullptr) Notify(item, lnAdded);
}

int TList::Add(void* item) {
  const int index = Count();
  Insert(index, item);
  return index;
}

void TList::Insert(int index, void* item) {
  // Unlike CheckIndex this accepts index == Count(), which appends; Add relies on it.
  if (index < 0 || index > Count()) throw EListError(Format(SListIndexError, {index}));
  items_.insert(items_.begin() + index, item);
  if (item != nullptr) Notify(item, lnAdded);
}

void TList::Delete(int index) {
  CheckIndex(index);
  void* item = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  if (item != nullptr) Notify(item, lnDeleted);
}

int TList::Remove(void* item) {
  const int index = IndexOf(item);
  if (index >= 0) Delete(index);
  return index;
}

void* TList::Extract(void* item) {
  const int index = IndexOf(item);
  if (index < 0) return nullptr;
  void* found = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  // A notice other than lnDeleted lets an owner tell that the caller takes the item and it must
  // not be freed.
  Notify(found, lnExtracted);
  return found;
}

int TList::IndexOf(void* item) const {
  const auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// Exchange and Move only reorder, so neither notifies.
void TList::Exchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  std::swap(items_[static_cast<std::size_t>(index1)], items_[static_cast<std::size_t>(index2)]);
}

void TList::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  void* item = items_[static_cast<std::size_t>(curIndex)];
  items_.erase(items_.begin() + curIndex);
  // newIndex is the position in the finished list: moving 0 to 2 in A B C D leaves B C D, then
  // gives B C A D.
  items_.insert(items_.begin() + newIndex, item);
}

void TList::Clear() {
  // Each removal is notified as the item leaves, last first, so an owner may free it at once.
  while (!items_.empty()) Delete(Count() - 1);
}

}  // namespace kx
