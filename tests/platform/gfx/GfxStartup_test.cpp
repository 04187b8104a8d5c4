/*
 * Changes the global state of the drawing layer (default font, text metric, picture formats,
 * active style, style hooks) and checks that FinalizeGraphics puts it back. The second round shows
 * that InitializeGraphics works again afterwards.
 */
#include "platform/gfx/GfxStartup.h"

#include <gtest/gtest.h>

#include "platform/gfx/CustomStyles.h"
#include "platform/gfx/Fonts.h"
#include "platform/gfx/Graphics.h"

namespace kx {
namespace {

const TStyleHookClassInfo kHook{u"THook", nullptr};

TEST(GfxStartupTest, FinalizingForgetsWhatTheApplicationSetAndStartsAgainClean) {
  for (int round = 0; round < 2; ++round) {
    InitializeGraphics();
    EXPECT_EQ(TFont().Name(), u"Tahoma");
    EXPECT_TRUE(StyleServices().IsSystemStyle());
    EXPECT_NE(TPicture::FileFormatOf(u"png"), nullptr);
    SetDefaultFontData({u"Arial", -20, {}, 0, clBlack});
    SetTextMetricProvider(std::make_shared<TFixedTextMetrics>());
    TPicture::UnregisterGraphicClass(&MakeGraphic<TPngImage>);
    TCustomStyle style;
    TStyleManager::SetStyle(&style);
    TStyleEngine::RegisterStyleHook(u"TForm", &kHook);
    // style is still registered and active at this point, so finalizing has to come before the end
    // of the round destroys it.
    FinalizeGraphics();
    EXPECT_EQ(TFont().Name(), u"Tahoma");
    EXPECT_EQ(&StyleServices(), &TStyleManager::SystemStyle());
    EXPECT_EQ(TStyleEngine::FindStyleHook(u"TForm"), nullptr);
    EXPECT_NE(TPicture::FileFormatOf(u"png"), nullptr);
    // Four glyphs of 7 pixels would measure 28 under the fixed metric.
    EXPECT_NE(TextMetrics().TextExtent(TFontData{}, u"iiii").cx, 28) << "Pango again, not the fixed metric";
  }
}

}  // namespace
}  // namespace kx
