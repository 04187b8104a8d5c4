/*
 * Checks how persistent nodes own their members: adding, moving, removing, deleting, sorting and
 * streaming them. A node has at most one owner, so the tests look at both sides of the link, the
 * owner's list and the member's Owner(), after each kind of change. Members are created on the
 * heap and handed over with AddMember, while the outermost owners live on the stack.
 */
#include "persist/uHierarchicalPersistent.h"

#include <gtest/gtest.h>

#include "fakes/ExceptionText.h"
#include "fakes/FakePersistent.h"

namespace kx {
namespace {

using KxHierarchicalPersistent = PersistentFixture;

// Joins the member names in list order, so that one comparison checks membership, count and order
// together.
String Names(const TTestNode& ANode) {
  String names;
  for (int i = 0; i < ANode.Count(); ++i) names += ANode.Member(i)->Name;
  return names;
}

TEST_F(KxHierarchicalPersistent, ANewObjectHasNoMembersAndIgnoresDeleteAndRemove) {
  TTestNode node;
  TTestNode owner;
  auto* other = new TTestNode(u"o");
  owner.AddMember(other);
  EXPECT_EQ(node.Count(), 0);
  node.Delete(0);
  // The node passed belongs to another owner, and that link must survive a Remove on the wrong
  // object.
  node.Remove(other);
  EXPECT_EQ(other->Owner(), &owner);
  EXPECT_EQ(owner.Count(), 1);
}

TEST_F(KxHierarchicalPersistent, AddingMovesAMemberFromItsOwner) {
  TTestNode first;
  TTestNode second;
  auto* a = new TTestNode(u"a");
  first.AddMember(a);
  first.AddMember(new TTestNode(u"b"));
  // AddMember returns the member's index in its new owner. It also takes the member out of the old
  // list, so no node is listed twice.
  EXPECT_EQ(second.AddMember(a), 0);
  EXPECT_EQ(first.Count(), 1);
  EXPECT_EQ(a->Owner(), &second);

  second.AddMember(new TTestNode(u"c"));
  second.AddMember(new TTestNode(u"d"));
  // The list is a, c, d before the call. Taking a out first leaves c, d, so its new index is 2 and
  // not 3.
  EXPECT_EQ(second.AddMember(a), 2);  // again to its own owner: to the end
  EXPECT_EQ(Names(second), u"cda");
}

TEST_F(KxHierarchicalPersistent, AnObjectOrOneOfItsOwnersIsRefusedAsItsMember) {
  TTestNode root(u"r");
  auto* child = new TTestNode(u"c");
  auto* grandchild = new TTestNode(u"g");
  root.AddMember(child);
  child->AddMember(grandchild);
  struct Case {
    const char* name;
    TTestNode* target;
    TTestNode* member;
  };
  // Each of these would close a ring in which a node is its own owner, directly or through others.
  const Case cases[] = {
      {"itself", child, child},
      {"its owner", child, &root},
      {"its owner's owner", grandchild, &root},
      {"a member's own owner", grandchild, child},
  };
  for (const Case& c : cases) {
    // The first 57 characters end right after the unit name, which leaves the line number out of
    // the comparison.
    EXPECT_EQ(MessageOf<EAssertionFailed>([&] { c.target->AddMember(c.member); }).substr(0, 57),
              u"Assertion failure (base/lib/Core/uHierarchicalPersistent,")
        << c.name;
    // The refusal must come before the member is taken from its old owner, so the whole tree is
    // checked for being unchanged.
    EXPECT_EQ(root.Owner(), nullptr) << c.name;
    EXPECT_EQ(child->Owner(), &root) << c.name;
    EXPECT_EQ(grandchild->Owner(), child) << c.name;
    EXPECT_EQ(Names(root), u"c") << c.name;
    EXPECT_EQ(Names(*child), u"g") << c.name;
    EXPECT_EQ(grandchild->Count(), 0) << c.name;
  }
  // A node of another branch is still taken over as before.
  EXPECT_EQ(child->AddMember(new TTestNode(u"h")), 1);
}

TEST_F(KxHierarchicalPersistent, RemoveAndDeleteLeaveOtherOwnersAlone) {
  TTestNode first;
  TTestNode second;
  auto* a = new TTestNode(u"a");
  auto* b = new TTestNode(u"b");
  first.AddMember(a);
  second.AddMember(b);
  first.Remove(b);  // not a member of first: its owner stays
  EXPECT_EQ(b->Owner(), &second);
  EXPECT_EQ(second.Count(), 1);

  // Remove only cuts the link and leaves the node alive without an owner, so the test has to free
  // it itself.
  first.Remove(a);
  EXPECT_EQ(a->Owner(), nullptr);
  EXPECT_EQ(first.Count(), 0);
  delete a;

  second.AddMember(new TTestNode(u"c"));
  // Indexes outside the list are ignored here, whereas MoveMember raises for them.
  second.Delete(5);
  second.Delete(-1);
  EXPECT_EQ(Names(second), u"bc");
  second.Delete(0);
  EXPECT_EQ(Names(second), u"c");
}

TEST_F(KxHierarchicalPersistent, FreeingAMemberTakesItOutOfItsOwner) {
  TTestNode owner;
  auto* a = new TTestNode(u"a");
  a->AddMember(new TTestNode(u"a1"));
  owner.AddMember(a);
  owner.AddMember(new TTestNode(u"b"));
  // The member leaves its owner's list as it is destroyed; otherwise the owner would keep a
  // pointer to freed memory.
  delete a;
  EXPECT_EQ(Names(owner), u"b");
}

TEST_F(KxHierarchicalPersistent, ClearMembersDropsTheListAndTheNextAddMakesANewOne) {
  TTestNode owner(u"kept");
  owner.AddMember(new TTestNode(u"a"));
  owner.ClearMembers();
  EXPECT_EQ(owner.Count(), 0);
  // Even a move from 0 to 0 raises, since there is no member at index 0.
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { owner.MoveMember(0, 0); }).substr(0, 57),
            u"Assertion failure (base/lib/Core/uHierarchicalPersistent,");
  EXPECT_EQ(owner.AddMember(new TTestNode(u"b")), 0);
  owner.Clear();
  EXPECT_EQ(owner.Count(), 0);
  EXPECT_EQ(owner.Name, u"kept");  // the node's own data is not part of the base's ClearData
}

