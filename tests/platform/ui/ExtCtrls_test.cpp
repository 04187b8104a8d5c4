/*
 * Tests a splitter that resizes the control before it and a bevel that draws strokes by shape and
 * style. The splitter tests inject mouse presses, moves and releases in screen coordinates into a
 * small window tree built anew for each test. The bevel tests paint a 6 x 5 window into a memory
 * context and turn its pixels into letters, so an expected drawing reads as rows of text. In both,
 * the root window owns the controls and is freed before the base fixture tears down.
 */
#include "platform/ui/ExtCtrls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/gfx/CustomStyles.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Input.h"

namespace kx {
namespace {

// A window at screen (100, 100), 300 x 200, with a panel aligned left and a splitter after it.
class SplitterTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    root = std::make_unique<TWinControl>(nullptr);
    root->SetBounds(100, 100, 300, 200);
    panel = new TPanel(root.get());
    panel->SetParent(root.get());
    panel->SetAlign(alLeft);
    panel->SetWidth(100);
    splitter = new TSplitter(root.get());
    splitter->SetParent(root.get());
    // At 150 the splitter stands to the right of the 100 wide panel, so the alignment puts it
    // after the panel and draws it in to 100.
    splitter->SetLeft(150);
    root->HandleNeeded();
  }
  void TearDown() override {
    root.reset();
    UiTest::TearDown();
  }
  static TShiftState ssLeftState() { return TShiftState{ssLeft}; }

  std::unique_ptr<TWinControl> root;
  TPanel* panel = nullptr;
  TSplitter* splitter = nullptr;
};

TEST_F(SplitterTest, StartsAlignedLeftThreeWideAndFindsTheControlBeforeIt) {
  EXPECT_EQ(splitter->Align(), alLeft);
  EXPECT_EQ(splitter->Width(), 3);
  EXPECT_EQ(splitter->Left(), 100);
  EXPECT_TRUE(splitter->AutoSnap());
  EXPECT_EQ(splitter->MinSize(), 30);
  EXPECT_EQ(splitter->ResizeStyle(), rsPattern);
  EXPECT_EQ(splitter->ResizeControl(), panel);
}

TEST_F(SplitterTest, DraggingResizesTheControlBeforeIt) {
  struct TCase {
    const char* Name;
    TResizeStyle Style;
    bool AutoSnap;
    int DX;
    int Width;
  };
  const TCase cases[] = {
      {"wider, resized at once", rsUpdate, true, 40, 140},
      {"narrower, resized on release", rsPattern, true, -30, 70},
      {"below the minimum snaps shut", rsLine, true, -90, 0},
      {"below the minimum without snapping stays at it", rsNone, false, -90, 30},
      {"a little below the minimum keeps it", rsUpdate, true, -75, 30},
      // 300 - 3 (the splitter) - 30 (MinSize for the other side)
      {"the other side keeps the minimum", rsUpdate, true, 250, 267},
  };
  // The width asked for is 100 + DX. -30 gives 70; -90 gives 10, which snaps to 0, or stays at 30
  // without AutoSnap; -75 gives 25, which is held at 30 even with AutoSnap; 250 gives 350, cut to
  // 267.
  for (const TCase& c : cases) {
    // The cases share one panel, so the width the last drag left is undone first.
    panel->SetWidth(100);
    splitter->SetResizeStyle(c.Style);
    splitter->SetAutoSnap(c.AutoSnap);
    int moved = 0;
    struct TCount {
      int* Count;
      void Moved(void*) { ++*Count; }
    } count{&moved};
    splitter->OnMoved = TNotifyEvent::Of<&TCount::Moved>(&count);
    // Taken after the width is put back, because the splitter moves along with the panel.
    const TPoint from = splitter->ClientToScreen(Point(1, 50));
    TMouseInjector::Down(mbLeft, from);
    TMouseInjector::Move(Point(from.X + c.DX, from.Y), ssLeftState());
    // With rsUpdate the panel follows the pointer; the other styles leave it at 100 until the
    // button is released.
    if (c.Style == rsUpdate)
      EXPECT_EQ(panel->Width(), c.Width) << c.Name << ": while dragging";
    else
      EXPECT_EQ(panel->Width(), 100) << c.Name << ": while dragging";
    TMouseInjector::Up(mbLeft, Point(from.X + c.DX, from.Y));
    EXPECT_EQ(panel->Width(), c.Width) << c.Name;
    // One drag tells of one move, even where the panel was already resized on the way.
    EXPECT_EQ(moved, 1) << c.Name;
    // The counter dies with this turn of the loop, so the event must let go of it.
    splitter->OnMoved = nullptr;
  }
}

