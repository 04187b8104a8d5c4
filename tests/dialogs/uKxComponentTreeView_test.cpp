/*
 * Checks a tree view that shows a hierarchy of components as nodes and edits both sides together.
 * The fixture builds root(a, b(b1), c), loads it into a tree on a form, and the tests add, delete,
 * drag or move nodes through the tree's own methods. Afterwards the components and the nodes are
 * each written out as text such as root(a,b(b1),c) and compared with one expected string, so a
 * change that reaches only one side fails. The node classes take their answers from plain fields,
 * and message boxes land in a scripted dialog object.
 */
#include "dialogs/uKxComponentTreeView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "DialogsTestSupport.h"
#include "app/KxScriptedDialogs.h"
#include "core/uKxError.h"
#include "dialogs/uCtlFunc.h"
#include "platform/ui/Forms.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {
namespace {

// A node whose answers the test sets.
class TItem : public TKxHierarchicalComponent {
  KX_HIERARCHICAL_CLASS(TItem)
 public:
  explicit TItem(TComponent* AOwner) : TKxHierarchicalComponent(AOwner) {}
  // Components the tree makes itself get no name in these tests, so they appear in the expected
  // shapes under their class name, as TItem or TLeaf.
  String GetDisplayName() const override { return GetName().empty() ? ClassType()->ClassName : GetName(); }
  int GetImageIndex() const override { return imageIndex; }
  int GetStateIndex() const override { return stateIndex; }
  bool CanChangePosition() const override { return canChangePosition; }
  bool CanMoveTo(TKxHierarchicalComponent* ANewParent) const override {
    return forbiddenParent == nullptr || ANewParent != forbiddenParent;
  }
  bool CanDelete() const override { return canDelete; }
  int imageIndex = 3;
  int stateIndex = 5;
  bool canChangePosition = true;
  bool canDelete = true;
  TKxHierarchicalComponent* forbiddenParent = nullptr;
};

// A leaf never stands under another leaf.
class TLeaf : public TItem {
  KX_HIERARCHICAL_CLASS(TLeaf)
 public:
  explicit TLeaf(TComponent* AOwner) : TItem(AOwner) {}
  // Asked of the class, without an instance. A null parent is accepted, because the cast of null
  // gives null.
  static bool ClassCanAcceptParent(TKxHierarchicalComponent* AParent) {
    return dynamic_cast<TLeaf*>(AParent) == nullptr;
  }
};

// A section comes with one leaf; a document with a leaf and a section.
class TSection : public TItem {
  KX_HIERARCHICAL_CLASS(TSection)
 public:
  explicit TSection(TComponent* AOwner) : TItem(AOwner) {}
  void AppendChildComponents(TKxHierarchicalComponentClassArray& AClassArray) const override {
    AClassArray = {TLeaf::StaticHierarchicalClass()};
  }
};

class TDocument : public TItem {
  KX_HIERARCHICAL_CLASS(TDocument)
 public:
  explicit TDocument(TComponent* AOwner) : TItem(AOwner) {}
  void AppendChildComponents(TKxHierarchicalComponentClassArray& AClassArray) const override {
    AClassArray = {TLeaf::StaticHierarchicalClass(), TSection::StaticHierarchicalClass()};
  }
};

class ComponentTreeTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    fInteractive = MakeRef<FakeInteractive>();
    SetApplicationContext(MakeRef<FakeContext>(fInteractive));
    fDialogs = MakeRef<TKxScriptedDialogs>();
    SetDialogs(fDialogs);
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 320, 300);
    tree = new TKxComponentTreeView(form.get());
    tree->SetParent(form.get());
    tree->SetBounds(8, 8, 300, 280);
    Rebuild();
  }
  // A fresh component tree: root(a, b(b1), c), loaded.
  void Rebuild() {
    // a, b, b1 and c are set anew here, so pointers taken before a call to Rebuild are stale after
    // it. The test tables therefore hold functions that fetch a component, not the component
    // itself.
    root = std::make_unique<TItem>(nullptr);
    root->SetName(u"root");
    a = Child(root.get(), u"a");
    b = Child(root.get(), u"b");
    b1 = Child(b, u"b1");
    c = Child(root.get(), u"c");
    tree->Load(root.get());
  }
  void TearDown() override {
    // The form goes first and takes the tree with it, so no node still refers to a component when
    // root is destroyed.
    form.reset();
    root.reset();
    SetDialogs(nullptr);
    SetApplicationContext(nullptr);
    DialogsTest::TearDown();
  }
  TItem* Child(TItem* AParent, const String& AName) {
    auto* item = new TItem(root.get() != nullptr ? root.get() : nullptr);
    item->SetName(AName);
    AParent->Add(item);
    return item;
  }
  // The components as "name(children)".
  static String Components(TKxHierarchicalComponent* AItem) {
    String text = AItem->GetDisplayName();
    if (AItem->GetCount() == 0) return text;
    text += u"(";
    for (int i = 0; i < AItem->GetCount(); ++i) text += (i > 0 ? u"," : u"") + Components(AItem->GetItem(i));
    return text + u")";
  }
  // The nodes the same way, every node's children made.
  String Nodes(PVirtualNode ANode) {
    // Must give the same format as Components, since ExpectShape compares both with one string.
    // Components hidden by a handler have no node and do not appear.
    String text = tree->Text(ANode, -1);
    if (tree->ChildCount(ANode) == 0) return text;
    text += u"(";
    int i = 0;
    for (PVirtualNode child = tree->GetFirstChild(ANode); child != nullptr; child = child->NextSibling())
      text += (i++ > 0 ? u"," : u"") + Nodes(child);
    return text + u")";
  }
  // A null node stands for the invisible root of the tree, whose first child is the node of the
  // loaded component.
  PVirtualNode Top() { return tree->GetFirstChild(nullptr); }
  PVirtualNode NodeOf(TKxHierarchicalComponent* AItem) {
    // A std::function and not auto, because the lambda calls itself through the captured
    // reference. The search goes depth first and gives null when the component has no node.
    std::function<PVirtualNode(PVirtualNode)> find = [&](PVirtualNode ANode) -> PVirtualNode {
      if (tree->NodeComponent(ANode) == AItem) return ANode;
      for (PVirtualNode child = tree->GetFirstChild(ANode); child != nullptr; child = child->NextSibling())
        if (PVirtualNode found = find(child)) return found;
      return nullptr;
    };
    return find(Top());
  }
  void Focus(TKxHierarchicalComponent* AItem) {
    tree->ClearSelection();
    tree->SetFocusedNode(NodeOf(AItem));
    tree->SetSelected(NodeOf(AItem), true);
  }
  // The trees agree and read as expected.
  void ExpectShape(const String& AShape) {
    EXPECT_EQ(Components(root.get()), AShape);
    EXPECT_EQ(Nodes(Top()), AShape);
  }
  std::vector<TKxDialogCall> Warnings() {
    std::vector<TKxDialogCall> calls;
    // The list covers the whole life of the current fDialogs, so a test that counts per round
    // installs a fresh one.
    for (const auto& call : fDialogs->Calls())
      if (call.Kind == TKxDialogKind::MessageEx) calls.push_back(call);
    return calls;
  }


 public:
  // Public, since the lambdas in the test tables reach these through a ComponentTreeTest
  // reference, which C++ refuses for protected members of a base class.
  Ref<FakeInteractive> fInteractive;
  Ref<TKxScriptedDialogs> fDialogs;
  std::unique_ptr<TForm> form;
  TKxComponentTreeView* tree = nullptr;
  std::unique_ptr<TItem> root;
  TItem *a = nullptr, *b = nullptr, *b1 = nullptr, *c = nullptr;
};

