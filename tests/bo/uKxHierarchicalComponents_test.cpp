/*
 * Tests two things: a tree of components in which a parent holds and frees its children, and a
 * holder that remembers a component by name and class after it is gone. The tree tests use nodes
 * that write their parent changes and their destruction to one shared journal, so both the
 * resulting order of children and the sequence of notifications can be compared. The holder tests
 * build small control hierarchies and watch which control is remembered and when the free notice
 * comes. Nodes are mostly heap objects handed to a parent; those on the stack must be out of the
 * tree before their parent dies.
 */
#include "bo/uKxHierarchicalComponents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/ExceptionText.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/UiStartup.h"

namespace kx {
namespace {

// What the nodes of a test did, in order: "<caption> changing <new parent>", "<caption> changed",
// "<caption> freed".
std::vector<std::string>& Journal() {
  // Shared by all nodes in the process, because destructors write to it too. The fixture's root
  // dies after TearDown and still adds its line then, which is why SetUp clears the journal again.
  static std::vector<std::string> journal;
  return journal;
}

std::string Utf8(const String& AText) { return StringToUtf8(AText); }

class TTestNode : public TKxHierarchicalComponent {
  KX_HIERARCHICAL_CLASS(TTestNode)
 public:
  explicit TTestNode(TComponent* AOwner, String ACaption = String()) : TKxHierarchicalComponent(AOwner) {
    Caption = std::move(ACaption);
  }
  // A derived destructor body runs before the base destructor, so a node reports itself before any
  // children that the base goes on to free.
  ~TTestNode() override { Journal().push_back(Utf8(Caption) + " freed"); }

  String GetDisplayName() const override { return Caption; }
  void ParentChanging(TKxHierarchicalComponent* ANewParent) override {
    Journal().push_back(Utf8(Caption) + " changing " +
                        (ANewParent != nullptr ? Utf8(ANewParent->GetDisplayName()) : std::string("nil")));
  }
  void ParentChanged() override { Journal().push_back(Utf8(Caption) + " changed"); }
  void Assign(const TPersistent* ASource) override {
    // Only a node of this family has a caption to copy. For any other source the cast gives null
    // and the inherited Assign decides, which ends in EConvertError for a plain component.
    if (const auto* source = dynamic_cast<const TTestNode*>(ASource)) Caption = source->Caption;
    TKxHierarchicalComponent::Assign(ASource);
  }

  String Caption;
};

class TOtherNode : public TTestNode {
  // Gives this class an identity of its own, so the copy test can tell whether a subtree was
  // rebuilt with the source's classes or with the base class.
  KX_HIERARCHICAL_CLASS(TOtherNode)
 public:
  using TTestNode::TTestNode;
};

// The display names of a node's children, in order.
std::vector<String> Children(const TKxHierarchicalComponent& ANode) {
  std::vector<String> names;
  for (int i = 0; i < ANode.GetCount(); ++i) names.push_back(ANode.GetItem(i)->GetDisplayName());
  return names;
}

class HierarchicalComponentTest : public ::testing::Test {
 protected:
  void SetUp() override { Journal().clear(); }
  void TearDown() override { Journal().clear(); }

  // A root with the children "a", "b", "c".
  void MakeThree() {
    // The nodes have no owner, so root alone frees them. The journal is cleared afterwards to keep
    // the entries made by these additions out of what a test compares.
    for (const char16_t* caption : {u"a", u"b", u"c"}) root.Add(new TTestNode(nullptr, caption));
    Journal().clear();
  }

