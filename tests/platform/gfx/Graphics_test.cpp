/*
 * Exercises the graphic classes from raw bytes to drawn pixels: bitmaps, PNG, JPEG and icons, the
 * picture that holds one of them, and bitmaps made from resources. Most tests write a graphic to
 * memory with Saved, read it back with Load and compare pixels. Two colour layouts meet here:
 * RawPixel gives 0xAARRGGBB with the colour premultiplied by alpha, while Pixel and the cl
 * constants are TColor, with red in the low byte; PixelToColor leads from the first to the second.
 * Picture formats and added resources are shared by the whole program, so the tests that change
 * them also restore them.
 */
#include "platform/gfx/Graphics.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "GfxTestSupport.h"
#include "platform/gfx/Colors.h"
#include "platform/gfx/Resources.h"
#include "fakes/TempFolder.h"

namespace kx {
namespace {

// The bytes are copied out because the stream's memory goes away with the stream on return.
TBytes Saved(const TGraphic& graphic) {
  TBytesStream stream;
  graphic.SaveToStream(stream);
  TBytes bytes(static_cast<const std::uint8_t*>(stream.Memory()),
               static_cast<const std::uint8_t*>(stream.Memory()) + stream.Size());
  return bytes;
}

// Reads into an existing graphic, so a test can load over old content or check that broken bytes
// raise.
void Load(TGraphic& graphic, const TBytes& bytes) {
  TBytesStream stream(bytes);
  graphic.LoadFromStream(stream);
}

// A bitmap of a few distinct colours, so that rows and columns cannot be mixed up.
std::unique_ptr<TBitmap> Sample(int width, int height) {
  auto bitmap = std::make_unique<TBitmap>(width, height);
  // Red grows by 40 a column and green by 60 a row, so pixel (4, 2) is RGB(160, 120, 200). The
  // channels stay within a byte up to column 6 and row 4; a larger sample would wrap and repeat
  // colours.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap->Canvas().SetPixel(x, y, static_cast<TColor>(RGB(x * 40, y * 60, 200)));
  return bitmap;
}

TEST(GraphicsTest, BmpRoundTripsAt24And32Bits) {
  auto bitmap = Sample(5, 3);
  const TBytes bytes = Saved(*bitmap);
  // A file header of 14 bytes, an info header of 40, and three rows of 5 * 3 = 15 bytes padded to
  // 16, 102 bytes in all.
  ASSERT_EQ(bytes.size(), 14u + 40u + 3u * 16u) << "rows padded to four bytes";
  EXPECT_EQ(bytes[0], 'B');
  // Byte 28 is the low byte of the bit count: 14 bytes into the info header, which itself starts
  // at 14.
  EXPECT_EQ(bytes[28], 24);
  TBitmap loaded;
  Load(loaded, bytes);
  EXPECT_EQ(loaded.PixelFormat(), pf24bit);
  ASSERT_EQ(loaded.Width(), 5);
  ASSERT_EQ(loaded.Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(loaded.Pixel(x, y), bitmap->Pixel(x, y)) << x << "," << y;

  TBitmap alpha(2, 1);
  alpha.SetPixelFormat(pf32bit);
  alpha.SetAlphaFormat(afDefined);
  std::uint8_t* row = alpha.ScanLine(0);
  // A 32-bit row holds blue, green, red, alpha, so 10, 20, 30, 255 reads back as 0xFF1E140A. The
  // second pixel is fully transparent and shows that the file keeps alpha instead of making it
  // opaque.
  const std::uint8_t pixels[8] = {10, 20, 30, 255, 0, 0, 0, 0};
  std::copy(pixels, pixels + 8, row);
  const TBytes bytes32 = Saved(alpha);
  EXPECT_EQ(bytes32[28], 32);
  TBitmap loaded32;
  Load(loaded32, bytes32);
  EXPECT_EQ(loaded32.PixelFormat(), pf32bit);
  EXPECT_EQ(loaded32.Handle().RawPixel(0, 0), 0xFF1E140Au);
  EXPECT_EQ(loaded32.Handle().RawPixel(1, 0), 0u);
}

TEST(GraphicsTest, TheBmpReaderTakesPalettesAndTopDownRowsAndRefusesWhatItCannotRead) {
  // 2 x 2, 8 bits, two palette entries (red, blue), bottom-up: the last row first.
  TBytes bmp{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,
             40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
             2, 0, 0, 0, 0, 0, 0, 0,
             0, 0, 255, 0, 255, 0, 0, 0,
             1, 1, 0, 0, 0, 0, 0, 0};
  TBitmap bitmap;
  Load(bitmap, bmp);
  // The pixel rows start at byte 62 with 1, 1 (blue), then 0, 0 (red), each padded to four bytes.
  // Bottom-up storage makes the second stored row the top one, hence red at y = 0.
  EXPECT_EQ(bitmap.Pixel(0, 0), clRed);
  EXPECT_EQ(bitmap.Pixel(1, 0), clRed);
  EXPECT_EQ(bitmap.Pixel(0, 1), clBlue);
  bmp[22] = 0xFE;  // height -2: rows from the top
  bmp[23] = bmp[24] = bmp[25] = 0xFF;
  Load(bitmap, bmp);
  // With the negative height the same bytes are read from the top, so the blue row now comes
  // first.
  EXPECT_EQ(bitmap.Pixel(0, 0), clBlue);

  struct Broken {
    const char* name;
    std::size_t at;
    std::uint8_t value;
  };
  // Each case spoils one byte of a good file: the signature, the compression at 30, the bit count
  // at 28, or the offset of the pixels at 10. An offset of 200 lies past the end of the 70 bytes.
  const Broken cases[] = {{"not BM", 0, 'X'}, {"run-length", 30, 1}, {"bit count 7", 28, 7}, {"pixels beyond", 10, 200}};
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.name);
    TBytes broken = bmp;
    broken[c.at] = c.value;
    try {
      Load(bitmap, broken);
      ADD_FAILURE();
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), u"Bitmap image is not valid");
    }
  }
  // Four bytes are exactly one padded row, so the headers are whole and the pixel data is one row
  // short.
  TBytes truncated(bmp.begin(), bmp.end() - 4);
  EXPECT_THROW(Load(bitmap, truncated), EInvalidGraphic);
}