TEST_F(ComponentTreeTest, LoadShowsOneTopNodeWithTheComponentsBelow) {
  EXPECT_EQ(tree->ChildCount(nullptr), 1);
  EXPECT_EQ(tree->NodeComponent(Top()), root.get());
  EXPECT_TRUE(tree->Expanded(Top()));
  ExpectShape(u"root(a,b(b1),c)");
  EXPECT_TRUE(tree->HasChildren(NodeOf(b)));
  EXPECT_FALSE(tree->HasChildren(NodeOf(a)));
  // Changed after Load, so the expected 7 and 2 show that the tree asks the component when an
  // image is wanted.
  a->imageIndex = 7;
  a->stateIndex = 2;
  struct Case {
    TVTImageKind kind;
    int column;
    int index;
  };
  // Columns -1 and 0 both give the component's images: its image index for normal and selected,
  // its state index for state. An overlay, or a column such as 1, gives -1 for no image.
  for (const Case c : {Case{ikNormal, -1, 7}, Case{ikSelected, 0, 7}, Case{ikState, -1, 2}, Case{ikOverlay, 0, -1},
                       Case{ikNormal, 1, -1}})
    EXPECT_EQ(tree->ImageIndex(NodeOf(a), c.kind, c.column), c.index) << c.kind << " " << c.column;
  // Loading again starts over.
  tree->Load(root.get());
  EXPECT_EQ(tree->ChildCount(nullptr), 1);
}

