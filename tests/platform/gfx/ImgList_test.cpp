#include "platform/gfx/ImgList.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GfxTestSupport.h"
#include "platform/gfx/Resources.h"

namespace kx {
namespace {

// A strip of 4 x 4 images taller than the list: red, blue and a narrower green rest, with
// fuchsia corners and a black row below the list's height.
std::unique_ptr<TBitmap> Strip() {
  auto strip = std::make_unique<TBitmap>(10, 5);
  TCanvas& c = strip->Canvas();
  c.Brush().SetColor(clRed);
  c.FillRect(Rect(0, 0, 4, 4));
  c.Brush().SetColor(clBlue);
  c.FillRect(Rect(4, 0, 8, 4));
  c.Brush().SetColor(clLime);
  c.FillRect(Rect(8, 0, 10, 4));
  c.Brush().SetColor(clBlack);
  c.FillRect(Rect(0, 4, 10, 5));
  c.SetPixel(0, 0, clFuchsia);
  c.SetPixel(7, 3, clFuchsia);
  return strip;
}

struct Counter {
  int count = 0;
  void Changed(void*) { ++count; }
};

TEST(ImgListTest, AddMaskedCutsFromTheLeftAndTakesTheHeightFromTheTop) {
  TImageList list(nullptr, 4, 4);
  auto strip = Strip();
  EXPECT_EQ(list.AddMasked(*strip, clFuchsia), 0);
  EXPECT_EQ(list.Count(), 2) << "the narrower rest is dropped";
  TBitmap image;
  ASSERT_TRUE(list.GetBitmap(1, image));
  EXPECT_EQ(image.Width(), 4);
  EXPECT_EQ(image.Height(), 4);
  EXPECT_EQ(image.Pixel(0, 0), clBlue);
  EXPECT_EQ(image.Handle().RawPixel(3, 3), 0u) << "the mask colour is transparent";
  EXPECT_FALSE(list.GetBitmap(2, image));
  EXPECT_EQ(list.AddMasked(*strip, clDefault), 2) << "clDefault: the bottom-left pixel (black) is the mask";
  ASSERT_TRUE(list.GetBitmap(2, image));
  EXPECT_EQ(image.Handle().RawPixel(0, 0) >> 24, 255u) << "fuchsia shows when black is the mask";
  try {
    list.Delete(7);
    FAIL();
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), u"Invalid ImageList Index");
  }
  list.Delete(0);
  EXPECT_EQ(list.Count(), 3);
  list.SetSize(8, 8);
  EXPECT_EQ(list.Count(), 0) << "a new size empties the list";
}

TEST(ImgListTest, AFuchsiaMaskedImageDrawsTransparentAndGreyed) {
  TImageList list(nullptr, 4, 4);
  auto strip = Strip();
  list.AddMasked(*strip, clFuchsia);
  auto canvas = WhiteCanvas(12, 6);
  canvas->Brush().SetColor(clYellow);
  canvas->FillRect(Rect(0, 0, 12, 6));
  list.Draw(*canvas, 1, 1, 0, true);
  EXPECT_EQ(canvas->Pixel(1, 1), clYellow) << "the fuchsia corner lets the background show";
  EXPECT_EQ(canvas->Pixel(2, 1), clRed);
  EXPECT_EQ(canvas->Pixel(4, 4), clRed);
  EXPECT_EQ(canvas->Pixel(5, 5), clYellow) << "outside the image";
  list.Draw(*canvas, 6, 1, 0, false);
  EXPECT_EQ(canvas->Pixel(6, 1), clYellow) << "greyed keeps the transparency";
  const auto grey = static_cast<TColorRef>(canvas->Pixel(7, 1));
  EXPECT_EQ(GetRValue(grey), GetGValue(grey));
  EXPECT_EQ(GetGValue(grey), GetBValue(grey));
  EXPECT_EQ(GetRValue(grey), (255 * 30 / 100 + 255) / 2) << "red's luminance lightened halfway";
}