  TTestNode root{nullptr, u"root"};
};

struct TErrorCase {
  const char* name;
  // Receives the shared root, so one case can leave children behind for the next.
  std::function<void(TKxHierarchicalComponent&)> call;
  std::int32_t code;
  StringView message;
};

TEST_F(HierarchicalComponentTest, ANewNodeHasNoChildListAndTheFrameworkErrorsNameWhatWentWrong) {
  EXPECT_EQ(root.GetCount(), 0);
  EXPECT_EQ(root.GetItemIndex(), -1);
  EXPECT_FALSE(root.HasChildList());
  EXPECT_EQ(root.IndexOf(&root), -1);
  EXPECT_EQ(root.GetParent(), nullptr);
  EXPECT_FALSE(root.HasParent());
  root.SetItemIndex(3);  // without a parent nothing happens
  EXPECT_EQ(root.GetItemIndex(), -1);

  TTestNode stranger(nullptr, u"stranger");
  TTestNode owned(nullptr, u"owned");
  TTestNode otherParent(nullptr, u"other");
  // Gives the node a parent, which is what makes the later attempt to insert it into root an
  // error.
  otherParent.Add(&owned);
  // The order of the cases matters. The first two need root without a child list, the third adds
  // "x" and then fails on index 1, and the case that adds a child again relies on "x" being item
  // 0.
  const TErrorCase cases[] = {
      {"GetItem without a child list", [](auto& n) { n.GetItem(0); }, 1753, u"Chybný index pre určenie položky"},
      {"Delete without a child list", [](auto& n) { n.Delete(0); }, 1753, u"Chybný index pre určenie položky"},
      {"Delete past the children", [](auto& n) {
         n.Add(new TTestNode(nullptr, u"x"));
         n.Delete(1);
       }, 1753,
       u"Chybný index pre určenie položky"},
      {"Delete before the children", [](auto& n) { n.Delete(-1); }, 1753, u"Chybný index pre určenie položky"},
      {"Insert of a child of another node", [&](auto& n) { n.Insert(0, &owned); }, 1754,
       u"Položku nie je možné opakovane vložiť"},
      {"Add of a child of this node", [](auto& n) { n.Add(n.GetItem(0)); }, 1754,
       u"Položku nie je možné opakovane vložiť"},
      {"Remove of a stranger", [&](auto& n) { n.Remove(&stranger); }, 1755, u"Položka nebola nájdená"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call(root);
      ADD_FAILURE() << "no error";
    } catch (const KxError& e) {
      EXPECT_EQ(e.ErrorCode(), c.code);
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.Severity(), esSerious);
    }
  }
  // The refused inserts changed nothing.
  EXPECT_EQ(Children(root), (std::vector<String>{u"x"}));
  EXPECT_EQ(owned.GetParent(), &otherParent);
  EXPECT_EQ(Children(otherParent), (std::vector<String>{u"owned"}));
  // The node lives on the stack and a parent frees its remaining children. As otherParent was
  // declared later, it is destroyed first, so the node has to be taken out before the scope ends.
  otherParent.Remove(&owned);
}

TEST_F(HierarchicalComponentTest, InsertAndDeleteMoveNodesAndTellThemOfTheirNewParent) {
  auto* a = new TTestNode(nullptr, u"a");
  auto* b = new TTestNode(nullptr, u"b");
  auto* c = new TTestNode(nullptr, u"c");
  root.Add(a);
  // Inserting at an occupied index pushes the later children back: "a" becomes "b, a", and then
  // "c" at 1 gives "b, c, a".
  root.Insert(0, b);
  root.Insert(1, c);
  EXPECT_EQ(Children(root), (std::vector<String>{u"b", u"c", u"a"}));
  EXPECT_EQ(a->GetParent(), &root);
  EXPECT_EQ(a->GetItemIndex(), 2);
  EXPECT_EQ(root.IndexOf(c), 1);
  EXPECT_TRUE(a->HasParent());
  EXPECT_EQ(a->GetParentComponent(), &root);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"a changing root", "a changed", "b changing root", "b changed",
                                                 "c changing root", "c changed"}));
  // An index outside 0..Count is the list's own error.
  TTestNode lost(nullptr, u"lost");
  // With three children the valid insert positions are 0 to 3. Once a child list exists, a bad
  // index for Insert or GetItem raises EListError and not the coded error seen on a node without a
  // list.
  EXPECT_EQ(MessageOf<EListError>([&] { root.Insert(5, &lost); }), u"List index out of bounds (5)");
  EXPECT_EQ(lost.GetParent(), nullptr);
  EXPECT_EQ(MessageOf<EListError>([&] { root.GetItem(3); }), u"List index out of bounds (3)");
  Journal().clear();

  // Delete takes the child out without freeing it; Remove finds it first.
  root.Delete(0);
  EXPECT_EQ(b->GetParent(), nullptr);
  EXPECT_EQ(b->GetItemIndex(), -1);
  root.Remove(a);
  EXPECT_EQ(Children(root), (std::vector<String>{u"c"}));
  EXPECT_EQ(Journal(), (std::vector<std::string>{"b changing nil", "b changed", "a changing nil", "a changed"}));
  // Both nodes left the tree through Delete and Remove, so root no longer frees them and the test
  // has to.
  delete a;
  delete b;
}