TEST_F(ComponentTreeTest, HiddenChildrenGetNoNodeAndNoExpandButton) {
  tree->OnNodeIsHidden = [&](TCustomVirtualStringTree*, TKxHierarchicalComponent* AComponent, bool& AResult) {
    AResult = AComponent == b1 || AComponent == c;
  };
  tree->Load(root.get());
  EXPECT_EQ(Nodes(Top()), u"root(a,b)");
  // b still has the child component b1, but with b1 hidden there is nothing to open below it.
  EXPECT_FALSE(tree->HasChildren(NodeOf(b)));

  tree->OnNodeIsHidden = nullptr;
  tree->OnNodeHasChildren = [&](TCustomVirtualStringTree*, TKxHierarchicalComponent* AComponent, bool& AResult) {
    // For other components AResult keeps the value it came with. Answering false for b also
    // suppresses its child nodes, so b1 vanishes although no handler hides it.
    if (AComponent == b) AResult = false;
  };
  tree->Load(root.get());
  EXPECT_FALSE(tree->HasChildren(NodeOf(b)));
  EXPECT_EQ(Nodes(Top()), u"root(a,b,c)");
}

TEST_F(ComponentTreeTest, AClassThatRefusesTheParentRaisesAndAddsNothing) {
  // The first two additions succeed and stay: a TItem under a, a TLeaf under c. The third must
  // raise before anything is added, so the final shape has a single leaf under c.
  try {
    tree->AddComponentToNode(NodeOf(a), TItem::StaticHierarchicalClass());
    tree->AddComponentToNode(NodeOf(c), TLeaf::StaticHierarchicalClass());
    PVirtualNode leaf = tree->FocusedNode();
    tree->AddComponentToNode(leaf, TLeaf::StaticHierarchicalClass());
    ADD_FAILURE() << "no error";
  } catch (const KxError& E) {
    EXPECT_EQ(E.ErrorCode(), 2603);
    EXPECT_EQ(E.Message(), u"Triedu TLeaf nie je možné zaradiť do triedy TLeaf!");
  }
  ExpectShape(u"root(a(TItem),b(b1),c(TLeaf))");
}

// The document is made under a, then its leaf, then its section, then the section's leaf. Both
// handlers run once per component in that order, so created is 4 and added lists the four class
// names, parent first.
TEST_F(ComponentTreeTest, DefaultChildrenFollowRecursivelyAndTheAddedNodeEndsFocused) {
  int created = 0;
  std::vector<String> added;
  tree->AfterCreateComponent = [&](TCustomVirtualStringTree*, TKxHierarchicalComponent*& AComponent) {
    ++created;
    AComponent = nullptr;  // ignored: the made component is used
  };
  tree->AfterAddComponent = [&](TCustomVirtualStringTree* ATree, PVirtualNode& ANode) {
    added.push_back(static_cast<TKxComponentTreeView*>(ATree)->NodeComponent(ANode)->GetDisplayName());
  };
  Focus(a);
  PVirtualNode node = tree->AddComponentToFocusedNode(TDocument::StaticHierarchicalClass());
  ASSERT_NE(node, nullptr);
  ExpectShape(u"root(a(TDocument(TLeaf,TSection(TLeaf))),b(b1),c)");
  EXPECT_EQ(tree->FocusedNode(), node);
  EXPECT_TRUE(tree->Selected(node));
  EXPECT_EQ(tree->SelectedCount(), 1);
  EXPECT_EQ(created, 4);
  EXPECT_EQ(added, (std::vector<String>{u"TDocument", u"TLeaf", u"TSection", u"TLeaf"}));
  // This is the class made last in the recursion, the section's leaf, not the one that was asked
  // for.
  EXPECT_EQ(tree->LastInsertedClass(), TLeaf::StaticHierarchicalClass());
  // The new components belong to the root component.
  EXPECT_EQ(tree->NodeComponent(node)->Owner(), root.get());
}

// b has a previous sibling to move above and allows deletion, so it is the read-only state that
// stops these calls.
TEST_F(ComponentTreeTest, ReadOnlyAddsDeletesMovesAndDragsNothing) {
  CFxCtrls::SetReadOnly(tree, true);
  EXPECT_TRUE(tree->ReadOnly());
  Focus(b);
  EXPECT_EQ(tree->AddComponentToFocusedNode(TItem::StaticHierarchicalClass()), nullptr);
  tree->DeleteFocusedNode();
  EXPECT_FALSE(tree->MoveFocusedNode(mdUp));
  EXPECT_FALSE(tree->CanDrag(NodeOf(b)));
  ExpectShape(u"root(a,b(b1),c)");
  CFxCtrls::SetReadOnly(tree, false);
  EXPECT_FALSE(tree->ReadOnly());
  EXPECT_TRUE(tree->CanDrag(NodeOf(b)));
}