TEST(ImgListTest, ChangeLinksHearOfChangesUntilEitherSideGoes) {
  auto strip = Strip();
  Counter counter;
  auto link = std::make_unique<TChangeLink>();
  link->OnChange = TNotifyEvent::Of<&Counter::Changed>(&counter);
  {
    TImageList list(nullptr, 4, 4);
    list.RegisterChanges(link.get());
    EXPECT_EQ(link->Sender(), &list);
    list.AddMasked(*strip, clFuchsia);
    list.Clear();
    list.Clear();  // already empty: no change
    EXPECT_EQ(counter.count, 2);
    list.UnRegisterChanges(link.get());
    list.AddMasked(*strip, clFuchsia);
    EXPECT_EQ(counter.count, 2);
    list.RegisterChanges(link.get());
  }
  EXPECT_EQ(link->Sender(), nullptr) << "the list told its link it went";
  TImageList list(nullptr, 4, 4);
  list.RegisterChanges(link.get());
  link.reset();  // a link that goes unregisters itself
  list.AddMasked(*strip, clFuchsia);
  EXPECT_EQ(counter.count, 2);
}

TEST(ImgListTest, ListsSharingAHandleSeeTheSameImages) {
  TImageList first(nullptr, 4, 4);
  TImageList second(nullptr, 16, 16);
  auto strip = Strip();
  first.AddMasked(*strip, clFuchsia);
  second.SetHandle(first.Handle());
  EXPECT_EQ(second.Count(), 2);
  EXPECT_EQ(second.Width(), 4);
  second.Delete(0);
  EXPECT_EQ(first.Count(), 1);
  TIcon icon;
  first.GetIcon(0, icon);
  EXPECT_EQ(icon.Width(), 4);
  EXPECT_EQ(PixelToColor(icon.Handle().RawPixel(0, 0)), clBlue);
  EXPECT_EQ(icon.Handle().RawPixel(3, 3), 0u);
  EXPECT_EQ(first.AddIcon(icon), 1);
}

TEST(ImgListTest, StoredDataRoundTripsAndRefusesWhatIsNotAList) {
  TImageList list(nullptr, 4, 4);
  auto strip = Strip();
  list.AddMasked(*strip, clFuchsia);
  TBytesStream stream;
  list.WriteData(stream);
  ASSERT_GE(stream.Size(), 19);
  const auto* bytes = static_cast<const std::uint8_t*>(stream.Memory());
  EXPECT_EQ(bytes[0], 'I');
  EXPECT_EQ(bytes[1], 'L');
  EXPECT_EQ(bytes[6], 2) << "the capacity";
  TImageList copy(nullptr);
  stream.SetPosition(0);
  copy.ReadData(stream);
  EXPECT_EQ(copy.Width(), 4);
  ASSERT_EQ(copy.Count(), 2);
  TBitmap image;
  copy.GetBitmap(0, image);
  EXPECT_EQ(image.Pixel(1, 1), clRed);
  EXPECT_EQ(image.Handle().RawPixel(0, 0), 0u);

  TBytesStream empty;
  TImageList(nullptr, 4, 4).WriteData(empty);
  EXPECT_EQ(empty.Size(), 24) << "an empty list writes its header only";

  TBytesStream garbage(TBytes{'X', 'Y', 1, 2, 3});
  try {
    copy.ReadData(garbage);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), u"Failed to read ImageList data from stream");
  }
  EXPECT_EQ(copy.Count(), 2) << "a failed read leaves the list";
}

// A solid square of one colour and size.
TSurfaceRef Square(int ASize, TColor AColor) {
  TBitmap bitmap(ASize, ASize);
  bitmap.Canvas().Brush().SetColor(AColor);
  bitmap.Canvas().FillRect(Rect(0, 0, ASize, ASize));
  return bitmap.Handle().Clone();
}

// A strip of ACount solid images of ASide pixels: red, blue, lime, ... with fuchsia corners.
std::unique_ptr<TBitmap> SolidStrip(int ASide, int ACount) {
  static const TColor kColors[] = {clRed, clBlue, clLime, clYellow};
  auto strip = std::make_unique<TBitmap>(ASide * ACount, ASide);
  for (int i = 0; i < ACount; ++i) {
    strip->Canvas().Brush().SetColor(kColors[i % 4]);
    strip->Canvas().FillRect(Rect(i * ASide, 0, (i + 1) * ASide, ASide));
    strip->Canvas().SetPixel(i * ASide, 0, clFuchsia);
  }
  return strip;
}

