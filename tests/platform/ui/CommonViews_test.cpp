// The plain list view, tree view, date-time picker and up-down models: what they keep, what the
// mouse and keys do to them, and how they look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/ui/DateTimePickers.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/Messages.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/TreeViews.h"
#include "platform/ui/UpDowns.h"

namespace kx::test {
namespace {

// Gives each test an empty form on an offscreen backend, and helpers that build controls on it and
// send them mouse and key messages. No real display or input device takes part.
class CommonViewsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The backend is set before the form is made, so that the form never meets another one.
    SetDisplayBackend(&fBackend);
    fForm = new TForm(Application());
    fForm->SetBounds(0, 0, 560, 320);
  }
  template <typename T>
  T* Make(int ALeft, int ATop, int AWidth, int AHeight) {
    // The form is both owner and parent, so tests need not delete what they make here.
    auto* control = new T(fForm);
    control->SetParent(fForm);
    control->SetBounds(ALeft, ATop, AWidth, AHeight);
    return control;
  }
  static void Click(TWinControl* AControl, int X, int Y) {
    // Press and release at the same point, in the control's own coordinates.
    AControl->Perform(WM_LBUTTONDOWN, 0, MakeLParam(X, Y));
    AControl->Perform(WM_LBUTTONUP, 0, MakeLParam(X, Y));
  }
  static void Key(TWinControl* AControl, std::uint16_t AKey) { AControl->Perform(WM_KEYDOWN, AKey, 0); }
  TOffscreenBackend fBackend;
  TCustomForm* fForm = nullptr;
};

// Tree: a (a1, a2 (a21)), b
struct Tree {
  TTreeNode* a;
  TTreeNode* a1;
  TTreeNode* a2;
  TTreeNode* a21;
  TTreeNode* b;
};
// Add puts the new node beside the given one and AddChild puts it below, so b becomes a second
// root although a is passed in. All branches start closed.
Tree Fill(TTreeView& ATree) {
  Tree t{};
  t.a = ATree.Items().Add(nullptr, u"a");
  t.a1 = ATree.Items().AddChild(t.a, u"a1");
  t.a2 = ATree.Items().AddChild(t.a, u"a2");
  t.a21 = ATree.Items().AddChild(t.a2, u"a21");
  t.b = ATree.Items().Add(t.a, u"b");
  return t;
}

std::vector<String> Texts(const std::vector<TTreeNode*>& ANodes) {
  std::vector<String> texts;
  for (TTreeNode* node : ANodes) texts.push_back(node->Text());
  return texts;
}

TEST_F(CommonViewsTest, TreeRowsFollowTheExpandedBranches) {
  auto* tree = Make<TTreeView>(0, 0, 200, 200);
  const Tree t = Fill(*tree);
  // VisibleNodes lists the rows that open branches let through, whether or not they fit in the
  // window.
  EXPECT_EQ(Texts(tree->VisibleNodes()), (std::vector<String>{u"a", u"b"}));
  // Without recursion only this node opens: a2 appears, but its child a21 stays hidden until a2 is
  // opened itself.
  t.a->Expand(false);
  EXPECT_EQ(Texts(tree->VisibleNodes()), (std::vector<String>{u"a", u"a1", u"a2", u"b"}));
  t.a2->Expand(false);
  EXPECT_EQ(Texts(tree->VisibleNodes()), (std::vector<String>{u"a", u"a1", u"a2", u"a21", u"b"}));
  EXPECT_EQ(t.a21->Level(), 2);
  // Index counts among siblings, so a2 and b both have index 1 under different parents. Level
  // counts from 0 at the roots.
  EXPECT_EQ(t.a2->Index(), 1);
  EXPECT_EQ(t.b->Index(), 1);
  // The open rows are a, a1, a2, a21, b, so row 3 is a21. Row 9 lies below the last of them and
  // has no node.
  EXPECT_EQ(tree->GetNodeAt(5, 3 * tree->ItemHeight() + 1), t.a21);
  EXPECT_EQ(tree->GetNodeAt(5, 9 * tree->ItemHeight()), nullptr);
  // The recursive form also closes the branches inside, so opening a again would not bring a21
  // back.
  t.a->Collapse(true);
  EXPECT_FALSE(t.a2->Expanded());
  // A node inside a closed branch has no place on the screen and answers with an empty rectangle.
  EXPECT_TRUE(t.a21->DisplayRect(false).IsEmpty());
}

