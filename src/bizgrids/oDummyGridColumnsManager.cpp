// The columns and layouts manager that keeps nothing.
#include "bizgrids/oDummyGridColumnsManager.h"

namespace kx {

// Hands out a fresh object on each call and keeps no record of it, so the list's count stays 0.
Ref<IKxGridLayout> TKxDummyGridColumnsManager::TKxDummyGridLayouts::New() { return MakeRef<TKxDummyGridLayout>(); }

// Later calls return the same list object. The three layout getters below take their layouts from
// this list, so the first of them to run may create it too.
Ref<IKxGridLayouts> TKxDummyGridColumnsManager::GetLayouts() {
  if (!fLayouts) fLayouts = MakeRef<TKxDummyGridLayouts>();
  return fLayouts;
}

Ref<IKxGridLayouts> TKxDummyGridColumnsManager::GetVolatileLayouts() {
  if (!fVolatileLayouts) fVolatileLayouts = MakeRef<TKxDummyGridLayouts>();
  return fVolatileLayouts;
}

// The list forgets what New returns, so this field is the manager's only hold on the layout.
Ref<IKxGridLayout> TKxDummyGridColumnsManager::GetFactoryLayout() {
  if (!fFactoryLayout) fFactoryLayout = GetLayouts()->New();
  return fFactoryLayout;
}

Ref<IKxGridLayout> TKxDummyGridColumnsManager::GetCloseLayout() {
  if (!fCloseLayout) fCloseLayout = GetLayouts()->New();
  return fCloseLayout;
}

Ref<IKxGridLayout> TKxDummyGridColumnsManager::GetUnsavedColumnsLayout() {
  if (!fUnsavedColumnsLayout) fUnsavedColumnsLayout = GetLayouts()->New();
  return fUnsavedColumnsLayout;
}

}  // namespace kx
