/*
 * Keeps two kinds of ownership list consistent: components under an owner, and items in a
 * collection. Public calls such as InsertComponent or SetCollection do the checks and send the
 * notices, while Insert, Remove, InsertItem and RemoveItem change the list and the back pointer
 * together. Component notices travel down the owner tree through Notification, and free
 * notification links two components outside that tree in both directions. Collections report
 * changes through Changed, which stays silent while the update count is above zero. Destructors
 * unlink an object before its memory goes, so the lists hold no freed pointers.
 */
#include "platform/rtl/Classes.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <utility>

namespace kx {

template <>
PTypeInfo TypeInfoOf<TOperation>() {
  static const TTypeInfo info = EnumTypeInfo(u"TOperation", {u"opInsert", u"opRemove"});
  return &info;
}

template <>
PTypeInfo TypeInfoOf<TAlignment>() {
  static const TTypeInfo info = EnumTypeInfo(u"TAlignment", {u"taLeftJustify", u"taRightJustify", u"taCenter"});
  return &info;
}

bool IsValidIdent(StringView AIdent) {
  if (AIdent.empty()) return false;
  for (std::size_t i = 0; i < AIdent.size(); ++i) {
    const char16_t c = AIdent[i];
    const bool letter = c == u'_' || u_isalpha(c);
    // A digit passes everywhere but at index 0: "a1" is valid, "1a" is not.
    if (!letter && (i == 0 || !u_isdigit(c))) return false;
  }
  return true;
}

// ---- TPersistent ----

const TClassInfo& TPersistent::StaticClassInfo() {
  static const TClassInfo info(u"TPersistent", nullptr);
  return info;
}

void TPersistent::Assign(const TPersistent* ASource) {
  if (ASource == nullptr) AssignError(nullptr);
  ASource->AssignTo(this);
}

// Reached when the source class has no copy of its own for ADest. The error is raised on the
// destination, so the message names the source first and the destination second.
void TPersistent::AssignTo(TPersistent* ADest) const { ADest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* ASource) const {
  throw EConvertError(SAssignError, {ASource != nullptr ? ASource->ClassName() : String(u"nil"), ClassName()});
}

// ---- TComponent ----

const TClassInfo& TComponent::StaticClassInfo() {
  static const TClassInfo info(u"TComponent", &TPersistent::StaticClassInfo(),
                               {Published(u"Name", &TComponent::GetName, &TComponent::SetName),
                                Published(u"Tag", &TComponent::GetTag, &TComponent::SetTag)});
  return info;
}

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner != nullptr) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  // The order matters: the whole subtree is marked first, watchers hear next, then the children
  // go, and the owner is told last.
  Destroying();
  RemoveFreeNotifications();
  try {
    DestroyComponents();
  } catch (...) {
  }
  if (fOwner != nullptr) {
    try {
      fOwner->RemoveComponent(this);
    } catch (...) {
      // A handler threw before RemoveComponent reached its Remove. The entry is taken out
      // directly, or the owner would keep a pointer to freed memory and delete it again.
      if (fOwner != nullptr) fOwner->Remove(this);
    }
  }
}

TComponent* TComponent::Components(int AIndex) const {
  if (AIndex < 0 || AIndex >= ComponentCount()) throw EListError(SListIndexError, {AIndex});
  return fComponents[static_cast<std::size_t>(AIndex)];
}

int TComponent::ComponentIndex() const {
  if (fOwner == nullptr) return -1;
  auto& list = fOwner->fComponents;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(StringView AName) const {
  if (AName.empty()) return nullptr;
  for (TComponent* c : fComponents)
    if (SameText(c->fName, AName)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (AComponent == nullptr) return;
  // Checked before anything moves, so a duplicate name leaves the component with its old owner.
  // The empty current name makes a non-empty name count as new here.
  ValidateRename(AComponent, u"", AComponent->fName);
  if (AComponent->fOwner != nullptr) AComponent->fOwner->RemoveComponent(AComponent);
  Insert(AComponent);
  if (fComponentState.Contains(csDesigning)) AComponent->SetDesigning(true);
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent->fOwner != this) return;
  // Sent while the component is still in the list, so it hears of its own removal too and still
  // has its owner.
  Notification(AComponent, opRemove);
  Remove(AComponent);
}

void TComponent::DestroyComponents() {
  while (!fComponents.empty()) {
    TComponent* instance = fComponents.back();
    // Components that others watch tell the owner tree; the rest simply leave the list.
    if (instance->fComponentState.Contains(csFreeNotification) ||
        (fComponentState.Contains(csDesigning) && !fComponentState.Contains(csInline)))
      RemoveComponent(instance);
    else
      Remove(instance);
    // Both branches above have cleared the child's fOwner, so its destructor does not come back to
    // this list.
    delete instance;
  }
}

void TComponent::Insert(TComponent* AComponent) {
  fComponents.push_back(AComponent);
  AComponent->fOwner = this;
}

void TComponent::Remove(TComponent* AComponent) {
  AComponent->fOwner = nullptr;
  auto it = std::find(fComponents.begin(), fComponents.end(), AComponent);
  if (it != fComponents.end()) fComponents.erase(it);
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent == this) return;
  // Components of one owner hear of each other through their owner already.
  if (fOwner == nullptr || AComponent->fOwner != fOwner) {
    if (std::find(fFreeNotifies.begin(), fFreeNotifies.end(), AComponent) == fFreeNotifies.end()) {
      fFreeNotifies.push_back(AComponent);
      // Makes the link mutual. The entry was pushed first, so when the other side calls back it is
      // found and the recursion ends: A adds B, B adds A, A finds B.
      AComponent->FreeNotification(this);
    }
  }
  // Set even when no link was stored, because DestroyComponents reads it to decide whether a
  // child's removal must be announced.
  fComponentState.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr) return;
  RemoveNotification(AComponent);
  AComponent->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* AComponent) {
  auto it = std::find(fFreeNotifies.begin(), fFreeNotifies.end(), AComponent);
  if (it != fFreeNotifies.end()) fFreeNotifies.erase(it);
}

