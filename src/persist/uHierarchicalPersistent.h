// The hierarchical persistent object: a persistent object that owns an ordered list of members
// of its own kind and knows its owner, so that a whole tree saves and loads as one object stream.
// The parameter family builds on it.
//
// Choices made here where the platform's behaviour is not fixed:
// - Remove takes a member's owner away only when the member was in this object's list, so an
//   object never loses the link to the owner that still holds it.
// - A stored member whose class is not hierarchical is freed before "Invalid class typecast" is
//   raised; nobody else would ever free it.
// - Descendants' own data goes with their own destructors; the base destructor leaves the owner
//   and frees the members.
// Sound behaviour where the original was not: adding an object to itself or to one of its own
// members (at any depth) is an assertion failure, since the tree would then own itself.
#pragma once

#include "core/KxCollections.h"
#include "persist/uKxPersistent.h"

namespace kx {

// Source unit named in this class's assertion messages.
inline constexpr StringView KxHierarchicalPersistentUnit = u"base/lib/Core/uHierarchicalPersistent";

class TKxHierarchicalPersistent : public TKxPersistent {
  KX_PERSISTENT_CLASS(TKxHierarchicalPersistent, TKxPersistent)

 public:
  TKxHierarchicalPersistent() = default;
  // Leaves the owner, then frees the members.
  ~TKxHierarchicalPersistent() override;

  // ClearData, then ClearMembers.
  void Clear() override;
  // The object's own data; nothing here.
  virtual void ClearData() {}
  // Takes the list out of the object, then frees every member in list order.
  virtual void ClearMembers();

  TKxHierarchicalPersistent* Owner() const { return fOwner; }
  int Count() const { return fMembers ? fMembers->GetCount() : 0; }

  // Appends AMember, taking it from its owner first (its own owner too: it then moves to the end);
  // the member's index. The object itself or one of its owners is refused with an assertion
  // failure (it would own itself), and nothing changes.
  int AddMember(TKxHierarchicalPersistent* AMember);
  // Takes the first occurrence of AMember out of the list and clears its owner; nothing when it
  // is not there.
  void Remove(TKxHierarchicalPersistent* AMember);
  // Frees the member at AIndex; an index out of range is ignored.
  void Delete(int AIndex);
  // Assertion failure without a list or with an index out of range.
  void MoveMember(int ACurIndex, int ANewIndex);
  void SortMembers(const Ref<IComparer<TKxHierarchicalPersistent*>>& AComparer);

  // The member part of an object's stream data: the count, then each member as an object.
  void ReadMembers(TKxReader& AReader);
  void WriteMembers(TKxWriter& AWriter);

 protected:
  TKxHierarchicalPersistent* fOwner = nullptr;
  // Nil until the first member is added, and again after ClearMembers.
  Ref<IKxList<TKxHierarchicalPersistent*>> fMembers;
};

}  // namespace kx