TEST(GraphicsTest, PngRoundTripsWithItsAlpha) {
  TBitmap bitmap(3, 2);
  bitmap.SetPixelFormat(pf32bit);
  bitmap.SetAlphaFormat(afDefined);
  // The reference shares the bitmap's pixels, so what is set through it is what Assign copies into
  // the PNG.
  TSurfaceRef pixels = bitmap.Handle();
  pixels.SetRawPixel(0, 0, 0xFFFF0000u);
  pixels.SetRawPixel(1, 0, 0x80400000u);  // half-transparent red
  pixels.SetRawPixel(2, 1, 0xFF00FF00u);
  TPngImage png;
  png.Assign(&bitmap);
  const TBytes bytes = Saved(png);
  EXPECT_EQ(bytes[1], 'P');
  TPngImage loaded;
  Load(loaded, bytes);
  ASSERT_EQ(loaded.Width(), 3);
  EXPECT_EQ(loaded.Handle().RawPixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(loaded.Handle().RawPixel(1, 0) >> 24, 0x80u);
  // PNG stores colour that is not premultiplied. Red 0x40 at alpha 0x80 is 127.5 there, which has
  // to be rounded on the way out and multiplied again on the way in, so one step of difference is
  // allowed.
  EXPECT_NEAR(static_cast<int>((loaded.Handle().RawPixel(1, 0) >> 16) & 0xFF), 0x40, 1);
  EXPECT_EQ(loaded.Handle().RawPixel(0, 1), 0xFF000000u) << "made at 24 bits: opaque black";
  EXPECT_EQ(loaded.Handle().RawPixel(2, 1), 0xFF00FF00u);
  // Twenty bytes hold the 8-byte signature and break off inside the header chunk.
  TBytes garbage(bytes.begin(), bytes.begin() + 20);
  EXPECT_THROW(Load(loaded, garbage), EInvalidGraphic);
}

TEST(GraphicsTest, TheJpegFixtureDecodesToItsQuadrants) {
  TJPEGImage jpeg;
  // The fixture is found from the path of this source at compile time, so the working directory
  // does not matter but the source tree has to be present when the test runs.
  jpeg.LoadFromFile(Utf8ToString((std::filesystem::path(__FILE__).parent_path() / "data" / "quadrants.jpg").string()));
  ASSERT_EQ(jpeg.Width(), 16);
  ASSERT_EQ(jpeg.Height(), 16);
  struct Quadrant {
    int x, y, r, g, b;
  };
  // The points lie away from the borders between the quadrants, where JPEG mixes neighbouring
  // colours; the tolerance of 3 covers the loss inside a quadrant.
  for (const Quadrant& q : {Quadrant{2, 2, 255, 0, 0}, Quadrant{12, 3, 0, 255, 0}, Quadrant{3, 12, 0, 0, 255},
                            Quadrant{13, 13, 255, 255, 255}}) {
    const auto c = static_cast<TColorRef>(PixelToColor(jpeg.Handle().RawPixel(q.x, q.y)));
    EXPECT_NEAR(GetRValue(c), q.r, 3) << q.x << "," << q.y;
    EXPECT_NEAR(GetGValue(c), q.g, 3) << q.x << "," << q.y;
    EXPECT_NEAR(GetBValue(c), q.b, 3) << q.x << "," << q.y;
  }
  TBytes broken{0xFF, 0xD8, 0xFF, 0xE0, 0, 0};
  EXPECT_THROW(Load(jpeg, broken), EInvalidGraphic);
  // JPEG is read but not written: saving raises even for an image that loaded well.
  EXPECT_THROW(Saved(jpeg), EInvalidGraphicOperation);
}

TEST(GraphicsTest, IconsRoundTripThroughIcoWithTheirMask) {
  auto color = Sample(4, 4);
  TBitmap mask(4, 4);
  // In a mask black marks the pixels to keep and white the transparent ones. The whole mask is
  // painted black first, so (1, 2) is the one hole.
  mask.Canvas().Brush().SetColor(clBlack);
  mask.Canvas().FillRect(Rect(0, 0, 4, 4));
  mask.Canvas().SetPixel(1, 2, clWhite);
  TIcon icon;
  icon.SetFromBitmaps(*color, &mask);
  EXPECT_EQ(icon.Handle().RawPixel(1, 2), 0u);
  const TBytes bytes = Saved(icon);
  TIcon loaded;
  Load(loaded, bytes);
  ASSERT_EQ(loaded.Width(), 4);
  EXPECT_EQ(loaded.Handle().RawPixel(1, 2), 0u);
  // Compared at an opaque pixel, because a transparent one keeps no colour: its raw value is 0.
  EXPECT_EQ(PixelToColor(loaded.Handle().RawPixel(3, 1)), color->Pixel(3, 1));
  TBitmap backColor, backMask;
  loaded.ToBitmaps(backColor, backMask);
  EXPECT_EQ(backMask.Pixel(1, 2), clWhite);
  EXPECT_EQ(backMask.Pixel(0, 0), clBlack);
  EXPECT_EQ(backColor.PixelFormat(), pf32bit);

  // An entry may hold a PNG; the largest entry is the one read.
  TPngImage png;
  png.Assign(color.get());
  const TBytes pngBytes = Saved(png);
  TBytes ico{0, 0, 1, 0, 2, 0};
  // The directory takes 6 bytes and its two entries 16 each, so the PNG starts at byte 38.
  const std::uint32_t offset = 6 + 32;
  // Builds one directory entry: width, height, two zero bytes, 1 plane, 32 bits, then the data's
  // size and offset, low byte first. Just the two low bytes of both are filled in, which is enough
  // for data under 65536 bytes such as this tiny PNG.
  auto entry = [&](std::uint8_t size, std::uint32_t at) {
    const std::uint8_t e[16] = {size, size, 0, 0, 1, 0, 32, 0, static_cast<std::uint8_t>(pngBytes.size()),
                                static_cast<std::uint8_t>(pngBytes.size() >> 8), 0, 0, static_cast<std::uint8_t>(at),
                                static_cast<std::uint8_t>(at >> 8), 0, 0};
    ico.insert(ico.end(), e, e + 16);
  };
  entry(2, 0);  // claims 2 x 2 at a nonsense place: not chosen
  entry(4, offset);
  ico.insert(ico.end(), pngBytes.begin(), pngBytes.end());
  Load(loaded, ico);
  EXPECT_EQ(loaded.Width(), 4);
  try {
    // A directory that announces no images is refused as well.
    Load(loaded, TBytes{0, 0, 1, 0, 0, 0});
    ADD_FAILURE();
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), u"Icon image is not valid");
  }
}