TEST_F(CommonViewsTest, TreeSelectionByMouseAndKeys) {
  auto* tree = Make<TTreeView>(0, 0, 200, 200);
  const Tree t = Fill(*tree);
  struct Counter {
    void Changed(void*) { ++count; }
    int count = 0;
  } changes;
  tree->OnChange = TNotifyEvent::Of<&Counter::Changed>(&changes);
  const int h = tree->ItemHeight();
  // The button of "a" lies in the first indent; its text after it.
  Click(tree, tree->Indent() / 2, h / 2);
  EXPECT_TRUE(t.a->Expanded());
  EXPECT_EQ(tree->Selected(), nullptr);
  // With a open, row 2 is a2. The horizontal position lies beyond two indents, past the node's own
  // button and on its text.
  Click(tree, 2 * tree->Indent() + 10, 2 * h + 2);
  EXPECT_EQ(tree->Selected(), t.a2);
  // On a closed branch the right arrow only opens it; the selection stays where it is.
  Key(tree, VK_RIGHT);
  EXPECT_TRUE(t.a2->Expanded());
  Key(tree, VK_DOWN);
  EXPECT_EQ(tree->Selected(), t.a21);
  // a21 has nothing to close, so the left arrow goes to its parent.
  Key(tree, VK_LEFT);
  EXPECT_EQ(tree->Selected(), t.a2);
  Key(tree, VK_END);
  EXPECT_EQ(tree->Selected(), t.b);
  // The four changes are a2, a21, a2 and b. Neither the click on the button nor the right arrow
  // counts, as both only open a branch.
  EXPECT_EQ(changes.count, 4);
  // Collapsing the branch that holds the selection selects the branch.
  tree->SetSelected(t.a21);
  t.a2->Collapse(false);
  EXPECT_EQ(tree->Selected(), t.a2);
  // Deleting the selected branch leaves nothing selected, and no dangling node.
  tree->Items().Delete(t.a);
  EXPECT_EQ(tree->Selected(), nullptr);
  EXPECT_EQ(Texts(tree->VisibleNodes()), (std::vector<String>{u"b"}));
}

TEST_F(CommonViewsTest, TreeVetoedExpansionAndStyleBits) {
  auto* tree = Make<TTreeView>(0, 0, 200, 200);
  const Tree t = Fill(*tree);
  // The handler is asked before the branch opens and refuses only for a.
  tree->OnExpanding = [&](TObject*, TTreeNode* ANode, bool& AAllow) { AAllow = ANode != t.a; };
  t.a->Expand(false);
  EXPECT_FALSE(t.a->Expanded());
  // The style bits are read only once a window exists, so the handle is asked for both before and
  // after the change.
  tree->HandleNeeded();
  EXPECT_NE(tree->TreeStyle() & TVS_HASLINES, 0u);
  tree->SetShowLines(false);
  tree->HandleNeeded();
  EXPECT_EQ(tree->TreeStyle() & TVS_HASLINES, 0u);
  // The property is found by its name at run time; a streamed form depends on such lookups.
  EXPECT_NE(GetPropInfo(tree, u"ReadOnly"), nullptr);
}

TEST_F(CommonViewsTest, ListViewSelectsRowsBelowItsHeader) {
  auto* list = Make<TListView>(0, 0, 300, 150);
  list->SetViewStyle(vsReport);
  list->AddColumn(u"Name", 120);
  list->AddColumn(u"Size", 80);
  for (const char16_t* name : {u"one", u"two", u"three"}) list->AddItem(name)->SubItems().push_back(u"1 kB");
  const int header = list->HeaderHeight();
  EXPECT_GT(header, 0);
  // The last pixel line of the header belongs to no row.
  EXPECT_EQ(list->ItemAtPos(Point(5, header - 1)), -1);
  // One header and one row down, plus a pixel, is the inside of row 1.
  Click(list, 5, header + list->RowHeight() + 1);
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_TRUE(list->Item(1)->Selected());
  Key(list, VK_DOWN);
  // The second press finds the last of three rows already selected and leaves the index at 2.
  Key(list, VK_DOWN);
  EXPECT_EQ(list->ItemIndex(), 2);
  Key(list, VK_HOME);
  EXPECT_EQ(list->Selected(), list->Item(0));
  // An index outside the list clears the selection; it is neither clamped to the last row nor
  // ignored.
  list->SetItemIndex(7);
  EXPECT_EQ(list->ItemIndex(), -1);
  list->SetViewStyle(vsList);
  // Only the report view has a header, so in the other style the rows begin at the top.
  EXPECT_EQ(list->HeaderHeight(), 0);
  list->ClearItems();
  EXPECT_EQ(list->Selected(), nullptr);
}