void TComponent::RemoveFreeNotifications() noexcept {
  // Each link is cut before its notice goes out, so a handler that does not pass the notice
  // on to TComponent cannot make this loop run forever.
  while (!fFreeNotifies.empty()) {
    TComponent* other = fFreeNotifies.back();
    fFreeNotifies.pop_back();
    other->RemoveNotification(this);
    try {
      other->Notification(this, opRemove);
    } catch (...) {
    }
  }
}

void TComponent::Notification(TComponent* AComponent, TOperation AOperation) {
  // Cuts the link on both sides, so a component already reported as removed is not reported again
  // when it is freed later.
  if (AOperation == opRemove && AComponent != nullptr) RemoveFreeNotification(AComponent);
  // A handler may remove components meanwhile: walk down and stay inside the list.
  std::size_t i = fComponents.size();
  while (i > 0) {
    --i;
    fComponents[i]->Notification(AComponent, AOperation);
    // With five components, a handler at index 4 that leaves only two brings i down to 2, and the
    // walk goes on at index 1.
    if (i > fComponents.size()) i = fComponents.size();
  }
}

void TComponent::ValidateRename(TComponent* AComponent, StringView ACurName, StringView ANewName) {
  const TComponent* found = FindComponent(ANewName);
  // A change of case alone passes, since SameText finds both names equal. A null AComponent turns
  // the duplicate test off, and an empty new name finds nothing to clash with.
  if (AComponent != nullptr && !SameText(ACurName, ANewName) && found != nullptr && found != AComponent)
    throw EComponentError(SDuplicateName, {ANewName});
  // While designing, the name must also be free among the components of each owner further up, as
  // far as the designing flag reaches.
  if (fComponentState.Contains(csDesigning) && fOwner != nullptr)
    fOwner->ValidateRename(AComponent, ACurName, ANewName);
}

void TComponent::SetName(const String& ANewName) {
  if (fName == ANewName) return;
  if (!ANewName.empty() && !IsValidIdent(ANewName)) throw EComponentError(SInvalidName, {ANewName});
  if (fOwner != nullptr)
    fOwner->ValidateRename(this, fName, ANewName);
  else
    ValidateRename(nullptr, fName, ANewName);
  fName = ANewName;
}

void TComponent::Loading() { fComponentState.Include(csLoading); }

void TComponent::Loaded() { fComponentState.Exclude(csLoading); }

void TComponent::Destroying() {
  // Ends the walk early when the owner's destruction has already marked this subtree.
  if (fComponentState.Contains(csDestroying)) return;
  fComponentState.Include(csDestroying);
  for (TComponent* c : fComponents) c->Destroying();
}

void TComponent::SetDesigning(bool AValue, bool ASetChildren) {
  if (AValue)
    fComponentState.Include(csDesigning);
  else
    fComponentState.Exclude(csDesigning);
  if (ASetChildren)
    for (TComponent* c : fComponents) c->SetDesigning(AValue);
}

// ---- collections ----

const TClassInfo& TCollectionItem::StaticClassInfo() {
  static const TClassInfo info(u"TCollectionItem", &TPersistent::StaticClassInfo());
  return info;
}

// Insertion happens inside the base constructor, so a Notify override that gets cnAdded sees an
// item whose derived part is not yet built.
TCollectionItem::TCollectionItem(TCollection* ACollection) { SetCollection(ACollection); }

TCollectionItem::~TCollectionItem() {
  if (fCollection != nullptr) {
    try {
      fCollection->RemoveItem(this);
    } catch (...) {
    }
  }
}

