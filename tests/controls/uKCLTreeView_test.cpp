/*
 * Drives the tree view on an off-screen form and checks expand-button geometry, custom drawing
 * under a style, drag images, selection colours and node images. Each test starts from the same
 * small tree of nodes, owned by a form that is shown in SetUp. Geometry is compared through
 * rectangles, while colours are read as single pixels after painting the tree into a memory
 * context. Tests that switch to the custom style recreate the window afterwards, so that what they
 * check belongs to a window made under that style.
 */
#include "controls/uKCLTreeView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "StyledControlsTest.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/ImgList.h"
#include "platform/ui/Forms.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {
namespace {

// The using-declaration makes IsCustomDrawn callable from the tests, so the drawing decision can
// be asked directly without painting.
class TOpenTree : public TKCLTreeView {
 public:
  using TKCLTreeView::TKCLTreeView;
  using TKCLTreeView::IsCustomDrawn;
};

class KCLTreeViewTest : public StyledControlsTest {
 protected:
  void SetUp() override {
    StyledControlsTest::SetUp();
    fManager->fColors[u"acl_GlyphFaceEnabled"] = 0x0000FF;
    fManager->fColors[u"acl_BlankColor"] = 0xFFFFFF;
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 260, 200);
    tree = new TOpenTree(form.get());
    tree->SetParent(form.get());
    tree->SetBounds(8, 8, 240, 180);
    top = tree->Items().Add(nullptr, u"Doklady");
    child = tree->Items().AddChild(top, u"Faktúry");
    grandChild = tree->Items().AddChild(child, u"2024");
    // Gives grandChild something to expand. It stays collapsed itself, yet its row is visible
    // because top and child are expanded below.
    tree->Items().AddChild(grandChild, u"Január");
    other = tree->Items().Add(nullptr, u"Číselníky");
    top->Expand(false);
    child->Expand(false);
    form->Show();
  }
  void TearDown() override {
    // The form owns the tree, so the raw tree and node pointers dangle from here on. It goes
    // before the base fixture is torn down.
    form.reset();
    StyledControlsTest::TearDown();
  }
  std::unique_ptr<TForm> form;
  TOpenTree* tree = nullptr;
  TTreeNode *top = nullptr, *child = nullptr, *grandChild = nullptr, *other = nullptr;
};

TEST_F(KCLTreeViewTest, ExpandButtonsStandOneIndentALevelAndNotForTopNodesWithoutRoot) {
  const int indent = tree->Indent();
  struct Case {
    bool showRoot;
    int node;  // 0 top, 1 child, 2 grandchild
    int left;  // -1: no button
  };
  // With root lines a node of level n has its button at n * indent; without them everything moves
  // one indent left and top nodes lose theirs. The grandchild, level 2, without root thus stands
  // at (2 - 1) * indent.
  const Case cases[] = {
      {true, 0, 0}, {true, 1, indent}, {false, 0, -1}, {false, 1, 0}, {false, 2, indent},
  };
  for (const Case& c : cases) {
    tree->SetShowRoot(c.showRoot);
    TTreeNode* const nodes[] = {top, child, grandChild};
    TTreeNode* node = nodes[c.node];
    const TRect rect = tree->ExpandButtonRect(node);
    SCOPED_TRACE(StringToUtf8(node->Text()) + (c.showRoot ? " with root" : " without root"));
    if (c.left < 0) {
      // Zero width is how ExpandButtonRect says that there is no button.
      EXPECT_EQ(rect.Width(), 0);
      continue;
    }
    const TRect row = node->DisplayRect(false);
    EXPECT_EQ(rect, Rect(row.Left + c.left, row.Top, row.Left + c.left + indent, row.Bottom));
  }
  // A node inside a collapsed parent gets none.
  child->Collapse(false);
  EXPECT_EQ(tree->ExpandButtonRect(grandChild).Width(), 0);
}

TEST_F(KCLTreeViewTest, ACustomStyleDropsTheLinesAndDrawsEveryItem) {
  EXPECT_NE(tree->TreeStyle() & TVS_HASLINES, 0u);
  EXPECT_FALSE(tree->IsCustomDrawn(dtItem, cdPostPaint));
  UseCustomStyle();
  tree->RecreateWnd();
  // Makes the new window at once, so the flags below are read with a window created under the
  // custom style.
  tree->HandleNeeded();
  EXPECT_EQ(tree->TreeStyle() & TVS_HASLINES, 0u);
  EXPECT_TRUE(tree->IsCustomDrawn(dtItem, cdPostPaint));
  EXPECT_TRUE(tree->IsCustomDrawn(dtControl, cdPrePaint));
}

