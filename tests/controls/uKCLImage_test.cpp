/*
 * Checks an image control that fills its picture from a named image list or from a resource, and
 * the PNG class that blends its pixels over white when it is assigned to a bitmap. A small PNG
 * built in memory serves both the resource test and the blending test. The last test covers the
 * table that maps file extensions to picture classes, which one pair of calls switches between the
 * framework's and the platform's classes.
 */
#include "controls/uKCLImage.h"

#include <gtest/gtest.h>

#include "ImageListRegistryTest.h"
#include "controls/uImageListACe.h"
#include "fakes/FakeAppServices.h"
#include "platform/gfx/Resources.h"

namespace kx::test {
namespace {

class KCLImageTest : public ImageListRegistryTest {
 protected:
  void TearDown() override {
    // Resources a test added are dropped here, so that the next test does not find them.
    ResetAddedResources();
    ImageListRegistryTest::TearDown();
  }
  // A 4 x 2 PNG: opaque red, half-transparent blue, fully transparent, opaque green.
  static TBytes AlphaPng() {
    TBitmap pixels(4, 2);
    pixels.SetPixelFormat(pf32bit);
    pixels.SetAlphaFormat(afDefined);
    const std::uint32_t argb[] = {0xFFFF0000u, 0x800000FFu, 0x00000000u, 0xFF00FF00u};
    for (int y = 0; y < 2; ++y) {
      std::uint8_t* row = pixels.ScanLine(y);
      for (int x = 0; x < 4; ++x) {
        // Both rows get the same four pixels, so the checks may read either row.
        const std::uint32_t p = argb[x];
        const std::uint32_t a = p >> 24;
        // Premultiplied, as the surface keeps it.
        row[4 * x + 0] = static_cast<std::uint8_t>((p & 0xFF) * a / 255);
        // The bytes of a pixel run blue, green, red, alpha. For 0x800000FF the alpha is 128, so
        // blue becomes 255 * 128 / 255 = 128 while green and red stay 0.
        row[4 * x + 1] = static_cast<std::uint8_t>(((p >> 8) & 0xFF) * a / 255);
        row[4 * x + 2] = static_cast<std::uint8_t>(((p >> 16) & 0xFF) * a / 255);
        row[4 * x + 3] = static_cast<std::uint8_t>(a);
      }
    }
    TPngImage png;
    png.Assign(&pixels);
    TBytesStream stream;
    png.SaveToStream(stream);
    // Only Size() bytes are taken, because the buffer of a bytes stream can be longer than its
    // data.
    return TBytes(stream.Bytes().begin(), stream.Bytes().begin() + static_cast<std::ptrdiff_t>(stream.Size()));
  }
};

TEST_F(KCLImageTest, TheImageIndexTakesAnImageOfTheNamedListAndIgnoresNegativeValues) {
  TKCLImage image(nullptr);
  EXPECT_EQ(image.ImageIndex(), -1);
  EXPECT_TRUE(image.IsPictureStored());
  image.SetImageListName(u"ComponentImages");
  EXPECT_TRUE(image.Picture().Graphic() == nullptr);  // the name alone loads nothing
  image.SetImageIndex(3);
  EXPECT_EQ(image.Picture().Width(), 16);
  EXPECT_EQ(image.Width(), 16);
  EXPECT_EQ(image.Height(), 16);
  EXPECT_FALSE(image.IsPictureStored());
  const TColor middle = image.Picture().Bitmap().Pixel(8, 8);
  // A negative index is dropped whole: neither the stored index nor the picture changes.
  image.SetImageIndex(-1);
  EXPECT_EQ(image.ImageIndex(), 3);
  EXPECT_EQ(image.Picture().Bitmap().Pixel(8, 8), middle);
  image.SetImageIndex(13);  // another kind of edit button: the clear cross
  EXPECT_NE(image.Picture().Bitmap().Pixel(8, 8), middle);

  // With AutoSize the control keeps its size here (the picture sizes it).
  TKCLImage sized(nullptr);
  sized.SetAutoSize(true);
  sized.SetImageListName(u"WizardImages");
  // The bounds differ from the 32 pixel image, so the picture's width can only come from the list.
  sized.SetBounds(0, 0, 50, 60);
  sized.SetImageIndex(1);
  EXPECT_EQ(sized.Picture().Width(), 32);

  // Without a list name the index is stored and nothing is loaded.
  TKCLImage unnamed(nullptr);
  unnamed.SetImageIndex(2);
  EXPECT_EQ(unnamed.ImageIndex(), 2);
  EXPECT_TRUE(unnamed.IsPictureStored());
}

TEST_F(KCLImageTest, ResourcesLoadByTheirExtension) {
  TKCLImage image(nullptr);
  image.LoadFromResourceName(nullptr, u"TreeNodeShell", u"bmp");
  EXPECT_EQ(image.Picture().Width(), 16);
  EXPECT_EQ(image.Picture().Graphic()->ClassName(), u"TBitmap");
  AddResource(u"AlphaPicture", RT_RCDATA, AlphaPng());
  // The mixed case of the extension shows that it is compared without regard to case.
  image.LoadFromResourceName(nullptr, u"AlphaPicture", u"Png");
  // An ASSERT, because the next line dereferences the graphic.
  ASSERT_NE(image.Picture().Graphic(), nullptr);
  EXPECT_EQ(image.Picture().Graphic()->ClassName(), u"TPNGImage");
  EXPECT_EQ(image.Picture().Width(), 4);
  try {
    image.LoadFromResourceName(nullptr, u"Logo", u"gif");
    // Reached only if the call did not throw.
    FAIL() << "another extension must be refused";
  } catch (const EKCLImage& e) {
    EXPECT_EQ(e.Message(), u"Neznáma prípona súboru (Logo gif)");
  }
}

TEST_F(KCLImageTest, APngWithAlphaPerPixelIsDrawnOverWhiteIntoA32BitBitmap) {
  TPNGImage png;
  TBytesStream stream(AlphaPng());
  png.LoadFromStream(stream);
  ASSERT_FALSE(png.Chunks().empty());
  EXPECT_EQ(png.Chunks().front(), u"IHDR");
  EXPECT_EQ(png.Header().Width, 4);
  EXPECT_EQ(png.TransparencyMode(), ptmPartial);
  TBitmap bitmap;
  // The assignment does the blending; the checks below read the finished bitmap.
  bitmap.Assign(&png);
  EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
  EXPECT_EQ(bitmap.AlphaFormat(), afDefined);
  EXPECT_EQ(bitmap.Width(), 4);
  EXPECT_EQ(bitmap.Pixel(0, 0), static_cast<TColor>(0x0000FF));  // red
  EXPECT_EQ(bitmap.Pixel(2, 0), static_cast<TColor>(0xFFFFFF));  // transparent: the white below
  EXPECT_EQ(bitmap.Pixel(3, 1), static_cast<TColor>(0x00FF00));  // green
  // A TColor holds red in its lowest byte and blue in bits 16 to 23. With alpha 128, white adds
  // 255 * 127 / 255 = 127 to each channel, so red ends near 127 and blue near 128 + 127 = 255. The
  // tolerances leave room for rounding.
  const TColor half = bitmap.Pixel(1, 0);                         // half blue over white
  EXPECT_NEAR(static_cast<int>((half >> 16) & 0xFF), 255, 2);
  EXPECT_NEAR(static_cast<int>(half & 0xFF), 127, 3);

  // The platform's own PNG class keeps the alpha instead.
  TPngImage plain;
  TBytesStream again(AlphaPng());
  plain.LoadFromStream(again);
  TBitmap kept;
  kept.Assign(&plain);
  // Here the transparent pixel must not come out white, which is what sets this class apart from
  // the one above.
  EXPECT_NE(kept.Pixel(2, 0), static_cast<TColor>(0xFFFFFF));
}

TEST_F(KCLImageTest, ThePictureClassKnowsTheFrameworksFormatsWhileTheControlsRun) {
  // The table holds factory functions, so comparing their addresses tells which class an extension
  // would create.
  EXPECT_TRUE(TPicture::FileFormatOf(u"png") == &MakeGraphic<TPNGImage>);
  EXPECT_TRUE(TPicture::FileFormatOf(u"JPG") == &MakeGraphic<TKxGDIPPicture>);
  FinalizeKCLImage();
  EXPECT_TRUE(TPicture::FileFormatOf(u"png") == &MakeGraphic<TPngImage>);
  EXPECT_TRUE(TPicture::FileFormatOf(u"jpg") == &MakeGraphic<TJPEGImage>);
  // Brings the framework's classes back. The table is reached through a static function and
  // outlives this test, so later tests would otherwise load pictures with the platform's classes.
  InitializeKCLImage();
}

}  // namespace
}  // namespace kx::test