// At a density the list's images are its size scaled, drawn from the strip drawn for the density
// when it has one, else from the one of the least higher density, else the highest, else from
// the 96-PPI image; at 96 nothing changes.
TEST(ImgListTest, AtADensityTheImagesComeFromTheStripDrawnForItOrTheNearestScaled) {
  TImageList list(nullptr, 4, 4);
  ASSERT_EQ(list.AddMasked(*SolidStrip(4, 2), clFuchsia), 0);
  EXPECT_EQ(list.WidthForDpi(96), 4);
  EXPECT_EQ(list.WidthForDpi(144), 6);
  EXPECT_EQ(list.HeightForDpi(192), 8);
  EXPECT_EQ(list.WidthForDpi(120), 5);
  // Without strips of its own a density scales the plain image.
  EXPECT_EQ(list.ImageForDpi(1, 144).Width(), 6);
  EXPECT_EQ(list.ImageForDpi(1, 96).Width(), 4);
  // The 144 strip is drawn in other colours, so which strip an image came from shows.
  auto dense = std::make_unique<TBitmap>(12, 6);
  dense->Canvas().Brush().SetColor(clGreen);
  dense->Canvas().FillRect(Rect(0, 0, 6, 6));
  dense->Canvas().Brush().SetColor(clNavy);
  dense->Canvas().FillRect(Rect(6, 0, 12, 6));
  dense->Canvas().SetPixel(0, 0, clFuchsia);
  EXPECT_EQ(list.AddMaskedForDpi(*dense, clFuchsia, 144), 0);
  EXPECT_EQ(list.AddMaskedForDpi(*dense, clFuchsia, 96), -1) << "96 is the list's own";
  auto colour = [](const TSurfaceRef& AImage, int X, int Y) {
    TBitmap carrier;
    carrier.SetPixelFormat(pf32bit);
    carrier.SetAlphaFormat(afDefined);
    carrier.SetHandle(AImage.Clone());
    return carrier.Pixel(X, Y);
  };
  struct Case {
    int dpi;
    int side;
    TColor second;  // the middle of image 1
  } cases[] = {{96, 4, clBlue}, {144, 6, clNavy}, {120, 5, clNavy}, {192, 8, clNavy}, {288, 12, clNavy}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    const TSurfaceRef image = list.ImageForDpi(1, c.dpi);
    EXPECT_EQ(image.Width(), c.side);
    EXPECT_EQ(image.Height(), c.side);
    EXPECT_EQ(colour(image, c.side / 2, c.side / 2), c.second);
  }
  EXPECT_EQ(list.ImageForDpi(0, 144).RawPixel(0, 0) >> 24, 0u) << "the mask colour is transparent there too";
  // Drawn on a canvas at the density, the image covers the scaled size.
  TBitmap target(10, 10);
  target.Canvas().Brush().SetColor(clWhite);
  target.Canvas().FillRect(Rect(0, 0, 10, 10));
  list.DrawForDpi(target.Canvas(), 1, 1, 1, true, 144);
  EXPECT_EQ(target.Pixel(6, 6), clNavy);
  EXPECT_EQ(target.Pixel(7, 7), clWhite);
  // A replaced image is scaled from its new plain picture; a deleted one takes its drawings along.
  list.Replace(1, SolidStrip(4, 3).get(), nullptr);
  EXPECT_EQ(colour(list.ImageForDpi(1, 144), 3, 3), clRed);
  list.Delete(0);
  EXPECT_EQ(colour(list.ImageForDpi(0, 144), 3, 3), clRed);
  list.Clear();
  EXPECT_EQ(list.AddMasked(*SolidStrip(4, 2), clFuchsia), 0);
  EXPECT_EQ(colour(list.ImageForDpi(1, 144), 3, 3), clBlue) << "a cleared list forgets its dense strips";
}