void TCollectionItem::SetCollection(TCollection* AValue) {
  if (fCollection == AValue) return;
  // The old collection lets go first, because RemoveItem clears fCollection and would wipe a link
  // set earlier. The new collection also gives a new ID.
  if (fCollection != nullptr) fCollection->RemoveItem(this);
  if (AValue != nullptr) AValue->InsertItem(this);
}

int TCollectionItem::Index() const {
  if (fCollection == nullptr) return -1;
  auto& items = fCollection->fItems;
  auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TCollectionItem::SetIndex(int AValue) {
  const int current = Index();
  if (current < 0 || current == AValue) return;
  auto& items = fCollection->fItems;
  if (AValue < 0 || AValue >= static_cast<int>(items.size())) throw EListError(SListIndexError, {AValue});
  // AValue is the final position, counted after the erase: moving A to 2 in A, B, C, D gives B, C,
  // D and then B, C, A, D.
  items.erase(items.begin() + current);
  items.insert(items.begin() + AValue, this);
  Changed(true);
}

void TCollectionItem::Changed(bool AAllItems) {
  if (fCollection != nullptr && fCollection->fUpdateCount == 0) fCollection->Update(AAllItems ? nullptr : this);
}

TPersistent* TCollectionItem::GetOwner() const { return fCollection; }

const TClassInfo& TCollection::StaticClassInfo() {
  static const TClassInfo info(u"TCollection", &TPersistent::StaticClassInfo());
  return info;
}

const TClassInfo& TOwnedCollection::StaticClassInfo() {
  static const TClassInfo info(u"TOwnedCollection", &TCollection::StaticClassInfo());
  return info;
}

TCollection::TCollection(TItemClass AItemClass) : fItemClass(std::move(AItemClass)) {}

TCollection::~TCollection() {
  // A count above zero keeps Changed from calling Update for each item freed below.
  fUpdateCount = 1;
  while (!fItems.empty()) FreeItem(fItems.back());
}

void TCollection::FreeItem(TCollectionItem* AItem) {
  // Taken out first, so the notice of its extraction sees the whole item.
  RemoveItem(AItem);
  delete AItem;
}

// Nothing is inserted here: the item's constructor does it through SetCollection, so an item class
// must hand the collection on to TCollectionItem.
TCollectionItem* TCollection::Add() { return fItemClass(this); }

TCollectionItem* TCollection::Insert(int AIndex) {
  TCollectionItem* item = Add();
  item->SetIndex(AIndex);
  return item;
}

void TCollection::Delete(int AIndex) {
  TCollectionItem* item = Items(AIndex);
  // Delete sends cnDeleting and then, through RemoveItem, cnExtracting; Clear sends only the
  // second.
  Notify(item, cnDeleting);
  FreeItem(item);
}

void TCollection::Clear() {
  if (fItems.empty()) return;
  // Groups the removals into one Update at the end, or none if the caller has its own update open.
  BeginUpdate();
  while (!fItems.empty()) FreeItem(fItems.back());
  EndUpdate();
}

TCollectionItem* TCollection::Items(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw EListError(SListIndexError, {AIndex});
  return fItems[static_cast<std::size_t>(AIndex)];
}

TCollectionItem* TCollection::FindItemID(int AID) const {
  for (TCollectionItem* item : fItems)
    if (item->fID == AID) return item;
  return nullptr;
}

void TCollection::EndUpdate() {
  // Only the outermost EndUpdate brings the count to zero and lets Changed through. The test keeps
  // an unpaired call from driving it negative.
  if (fUpdateCount > 0) --fUpdateCount;
  Changed();
}

void TCollection::Assign(const TPersistent* ASource) {
  if (const auto* source = dynamic_cast<const TCollection*>(ASource)) {
    BeginUpdate();
    try {
      Clear();
      for (TCollectionItem* item : source->fItems) Add()->Assign(item);
    } catch (...) {
      // Balances BeginUpdate before the error goes on; otherwise the count would stay raised and
      // later changes would go unreported.
      EndUpdate();
      throw;
    }
    EndUpdate();
    return;
  }
  // For a source that is no collection, its AssignTo may still know how to fill this one; null
  // ends in the error.
  TPersistent::Assign(ASource);
}

void TCollection::Changed() {
  if (fUpdateCount == 0) Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* AItem) {
  fItems.push_back(AItem);
  AItem->fCollection = this;
  // IDs count up and are not handed out again, so FindItemID still finds an item after SetIndex
  // has moved it.
  AItem->fID = fNextID++;
  Notify(AItem, cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* AItem) {
  auto it = std::find(fItems.begin(), fItems.end(), AItem);
  if (it != fItems.end()) fItems.erase(it);
  // Cleared before the notice, so a Notify override must use its own collection and not the item's
  // Collection().
  AItem->fCollection = nullptr;
  Notify(AItem, cnExtracting);
  Changed();
}

}  // namespace kx