TEST_F(CommonViewsTest, UpDownStepsWithinItsRange) {
  auto* edit = Make<TEdit>(0, 0, 60, 21);
  auto* updown = Make<TUpDown>(60, 0, 17, 21);
  updown->SetMax(3);
  updown->SetAssociate(edit);
  struct Step {
    std::uint16_t key;
    int position;
  };
  // The position starts at 0, and the fourth press of Up meets the maximum of 3 and changes
  // nothing.
  for (const Step& step : std::vector<Step>{{VK_UP, 1}, {VK_UP, 2}, {VK_UP, 3}, {VK_UP, 3}, {VK_DOWN, 2}}) {
    Key(updown, step.key);
    EXPECT_EQ(updown->Position(), step.position);
  }
  // The associated edit shows the position after each step.
  EXPECT_EQ(edit->Text(), u"2");
  // At y = 17 of a height of 21 the click lands on the lower button, which steps down from 2 to 1.
  Click(updown, 5, 17);
  EXPECT_EQ(updown->Position(), 1);
  updown->SetWrap(true);
  Key(updown, VK_DOWN);
  // The first Down reaches the minimum of 0; with wrapping on, the second goes round to the
  // maximum of 3.
  Key(updown, VK_DOWN);
  EXPECT_EQ(updown->Position(), 3);
  updown->SetMin(5);
  // Raising the minimum pulls the position up with it, here from 3 to 5, although the maximum was
  // set to 3.
  EXPECT_EQ(updown->Position(), 5);
  delete edit;
  // The up-down forgets its partner when that is freed, so it holds no stale pointer.
  EXPECT_EQ(updown->Associate(), nullptr);
}

TEST_F(CommonViewsTest, DateTimePickerShowsAndMovesItsValue) {
  auto* picker = Make<TDateTimePicker>(0, 0, 150, 21);
  const TDateTime day = EncodeDate(2026, 12, 13);
  picker->SetDateTime(day);
  // Both sides use the current format settings, so the check does not depend on the regional form
  // of a date.
  EXPECT_EQ(picker->DisplayText(), FormatDateTime(FormatSettings().ShortDateFormat, day));
  Key(picker, VK_UP);
  EXPECT_DOUBLE_EQ(picker->DateTime(), day + 1);
  picker->SetKind(dtkTime);
  Key(picker, VK_DOWN);
  // A time picker steps by minutes, and a day has 1440 of them. From midnight the step goes back
  // into the day before, so the date part changes too. The tolerance is under a tenth of a
  // millisecond.
  EXPECT_NEAR(picker->DateTime(), day + 1 - 1.0 / 1440, 1e-9);
  picker->SetShowCheckbox(true);
  Key(picker, VK_SPACE);
  // The check mark is set at first; the space bar takes it away.
  EXPECT_FALSE(picker->Checked());
  EXPECT_EQ(GetPropInfo(picker, u"ReadOnly"), nullptr);
}

TEST_F(CommonViewsTest, RendersTheViews) {
  fForm->SetCaption(u"Zoznamy a stromy");
  auto* tree = Make<TTreeView>(10, 10, 200, 160);
  const Tree t = Fill(*tree);
  t.a->Expand(true);
  tree->SetSelected(t.a21);
  auto* list = Make<TListView>(220, 10, 320, 160);
  list->SetViewStyle(vsReport);
  list->SetRowSelect(true);
  list->AddColumn(u"Súbor", 160);
  list->AddColumn(u"Veľkosť", 80);
  for (const char16_t* name : {u"vypis_01.xml", u"vypis_02.xml", u"prikaz.xml"})
    list->AddItem(name)->SubItems().push_back(u"12 kB");
  list->SetItemIndex(1);
  auto* picker = Make<TDateTimePicker>(10, 190, 150, 21);
  picker->SetDateTime(EncodeDate(2026, 12, 13));
  picker->SetShowCheckbox(true);
  auto* edit = Make<TEdit>(220, 190, 60, 21);
  auto* updown = Make<TUpDown>(280, 190, 17, 21);
  updown->SetAssociate(edit);
  // Set after the edit is associated, so that the edit takes over the number.
  updown->SetPosition(42);
  fForm->Show();
  tree->SetFocus();
  // Pending messages are handled before the picture is taken, so that it shows the form after
  // showing and focusing.
  ProcessMessages();
  // The environment variable names a file to write the picture to, for looking at it afterwards;
  // without it the picture goes to the temporary directory.
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::string file =
      keep != nullptr ? std::string(keep) : (std::filesystem::path(::testing::TempDir()) / "kx-common-views.png").string();
  RenderFormToPng(*fForm, String(file.begin(), file.end()));
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace kx::test