TEST(GraphicsTest, ATransparentBitmapLeavesItsTransparentColourUndrawn) {
  TBitmap bitmap(3, 1);
  bitmap.Canvas().SetPixel(0, 0, clFuchsia);
  bitmap.Canvas().SetPixel(1, 0, clRed);
  bitmap.Canvas().SetPixel(2, 0, clFuchsia);
  EXPECT_EQ(bitmap.TransparentMode(), tmAuto);
  // In automatic mode the colour is taken from the picture itself. The bitmap is one row high, so
  // its bottom-left pixel is (0, 0).
  EXPECT_EQ(bitmap.TransparentColor(), clFuchsia) << "the bottom-left pixel";
  bitmap.SetTransparent(true);
  auto canvas = WhiteCanvas(5, 2);
  // Drawn at (1, 1), the three pixels fall on columns 1 to 3; the fuchsia ones leave the white
  // canvas showing.
  canvas->Draw(1, 1, bitmap);
  EXPECT_EQ(canvas->Pixel(1, 1), clWhite);
  EXPECT_EQ(canvas->Pixel(2, 1), clRed);
  EXPECT_EQ(canvas->Pixel(3, 1), clWhite);
  // Setting a colour also switches the mode to tmFixed. The roles then swap: red is left out and
  // fuchsia is drawn.
  bitmap.SetTransparentColor(clRed);
  EXPECT_EQ(bitmap.TransparentMode(), tmFixed);
  canvas->Draw(1, 0, bitmap);
  EXPECT_EQ(canvas->Pixel(1, 0), clFuchsia);
  EXPECT_EQ(canvas->Pixel(2, 0), clWhite);
  // The mask is white where the bitmap is transparent, as with icons, so the red pixel gives
  // white.
  TSurfaceRef mask = bitmap.MaskHandle();
  EXPECT_EQ(PixelToColor(mask.RawPixel(1, 0)), clWhite);
  EXPECT_EQ(PixelToColor(mask.RawPixel(0, 0)), clBlack);
  // Stretched by whole pixels.
  bitmap.SetTransparent(false);
  auto big = WhiteCanvas(6, 2);
  // Three columns stretched to six give each source pixel two, so columns 2 and 3 are red and 4
  // and 5 fuchsia, with no blending at the edges.
  big->StretchDraw(Rect(0, 0, 6, 2), bitmap);
  EXPECT_EQ(big->Pixel(2, 1), clRed);
  EXPECT_EQ(big->Pixel(3, 0), clRed);
  EXPECT_EQ(big->Pixel(5, 0), clFuchsia);
}

