/*
 * Keeps a tree of components as links in both directions: the parent's child list and the child's
 * fParent. Add and SetItemIndex work through Insert, and Remove works through Delete; each of
 * these two changes the list first and then calls SetParent, which runs the hooks around the
 * pointer change. Deleting a node detaches it from its parent, and the loops that free children
 * rely on that to end. The holder at the end watches one foreign component through free
 * notifications and keeps a name and class that outlive the pointer.
 */
#include "bo/uKxHierarchicalComponents.h"

#include <algorithm>

#include "platform/ui/Controls.h"

namespace kx {

namespace {

[[noreturn]] void RaiseHierarchical(std::int32_t ACode, StringView AMessage) {
  throw KxError(ACode, AMessage, esSerious);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TKxHierarchicalComponent

const TClassInfo& TKxHierarchicalComponent::StaticClassInfo() {
  static const TClassInfo info(u"TKxHierarchicalComponent", &TComponent::StaticClassInfo(),
                               {Published(u"Count", &TKxHierarchicalComponent::GetCount),
                                Published(u"ItemIndex", &TKxHierarchicalComponent::GetItemIndex,
                                          &TKxHierarchicalComponent::SetItemIndex),
                                Published(u"Parent", &TKxHierarchicalComponent::GetParent)});
  return info;
}

TKxHierarchicalComponent::~TKxHierarchicalComponent() {
  try {
    // Detaching here also shortens the parent's list, so a loop that deletes children ends because
    // each deleted child removes itself. The hooks that run are this class's own versions, as the
    // descendant part is already destroyed.
    if (fParent != nullptr) fParent->Remove(this);
    while (GetCount() > 0) delete GetItem(GetCount() - 1);
  } catch (...) {
    // Destructors never throw; a child list in order cannot fail here.
  }
  fItems.reset();
}

void TKxHierarchicalComponent::Add(TKxHierarchicalComponent* Item) { Insert(GetCount(), Item); }

void TKxHierarchicalComponent::Insert(int Index, TKxHierarchicalComponent* Item) {
  // A move must therefore take the node out of its old parent first.
  if (Item->fParent != nullptr) RaiseHierarchical(KxErrHierarchicalInsertAgain, SKxHierarchicalInsertAgain);
  if (!fItems) fItems = std::make_unique<TList>();
  // The list goes first: if it rejects the index, Item still has no parent and nothing needs
  // undoing.
  fItems->Insert(Index, Item);
  Item->SetParent(this);
}

void TKxHierarchicalComponent::Remove(TKxHierarchicalComponent* Item) {
  const int index = IndexOf(Item);
  if (index < 0) RaiseHierarchical(KxErrHierarchicalNotFound, SKxHierarchicalNotFound);
  Delete(index);
}

void TKxHierarchicalComponent::Delete(int Index) {
  if (!fItems || Index < 0 || Index >= fItems->Count())
    RaiseHierarchical(KxErrHierarchicalIndex, SKxHierarchicalIndex);
  // Fetched before the list forgets it; afterwards the caller is responsible for the detached
  // node.
  auto* child = static_cast<TKxHierarchicalComponent*>(fItems->Get(Index));
  fItems->Delete(Index);
  child->SetParent(nullptr);
}

TKxHierarchicalComponent* TKxHierarchicalComponent::GetItem(int Index) const {
  if (!fItems) RaiseHierarchical(KxErrHierarchicalIndex, SKxHierarchicalIndex);
  return static_cast<TKxHierarchicalComponent*>(fItems->Get(Index));
}

int TKxHierarchicalComponent::IndexOf(const TKxHierarchicalComponent* Item) const {
  return fItems ? fItems->IndexOf(const_cast<TKxHierarchicalComponent*>(Item)) : -1;
}

int TKxHierarchicalComponent::GetItemIndex() const { return fParent != nullptr ? fParent->IndexOf(this) : -1; }

void TKxHierarchicalComponent::SetItemIndex(int AValue) {
  TKxHierarchicalComponent* parent = fParent;
  if (parent == nullptr) return;
  // Clamped first: the place counts in the list before this node leaves it.
  const int index = std::max(0, std::min(AValue, parent->GetCount() - 1));
  // With children A, B, C, moving A to 5 clamps to 2; removing A leaves B, C, and inserting at 2
  // gives B, C, A.
  if (index == GetItemIndex()) return;
  // The node is briefly without a parent, so both hooks run twice, first for nullptr and then for
  // the same parent.
  parent->Remove(this);
  parent->Insert(index, this);
}

void TKxHierarchicalComponent::SetParent(TKxHierarchicalComponent* AValue) {
  if (AValue == fParent) return;
  // GetParent still answers the old parent here, but the list has already changed. GetItemIndex is
  // -1 in this hook both on leaving and on joining.
  ParentChanging(AValue);
  fParent = AValue;
  ParentChanged();
}

// The emptied list object stays, so HasChildList remains true afterwards.
void TKxHierarchicalComponent::Clear() {
  while (GetCount() > 0) delete GetItem(GetCount() - 1);
}

void TKxHierarchicalComponent::Assign(const TPersistent* ASource) {
  const auto* source = dynamic_cast<const TKxHierarchicalComponent*>(ASource);
  // A source that is not a node is left to TComponent, and the children stay untouched.
  if (source == nullptr) {
    TComponent::Assign(ASource);
    return;
  }
  // Only children are copied from here on; a descendant with data of its own has to copy it in its
  // override.
  Clear();
  for (int i = 0; i < source->GetCount(); ++i) {
    const TKxHierarchicalComponent* sourceChild = source->GetItem(i);
    // Made without an owner, so the copy is freed through its parent node.
    TKxHierarchicalComponent* child = sourceChild->ClassType()->Create(nullptr);
    // Attached before its subtree is filled, so the tree already holds the copy if the nested
    // Assign throws.
    Add(child);
    child->Assign(sourceChild);
  }
}

void TKxHierarchicalComponent::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) const {
  (void)ARoot;
  for (int i = 0; i < GetCount(); ++i) AProc(GetItem(i));
}

void TKxHierarchicalComponent::SetChildOrder(TComponent* AChild, int AOrder) {
  if (auto* child = dynamic_cast<TKxHierarchicalComponent*>(AChild)) child->SetItemIndex(AOrder);
}

void TKxHierarchicalComponent::SetParentComponent(TComponent* AValue) {
  // Needed first because Insert refuses a node that has a parent. A null or non-node AValue leaves
  // the node as a root.
  if (fParent != nullptr) fParent->Remove(this);
  if (auto* parent = dynamic_cast<TKxHierarchicalComponent*>(AValue)) parent->Add(this);
}

// ---------------------------------------------------------------------------------------------
// TKxComponentHolder

const TClassInfo& TKxComponentHolder::StaticClassInfo() {
  static const TClassInfo info(u"TKxComponentHolder", &TComponent::StaticClassInfo());
  return info;
}

TKxComponentHolder::~TKxComponentHolder() { SetComponent(nullptr); }

void TKxComponentHolder::SetComponent(TComponent* AValue) {
  // Setting the same component again does not refresh the remembered name, even if it was renamed
  // since.
  if (AValue == fComponent) return;
  if (fComponent != nullptr) fComponent->RemoveFreeNotification(this);
  // Setting nullptr thus forgets name and class too, unlike the held component's removal.
  fComponentName.clear();
  fComponent = AValue;
  fComponentClass = nullptr;
  if (AValue == nullptr) return;
  AValue->FreeNotification(this);
  fComponentName = AValue->GetName();
  fComponentClass = AValue->ClassInfo();
  if (const auto* control = dynamic_cast<const TControl*>(AValue); control != nullptr && fComponentName.empty()) {
    // An unnamed control (an edit made at run time) is found again by the control that holds it.
    for (const TWinControl* parent = control->Parent(); parent != nullptr; parent = parent->Parent()) {
      // For an unnamed edit on an unnamed panel on a form named Main, the loop passes the panel
      // and stops with the form's name and class. If no parent has a name, the class of the
      // outermost one remains.
      fComponentName = parent->GetName();
      fComponentClass = parent->ClassInfo();
      if (!fComponentName.empty()) break;
    }
  }
}

void TKxComponentHolder::Notification(TComponent* AComponent, TOperation AOperation) {
  if (AOperation == opRemove && AComponent != nullptr && AComponent == fComponent) {
    // Called before the pointer is cleared, so the handler can still read GetComponent.
    if (fOnFreeNotify) fOnFreeNotify(this, AComponent);
    fComponent = nullptr;
  }
  TComponent::Notification(AComponent, AOperation);
}

}  // namespace kx