TEST_F(HierarchicalComponentTest, ItemIndexClampsTheNewPlaceToTheSiblings) {
  // The value counts places after the node has been taken out. For "a" := 1 the siblings "b, c"
  // remain and "a" goes in at 1, giving "b, a, c"; for "a" := 5 the place is cut to 2, the end.
  struct TCase {
    const char* node;
    int value;
    std::vector<String> order;
  } const cases[] = {
      {"a", 5, {u"b", u"c", u"a"}},   // past the end: last
      {"c", -2, {u"c", u"a", u"b"}},  // before the start: first
      {"a", 1, {u"b", u"a", u"c"}},
      {"c", 0, {u"c", u"a", u"b"}},
      {"b", 1, {u"a", u"b", u"c"}},   // its own place: nothing happens
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.node) + " := " + std::to_string(c.value));
    // Root is kept from one case to the next, so the children of the previous case have to go
    // first.
    root.Clear();
    MakeThree();
    // Turns the letter into the starting index: "c" gives 2, matching the order in which MakeThree
    // adds the nodes.
    TKxHierarchicalComponent* node = root.GetItem(c.node[0] - 'a');
    node->SetItemIndex(c.value);
    EXPECT_EQ(Children(root), c.order);
    EXPECT_EQ(node->GetParent(), &root);
  }
  // A move passes through "no parent" and back; its own place changes nothing at all.
  root.Clear();
  MakeThree();
  root.GetItem(1)->SetItemIndex(1);
  EXPECT_TRUE(Journal().empty());
  root.GetItem(0)->SetItemIndex(2);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"a changing nil", "a changed", "a changing root", "a changed"}));
}

TEST_F(HierarchicalComponentTest, FreeingAChildLeavesItsParentAndFreeingAParentFreesTheSubtree) {
  MakeThree();
  auto* grandchild = new TTestNode(nullptr, u"b1");
  root.GetItem(1)->Add(grandchild);
  Journal().clear();

  // The destructor has to take the node out of root's list, or root would keep a dangling pointer
  // and free it again later.
  delete root.GetItem(0);
  EXPECT_EQ(Children(root), (std::vector<String>{u"b", u"c"}));

  // A node owned by a component is freed by its owner all the same and leaves the tree.
  {
    // The owner goes out of scope at the end of this block and frees "d", although "d" is also a
    // child of root. The count is 3 inside the block and drops to two children after it.
    TComponent owner(nullptr);
    root.Add(new TTestNode(&owner, u"d"));
    EXPECT_EQ(root.GetCount(), 3);
  }
  EXPECT_EQ(Children(root), (std::vector<String>{u"b", u"c"}));
  Journal().clear();

  // Clearing journals only the "freed" lines. Delete and Remove, by contrast, tell the node that
  // its parent changes to nil.
  root.Clear();
  EXPECT_EQ(root.GetCount(), 0);
  // The last child first; a node's children go after it has left its parent.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"c freed", "b freed", "b1 freed"}));
}

