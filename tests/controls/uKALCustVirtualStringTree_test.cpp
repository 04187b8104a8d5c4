/*
 * Checks that a string tree takes its colours, expand buttons and scrolling hook from the active
 * style, and how it answers keys, a look change and column indexes. The fixture fills a table of
 * named colours with distinct values and puts a counting tree on a shown form. The tests switch
 * between system and custom style and read colours, pixels or counters back. Glyphs are compared
 * as text pictures, so a failure prints the shape itself.
 */
#include "controls/uKALCustVirtualStringTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "StyledControlsTest.h"
#include "controls/uKALVirtualStringTree.h"
#include "controls/uKCLTreeView.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Messages.h"
#include "platform/ui/StyleHooks.h"

namespace kx::test {
namespace {

// Counts what asks it to repaint.
class TCountingTree : public TKALVirtualStringTree {
 public:
  using TKALVirtualStringTree::TKALVirtualStringTree;
  // Counts and then forwards, so the tree still repaints as it would without the counter.
  void Invalidate() override {
    ++invalidated;
    TKALVirtualStringTree::Invalidate();
  }
  int invalidated = 0;
};

// The form owns the tree, so the raw tree pointer is good only until TearDown resets the form,
// which happens before the base fixture is taken down.
class StringTreeTest : public StyledControlsTest {
 protected:
  void SetUp() override {
    StyledControlsTest::SetUp();
    // These entries differ from one another, so a colour read back from the tree tells which name
    // it came from.
    fManager->fColors[u"acl_ActiveRecordHavingFocusBack"] = 0x112233;
    fManager->fColors[u"acl_ActiveRecordHavingFocusFont"] = 0x445566;
    fManager->fColors[u"acl_ActiveSelectedRecordWithoutFocusBack"] = 0x778899;
    fManager->fColors[u"acl_ActiveRecordWithoutFocusFont"] = 0xAABBCC;
    fManager->fColors[u"acl_GlyphFaceEnabled"] = 0x0000FF;
    fManager->fColors[u"acl_BlankColor"] = 0xFFFFFF;
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 300, 200);
    tree = new TCountingTree(form.get());
    tree->SetParent(form.get());
    tree->SetBounds(0, 0, 200, 150);
    // Equal to none of the named colours above. It turns up at index 8 of the expected table, the
    // one entry taken from the tree's own font.
    tree->Font().SetColor(0x010203);
    form->Show();
  }
  void TearDown() override {
    form.reset();
    StyledControlsTest::TearDown();
  }
  std::unique_ptr<TForm> form;
  TCountingTree* tree = nullptr;
};

TEST_F(StringTreeTest, ColoursComeFromTheNamedColoursOnlyUnderACustomStyle) {
  const TVTColors defaults(nullptr);
  // Runs one step past the last colour, so the out-of-range index Count is compared with the
  // defaults as well.
  for (int i = 0; i < TVTColors::Count + 1; ++i) EXPECT_EQ(tree->Colors().GetColor(i), defaults.GetColor(i)) << i;

  UseCustomStyle();
  const auto& style = StyleServices();
  // Preloaded with the default, so the expectation stays there if the style leaves the variable
  // unchanged. The branch and header colours below work the same way.
  TColor disabled = defaults.GetColor(0);
  style.GetElementColor(style.GetElementDetails(ttItemDisabled), ecTextColor, disabled);
  TColor branch = defaults.GetColor(5);
  style.GetElementColor(style.GetElementDetails(ttBranch), ecBorderColor, branch);
  TColor header = defaults.GetColor(14);
  style.GetElementColor(style.GetElementDetails(thHeaderItemNormal), ecTextColor, header);
  const TColor face = style.GetSystemColor(clBtnFace);
  // The position is the colour index: 3 gives the focused background 0x112233, 6 and 10 the
  // unfocused selection 0x778899, 15 and 16 the two font colours.
  const TColor expected[TVTColors::Count] = {disabled, 0x112233, 0x112233, 0x112233, face,     branch,
                                             0x778899, face,     0x010203, 0x112233, 0x778899, face,
                                             0x112233, 0x112233, header,   0x445566, 0xAABBCC};
  for (int i = 0; i < TVTColors::Count; ++i) EXPECT_EQ(tree->Colors().GetColor(i), expected[i]) << i;
  EXPECT_EQ(tree->Colors().GetColor(TVTColors::Count), defaults.GetColor(TVTColors::Count));
  // Looked up at every call.
  fManager->fColors[u"acl_ActiveRecordHavingFocusBack"] = 0x223344;
  EXPECT_EQ(tree->Colors().GetColor(3), static_cast<TColor>(0x223344));

  // The named colours are still in the table here. The change of style alone must bring the
  // default back.
  UseSystemStyle();
  EXPECT_EQ(tree->Colors().GetColor(3), defaults.GetColor(3));
}

// The glyph as GDI draws its lines: the last point of each line is left out.
std::string Glyph(TBitmap& ABitmap) {
  std::string rows;
  // Must equal acl_GlyphFaceEnabled from SetUp. Other colours print as a dot, so a glyph drawn in
  // the hot colours would come out blank.
  const TColor face = 0x0000FF;
  for (int y = 0; y < ABitmap.Height(); ++y) {
    for (int x = 0; x < ABitmap.Width(); ++x) rows += ABitmap.Pixel(x, y) == face ? '#' : '.';
    rows += '\n';
  }
  return rows;
}

TEST_F(StringTreeTest, ExpandGlyphsArePaintedPixelForPixel) {
  TBitmap expanded;
  expanded.SetSize(11, 11);
  // The right edge stays at column 9 while the rows grow from one pixel in row 3 to six, columns 4
  // to 9, in row 8.
  DrawTreeExpandGlyph(expanded, true, false);
  EXPECT_EQ(Glyph(expanded),
            "...........\n"
            "...........\n"
            "...........\n"
            ".........#.\n"
            "........##.\n"
            ".......###.\n"
            "......####.\n"
            ".....#####.\n"
            "....######.\n"
            "...........\n"
            "...........\n");
  EXPECT_EQ(expanded.TransparentColor(), static_cast<TColor>(0xFFFFFF));
  TBitmap collapsed;
  collapsed.SetSize(11, 11);
  // Widest in the middle row 5, columns 5 to 9, and mirrored above and below it.
  DrawTreeExpandGlyph(collapsed, false, false);
  EXPECT_EQ(Glyph(collapsed),
            "...........\n"
            ".....#.....\n"
            ".....##....\n"
            ".....###...\n"
            ".....####..\n"
            ".....#####.\n"
            ".....####..\n"
            ".....###...\n"
            ".....##....\n"
            ".....#.....\n"
            "...........\n");
  TBitmap hot;
  hot.SetSize(11, 11);
  DrawTreeExpandGlyph(hot, false, true);
  EXPECT_EQ(hot.Pixel(0, 0), static_cast<TColor>(0x112233));
  // Column 9 of row 5 is the tip of the collapsed triangle, so this reads the hot face colour,
  // while the corner pixel above reads the hot background.
  EXPECT_EQ(hot.Pixel(9, 5), static_cast<TColor>(0x445566));
}

TEST_F(StringTreeTest, CustomButtonsOnlyUnderACustomStyleAndHotEqualsPlain) {
  EXPECT_FALSE(tree->UsesCustomButtons());
  UseCustomStyle();
  EXPECT_TRUE(tree->UsesCustomButtons());
  tree->RefreshButtons();
  // Bitmaps pair up as 0 with 2 and 1 with 3. Glyph recognises just the plain face colour, so
  // equality also shows that neither of a pair uses the hot one.
  EXPECT_EQ(Glyph(tree->ButtonBitmap(0)), Glyph(tree->ButtonBitmap(2)));
  EXPECT_EQ(Glyph(tree->ButtonBitmap(1)), Glyph(tree->ButtonBitmap(3)));
  EXPECT_NE(Glyph(tree->ButtonBitmap(0)), Glyph(tree->ButtonBitmap(1)));
  TBitmap plus;
  // Takes the button's own size, because the text pictures match only when width and height agree.
  plus.SetSize(tree->ButtonBitmap(0).Width(), tree->ButtonBitmap(0).Height());
  DrawTreeExpandGlyph(plus, false, false);
  EXPECT_EQ(Glyph(tree->ButtonBitmap(0)), Glyph(plus));
}

TEST_F(StringTreeTest, PagingKeysRepaintAtOnceAndALookChangeInvalidates) {
  tree->SetNodeDataSize(0);
  for (int i = 0; i < 30; ++i) tree->AddChild(nullptr);
  tree->SetFocusedNode(tree->GetFirstChild(nullptr));
  struct Case {
    std::uint16_t key;
    bool repaints;
  };
  // The keys run in this order on one tree, each starting from the focus the last one left.
  // VK_PRIOR arrives with the first node focused, so a repaint is due even when there is nowhere
  // to move.
  for (const Case c : {Case{VK_PRIOR, true}, Case{VK_NEXT, true}, Case{VK_END, true}, Case{VK_HOME, true},
                       Case{VK_UP, true}, Case{VK_DOWN, true}, Case{VK_LEFT, false}, Case{VK_RIGHT, false},
                       Case{VK_RETURN, false}}) {
    const int before = tree->UpdateCount();
    tree->Perform(WM_KEYDOWN, c.key, 0);
    EXPECT_EQ(tree->UpdateCount() - before, c.repaints ? 1 : 0) << c.key;
  }
  tree->invalidated = 0;
  tree->Perform(0x4424, 0, 0);
  EXPECT_GE(tree->invalidated, 1);
}

TEST_F(StringTreeTest, ColumnVisibilityIsSetByIndexInRange) {
  tree->Header().AddColumn(u"Názov", 100);
  tree->Header().AddColumn(u"Typ", 60);
  tree->SetColumnVisible(1, false);
  EXPECT_FALSE(tree->Header().Column(1).Options.Contains(coVisible));
  EXPECT_TRUE(tree->Header().Column(0).Options.Contains(coVisible));
  tree->SetColumnVisible(1, true);
  EXPECT_TRUE(tree->Header().Column(1).Options.Contains(coVisible));
  // Two columns make 0 and 1 valid, so -1 and 2 lie just outside either end.
  for (const int index : {-1, 2}) {
    try {
      tree->SetColumnVisible(index, false);
      ADD_FAILURE() << index;
    } catch (const EAssertionFailed& E) {
      EXPECT_NE(E.Message().find(u"adopted/kal/uKALVirtualStringTree"), String::npos);
    }
  }
}

TEST_F(StringTreeTest, TheStyledTreeGetsTheScrollingHook) {
  InitializeKALVirtualStringTree();
  UseCustomStyle();
  // The cast gives null both for a missing hook and for one of another type, so one check covers
  // the two.
  EXPECT_NE(dynamic_cast<TScrollingStyleHook*>(tree->StyleHook()), nullptr);
  UseSystemStyle();
  FinalizeKALVirtualStringTree();
}

}  // namespace
}  // namespace kx::test