TEST(GraphicsTest, RowsOfA24BitBitmapAreThreeBytesAPixelAndWriteBack) {
  TBitmap bitmap(300, 12);
  TCanvas& canvas = bitmap.Canvas();
  canvas.SetPixel(10, 10, static_cast<TColor>(RGB(1, 2, 3)));
  // Pixel 10 starts at byte 10 * 3 = 30.
  const std::uint8_t* row = bitmap.ScanLine(10);
  EXPECT_EQ(row[30], 3) << "blue";
  EXPECT_EQ(row[31], 2) << "green";
  EXPECT_EQ(row[32], 1) << "red";
  // The pointer writes straight into the row. The bitmap has to bring such writes and later canvas
  // drawing together without losing either, which the following checks show by reading one pixel
  // of each kind.
  std::uint8_t* first = bitmap.ScanLine(0);
  first[3] = 255;  // pixel 1 blue
  canvas.SetPixel(5, 5, clRed);  // drawn while the rows are out: kept
  EXPECT_EQ(bitmap.Pixel(1, 0), clBlue);
  EXPECT_EQ(bitmap.Pixel(5, 5), clRed);
  EXPECT_EQ(bitmap.Pixel(10, 10), static_cast<TColor>(RGB(1, 2, 3)));
  TBitmap wide(3, 1);
  wide.SetPixelFormat(pf32bit);
  // Byte 7 is the alpha of pixel 1. The bitmap began at 24 bits, and turning it into 32 makes its
  // pixels opaque.
  EXPECT_EQ(wide.ScanLine(0)[7], 255) << "32 bits: four bytes a pixel, the alpha last";
}

