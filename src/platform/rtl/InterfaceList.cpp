/*
 * Keeps counted references in a vector and takes fLock in each method. A single call is therefore
 * atomic, but Count followed by Get is not: another thread may clear the list in between.
 */
#include "platform/rtl/InterfaceList.h"

#include "platform/rtl/Exceptions.h"

namespace kx {

int TInterfaceList::Add(const Ref<IInterface>& AItem) {
  std::lock_guard guard(fLock);
  fItems.push_back(AItem);
  return static_cast<int>(fItems.size()) - 1;
}

int TInterfaceList::Count() const {
  std::lock_guard guard(fLock);
  return static_cast<int>(fItems.size());
}

Ref<IInterface> TInterfaceList::Get(int AIndex) const {
  std::lock_guard guard(fLock);
  if (AIndex < 0 || AIndex >= static_cast<int>(fItems.size())) throw EListError(SListIndexError, {AIndex});
  // The returned copy takes its own reference while the lock is held, so the item outlives a Clear
  // on another thread.
  return fItems[static_cast<std::size_t>(AIndex)];
}

int TInterfaceList::IndexOf(const Ref<IInterface>& AItem) const {
  std::lock_guard guard(fLock);
  for (std::size_t i = 0; i < fItems.size(); ++i)
    if (fItems[i].get() == AItem.get()) return static_cast<int>(i);
  return -1;
}

void TInterfaceList::Clear() {
  // Declared outside the inner block so that it is destroyed after guard has unlocked.
  std::vector<Ref<IInterface>> released;
  {
    std::lock_guard guard(fLock);
    released.swap(fItems);
  }
  // The references go outside the lock: a release may reach code that uses this list.
}

}  // namespace kx
