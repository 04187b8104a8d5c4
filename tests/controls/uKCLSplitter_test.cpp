/*
 * Checks a splitter's defaults, its colour choice and its painted line, with and without a style
 * manager. The fixture gives the fake manager a distinct colour for each role and puts the
 * splitter on a parent window at a known screen position. Across() paints that parent and turns a
 * cut through the splitter into a short string, so a test can compare whole pictures such as
 * "bblbb". Mouse effects are produced by injected moves, and a test that needs the idle picture
 * again has to move the mouse away first.
 */
#include "controls/uKCLSplitter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "StyledControlsTest.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/ui/Input.h"

namespace kx {
namespace {

// All seven values differ, so a getter's result shows which colour set it came from, even though
// Across() gives divider and paper colours the same letters.
constexpr TColor kBack = 0x010101, kLine = 0x020202, kLineOver = 0x030303;
constexpr TColor kPaperBack = 0x040404, kPaperLine = 0x050505, kPaperLineOver = 0x060606;
constexpr TColor kOwn = 0x0A0B0C;

// A splitter on a window at screen (100, 100), with the style manager's splitter colours.
class KCLSplitterTest : public test::StyledControlsTest {
 protected:
  void SetUp() override {
    StyledControlsTest::SetUp();
    fManager->fColors[u"acl_SplitterBackColor"] = kBack;
    fManager->fColors[u"acl_SplitterLineColor"] = kLine;
    fManager->fColors[u"acl_SplitterLineColorOver"] = kLineOver;
    fManager->fColors[u"acl_SplitterPaperBackColor"] = kPaperBack;
    fManager->fColors[u"acl_SplitterPaperLineColor"] = kPaperLine;
    fManager->fColors[u"acl_SplitterPaperLineColorOver"] = kPaperLineOver;
    root = std::make_unique<TWinControl>(nullptr);
    root->SetBounds(100, 100, 200, 100);
    splitter = new TKCLSplitter(root.get());
    splitter->SetParent(root.get());
    splitter->SetColor(kOwn);
    // The parent is not shown by the fixture, so its window handle is requested here.
    root->HandleNeeded();
  }
  // Destroying the parent frees the splitter it owns while the style manager's fixture is still
  // up.
  void TearDown() override {
    root.reset();
    StyledControlsTest::TearDown();
  }
  // One letter a pixel across the splitter's middle row (or column when it lies across):
  // 'b' background, 'l' line, 'o' line under the mouse, 'c' Color.
  std::string Across() {
    // The context has the parent's size of 200 x 100, so the splitter's Left and Top can be used
    // as pixel coordinates.
    auto context = TDeviceContext::Create(200, 100);
    root->PaintTo(context.get(), 0, 0);
    const bool horizontal = splitter->Align() == alTop || splitter->Align() == alBottom;
    const int length = horizontal ? splitter->Height() : splitter->Width();
    std::string row;
    for (int i = 0; i < length; ++i) {
      // The cut runs through the thickness, 20 pixels in along the other direction, so a splitter
      // 5 thick gives five letters.
      const int x = horizontal ? splitter->Left() + 20 : splitter->Left() + i;
      const int y = horizontal ? splitter->Top() + i : splitter->Top() + 20;
      const TColor c = PixelToColor(context->Surface().RawPixel(x, y));
      // An unexpected colour becomes '?', which makes the string comparison fail visibly.
      row += c == kBack || c == kPaperBack ? 'b' : c == kLine || c == kPaperLine ? 'l' : c == kLineOver || c == kPaperLineOver ? 'o' : c == kOwn ? 'c' : '?';
    }
    return row;
  }
  void MouseOver() { TMouseInjector::Move(splitter->ClientToScreen(Point(splitter->Width() / 2, splitter->Height() / 2))); }
  // Screen point (5, 5) lies outside the parent, which starts at (100, 100).
  void MouseAway() { TMouseInjector::Move(Point(5, 5)); }