TEST(GraphicsTest, SwappingTheHandleRebindsTheCanvasAndKeepsItsObjects) {
  TBitmap bitmap(2, 2);
  bitmap.Canvas().Brush().SetColor(clLime);
  TSurfaceRef other = TSurfaceRef::Create(3, 3);
  // bitmap and other now share one surface, so drawing through the canvas can be read back from
  // other. The lime brush was set before the swap and has to survive it.
  bitmap.SetHandle(other);
  EXPECT_EQ(bitmap.Width(), 3);
  bitmap.Canvas().FillRect(Rect(0, 0, 3, 3));
  EXPECT_EQ(PixelToColor(other.RawPixel(2, 2)), clLime) << "drawn into the new surface";
  // Releasing hands over the same surface, not a copy, and leaves the bitmap empty but usable:
  // SetSize gives it new pixels.
  TSurfaceRef released = bitmap.ReleaseHandle();
  EXPECT_EQ(released.get(), other.get());
  EXPECT_TRUE(bitmap.Empty());
  bitmap.SetSize(2, 1);
  EXPECT_EQ(bitmap.Pixel(1, 0), clBlack) << "new 24-bit pixels are black";
}

TEST(GraphicsTest, AssignCopiesBetweenTheGraphicClasses) {
  auto bitmap = Sample(3, 2);
  TIcon icon;
  // Without a mask the icon is opaque throughout, so its colours can be compared with the bitmap's
  // directly.
  icon.SetFromBitmaps(*bitmap, nullptr);
  TBitmap fromIcon;
  fromIcon.Assign(&icon);
  EXPECT_EQ(fromIcon.PixelFormat(), pf32bit);
  EXPECT_EQ(fromIcon.AlphaFormat(), afDefined);
  EXPECT_EQ(fromIcon.Pixel(2, 1), bitmap->Pixel(2, 1));
  TBitmap copy;
  bitmap->SetTransparentColor(clLime);
  copy.Assign(bitmap.get());
  EXPECT_EQ(copy.TransparentColor(), clLime);
  copy.Canvas().SetPixel(0, 0, clBlack);
  EXPECT_NE(bitmap->Pixel(0, 0), clBlack) << "a copy, not a share";
  // Assignment works in one direction: a bitmap takes an icon, but an icon refuses a bitmap and
  // needs SetFromBitmaps.
  EXPECT_THROW(icon.Assign(bitmap.get()), EConvertError);
  TPicture picture;
  int changes = 0;
  struct Counter {
    int* n;
    void Changed(void*) { ++*n; }
  } counter{&changes};
  picture.OnChange = TNotifyEvent::Of<&Counter::Changed>(&counter);
  // The picture makes its own graphic of the same class, so the local icon stays independent of
  // it.
  picture.Assign(&icon);
  EXPECT_EQ(picture.Graphic()->ClassName(), u"TIcon");
  EXPECT_NE(picture.Graphic(), &icon);
  // Bitmap() is no plain getter: when the picture holds another class, its graphic is replaced by
  // a bitmap and the old content is gone.
  picture.Bitmap().SetSize(4, 4);
  EXPECT_EQ(picture.Graphic()->ClassName(), u"TBitmap") << "asking for the bitmap replaces the icon";
  EXPECT_EQ(picture.Width(), 4);
  EXPECT_GE(changes, 3) << "assigned, replaced, resized";
  picture.Assign(nullptr);
  EXPECT_EQ(picture.Graphic(), nullptr);
}