// A list told where its dense strips come from takes the strip of a density the first time it
// draws at a density that strip serves (asking for each density once), and lets go of the source
// when its images change.
TEST(ImgListTest, ADenseStripIsTakenWhenFirstNeededAndOnlyOnce) {
  TImageList list(nullptr, 4, 4);
  ASSERT_EQ(list.AddMasked(*SolidStrip(4, 2), clFuchsia), 0);
  std::vector<int> asked;
  const auto source = [&asked](int ADpi, TBitmap& AStrip) {
    asked.push_back(ADpi);
    if (ADpi != 144) return false;  // offered, but no such strip after all
    AStrip.SetSize(12, 6);
    AStrip.Canvas().Brush().SetColor(clGreen);
    AStrip.Canvas().FillRect(Rect(0, 0, 12, 6));
    AStrip.Canvas().SetPixel(0, 0, clFuchsia);
    return true;
  };
  list.SetDenseStrips({144, 192}, clFuchsia, source);
  EXPECT_TRUE(list.Handle()->Dense.empty()) << "nothing taken before it is needed";
  EXPECT_EQ(PixelToColor(list.ImageForDpi(1, 96).RawPixel(2, 2)), clBlue);
  EXPECT_TRUE(asked.empty());
  // 120 is served by 144; 168 by 192, which has none: the densest taken (144) then.
  EXPECT_EQ(PixelToColor(list.ImageForDpi(1, 120).RawPixel(2, 2)), clGreen);
  EXPECT_EQ(PixelToColor(list.ImageForDpi(1, 168).RawPixel(3, 3)), clGreen);
  EXPECT_EQ(PixelToColor(list.ImageForDpi(0, 144).RawPixel(3, 3)), clGreen);
  EXPECT_EQ(list.ImageForDpi(0, 144).RawPixel(0, 0) >> 24, 0u) << "the strip's mask colour is transparent";
  EXPECT_EQ(asked, (std::vector<int>{144, 192}));
  // A copy takes the strips along; a replaced image forgets the source, as its strip would bring
  // the old image back.
  TImageList copy(nullptr);
  copy.Assign(&list);
  EXPECT_EQ(PixelToColor(copy.ImageForDpi(1, 144).RawPixel(3, 3)), clGreen);
  list.Clear();
  ASSERT_EQ(list.AddMasked(*SolidStrip(4, 2), clFuchsia), 0);
  EXPECT_EQ(PixelToColor(list.ImageForDpi(1, 144).RawPixel(3, 3)), clBlue) << "a cleared list forgets its source";
  EXPECT_EQ(asked.size(), 2u);
  list.SetDenseStrips({144}, clFuchsia, source);
  list.Replace(1, SolidStrip(4, 3).get(), nullptr);
  EXPECT_EQ(PixelToColor(list.ImageForDpi(1, 144).RawPixel(3, 3)), clRed);
  EXPECT_EQ(asked.size(), 2u);
}

// A masked image scaled to any size keeps one-bit transparency, its edges over the strips' face
// colour, so drawn over fuchsia and fuchsia taken out again no blend of fuchsia is left; a
// picture of graded alpha keeps its graded edges.
TEST(ImgListTest, AScaledMaskedImageStaysMaskedAndLeavesNoFuchsia) {
  // A dark disc on fuchsia, cut by the mask colour.
  TBitmap strip(16, 16);
  strip.Canvas().Brush().SetColor(clFuchsia);
  strip.Canvas().FillRect(Rect(0, 0, 16, 16));
  strip.Canvas().Brush().SetColor(static_cast<TColor>(0x503020));
  strip.Canvas().Pen().SetColor(static_cast<TColor>(0x503020));
  strip.Canvas().Ellipse(2, 2, 14, 14);
  TImageList list(nullptr, 16, 16);
  ASSERT_EQ(list.AddMasked(strip, clFuchsia), 0);
  for (int dpi : {100, 120, 168, 216, 288}) {
    SCOPED_TRACE(dpi);
    const TSurfaceRef image = list.ImageForDpi(0, dpi);
    int opaque = 0, clear = 0;
    for (int y = 0; y < image.Height(); ++y)
      for (int x = 0; x < image.Width(); ++x) {
        const std::uint32_t a = image.RawPixel(x, y) >> 24;
        EXPECT_TRUE(a == 0 || a == 255) << x << "," << y << " alpha " << a;
        (a == 0 ? clear : opaque)++;
      }
    EXPECT_GT(opaque, 0);
    EXPECT_GT(clear, 0);
    TBitmap keyed(image.Width(), image.Height());
    keyed.Canvas().Brush().SetColor(clFuchsia);
    keyed.Canvas().FillRect(Rect(0, 0, keyed.Width(), keyed.Height()));
    list.DrawForDpi(keyed.Canvas(), 0, 0, 0, true, dpi);
    keyed.SetTransparentColor(clFuchsia);
    keyed.SetTransparent(true);
    auto face = WhiteCanvas(keyed.Width(), keyed.Height());
    face->Draw(0, 0, keyed);
    const TFuchsiaFind found = FindFuchsia(face->Handle()->Surface());
    EXPECT_EQ(found.Count, 0) << found.Where;
  }
  TImageCollection collection(nullptr);
  TSurfaceRef soft = TSurfaceRef::Create(8, 8);
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y) soft.SetRawPixel(x, y, static_cast<std::uint32_t>(x * 32) << 24);
  collection.Add(u"Soft", soft);
  const TSurfaceRef large = collection.GetImage(0, 12, 12);
  EXPECT_NE(large.RawPixel(6, 6) >> 24, 0u);
  EXPECT_NE(large.RawPixel(6, 6) >> 24, 255u);
}