TEST_F(KCLTreeViewTest, DragImagesAreOffUnlessAsked) {
  EXPECT_FALSE(tree->UseDragImages());
  tree->SetUseDragImages(true);
  EXPECT_TRUE(tree->UseDragImages());
  EXPECT_EQ(tree->GetDragImages(), nullptr);
}

// Under the maker's style the selected record shows the style's record colours, not the
// platform's highlight, focused or not.
TEST_F(KCLTreeViewTest, TheSelectedRecordTakesTheStylesColours) {
  constexpr TColor kFocusedBack = 0x00A0B0, kUnfocusedBack = 0x30C040;
  fManager->fColors[u"acl_ActiveRecordHavingFocusBack"] = kFocusedBack;
  fManager->fColors[u"acl_ActiveSelectedRecordWithoutFocusBack"] = kUnfocusedBack;
  UseCustomStyle();
  tree->RecreateWnd();
  tree->SetSelected(child);
  const TRect text = child->DisplayRect(true);
  // Paints the whole tree afresh on every call, so the pixel shows the present focus state.
  // DisplayRect is in client coordinates while the picture includes the border, hence edge: a
  // width of 240 with a client width of 236 would give 2. This holds while both side borders are
  // equal and no vertical scroll bar narrows the client area. One pixel inside the corner hits the
  // background rather than a letter.
  const auto backAtText = [&] {
    auto context = TDeviceContext::Create(tree->Width(), tree->Height());
    tree->PaintTo(context.get(), 0, 0);
    const int edge = (tree->Width() - tree->ClientWidth()) / 2;
    return PixelToColor(context->Surface().RawPixel(edge + text.Left + 1, edge + text.Top + 1));
  };
  tree->SetFocus();
  ASSERT_TRUE(tree->Focused());
  EXPECT_EQ(backAtText(), kFocusedBack);
  auto* thief = new TOpenTree(form.get());
  thief->SetParent(form.get());
  thief->SetFocus();
  ASSERT_FALSE(tree->Focused());
  EXPECT_EQ(backAtText(), kUnfocusedBack);
}

// With an image list a node's image stands before its text, which moves right by the image's
// width; a node without an image keeps the column empty; a freed list is forgotten.
TEST_F(KCLTreeViewTest, ANodesImageStandsBeforeItsText) {
  // Measured before the image list is set, as the baseline for both the shift and the return.
  const TRect plain = other->DisplayRect(true);
  auto* images = new TImageList(form.get(), 16, 16);
  TBitmap red(16, 16);
  red.Canvas().Brush().SetColor(clRed);
  red.Canvas().FillRect(Rect(0, 0, 16, 16));
  images->Add(&red, nullptr);
  tree->SetImages(images);
  other->SetImageIndex(0);
  const TRect text = other->DisplayRect(true);
  // The 16 pixels of the image and 2 more.
  EXPECT_EQ(text.Left, plain.Left + 18);
  const auto colourAt = [&](int X, int Y) {
    auto context = TDeviceContext::Create(tree->Width(), tree->Height());
    tree->PaintTo(context.get(), 0, 0);
    const int edge = (tree->Width() - tree->ClientWidth()) / 2;
    return PixelToColor(context->Surface().RawPixel(edge + X, edge + Y));
  };
  const int middle = (text.Top + text.Bottom) / 2;
  // The image column begins 18 pixels left of the text, so 10 left of it is 8 pixels into the
  // column, well inside the red square.
  EXPECT_EQ(colourAt(text.Left - 10, middle), clRed);
  const TRect childText = child->DisplayRect(true);
  EXPECT_NE(colourAt(childText.Left - 10, (childText.Top + childText.Bottom) / 2), clRed);
  // The tree still refers to the list here; it must drop the pointer and close the column again.
  delete images;
  EXPECT_EQ(tree->Images(), nullptr);
  EXPECT_EQ(other->DisplayRect(true).Left, plain.Left);
}

TEST_F(KCLTreeViewTest, Renders) {
  SetTextMetricProvider(nullptr);
  UseCustomStyle();
  tree->RecreateWnd();
  child->Expand(false);
  tree->SetSelected(child);
  const char* keep = std::getenv("KX_RENDER_KEEP");
  // The variable names a folder, not a file; without it the picture goes to the test framework's
  // temporary folder.
  const std::filesystem::path file =
      (keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) /
      "kx-kcltreeview.png";
  RenderFormToPng(*form, Utf8ToString(file.string()));
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace kx::test
