/*
 * Turns a small painted bitmap into an icon and back, and reads single pixels to see that colours
 * and transparency survive. Paint gives the tests one common source picture, and the last test
 * covers an empty bitmap and two unusable icons.
 */
#include "controls/uKCLBitmap.h"

#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "platform/rtl/Exceptions.h"

namespace kx::test {
namespace {

using KxBitmapTest = ControlsTest;

// 6 x 4 pixels: blue, with fuchsia (the transparent colour) in the left column and one red pixel.
void Paint(TBitmap& ABitmap) {
  ABitmap.SetSize(6, 4);
  ABitmap.Canvas().Brush().SetColor(clBlue);
  ABitmap.Canvas().FillRect(Rect(0, 0, 6, 4));
  ABitmap.Canvas().Brush().SetColor(clFuchsia);
  ABitmap.Canvas().FillRect(Rect(0, 0, 1, 4));
  ABitmap.Canvas().SetPixel(3, 2, clRed);
  ABitmap.SetTransparentColor(clFuchsia);
}

TEST_F(KxBitmapTest, ABitmapBecomesAnIconWithItsMaskAndBack) {
  TKxBitmap bitmap;
  Paint(bitmap);
  TIcon icon;
  bitmap.ConvertToIcon(icon);
  ASSERT_FALSE(icon.Empty());
  EXPECT_EQ(icon.Width(), 6);
  EXPECT_EQ(icon.Height(), 4);
  // The top byte of a raw pixel is its alpha, so zero here means fully transparent.
  EXPECT_EQ(icon.Handle().RawPixel(0, 1) >> 24, 0u);  // the masked column is transparent
  EXPECT_EQ(PixelToColor(icon.Handle().RawPixel(3, 2)), clRed);
  EXPECT_EQ(PixelToColor(icon.Handle().RawPixel(5, 3)), clBlue);

  TKxBitmap back;
  back.ConvertFromIcon(&icon);
  EXPECT_EQ(back.PixelFormat(), pf32bit);
  EXPECT_EQ(back.Width(), 6);
  EXPECT_EQ(back.Pixel(3, 2), clRed);
  EXPECT_EQ(back.Pixel(5, 0), clBlue);
  EXPECT_TRUE(back.MaskHandle());
}

TEST_F(KxBitmapTest, TheStaticFormsWorkOnPlatformBitmaps) {
  TBitmap source;
  Paint(source);
  TIcon icon;
  TKxBitmap::ConvertBitmapToIcon(source, icon);
  TBitmap copy;
  TKxBitmap::ConvertIconToBitmap(&icon, copy);
  EXPECT_EQ(copy.Width(), 6);
  EXPECT_EQ(copy.Pixel(3, 2), clRed);
  EXPECT_EQ(copy.PixelFormat(), pf32bit);
}

TEST_F(KxBitmapTest, AnEmptyBitmapLeavesTheIconAndAMissingIconIsRefused) {
  TKxBitmap filled;
  Paint(filled);
  TIcon icon;
  filled.ConvertToIcon(icon);
  TKxBitmap empty;
  // The icon already holds the 6 x 4 picture, so an unchanged width shows that it was neither
  // cleared nor resized.
  empty.ConvertToIcon(icon);
  EXPECT_EQ(icon.Width(), 6);  // nothing without pixels

  TKxBitmap bitmap;
  EXPECT_THROW(bitmap.ConvertFromIcon(nullptr), EAssertionFailed);
  TIcon blank;
  // A missing icon fails an assertion, while an icon object without an image gets as far as a
  // system error.
  EXPECT_THROW(bitmap.ConvertFromIcon(&blank), EOSError);
}

}  // namespace
}  // namespace kx::test
