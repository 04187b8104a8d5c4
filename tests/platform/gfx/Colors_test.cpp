/*
 * Checks how colour values resolve, convert to and from text, and move in lightness. A TColor
 * holds blue, green and red from the high byte down, while a system colour carries 0xFF in its top
 * byte and a table number in its low one, so its channels mean nothing until ColorToRGB has looked
 * it up. clNone and clDefault come through resolving unchanged.
 */
#include "platform/gfx/Colors.h"

#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"

namespace kx {
namespace {

TEST(ColorsTest, SystemColoursResolveThroughTheFixedTableAndOthersPassUnchanged) {
  EXPECT_EQ(ColorToRGB(clBtnFace), 0xF0F0F0);
  EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFF);
  EXPECT_EQ(ColorToRGB(clWindowText), 0x000000);
  // $3399FF as red, green, blue is stored blue-green-red.
  EXPECT_EQ(ColorToRGB(clHighlight), 0xFF9933);
  EXPECT_EQ(ColorToRGB(clInfoBk), 0xE1FFFF);
  EXPECT_EQ(ColorToRGB(clRed), clRed);
  EXPECT_EQ(ColorToRGB(clNone), clNone);
  EXPECT_EQ(ColorToRGB(clDefault), clDefault);
  EXPECT_EQ(ColorToRGB(static_cast<TColor>(0xFF0000FFu)), 0) << "a system number beyond the table is black";
  EXPECT_EQ(static_cast<std::uint32_t>(clBtnFace), 0xFF00000Fu);
}

TEST(ColorsTest, NamesConvertBothWaysWithoutRegardToCase) {
  struct Case {
    const char16_t* text;
    TColor color;
  };
  // The decimal -16777201 is the signed reading of 0xFF00000F, since -16777216 + 15 = -16777201,
  // so it names clBtnFace as well.
  const Case cases[] = {{u"clWindow", clWindow},   {u"CLWINDOW", clWindow},   {u"clbtnface", clBtnFace},
                        {u"clFuchsia", clFuchsia}, {u"clNone", clNone},       {u"clDefault", clDefault},
                        {u"$0000FF", clRed},       {u"255", clRed},           {u"$FF000005", clWindow},
                        {u"cl3DLight", cl3DLight}, {u"clMenuBar", clMenuBar}, {u"-16777201", clBtnFace}};
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.text));
    EXPECT_EQ(StringToColor(c.text), c.color);
  }
  EXPECT_EQ(ColorToString(clBtnFace), u"clBtnFace");
  EXPECT_EQ(ColorToString(0x123456), u"$00123456");
  EXPECT_EQ(ColorToString(clNone), u"clNone");
}

TEST(ColorsTest, AnUnknownNameIsAConversionError) {
  try {
    StringToColor(u"clPink");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'clPink' is not a valid integer value");
  }
}

TEST(ColorsTest, ShadowAndHighlightMoveTheLightnessAndKeepHueAndSaturation) {
  struct Case {
    TColor color;
    int amount;
    TColor expected;
  };
  // The amounts are steps on a lightness scale of 0 to 240. Grey 0xF0 has lightness 226; 226 - 25
  // = 201, and 201 * 255 / 240 gives 213, which is 0xD5. White is already at 240 and black at 0,
  // so 19 and -50 are cut off there. An amount of 0 still resolves clBtnFace to its plain value.
  const Case cases[] = {{0xF0F0F0, -25, 0xD5D5D5}, {0xF0F0F0, -45, clSilver}, {clSilver, -45, 0x909090},
                        {clRed, -60, clMaroon},    {clWhite, 19, clWhite},     {clBlack, -50, clBlack},
                        {clBtnFace, 0, 0xF0F0F0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.color);
    EXPECT_EQ(ColorAdjustLuma(c.color, c.amount), c.expected);
  }
  EXPECT_EQ(GetShadowColor(0xF0F0F0, -25), 0xD5D5D5);
  EXPECT_EQ(GetShadowColor(clWhite), GetShadowColor(clWhite, -50));
  EXPECT_EQ(GetHighLightColor(clSilver), ColorAdjustLuma(clSilver, 19));
  EXPECT_GT(GetHighLightColor(clSilver) & 0xFF, clSilver & 0xFF);
  EXPECT_EQ(GetShadowColor(clNone), clNone);
  EXPECT_EQ(GetHighLightColor(clDefault), clDefault);
}

}  // namespace
}  // namespace kx