  std::unique_ptr<TWinControl> root;
  TKCLSplitter* splitter = nullptr;
};

TEST_F(KCLSplitterTest, StartsAsAFiveByFivePaperSplitter) {
  // The base class starts with height 3, while TKCLSplitter below starts at 5 x 5.
  TKCLCustSplitter plain(nullptr);
  EXPECT_EQ(plain.Height(), 3);
  EXPECT_FALSE(plain.AutoSnap());
  EXPECT_EQ(plain.MinSize(), 30);
  EXPECT_FALSE(plain.ParentColor());
  EXPECT_EQ(plain.Color(), clBtnFace);
  EXPECT_EQ(plain.SplitterColor(), TKCLCustSplitter::scPaper);
  EXPECT_FALSE(plain.MouseOn());

  TKCLSplitter splitter5(nullptr);
  EXPECT_EQ(splitter5.Width(), 5);
  EXPECT_EQ(splitter5.Height(), 5);
  // A width equal to the default 5 is not stored; changing it to 6 makes it stored and leaves the
  // height's answer alone.
  EXPECT_FALSE(splitter5.IsWidthStored());
  splitter5.SetWidth(6);
  EXPECT_TRUE(splitter5.IsWidthStored());
  EXPECT_FALSE(splitter5.IsHeightStored());
  EXPECT_EQ(splitter5.ClassName(), u"TKCLSplitter");
  EXPECT_NE(splitter5.ClassInfo()->FindProperty(u"SplitterColor"), nullptr);
}

TEST_F(KCLSplitterTest, ColoursBySplitterColor) {
  struct TCase {
    // Held as an int so that the table can include 9, which is none of the named values listed
    // here and gets the divider colours.
    int SplitterColor;
    TColor Back, Line, LineOver;
  };
  // Paper uses the mouse-over colour for its idle line too, and scColor answers Color for all
  // three roles. Invisible shares paper's background but keeps a separate idle line colour.
  const TCase cases[] = {
      {TKCLCustSplitter::scDivider, kBack, kLine, kLineOver},
      {TKCLCustSplitter::scPaper, kPaperBack, kPaperLineOver, kPaperLineOver},
      {TKCLCustSplitter::scColor, kOwn, kOwn, kOwn},
      {TKCLCustSplitter::scInvisible, kPaperBack, kPaperLine, kPaperLineOver},
      {9, kBack, kLine, kLineOver},
  };
  for (const TCase& c : cases) {
    splitter->SetSplitterColor(static_cast<TKCLCustSplitter::TKCLSplitterColor>(c.SplitterColor));
    EXPECT_EQ(splitter->GetBackColor(), c.Back) << c.SplitterColor;
    EXPECT_EQ(splitter->GetLineColor(), c.Line) << c.SplitterColor;
    EXPECT_EQ(splitter->GetLineColorOver(), c.LineOver) << c.SplitterColor;
  }
}

TEST_F(KCLSplitterTest, TheLineIsCentredAndThickensUnderTheMouse) {
  struct TCase {
    const char* Name;
    TAlign Align;
    int SplitterColor;
    TResizeStyle ResizeStyle;
    std::string Away, Over;
  };
  // In five pixels the idle line is the middle one and grows to the middle three under the mouse.
  // With rsNone the colour changes but the line stays one pixel wide. Paper shows 'o' even when
  // idle, because its two line colours are equal.
  const TCase cases[] = {
      {"left, invisible", alLeft, TKCLCustSplitter::scInvisible, rsPattern, "bblbb", "booob"},
      {"left, paper: the same colour under the mouse", alLeft, TKCLCustSplitter::scPaper, rsUpdate, "bbobb", "booob"},
      {"left, without a resize style", alLeft, TKCLCustSplitter::scDivider, rsNone, "bblbb", "bbobb"},
      {"top, divider", alTop, TKCLCustSplitter::scDivider, rsLine, "bblbb", "booob"},
      {"right, in its own colour", alRight, TKCLCustSplitter::scColor, rsPattern, "ccccc", "ccccc"},
  };
  for (const TCase& c : cases) {
    splitter->SetAlign(c.Align);
    // The alignment decides which dimension is the thickness, so that one is set to 5 again for
    // each case.
    if (c.Align == alTop || c.Align == alBottom)
      splitter->SetHeight(5);
    else
      splitter->SetWidth(5);
    splitter->SetSplitterColor(static_cast<TKCLCustSplitter::TKCLSplitterColor>(c.SplitterColor));
    splitter->SetResizeStyle(c.ResizeStyle);
    EXPECT_EQ(Across(), c.Away) << c.Name;
    MouseOver();
    EXPECT_TRUE(splitter->MouseOn()) << c.Name;
    EXPECT_EQ(Across(), c.Over) << c.Name;
    // The next case begins by expecting the idle picture, so the mouse has to leave first.
    MouseAway();
    EXPECT_FALSE(splitter->MouseOn()) << c.Name;
  }
}

TEST_F(KCLSplitterTest, WithoutAStyleManagerTheWholeSplitterIsInColor) {
  auto bare = MakeRef<fakes::TFakeApplicationContext>();
  SetApplicationContext(Ref<IKxApplicationContext>(bare.get()));
  // scDivider normally takes the manager's colours, so a cut made entirely of 'c' proves the
  // fallback to Color.
  splitter->SetSplitterColor(TKCLCustSplitter::scDivider);
  EXPECT_EQ(Across(), "ccccc");
  MouseOver();
  EXPECT_EQ(Across(), "ccccc");
}

TEST_F(KCLSplitterTest, AtDesignTimeAnOutlineIsAddedAndOnPaintCalled) {
  int painted = 0;
  struct TCount {
    int* Count;
    void Paint(void*) { ++*Count; }
  } count{&painted};
  splitter->OnPaint = TNotifyEvent::Of<&TCount::Paint>(&count);
  // One Across() call paints once, so the handler's count also tells how many pictures were taken.
  EXPECT_EQ(Across(), "bbobb");
  EXPECT_EQ(painted, 1);
  splitter->SetDesigning(true);
  // The test requires that the design-time outline changes the cut but does not fix which pixels
  // it touches.
  EXPECT_NE(Across(), "bbobb");
  EXPECT_EQ(painted, 2);
}

}  // namespace
}  // namespace kx