TEST_F(HierarchicalComponentTest, AssignCopiesTheWholeSubtreeWithTheSourceClasses) {
  TTestNode source(nullptr, u"source");
  auto* a = new TTestNode(nullptr, u"a");
  auto* b = new TOtherNode(nullptr, u"b");
  source.Add(a);
  source.Add(b);
  b->Add(new TTestNode(nullptr, u"b1"));
  b->Add(new TOtherNode(nullptr, u"b2"));
  root.Add(new TTestNode(nullptr, u"old"));
  Journal().clear();

  // The old children are freed before anything is copied, hence "old freed" as the first entry.
  // The source's children are then recreated below root, level by level, with their captions.
  root.Assign(&source);
  EXPECT_EQ(Journal().front(), "old freed");
  EXPECT_EQ(root.Caption, u"source");
  ASSERT_EQ(Children(root), (std::vector<String>{u"a", u"b"}));
  TKxHierarchicalComponent* copyB = root.GetItem(1);
  EXPECT_NE(copyB, b);
  EXPECT_EQ(copyB->ClassType(), TOtherNode::StaticHierarchicalClass());
  EXPECT_EQ(root.GetItem(0)->ClassType(), TTestNode::StaticHierarchicalClass());
  // The copies have no owner, so the tree they were put in is what frees them.
  EXPECT_EQ(copyB->Owner(), nullptr);
  ASSERT_EQ(Children(*copyB), (std::vector<String>{u"b1", u"b2"}));
  EXPECT_EQ(copyB->GetItem(1)->ClassType(), TOtherNode::StaticHierarchicalClass());
  // The source keeps its own nodes.
  EXPECT_EQ(b->GetCount(), 2);
  EXPECT_EQ(a->GetParent(), &source);

  // Anything else is the inherited assignment.
  TComponent plain(nullptr);
  // The message names TKxHierarchicalComponent, although root is a TTestNode.
  EXPECT_EQ(MessageOf<EConvertError>([&] { root.Assign(&plain); }),
            u"Cannot assign a TComponent to a TKxHierarchicalComponent");
}

TEST_F(HierarchicalComponentTest, StreamingSeesParentAndChildPairs) {
  MakeThree();
  std::vector<String> streamed;
  // These nodes have no component name, so the caption is recorded instead. The cast holds because
  // MakeThree creates nothing but TTestNode children.
  root.GetChildren([&](TComponent* AChild) { streamed.push_back(AChild->GetName().empty()
                                                                     ? static_cast<TTestNode*>(AChild)->Caption
                                                                     : AChild->GetName()); },
                   &root);
  EXPECT_EQ(streamed, (std::vector<String>{u"a", u"b", u"c"}));

  root.SetChildOrder(root.GetItem(0), 2);
  EXPECT_EQ(Children(root), (std::vector<String>{u"b", u"c", u"a"}));

  // The reader hands a node its parent: it leaves the old one and comes last in the new one.
  TTestNode other(nullptr, u"other");
  other.Add(new TTestNode(nullptr, u"x"));
  TKxHierarchicalComponent* b = root.GetItem(0);
  b->SetParentComponent(&other);
  EXPECT_EQ(Children(root), (std::vector<String>{u"c", u"a"}));
  EXPECT_EQ(Children(other), (std::vector<String>{u"x", u"b"}));
  TComponent notANode(nullptr);
  // A component that is no tree node cannot become a parent, so the node only leaves its old one.
  // It then belongs to nobody and is deleted by hand below.
  b->SetParentComponent(&notANode);
  EXPECT_EQ(b->GetParent(), nullptr);
  delete b;

  // The published properties.
  TKxHierarchicalComponent* a = root.GetItem(1);
  EXPECT_EQ(GetPropValue(&root, u"Count"), Variant(2));
  EXPECT_EQ(GetPropValue(a, u"ItemIndex"), Variant(1));
  // Writing the property goes through the same move as SetItemIndex and puts "a" in front of "c".
  SetPropValue(a, u"ItemIndex", Variant(0));
  EXPECT_EQ(Children(root), (std::vector<String>{u"a", u"c"}));
  EXPECT_EQ(GetObjectProp(a, GetPropInfo(a, u"Parent")), &root);
}

// ---------------------------------------------------------------------------------------------

class ComponentHolderTest : public ::testing::Test {
 protected:
  void SetUp() override { InitializeUILibrary(); }
  void TearDown() override {
    // Undoes SetUp first and then resets the static style objects, so that no test hands style
    // state on to the next.
    FinalizeUILibrary();
    TStyleManager::Reset();
    TStyleEngine::Reset();
  }
};

