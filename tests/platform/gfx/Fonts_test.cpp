#include "platform/gfx/Fonts.h"

#include <gtest/gtest.h>

#include "GfxTestSupport.h"

namespace kx {
namespace {

TEST(FontsTest, EveryMappedPlatformNameResolvesToAnInstalledFamily) {
  for (const char16_t* name : {u"Tahoma", u"MS Shell Dlg 2", u"Arial", u"Courier New", u"Consolas"}) {
    SCOPED_TRACE(StringToUtf8(name));
    EXPECT_NE(MapFontFamily(name), name);
  }
  // Every family of a list is installed, so a list's first choice is the one drawn.
  for (const auto& [name, families] : FontSubstitutes()) {
    SCOPED_TRACE(StringToUtf8(name));
    for (std::size_t start = 0; start < families.size();) {
      std::size_t end = families.find(u',', start);
      if (end == String::npos) end = families.size();
      const String family = families.substr(start, end - start);
      EXPECT_EQ(MatchedFontFamily(family), family);
      start = end + 1;
    }
    EXPECT_EQ(MatchedFontFamily(families), families.substr(0, families.find(u',')));
  }
  // The dialog faces are drawn with the face of the layouts' metrics.
  EXPECT_EQ(MapFontFamily(u"tahoma"), u"Tahoma,DejaVu Sans");
  EXPECT_EQ(MapFontFamily(u"MS Shell Dlg 2"), u"Tahoma,DejaVu Sans");
  EXPECT_EQ(MapFontFamily(u"DejaVu Serif"), u"DejaVu Serif");
}

TEST(FontsTest, NewFontsStartFromTheDefaultTheApplicationSets) {
  TFont before;
  EXPECT_EQ(before.Name(), u"Tahoma");
  EXPECT_EQ(before.Height(), -11);
  EXPECT_EQ(before.Size(), 8);
  SetDefaultFontData({u"Arial", -16, {fsBold}, 0, clRed});
  TFont after;
  EXPECT_EQ(after.Name(), u"Arial");
  EXPECT_EQ(after.Size(), 12);
  EXPECT_TRUE(after.Style().Contains(fsBold));
  ResetDefaultFontData();
  EXPECT_EQ(TFont().Name(), u"Tahoma");
}

TEST(FontsTest, SizeAndHeightFollowThePixelsPerInch) {
  TFont font;
  font.SetPixelsPerInch(144);
  font.SetSize(8);
  EXPECT_EQ(font.Height(), -16);
  font.SetHeight(-11);
  EXPECT_EQ(font.Size(), 6);  // 5.5 rounds away from zero
  int changes = 0;
  struct Counter {
    int* n;
    void Changed(void*) { ++*n; }
  } counter{&changes};
  font.OnChange = TNotifyEvent::Of<&Counter::Changed>(&counter);
  font.SetHeight(-11);
  font.SetColor(clRed);
  font.SetStyle({fsItalic});
  EXPECT_EQ(changes, 2) << "setting the same value is no change";
}

TEST(FontsTest, PangoMeasuresWiderTextWiderAndBoldNoNarrower) {
  auto pango = CreatePangoTextMetrics();
  TFontData font;
  const TSize one = pango->TextExtent(font, u"W");
  const TSize many = pango->TextExtent(font, u"WWWW");
  EXPECT_GT(one.cx, 0);
  EXPECT_GT(many.cx, one.cx * 3);
  EXPECT_EQ(one.cy, many.cy);
  TFontData bold = font;
  bold.Style = {fsBold};
  EXPECT_GE(pango->TextExtent(bold, u"WWWW").cx, many.cx);
  const TTextMetric tm = pango->GetTextMetrics(font);
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_GE(tm.tmHeight, 11);
}

// Bold text looks bold at every density: the dialog face's bold is drawn with clearly more ink
// than its regular at the heights of 96, 144 and 192 pixels per inch (the face's own bold
// outlines are hardly heavier above its small bitmap sizes).
TEST(FontsTest, BoldTextHasMoreInkThanRegularAtEveryDensitysHeight) {
  SetTextMetricProvider(nullptr);
  auto ink = [](int AHeight, TFontStyles AStyle) {
    auto canvas = WhiteCanvas(400, 60);
    canvas->Brush().SetColor(clWhite);
    canvas->FillRect(Rect(0, 0, 400, 60));
    canvas->Brush().SetStyle(bsClear);
    canvas->Font().SetName(u"Tahoma");
    canvas->Font().SetHeight(AHeight);
    canvas->Font().SetStyle(AStyle);
    canvas->Font().SetColor(clBlack);
    canvas->TextOut(2, 2, u"december 2026");
    long long sum = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 400; ++x) sum += 255 - (canvas->Pixel(x, y) & 0xFF);
    return sum;
  };
  for (int height : {-11, -17, -22}) {
    SCOPED_TRACE(height);
    const long long regular = ink(height, {});
    EXPECT_GT(regular, 0);
    EXPECT_GT(ink(height, {fsBold}), regular * 5 / 4);
  }
}

TEST(FontsTest, TheFixedMetricIsTheSameForEveryFont) {
  FixedMetricsScope fixed;
  TFontData big{u"Arial", -40, {fsBold}, 0, clBlack};
  EXPECT_EQ(TextMetrics().TextExtent(big, u"Wg"), (TSize{14, 13}));
  EXPECT_EQ(TextMetrics().GetTextMetrics(TFontData{}).tmAveCharWidth, 7);
}

}  // namespace
}  // namespace kx
