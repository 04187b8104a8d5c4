/*
 * Keeps a tree of persistent objects in which an owner frees its members and a member points back
 * to its owner. The list and the fOwner links change together: AddMember sets both and Remove
 * clears both. A member's destructor calls Remove on its owner, so deleting a member also unlinks
 * it. Saving writes a count and then the members in list order, and loading adds them back in that
 * order.
 */
#include "persist/uHierarchicalPersistent.h"

#include <utility>

namespace kx {

TKxHierarchicalPersistent::~TKxHierarchicalPersistent() {
  if (fOwner != nullptr) fOwner->Remove(this);
  ClearMembers();
}

void TKxHierarchicalPersistent::Clear() {
  ClearData();
  ClearMembers();
}

void TKxHierarchicalPersistent::ClearMembers() {
  // The list leaves the object before the first delete because each member's destructor calls
  // Remove on this owner. With fMembers empty that call returns at once; otherwise it would
  // shorten the list while the loop walks it by index.
  const Ref<IKxList<TKxHierarchicalPersistent*>> members = std::move(fMembers);
  fMembers = nullptr;
  if (!members) return;
  const int count = members->GetCount();
  for (int i = 0; i < count; ++i) delete members->GetItem(i);
}

int TKxHierarchicalPersistent::AddMember(TKxHierarchicalPersistent* AMember) {
  Assert(AMember != nullptr, KxHierarchicalPersistentUnit, __LINE__);
  // The object itself or one of its owners as its member would own itself: freed never, or
  // twice, each through the other.
  for (const TKxHierarchicalPersistent* owner = this; owner != nullptr; owner = owner->fOwner)
    Assert(owner != AMember, KxHierarchicalPersistentUnit, __LINE__);
  // The old owner lets go first, so the member is not left in two lists. Adding the first of three
  // members to the same owner again returns index 2.
  if (AMember->fOwner != nullptr) AMember->fOwner->Remove(AMember);
  if (!fMembers) fMembers = CFxCollectionsFactory<TKxHierarchicalPersistent*>::NewList();
  const int index = fMembers->Add(AMember);
  AMember->fOwner = this;
  return index;
}

void TKxHierarchicalPersistent::Remove(TKxHierarchicalPersistent* AMember) {
  if (!fMembers) return;
  const int index = fMembers->IndexOf(AMember);
  if (index < 0) return;
  fMembers->Delete(index);
  AMember->fOwner = nullptr;
}

void TKxHierarchicalPersistent::Delete(int AIndex) {
  // The member's destructor takes it out of the list through Remove, so the list needs no Delete
  // here.
  if (AIndex >= 0 && AIndex < Count()) delete fMembers->GetItem(AIndex);
}

void TKxHierarchicalPersistent::MoveMember(int ACurIndex, int ANewIndex) {
  Assert(fMembers && ACurIndex >= 0 && ACurIndex < Count() && ANewIndex >= 0 && ANewIndex < Count(),
         KxHierarchicalPersistentUnit, __LINE__);
  fMembers->Move(ACurIndex, ANewIndex);
}

void TKxHierarchicalPersistent::SortMembers(const Ref<IComparer<TKxHierarchicalPersistent*>>& AComparer) {
  if (fMembers) fMembers->Sort(AComparer);
}

void TKxHierarchicalPersistent::WriteMembers(TKxWriter& AWriter) {
  const int count = Count();
  AWriter.WriteInteger(count);
  for (int i = 0; i < count; ++i) AWriter.WriteObject(fMembers->GetItem(i));
}

void TKxHierarchicalPersistent::ReadMembers(TKxReader& AReader) {
  ClearMembers();
  const int count = AReader.ReadInteger();
  for (int i = 0; i < count; ++i) {
    TKxPersistent* object = AReader.ReadObject(nullptr);
    auto* member = dynamic_cast<TKxHierarchicalPersistent*>(object);
    if (member == nullptr) {
      // A null object ends here too, and deleting null does nothing. Members read earlier stay in
      // the list.
      delete object;
      throw EInvalidCast(SInvalidCast);
    }
    AddMember(member);
  }
}

}  // namespace kx
