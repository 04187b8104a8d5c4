#include "app/KxImageSeam.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kx {
namespace {

void Put16(TBytes& A, std::uint16_t AValue) {
  A.push_back(static_cast<std::uint8_t>(AValue));
  A.push_back(static_cast<std::uint8_t>(AValue >> 8));
}
void Put32(TBytes& A, std::uint32_t AValue) {
  for (int i = 0; i < 4; ++i) A.push_back(static_cast<std::uint8_t>(AValue >> (8 * i)));
}
std::uint32_t U32(const TBytes& A, std::size_t AAt) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | A[AAt + static_cast<std::size_t>(i)];
  return v;
}

// A bottom-up bitmap file of AWidth x AHeight at ABitCount bits, with AColours palette entries.
TBytes Bitmap(std::int32_t AWidth, std::int32_t AHeight, std::uint16_t ABitCount, std::uint32_t AColours = 0,
              std::uint32_t ACompression = 0) {
  const std::uint32_t stride = ((static_cast<std::uint32_t>(AWidth) * ABitCount + 31) / 32) * 4;
  const std::uint32_t pixels = stride * static_cast<std::uint32_t>(AHeight < 0 ? -AHeight : AHeight);
  const std::uint32_t offset = 14 + 40 + 4 * AColours;
  TBytes b{'B', 'M'};
  Put32(b, offset + pixels);
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(AWidth));
  Put32(b, static_cast<std::uint32_t>(AHeight));
  Put16(b, 1);
  Put16(b, ABitCount);
  Put32(b, ACompression);
  Put32(b, pixels);
  for (int i = 0; i < 4; ++i) Put32(b, 0);
  for (std::uint32_t i = 0; i < AColours; ++i) Put32(b, 0x00102030u + i);
  for (std::uint32_t i = 0; i < pixels; ++i) b.push_back(static_cast<std::uint8_t>(i * 7 + 1));
  return b;
}

TEST(ImageSeam, SignaturesAreReadWithoutMovingTheStream) {
  const struct {
    const char* what;
    TBytes bytes;
    bool bmp;
    bool ico;
  } cases[] = {
      {"bitmap", {'B', 'M', 0, 0}, true, false},
      {"lower-case bm", {'b', 'm'}, false, false},
      {"one byte", {'B'}, false, false},
      {"empty", {}, false, false},
      {"icon", {0, 0, 1, 0, 1, 0}, false, true},
      {"cursor", {0, 0, 2, 0, 1, 0}, false, false},
      {"icon without images", {0, 0, 1, 0, 0, 0}, false, false},
      {"short icon header", {0, 0, 1, 0, 1}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TBytes data{0xEE};
    data.insert(data.end(), c.bytes.begin(), c.bytes.end());
    TBytesStream stream(data);
    stream.SetPosition(1);
    EXPECT_EQ(KCLGraphic::IsItBmp(stream), c.bmp);
    EXPECT_EQ(stream.Position(), 1);
    EXPECT_EQ(KCLGraphic::IsItIco(stream), c.ico);
    EXPECT_EQ(stream.Position(), 1);
  }
}

TEST(ImageSeam, BitmapBecomesAnIconWithTheSamePixels) {
  const struct {
    std::int32_t width, height;
    std::uint16_t bits;
    std::uint32_t colours;
  } cases[] = {{2, 2, 24, 0}, {3, 5, 32, 0}, {16, 16, 8, 256}, {33, 2, 1, 2}, {300, 1, 4, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits);
    const TBytes bmp = Bitmap(c.width, c.height, c.bits, c.colours);
    const TKxBitmapInfo info = BitmapCodec()->DecodeBitmap(bmp);
    EXPECT_EQ(info.Width, c.width);
    EXPECT_EQ(info.Height, c.height);
    EXPECT_EQ(info.BitCount, c.bits);

    const TBytes ico = BitmapCodec()->ConvertBitmapToIcon(bmp);
    TBytesStream stream(ico);
    EXPECT_TRUE(KCLGraphic::IsItIco(stream));
    EXPECT_EQ(ico[6], c.width >= 256 ? 0 : c.width);
    EXPECT_EQ(ico[7], c.height);
    EXPECT_EQ(ico[8], c.bits < 8 ? 1 << c.bits : 0);
    EXPECT_EQ(U32(ico, 14), ico.size() - 22);  // bytes of the image
    EXPECT_EQ(U32(ico, 18), 22u);              // where it starts
    EXPECT_EQ(U32(ico, 22), 40u);
    EXPECT_EQ(U32(ico, 22 + 8), static_cast<std::uint32_t>(c.height * 2));
    // Colour table and pixels as they were, then an opaque mask.
    const std::size_t body = bmp.size() - 54;
    EXPECT_EQ(std::memcmp(ico.data() + 62, bmp.data() + 54, body), 0);
    const std::size_t mask = ((static_cast<std::size_t>(c.width) + 31) / 32) * 4 * static_cast<std::size_t>(c.height);
    EXPECT_EQ(ico.size(), 62 + body + mask);
    for (std::size_t i = 62 + body; i < ico.size(); ++i) ASSERT_EQ(ico[i], 0);
  }
}

TEST(ImageSeam, WhatIsNotAnUncompressedBitmapIsRefused) {
  TBytes truncated = Bitmap(4, 4, 24);
  truncated.pop_back();
  TBytes zeroWidth = Bitmap(1, 1, 24);
  zeroWidth[18] = 0;
  TBytes badDepth = Bitmap(1, 1, 24);
  badDepth[28] = 7;
  const struct {
    const char* what;
    TBytes bytes;
    bool decodes;
  } cases[] = {
      {"not a bitmap", {'G', 'I', 'F', '8', '9', 'a'}, false},
      {"header only", {'B', 'M', 0, 0, 0, 0}, false},
      {"pixels cut short", truncated, true},
      {"zero width", zeroWidth, false},
      {"seven bits a pixel", badDepth, false},
      {"run-length compressed", Bitmap(2, 2, 8, 256, 1), true},
      {"top-down", Bitmap(2, -2, 24), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.decodes)
      EXPECT_NO_THROW(BitmapCodec()->DecodeBitmap(c.bytes));
    else
      EXPECT_THROW(BitmapCodec()->DecodeBitmap(c.bytes), EInvalidGraphic);
    try {
      BitmapCodec()->ConvertBitmapToIcon(c.bytes);
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidGraphic& E) {
      EXPECT_EQ(E.Message(), u"Bitmap image is not valid");
    }
  }
}

TEST(ImageSeam, InstalledCodecAnswersUntilRemoved) {
  class TFixed : public TInterfacedObject, public IKxBitmapCodec {
    KX_IMPLEMENTS(TInterfacedObject, IKxBitmapCodec)
   public:
    TKxBitmapInfo DecodeBitmap(const TBytes&) override { return {7, 7, 24, 0}; }
    TBytes ConvertBitmapToIcon(const TBytes&) override { return {1, 2, 3}; }
  };
  SetBitmapCodec(MakeRef<TFixed>());
  EXPECT_EQ(BitmapCodec()->ConvertBitmapToIcon({}), (TBytes{1, 2, 3}));
  SetBitmapCodec(nullptr);
  EXPECT_THROW(BitmapCodec()->ConvertBitmapToIcon({}), EInvalidGraphic);
}

}  // namespace
}  // namespace kx
