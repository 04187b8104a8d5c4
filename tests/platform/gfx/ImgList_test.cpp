#include "platform/gfx/ImgList.h"

#include <gtest/gtest.h>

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