TEST_F(ComponentHolderTest, AnUnnamedControlIsRememberedByItsFirstNamedParent) {
  auto* outer = new TPanel(nullptr);
  outer->SetName(u"PanelOuter");
  auto* inner = new TPanel(outer);
  inner->SetParent(outer);
  auto* edit = new TEdit(outer);
  // The parent chain is edit, inner, outer, and only outer has a name. The owner of both inner and
  // edit is outer, but the parent link is the one to follow.
  edit->SetParent(inner);

  TKxComponentHolder holder(nullptr);
  std::vector<std::pair<TObject*, TComponent*>> notices;
  holder.SetOnFreeNotify([&](TObject* ASender, TComponent* AComponent) { notices.emplace_back(ASender, AComponent); });
  holder.SetComponent(edit);
  EXPECT_EQ(holder.GetComponent(), edit);
  EXPECT_EQ(holder.GetComponentName(), u"PanelOuter");
  // The class belongs to the remembered control as well: TPanel from outer, not TEdit from the
  // held edit.
  EXPECT_EQ(holder.GetComponentClass(), &TPanel::StaticClassInfo());

  // Freeing the held control clears the pointer and raises one notice, but name and class stay so
  // that the holder still knows what it held.
  delete edit;
  EXPECT_EQ(holder.GetComponent(), nullptr);
  EXPECT_EQ(holder.GetComponentName(), u"PanelOuter");
  EXPECT_EQ(holder.GetComponentClass(), &TPanel::StaticClassInfo());
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].first, &holder);
  // Compares the address only; the edit is already destroyed and must not be dereferenced.
  EXPECT_EQ(notices[0].second, edit);

  // A named control is remembered by itself; nil forgets name and class.
  inner->SetName(u"PanelInner");
  holder.SetComponent(inner);
  EXPECT_EQ(holder.GetComponentName(), u"PanelInner");
  // Letting go on request is not a free, so no further notice is raised. Afterwards the holder no
  // longer watches inner, which dies with outer below.
  holder.SetComponent(nullptr);
  EXPECT_EQ(holder.GetComponentName(), u"");
  EXPECT_EQ(holder.GetComponentClass(), nullptr);
  EXPECT_EQ(notices.size(), 1u);
  delete outer;
  EXPECT_EQ(notices.size(), 1u);
}

TEST_F(ComponentHolderTest, WithoutANamedParentTheTopControlIsRememberedAndAPlainComponentByItself) {
  auto* top = new TPanel(nullptr);
  auto* edit = new TEdit(top);
  edit->SetParent(top);
  TKxComponentHolder holder(nullptr);
  // Both controls are unnamed, so the search ends at top, the last parent. The name stays empty
  // while the class is that of top.
  holder.SetComponent(edit);
  EXPECT_EQ(holder.GetComponentName(), u"");
  EXPECT_EQ(holder.GetComponentClass(), &TPanel::StaticClassInfo());

  TComponent plain(nullptr);
  // A plain component has no parent to climb, so its own class is taken. Switching to it also ends
  // the watch on the edit.
  holder.SetComponent(&plain);
  EXPECT_EQ(holder.GetComponentClass(), &TComponent::StaticClassInfo());
  delete top;  // the edit no longer reaches the holder
  EXPECT_EQ(holder.GetComponent(), &plain);
}

TEST_F(ComponentHolderTest, AFreedHolderNoLongerListensToItsComponent) {
  TComponent held(nullptr);
  held.SetName(u"Held");
  bool told = false;
  {
    // The holder dies before its component does, and its own destruction must not raise the free
    // notice.
    TKxComponentHolder holder(nullptr);
    holder.SetOnFreeNotify([&](TObject*, TComponent*) { told = true; });
    holder.SetComponent(&held);
    EXPECT_EQ(holder.GetComponentName(), u"Held");
    // Holding the same component again changes nothing.
    holder.SetComponent(&held);
    EXPECT_EQ(holder.GetComponent(), &held);
  }
  EXPECT_FALSE(told);
}

}  // namespace
}  // namespace kx