TEST(ImageCollectionTest, APictureIsRenderedFromTheVariantThatSuitsTheSize) {
  TImageCollection collection(nullptr);
  // The small variant red, the large one blue: the colour tells which one was taken.
  EXPECT_EQ(collection.Add(u"Mark", Square(8, clRed)), 0);
  EXPECT_EQ(collection.Add(u"mark", Square(16, clBlue)), 0) << "names compare without regard to case";
  EXPECT_EQ(collection.Add(u"Other", Square(8, clLime)), 1);
  struct Case {
    int Size;
    TColor Colour;
  };
  const Case cases[] = {{6, clRed}, {8, clRed}, {9, clBlue}, {16, clBlue}, {32, clBlue}};
  for (const Case& c : cases) {
    TSurfaceRef image = collection.GetImage(0, c.Size, c.Size);
    ASSERT_EQ(image.Width(), c.Size);
    EXPECT_EQ(PixelToColor(image.RawPixel(c.Size / 2, c.Size / 2)), c.Colour) << c.Size;
  }
  EXPECT_FALSE(collection.GetImage(5, 8, 8)) << "a bad index gives nothing";
}

TEST(ImageCollectionTest, AVirtualListTakesPicturesByNameAndRendersThemAgainWhenResized) {
  TImageCollection collection(nullptr);
  collection.Add(u"Small", Square(8, clRed));
  collection.Add(u"Small", Square(16, clBlue));
  collection.Add(u"Other", Square(8, clLime));
  TVirtualImageList list(nullptr);
  list.SetSize(8, 8);
  list.SetImageCollection(&collection);
  EXPECT_EQ(list.Add(u"Other"), 0);
  EXPECT_EQ(list.Add(u"Missing"), -1);
  EXPECT_EQ(list.Count(), 1);
  list.SetAutoFill(true);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.ImageName(0), u"Small");
  EXPECT_EQ(list.GetIndexByName(u"other"), 1);
  TBitmap image;
  list.GetBitmap(0, image);
  EXPECT_EQ(image.Pixel(4, 4), clRed);
  Counter counter;
  list.OnChange = TNotifyEvent::Of<&Counter::Changed>(&counter);
  list.SetSize(16, 16);
  EXPECT_GE(counter.count, 1);
  list.GetBitmap(0, image);
  EXPECT_EQ(image.Width(), 16);
  EXPECT_EQ(image.Pixel(8, 8), clBlue);
}

TEST(ImageCollectionTest, TheModulesPngResourcesLoadWithTheirVariant) {
  TImageCollection collection(nullptr);
  EXPECT_EQ(collection.AddFromResource(0, u"DBGARROW", u"_20X"), 0);
  ASSERT_EQ(collection.Variants(0).size(), 2u);
  EXPECT_EQ(collection.Variants(0)[0].Width(), 13);
  EXPECT_EQ(collection.Variants(0)[1].Width(), 26);
  EXPECT_THROW(collection.AddFromResource(0, u"NoSuchImage", u"_20X"), EResNotFound);
}

}  // namespace
}  // namespace kx