class PictureTest : public TempFolder {
 protected:
  void TearDown() override {
    // The list of formats outlives the test, which unregisters PNG, so later tests need it put
    // back even after a failure.
    TPicture::ResetFileFormats();
    TempFolder::TearDown();
  }
};

TEST_F(PictureTest, TheClassFollowsTheExtensionOrTheContent) {
  auto bitmap = Sample(2, 2);
  TPngImage png;
  png.Assign(bitmap.get());
  png.SaveToFile(PathOf("a.PNG"));
  bitmap->SaveToFile(PathOf("b.bmp"));
  TPicture picture;
  picture.LoadFromFile(PathOf("a.PNG"));
  EXPECT_EQ(picture.Graphic()->ClassName(), u"TPngImage");
  picture.LoadFromFile(PathOf("b.bmp"));
  EXPECT_EQ(picture.Graphic()->ClassName(), u"TBitmap");
  EXPECT_EQ(picture.Bitmap().Pixel(1, 1), bitmap->Pixel(1, 1));
  try {
    // The file does not exist, yet the error is about the extension: the class is chosen before
    // the file is opened.
    picture.LoadFromFile(PathOf("c.xyz"));
    ADD_FAILURE();
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), u"Unknown picture file extension (.xyz)");
  }
  WriteFile("d.gif", TBytes{'G', 'I', 'F', '8', '9', 'a'});
  // GIF is recognised, by extension here and by content below, but cannot be decoded. That is a
  // different error from the one for an unknown extension.
  EXPECT_THROW(picture.LoadFromFile(PathOf("d.gif")), EInvalidGraphicOperation);
  TBytesStream gif(TBytes{'G', 'I', 'F', '8', '9', 'a'});
  EXPECT_THROW(picture.LoadFromStream(gif), EInvalidGraphicOperation);
  TBytesStream bmp(ReadFile("b.bmp"));
  picture.LoadFromStream(bmp);
  EXPECT_EQ(picture.Graphic()->ClassName(), u"TBitmap");
  // A format is removed by the address of its factory function, so the same template instance has
  // to be named here as when it was registered.
  TPicture::UnregisterGraphicClass(&MakeGraphic<TPngImage>);
  EXPECT_THROW(picture.LoadFromFile(PathOf("a.PNG")), EInvalidGraphic);
  TPicture::RegisterFileFormat(u"png", u"PNG", &MakeGraphic<TPngImage>);
  picture.LoadFromFile(PathOf("a.PNG"));
  EXPECT_EQ(picture.Width(), 2);
}