TEST_F(SplitterTest, PaintsItsColourAndTellsEnterAndLeave) {
  class TTracking : public TSplitter {
   public:
    using TSplitter::TSplitter;
    std::vector<std::string> Log;

   protected:
    void MouseEnter() override { Log.push_back("enter"); }
    void MouseLeave() override { Log.push_back("leave"); }
  };
  auto* tracking = new TTracking(root.get());
  tracking->SetParent(root.get());
  // Without an alignment the bounds set next stand as given.
  tracking->SetAlign(alNone);
  tracking->SetBounds(200, 0, 5, 100);
  tracking->SetColor(0x123456);
  TMouseInjector::Move(tracking->ClientToScreen(Point(2, 50)));
  // (5, 5) on the screen is outside the root, which starts at (100, 100), so the pointer leaves
  // the splitter.
  TMouseInjector::Move(Point(5, 5));
  EXPECT_EQ(tracking->Log, (std::vector<std::string>{"enter", "leave"}));

  auto context = TDeviceContext::Create(300, 200);
  root->PaintTo(context.get(), 0, 0);
  for (int x = 200; x < 205; ++x) EXPECT_EQ(PixelToColor(context->Surface().RawPixel(x, 50)), 0x123456) << x;
}

constexpr TColor clGround = 0x00FF00;

// The bevel's strokes, one colour a pixel: 's' shadow, 'h' highlight, '.' untouched.
class BevelTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    root = std::make_unique<TWinControl>(nullptr);
    root->SetBounds(0, 0, 6, 5);
    root->SetColor(clGround);
    bevel = new TBevel(root.get());
    bevel->SetParent(root.get());
    bevel->SetBounds(0, 0, 6, 5);
  }
  void TearDown() override {
    root.reset();
    // One test installs a style that is a local of its own, so the manager is put back for the
    // tests that follow.
    TStyleManager::Reset();
    UiTest::TearDown();
  }
  std::vector<std::string> Picture(TColor AShadow, TColor AHighlight) {
    auto context = TDeviceContext::Create(6, 5);
    root->PaintTo(context.get(), 0, 0);
    std::vector<std::string> rows;
    for (int y = 0; y < 5; ++y) {
      std::string row;
      for (int x = 0; x < 6; ++x) {
        const TColor c = PixelToColor(context->Surface().RawPixel(x, y));
        // A colour that is neither stroke nor ground becomes '?', so a wrong shade fails the
        // comparison instead of passing for untouched.
        row += c == AShadow ? 's' : c == AHighlight ? 'h' : c == clGround ? '.' : '?';
      }
      rows.push_back(row);
    }
    return rows;
  }
  std::unique_ptr<TWinControl> root;
  TBevel* bevel = nullptr;
};

TEST_F(BevelTest, ShapesAndStylesDrawTheirStrokes) {
  using R = std::vector<std::string>;
  struct TCase {
    TBevelShape Shape;
    TBevelStyle Style;
    R Rows;
  };
  // Raised is lowered with the two shades swapped. The lowered frame is a highlight box at (1, 1)
  // with a shadow box of the same 5 x 4 size at (0, 0) drawn over it, which is why the top right
  // and bottom left corners stay untouched.
  const TCase cases[] = {
      {bsBox, bsLowered, R{"sssssh", "s....h", "s....h", "s....h", "shhhhh"}},
      {bsBox, bsRaised, R{"hhhhhs", "h....s", "h....s", "h....s", "hsssss"}},
      {bsFrame, bsLowered, R{"sssss.", "shhhsh", "sh..sh", "sssssh", ".hhhhh"}},
      {bsTopLine, bsLowered, R{"ssssss", "hhhhhh", "......", "......", "......"}},
      {bsBottomLine, bsRaised, R{"......", "......", "......", "hhhhhh", "ssssss"}},
      {bsLeftLine, bsLowered, R{"sh....", "sh....", "sh....", "sh....", "sh...."}},
      {bsRightLine, bsLowered, R{"....sh", "....sh", "....sh", "....sh", "....sh"}},
      {bsSpacer, bsLowered, R{"......", "......", "......", "......", "......"}},
  };
  // The constants name system colours, so they are resolved to the real colours the pixels hold.
  const TColor shadow = ColorToRGB(clBtnShadow);
  const TColor highlight = ColorToRGB(clBtnHighlight);
  for (const TCase& c : cases) {
    bevel->SetShape(c.Shape);
    bevel->SetStyle(c.Style);
    EXPECT_EQ(Picture(shadow, highlight), c.Rows) << int(c.Shape) << "/" << int(c.Style);
  }
}

TEST_F(BevelTest, AStyleGivesItsShadesAndASpacerShowsAnOutlineAtDesignTime) {
  static const char kStyle[] = "[Style]\r\nName=Shades\r\n[SystemColors]\r\nclBtnShadow=$00102030\r\nclBtnHighlight=$00405060\r\n";
  TCustomStyle style;
  // The size less one leaves out the string's terminating zero.
  TBytesStream stream(TBytes(kStyle, kStyle + sizeof kStyle - 1));
  style.LoadFromStream(stream);
  TStyleManager::SetStyle(&style);
  // Shape and style are untouched here, so the top row is that of the lowered box in the table
  // above, in the style's shades.
  EXPECT_EQ(Picture(0x102030, 0x405060)[0], "sssssh");
  TStyleManager::SetStyle(u"Windows");

  bevel->SetShape(bsSpacer);
  bevel->SetDesigning(true);
  const std::vector<std::string> rows = Picture(ColorToRGB(clBtnShadow), ColorToRGB(clBtnHighlight));
  // The dotted exclusive-or outline leaves the inside untouched and changes the edge.
  EXPECT_EQ(rows[2].substr(1, 4), "....");
  EXPECT_NE(rows[0], "......");
}

}  // namespace
}  // namespace kx
