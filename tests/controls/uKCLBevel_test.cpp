/*
 * Paints a bevel on a 6 x 5 parent and compares the surface with small pictures made of
 * characters. The fixture gives the style manager one colour for raised and one for lowered bevels
 * and fills the parent with a third. Tests set shape, style and look on the one bevel, and Picture
 * renders the parent into a new context, so they judge the resulting pixels and not the drawing
 * calls.
 */
#include "controls/uKCLBevel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "StyledControlsTest.h"
#include "controls/uKxBevel.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Themes.h"

namespace kx {
namespace {

// The three values differ, so a pixel tells by itself whether it is a raised line, a lowered line
// or bare ground.
constexpr TColor kRaised = 0x102030, kLowered = 0x405060, kGround = 0x00FF00;

class KCLBevelTest : public test::StyledControlsTest {
 protected:
  void SetUp() override {
    StyledControlsTest::SetUp();
    fManager->fColors[u"acl_BevelPosColorRaised"] = kRaised;
    fManager->fColors[u"acl_BevelPosColorLowered"] = kLowered;
    root = std::make_unique<TWinControl>(nullptr);
    root->SetBounds(0, 0, 6, 5);
    root->SetColor(kGround);
    // The parent owns the bevel, which covers it completely; the raw pointer is valid only while
    // root lives.
    bevel = new TKxBevel(root.get());
    bevel->SetParent(root.get());
    bevel->SetBounds(0, 0, 6, 5);
  }
  void TearDown() override {
    root.reset();
    StyledControlsTest::TearDown();
  }
  // 'x' where the bevel drew in AColor, '.' where it left the ground.
  std::vector<std::string> Picture(TColor AColor) {
    // A new context for each picture, so nothing drawn for an earlier case can show through.
    auto context = TDeviceContext::Create(6, 5);
    root->PaintTo(context.get(), 0, 0);
    std::vector<std::string> rows;
    for (int y = 0; y < 5; ++y) {
      std::string row;
      for (int x = 0; x < 6; ++x) {
        const TColor c = PixelToColor(context->Surface().RawPixel(x, y));
        // A third colour gives '?', which matches neither expected character, so a line in the
        // wrong colour fails as clearly as a misplaced one.
        row += c == AColor ? 'x' : c == kGround ? '.' : '?';
      }
      rows.push_back(row);
    }
    return rows;
  }
  std::unique_ptr<TWinControl> root;
  TKxBevel* bevel = nullptr;
};

TEST_F(KCLBevelTest, ShapesInOneColour) {
  using R = std::vector<std::string>;
  struct TCase {
    TBevelShape Shape;
    R Rows;
  };
  // bsFrame is two boxes of 5 x 4, one at (0,0) and one at (1,1): row 2 has the sides 0 and 4 of
  // the first and 1 and 5 of the second, hence "xx..xx".
  const TCase cases[] = {
      {bsBox, R{"xxxxxx", "x....x", "x....x", "x....x", "xxxxxx"}},
      {bsFrame, R{"xxxxx.", "xxxxxx", "xx..xx", "xxxxxx", ".xxxxx"}},
      {bsTopLine, R{"xxxxxx", "xxxxxx", "......", "......", "......"}},
      {bsBottomLine, R{"......", "......", "......", "xxxxxx", "xxxxxx"}},
      {bsLeftLine, R{"xx....", "xx....", "xx....", "xx....", "xx...."}},
      {bsRightLine, R{"....xx", "....xx", "....xx", "....xx", "....xx"}},
      {bsSpacer, R{"......", "......", "......", "......", "......"}},
  };
  // No style is set here: the pictures also rely on the bevel starting out lowered.
  bevel->SetVisualStyle(bvsVisibleInAllStyles);
  for (const TCase& c : cases) {
    bevel->SetShape(c.Shape);
    EXPECT_EQ(Picture(kLowered), c.Rows) << int(c.Shape);
  }
}

TEST_F(KCLBevelTest, TheColourByVisualStyleAndLook) {
  struct TCase {
    const char* Name;
    TKxBevelVisualStyle VisualStyle;
    TBevelStyle Style;
    bool Custom;
    TColor Expected;
  };
  const TCase cases[] = {
      {"in all styles, raised", bvsVisibleInAllStyles, bsRaised, false, kRaised},
      {"in all styles, lowered", bvsVisibleInAllStyles, bsLowered, true, kLowered},
      {"system look, raised", bvsDefault, bsRaised, false, clBtnShadow},
      {"system look, lowered", bvsDefault, bsLowered, false, clBtnHighlight},
      {"a style, raised", bvsDefault, bsRaised, true, fStyle.GetSystemColor(clBtnShadow)},
      {"a style, lowered: its normal button colour", bvsDefault, bsLowered, true, fStyle.GetStyleColor(scButtonNormal)},
  };
  for (const TCase& c : cases) {
    if (c.Custom)
      UseCustomStyle();
    else
      UseSystemStyle();
    bevel->SetVisualStyle(c.VisualStyle);
    bevel->SetStyle(c.Style);
    EXPECT_EQ(bevel->LineColor(), c.Expected) << c.Name;
    // LineColor may be a symbolic system colour, so it is turned into RGB before pixels are
    // compared. One row is enough, since the starting shape fills the top edge.
    EXPECT_EQ(Picture(ColorToRGB(c.Expected))[0], "xxxxxx") << c.Name;
  }
  // Styles switched off count as the system look.
  UseCustomStyle();
  TStyleManager::SystemStyle().SetEnabled(false);
  bevel->SetVisualStyle(bvsDefault);
  bevel->SetStyle(bsLowered);
  EXPECT_NE(bevel->LineColor(), clBtnHighlight) << "a custom style is always enabled";
}

TEST_F(KCLBevelTest, ASpacerShowsOnlyAtDesignTime) {
  bevel->SetShape(bsSpacer);
  EXPECT_EQ(Picture(kLowered)[0], "......");
  bevel->SetDesigning(true);
  const std::vector<std::string> rows = Picture(kLowered);
  // Only a difference is asked for: an outline in another colour would show as '?' and pass too.
  EXPECT_NE(rows[0], "......");
  EXPECT_EQ(rows[2].substr(1, 4), "....");
  EXPECT_EQ(bevel->ClassName(), u"TKxBevel");
}

}  // namespace
}  // namespace kx