TEST(GraphicsFormatTest, ContentIsRecognisedByItsLeadingBytes) {
  struct Case {
    TBytes head;
    const char16_t* className;
  };
  // A metafile of this kind is known by its first record's type, 1, together with the signature at
  // byte 40, so the sample needs at least 44 bytes.
  TBytes emf(44, 0);
  emf[0] = 1;
  emf[40] = ' ';
  emf[41] = 'E';
  emf[42] = 'M';
  emf[43] = 'F';
  const Case cases[] = {{{'B', 'M', 0}, u"TBitmap"},
                        {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, u"TPngImage"},
                        {{0xFF, 0xD8, 0xFF, 0xE0}, u"TJPEGImage"},
                        {{'G', 'I', 'F', '8', '7', 'a'}, u"TGIFImage"},
                        {{0, 0, 1, 0, 1, 0}, u"TIcon"},
                        {{0xD7, 0xCD, 0xC6, 0x9A}, u"TMetafile"},
                        {emf, u"TMetafile"},
                        {{'%', 'P', 'D', 'F'}, nullptr}};
  for (const Case& c : cases) {
    const TGraphicFactory factory = GraphicClassOfContent(c.head.data(), c.head.size());
    if (c.className == nullptr) {
      // Unknown content gives a null factory rather than an exception; the caller has to test it
      // before calling.
      EXPECT_EQ(factory, nullptr);
    } else {
      ASSERT_NE(factory, nullptr) << StringToUtf8(c.className);
      EXPECT_EQ(factory()->ClassName(), c.className);
    }
  }
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

// A mapped resource: its four colours turned into others (system colours resolved), from a BMP
// or, without one, from a PNG of the same name; nothing to load gives an empty bitmap.
TEST(GraphicsTest, MappedResourcesTurnTheirColoursAndAreEmptyWhenMissingOrBroken) {
  // A destructor does the clearing because a failed ASSERT returns from the test early, and the
  // added resources would otherwise remain for later tests.
  struct TCleanUp {
    ~TCleanUp() { ResetAddedResources(); }
  } cleanUp;
  auto source = std::make_unique<TBitmap>(3, 1);
  source->Canvas().SetPixel(0, 0, clWhite);
  source->Canvas().SetPixel(1, 0, clBlack);
  source->Canvas().SetPixel(2, 0, static_cast<TColor>(0x123456));
  // White goes to a system colour, which must arrive as its plain value because a pixel cannot
  // hold a system number. The third pixel, 0x123456, is not in the map and has to stay.
  const std::vector<TColorMapEntry> map{{clWhite, clBtnFace}, {clBlack, static_cast<TColor>(0x0000C0)}};
  TPngImage png;
  png.Assign(source.get());
  AddResource(u"KX_MAPPED", RT_RCDATA, Saved(png));
  // The name is given in lower case although it was added in capitals: resource names are matched
  // without regard to case.
  std::unique_ptr<TBitmap> mapped = CreateMappedRes(HMODULE{}, u"kx_mapped", map);
  ASSERT_EQ(mapped->Width(), 3);
  EXPECT_EQ(mapped->PixelFormat(), pf24bit);
  EXPECT_EQ(mapped->Pixel(0, 0), ColorToRGB(clBtnFace));
  EXPECT_EQ(mapped->Pixel(1, 0), static_cast<TColor>(0x0000C0));
  EXPECT_EQ(mapped->Pixel(2, 0), static_cast<TColor>(0x123456));
  // A bitmap of the name comes first.
  source->Canvas().SetPixel(2, 0, clBlack);
  AddResource(u"KX_MAPPED", RT_BITMAP, Saved(*source));
  mapped = CreateMappedRes(HMODULE{}, u"KX_MAPPED", map);
  // Black at column 2 exists in the bitmap alone, so the mapped 0x0000C0 proves that the PNG,
  // still present, was not the one used.
  EXPECT_EQ(mapped->Pixel(2, 0), static_cast<TColor>(0x0000C0));

  // A missing resource gives a bitmap object of height 0, not a null pointer, so the result can be
  // used without a check.
  EXPECT_EQ(CreateMappedRes(HMODULE{}, u"KX_NO_SUCH_PICTURE", map)->Height(), 0);
  // Adding under the same name and type replaces the good bitmap. The broken one gives an empty
  // result and does not fall back to the PNG.
  AddResource(u"KX_MAPPED", RT_BITMAP, TBytes{'B', 'M', 1});
  EXPECT_EQ(CreateMappedRes(HMODULE{}, u"KX_MAPPED", map)->Height(), 0);
}

}  // namespace
}  // namespace kx