TEST_F(KxHierarchicalPersistent, MovesAndSortsMembers) {
  TTestNode owner;
  for (const char16_t* name : {u"x", u"y", u"z"}) owner.AddMember(new TTestNode(name));
  // The target is the index after the move: x is taken out, y and z close up, and x lands at index
  // 2.
  owner.MoveMember(0, 2);
  EXPECT_EQ(Names(owner), u"yzx");
  // Three members allow the indexes 0 to 2, so a target of 3 is refused even though it is just one
  // past the end. A refused move leaves the order as it was.
  for (const auto& move : {std::pair{0, 3}, std::pair{-1, 0}, std::pair{1, 3}}) {
    EXPECT_NE(MessageOf<EAssertionFailed>([&] { owner.MoveMember(move.first, move.second); }), u"<no exception>");
  }
  EXPECT_EQ(Names(owner), u"yzx");

  // The comparer receives base class pointers. The casts hold because this test adds only
  // TTestNode members.
  owner.SortMembers(TComparer<TKxHierarchicalPersistent*>::Construct(
      [](TKxHierarchicalPersistent* const& a, TKxHierarchicalPersistent* const& b) {
        return static_cast<TTestNode*>(a)->Name.compare(static_cast<TTestNode*>(b)->Name);
      }));
  EXPECT_EQ(Names(owner), u"xyz");
}

TEST_F(KxHierarchicalPersistent, MembersTravelInOrderAndComeBackOwned) {
  TTestNode owner(u"o");
  owner.AddMember(new TTestNode(u"a"));
  owner.AddMember(new TTestOther(u"b"));
  owner.AddMember(new TTestNode(u"c"));
  const TBytes bytes = owner.SaveToBytes();
  // After its name, 6F for o, the owner gives its member count, 02 03, and the members follow in
  // list order, each with a count of 0. The start of a record depends on the class: only b, the
  // one TTestOther, begins with 03 F6 01.
  EXPECT_EQ(ToHex(bytes),
            "03 F5 01 06 01 6F 02 03 03 F5 01 06 01 61 02 00 03 F6 01 06 01 62 02 00 03 F5 01 06 01 63 02 00");

  TTestNode copy;
  // Loading replaces the members already there, so "old" must be gone afterwards.
  copy.AddMember(new TTestNode(u"old"));
  copy.LoadFromBytes(bytes);
  ASSERT_EQ(Names(copy), u"abc");
  const char16_t* classes[] = {u"TTestNode", u"TTestOther", u"TTestNode"};
  for (int i = 0; i < 3; ++i) {
    // Each member comes back as a new object of its original class, owned by the copy and not
    // shared with the source.
    EXPECT_EQ(copy.Member(i)->ClassName(), classes[i]);
    EXPECT_EQ(copy.Member(i)->Owner(), &copy);
    EXPECT_NE(copy.Member(i), owner.Member(i));
  }
}

}  // namespace
}  // namespace kx
