// Kept out of unity batches, as the unit it tests: it sees the image seam's declarations only.
#include "controls/uKCLBitmapCodec.h"

#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "app/KxImageSeam.h"

namespace kx::test {
namespace {

// A bottom-up 24-bit BMP of 2 x 2 pixels (rows padded to 8 bytes); ACompression 1 marks RLE.
TBytes TinyBmp(std::uint32_t ACompression = 0) {
  TBytes b = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
              40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, static_cast<std::uint8_t>(ACompression), 0, 0, 0,
              16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::uint8_t rows[16] = {0, 0, 255, 255, 0, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0, 0};
  b.insert(b.end(), rows, rows + 16);
  return b;
}

using KxBitmapCodecTest = ControlsTest;

TEST_F(KxBitmapCodecTest, TheSeamDecodesBitmapsAndMakesIconsThroughTheFrameworksBitmap) {
  Ref<IKxBitmapCodec> codec = BitmapCodec();
  EXPECT_EQ(dynamic_cast<TObject*>(codec.get())->ClassName(), u"TKxBitmapCodec");
  const TKxBitmapInfo info = codec->DecodeBitmap(TinyBmp());
  EXPECT_EQ(info.Width, 2);
  EXPECT_EQ(info.Height, 2);
  EXPECT_EQ(info.BitCount, 24);

  const TBytes icon = codec->ConvertBitmapToIcon(TinyBmp());
  TBytesStream stream(icon);
  EXPECT_TRUE(KCLGraphic::IsItIco(stream));

  // What the bitmap reader refuses reaches the caller as the seam's error.
  EXPECT_THROW(codec->DecodeBitmap(TinyBmp(1)), EInvalidGraphic);
  EXPECT_THROW(codec->ConvertBitmapToIcon(TBytes{'B', 'M', 0}), EInvalidGraphic);
  EXPECT_THROW(codec->ConvertBitmapToIcon(TinyBmp(1)), EInvalidGraphic);

  // Taken off, the seam's own codec answers again.
  UninstallKxBitmapCodec();
  EXPECT_NE(dynamic_cast<TObject*>(BitmapCodec().get())->ClassName(), u"TKxBitmapCodec");
  InstallKxBitmapCodec();
}

}  // namespace
}  // namespace kx::test