// The top node stays, c refuses through CanDelete, and b goes together with its child b1.
// Afterwards no node has the focus.
TEST_F(ComponentTreeTest, DeleteSparesTheTopNodeAndAsksTheComponent) {
  tree->SetFocusedNode(Top());
  tree->DeleteFocusedNode();
  c->canDelete = false;
  Focus(c);
  tree->DeleteFocusedNode();
  ExpectShape(u"root(a,b(b1),c)");
  Focus(b);
  tree->DeleteFocusedNode();
  ExpectShape(u"root(a,c)");
  EXPECT_EQ(tree->FocusedNode(), nullptr);
}

TEST_F(ComponentTreeTest, DropsMoveWithinTheRules) {
  struct Drop {
    const char* what;
    std::function<TItem*(ComponentTreeTest&)> dragged;
    std::function<TKxHierarchicalComponent*(ComponentTreeTest&)> target;
    TDropMode mode;
    const char16_t* shape;
  };
  // The top node has no siblings, so a drop above or below it lands inside, as first or last
  // child. Beside other nodes the dragged one joins their parent: c above b1 gives b(c,b1). On a
  // node means last child: a on c gives c(a).
  const Drop drops[] = {
      {"above the top node: first child", [](auto& t) { return t.c; }, [](auto& t) { return t.root.get(); }, dmAbove,
       u"root(c,a,b(b1))"},
      {"below the top node: last child", [](auto& t) { return t.a; }, [](auto& t) { return t.root.get(); }, dmBelow,
       u"root(b(b1),c,a)"},
      {"on the top node: last child", [](auto& t) { return t.b1; }, [](auto& t) { return t.root.get(); }, dmOnNode,
       u"root(a,b,c,b1)"},
      {"above a node", [](auto& t) { return t.c; }, [](auto& t) { return t.b1; }, dmAbove, u"root(a,b(c,b1))"},
      {"below a node", [](auto& t) { return t.a; }, [](auto& t) { return t.b; }, dmBelow, u"root(b(b1),a,c)"},
      {"on a node", [](auto& t) { return t.a; }, [](auto& t) { return t.c; }, dmOnNode, u"root(b(b1),c(a))"},
  };
  for (const Drop& d : drops) {
    SCOPED_TRACE(d.what);
    Rebuild();
    TItem* dragged = d.dragged(*this);
    Focus(dragged);
    ASSERT_TRUE(tree->CanDrag(NodeOf(dragged)));
    TVTDragData data{tree, true};
    tree->DragDrop(&data, NodeOf(d.target(*this)), d.mode);
    ExpectShape(d.shape);
  }
}

TEST_F(ComponentTreeTest, TheTopNodeIsNeverDraggedAndForeignDropsAreIgnored) {
  EXPECT_FALSE(tree->CanDrag(Top()));
  Focus(a);
  // With proper data the drop of a on c is accepted, as the previous test shows. Here the data has
  // no source tree, then the right tree with its second value false, then is null, and the shape
  // must stay.
  TVTDragData foreign{nullptr, true};
  tree->DragDrop(&foreign, NodeOf(c), dmOnNode);
  TVTDragData otherFormat{tree, false};
  tree->DragDrop(&otherFormat, NodeOf(c), dmOnNode);
  tree->DragDrop(nullptr, NodeOf(c), dmOnNode);
  ExpectShape(u"root(a,b(b1),c)");
}

TEST_F(ComponentTreeTest, TheMoveCheckAsksPositionMoveAndParentClass) {
  struct Case {
    const char* what;
    std::function<void(ComponentTreeTest&)> arrange;
    bool moves;
  };
  // a goes into b (a new parent) after b1.
  const Case cases[] = {
      {"allowed", [](auto&) {}, true},
      {"position fixed", [](auto& t) { t.a->canChangePosition = false; }, false},
      {"not under that parent", [](auto& t) { t.a->forbiddenParent = t.b; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rebuild();
    c.arrange(*this);
    Focus(a);
    TVTDragData data{tree, true};
    // Below b1 means under b, so b is the new parent that CanMoveTo is asked about, not b1.
    tree->DragDrop(&data, NodeOf(b1), dmBelow);
    ExpectShape(c.moves ? u"root(b(b1,a),c)" : u"root(a,b(b1),c)");
  }
  // A leaf refuses a leaf as parent, but may change places under the parent it has.
  Rebuild();
  auto* leaf = new TLeaf(root.get());
  leaf->SetName(u"leaf");
  auto* other = new TLeaf(root.get());
  other->SetName(u"other");
  b->Add(leaf);
  b->Add(other);
  tree->Load(root.get());
  Focus(other);
  TVTDragData data{tree, true};
  // Dropping on leaf would make a TLeaf the parent, which ClassCanAcceptParent refuses. The next
  // drop keeps b as parent and only changes the order, so the class is no obstacle.
  tree->DragDrop(&data, NodeOf(leaf), dmOnNode);
  ExpectShape(u"root(a,b(b1,leaf,other),c)");
  tree->DragDrop(&data, NodeOf(b1), dmAbove);
  ExpectShape(u"root(a,b(other,b1,leaf),c)");
}

TEST_F(ComponentTreeTest, MoveFocusedNodeByDirection) {
  struct Case {
    const char* what;
    std::function<TItem*(ComponentTreeTest&)> focused;
    TKxMoveDirection direction;
    bool moves;
    const char16_t* shape;
  };
  // Left makes b1 the next sibling of its parent b; right makes c the last child of the sibling
  // before it. Left at level one would need a place beside the top node, and right from the first
  // child has no sibling to enter, so both are refused.
  const Case cases[] = {
      {"up", [](auto& t) { return t.c; }, mdUp, true, u"root(a,c,b(b1))"},
      {"up from the first", [](auto& t) { return t.a; }, mdUp, false, u"root(a,b(b1),c)"},
      {"down", [](auto& t) { return t.a; }, mdDown, true, u"root(b(b1),a,c)"},
      {"down from the last", [](auto& t) { return t.c; }, mdDown, false, u"root(a,b(b1),c)"},
      {"left out of a parent", [](auto& t) { return t.b1; }, mdLeft, true, u"root(a,b,b1,c)"},
      {"left at level one", [](auto& t) { return t.a; }, mdLeft, false, u"root(a,b(b1),c)"},
      {"right into the previous sibling", [](auto& t) { return t.c; }, mdRight, true, u"root(a,b(b1,c))"},
      {"right from the first", [](auto& t) { return t.a; }, mdRight, false, u"root(a,b(b1),c)"},
      {"refused by the component", [](auto& t) { t.c->forbiddenParent = t.b; return t.c; }, mdRight, false,
       u"root(a,b(b1),c)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rebuild();
    // A fresh recorder per row, so the count of warnings belongs to this move alone.
    fDialogs = MakeRef<TKxScriptedDialogs>();
    SetDialogs(fDialogs);
    TItem* focused = c.focused(*this);
    Focus(focused);
    EXPECT_EQ(tree->MoveFocusedNode(c.direction), c.moves);
    ExpectShape(c.shape);
    EXPECT_EQ(tree->NodeComponent(tree->FocusedNode()), focused);
    EXPECT_TRUE(tree->Selected(tree->FocusedNode()));
    const auto warnings = Warnings();
    ASSERT_EQ(warnings.size(), c.moves ? 0u : 1u);
    if (!c.moves) {
      EXPECT_EQ(warnings[0].Caption, u"Upozornenie");
      EXPECT_EQ(warnings[0].Text, u"Požadovaný presun nie je možné vykonať.");
      EXPECT_EQ(warnings[0].Type, mdWarning);
      EXPECT_EQ(warnings[0].ParentForm, form.get());
      EXPECT_FALSE(warnings[0].WithBeep);
    }
  }
  // Nothing focused, or a component that never changes place: the warning too.
  Rebuild();
  fDialogs = MakeRef<TKxScriptedDialogs>();
  SetDialogs(fDialogs);
  tree->SetFocusedNode(nullptr);
  EXPECT_FALSE(tree->MoveFocusedNode(mdDown));
  // c is the fixture's component again, as the loop variable of that name has ended. Both refusals
  // go to one recorder, hence two warnings.
  c->canChangePosition = false;
  Focus(c);
  EXPECT_FALSE(tree->MoveFocusedNode(mdUp));
  EXPECT_EQ(Warnings().size(), 2u);
}

TEST_F(ComponentTreeTest, Renders) {
  SetTextMetricProvider(nullptr);
  Focus(b1);
  form->Show();
  tree->SetFocus();
  // KX_RENDER_KEEP names a directory for the picture; without it the file goes to the temporary
  // directory. The test checks that the file exists, not what it shows.
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::filesystem::path file =
      (keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) /
      "kx-componenttree.png";
  form->Show();
  RenderFormToPng(*form, Utf8ToString(file.string()));
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace kx::test
