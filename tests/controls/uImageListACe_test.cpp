/*
 * Checks a registry of named image lists (fRegistry): which lists it holds, how names are
 * compared, what a reload does, and what the pictures look like down to single pixels. A typical
 * test changes the picture variant or the monitors of fBackend, calls ReLoadComponentImages, then
 * fetches lists by name and compares counts, sizes or pixels. The reload is the step that brings
 * such a change into the lists, so it has to come between the two. Tests that switch the variant
 * switch it back and reload before they end. Two tests also write contact sheets as PNG files for
 * a person to look at.
 */
#include "controls/uImageListACe.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ImageListRegistryTest.h"
#include "platform/gfx/GfxTestSupport.h"
#include "fakes/FakeAppServices.h"
#include "platform/gfx/Fonts.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/ImgList.h"
#include "platform/gfx/Resources.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"

namespace kx::test {
namespace {

class ImageListACeTest : public ImageListRegistryTest {
 protected:
  // The colour at the middle of image AIndex of the list.
  static TColor MiddleOf(TKCLImageList* AList, int AIndex) {
    TBitmap image;
    AList->GetBitmap(AIndex, image);
    // Halving rounds down: a 16 by 16 image is read at (8, 8) and a 9 by 7 one at (4, 3). The
    // tests below that read Pixel(4, 3) straight from the GridIndicators strip rely on this.
    return image.Pixel(image.Width() / 2, image.Height() / 2);
  }
  // Every image of every strip, in each button state it holds side by side, is a drawing: more than
  // two colours besides the transparent pixels (a flat tile has one, a framed tile two). The strips
  // are the built-in lists' and the profiling window's own (cut here as the window cuts them).
  void ExpectDrawings(StringView AOnly = StringView()) {
    std::vector<TKxBuiltInImageList> strips = BuiltInImageLists();
    // The two profiling strips join only the full run. With a name given they would be skipped by
    // the filter below in any case.
    if (AOnly.empty()) {
      strips.push_back({u"ProfilingToolbarImages", 1, 16, 16, u"ProfilingToolbarImages"});
      strips.push_back({u"ProfilingThreadImages", 1, 16, 16, u"ProfilingThreadImages"});
    }
    for (const TKxBuiltInImageList& entry : strips) {
      if (!AOnly.empty() && AOnly != entry.Name) continue;
      const std::string name = StringToUtf8(entry.Name);
      TKCLImageList* list = fRegistry->GetImageList(entry.Name);
      TImageList own(nullptr, entry.Width, entry.Height);
      // No registered list goes by this name, so the strip is cut here into a local list with
      // fuchsia as its transparent colour. That list lives for one turn of the loop, and so does
      // the pointer to it below.
      if (list == nullptr) {
        TBitmap strip;
        strip.LoadFromResourceName(nullptr, entry.ResourceName);
        own.AddMasked(strip, clFuchsia);
      }
      TCustomImageList* images = list != nullptr ? static_cast<TCustomImageList*>(list) : &own;
      // Without this an empty list would pass, as the loops below would have nothing to check.
      ASSERT_GT(images->Count(), 0) << name;
      // The width counts as several states only if it divides evenly among the glyphs. Two glyphs
      // in a width of 40 give two states of 20 pixels; three glyphs in a width of 13 leave a
      // remainder, so the image is checked as one state of 13.
      const int states = entry.Glyphs > 1 && entry.Width % entry.Glyphs == 0 ? entry.Glyphs : 1;
      const int stateWidth = entry.Width / states;
      for (int index = 0; index < images->Count(); ++index) {
        TBitmap image;
        ASSERT_TRUE(images->GetBitmap(index, image));
        for (int state = 0; state < states; ++state) {
          // Colours and opaque pixels are counted afresh for each state, so a blank disabled or
          // pressed picture can't hide behind a good neighbour in the same image.
          std::set<std::uint32_t> colours;
          int opaque = 0;
          for (int y = 0; y < entry.Height; ++y)
            for (int x = state * stateWidth; x < (state + 1) * stateWidth; ++x) {
              const std::uint32_t pixel = image.Handle().RawPixel(x, y);
              // The top byte is the alpha. Fully transparent pixels count neither as a colour nor
              // as opaque; partly transparent ones count as both.
              if ((pixel >> 24) == 0) continue;
              ++opaque;
              colours.insert(pixel);
            }
          EXPECT_GT(colours.size(), 2u) << name << " image " << index << " state " << state;
          // A drawing leaves some of its box transparent, so that it stands on any background.
          EXPECT_LT(opaque, stateWidth * entry.Height) << name << " image " << index << " state " << state;
        }
      }
    }
  }
};

TEST_F(ImageListACeTest, EveryStripHoldsDrawingsInEveryStateAndVariant) {
  ExpectDrawings();
  // The variant takes effect with the reload, not with the setter. Only GridIndicators is checked
  // again, since it is the list whose pictures change with variant 1.
  fRegistry->SetColorForACL(1);
  fRegistry->ReLoadComponentImages();
  ExpectDrawings(u"GridIndicators");
  fRegistry->SetColorForACL(0);
  fRegistry->ReLoadComponentImages();
}

// Every built-in list drawn on one sheet at its own size, each with its name, for a person to look
// at (KX_RENDER_KEEP names the folder that keeps "kx-image-lists.png").
TEST_F(ImageListACeTest, AContactSheetOfEveryListIsWritten) {
  // Labels take the left 230 pixels and images the remaining 1010. With a list 16 wide that makes
  // 1010 / 20 = 50 images to a line; with one 340 wide, 1010 / 344 = 2.
  constexpr int kSheetWidth = 1240, kLabelWidth = 230, kGap = 4;
  struct Row {
    TKCLImageList* list;
    String name;
    int top;
  };
  std::vector<Row> rows;
  int top = kGap;
  // This first pass only measures: the sheet can't be created before the sum of all row heights is
  // known.
  for (const TKxBuiltInImageList& entry : BuiltInImageLists()) {
    TKCLImageList* list = fRegistry->GetImageList(entry.Name);
    ASSERT_NE(list, nullptr);
    // The lower bound of 1 keeps a list wider than the image area from giving 0, by which the next
    // line would divide.
    const int perLine = std::max(1, (kSheetWidth - kLabelWidth) / (list->Width() + kGap));
    // Rounds up, so a part-filled last line gets its space: 3 images at 2 to a line take (3 + 1) /
    // 2 = 2 lines.
    const int lines = (list->Count() + perLine - 1) / perLine;
    rows.push_back({list, entry.Name, top});
    // A row is at least 14 pixels high to leave room for its label. GridIndicators, 7 pixels high
    // on a single line, would otherwise get just 11.
    top += std::max(14, lines * (list->Height() + kGap)) + kGap;
  }
  SetTextMetricProvider(nullptr);
  TBitmap sheet(kSheetWidth, top);
  sheet.Canvas().Brush().SetColor(static_cast<TColor>(0xF0F0F0));
  sheet.Canvas().FillRect(Rect(0, 0, kSheetWidth, top));
  sheet.Canvas().Font().SetName(u"Tahoma");
  for (const Row& row : rows) {
    sheet.Canvas().TextOut(kGap, row.top, row.name);
    // Must stay the same formula as in the measuring pass. If more lines came out here than were
    // counted there, a list would run into the row below it.
    const int perLine = std::max(1, (kSheetWidth - kLabelWidth) / (row.list->Width() + kGap));
    for (int index = 0; index < row.list->Count(); ++index)
      row.list->Draw(sheet.Canvas(), kLabelWidth + (index % perLine) * (row.list->Width() + kGap),
                     row.top + (index / perLine) * (row.list->Height() + kGap), index);
  }
  const char* keep = std::getenv("KX_RENDER_KEEP");
  // Without KX_RENDER_KEEP the sheet goes to the test framework's temporary folder, so the test
  // also runs where nobody wants to keep the picture.
  const std::filesystem::path file =
      (keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) / "kx-image-lists.png";
  const TBytes png = WritePng(sheet.Handle());
  TFileStream stream(Utf8ToString(file.string()), fmCreate);
  stream.WriteBuffer(png.data(), static_cast<std::int64_t>(png.size()));
  // The only check on the output is that the PNG is larger than 1000 bytes; whether the drawings
  // look right is left to the person who opens it.
  EXPECT_GT(png.size(), 1000u);
}

// A list filled while monitors of 144 and 192 pixels per inch are known also holds the strips
// drawn for those densities, every image at the list's size scaled; on a 96-PPI desktop it holds
// none. The lists at 192 are drawn on a sheet for a person to look at ("kx-image-lists-192.png").
TEST_F(ImageListACeTest, ListsFilledForDenseMonitorsHoldTheStripsDrawnForThem) {
  TKCLImageList* plain = fRegistry->GetImageList(u"ComponentImages");
  ASSERT_NE(plain, nullptr);
  // The state before the monitors change: Dense, the strips kept by pixels per inch, has no entry
  // yet. This shows that the entries found later come from the reload.
  EXPECT_TRUE(plain->Handle()->Dense.empty());
  // Two monitors side by side with different densities, so that a single reload has to fill both
  // the 144 and the 192 entry of each list.
  fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1040), true, 144},
                        TMonitorInfo{Rect(1920, 0, 3840, 1080), Rect(1920, 0, 3840, 1040), false, 192}});
  fRegistry->ReLoadComponentImages();
  constexpr int kSheetWidth = 1600, kGap = 4;
  std::vector<std::pair<TKCLImageList*, int>> rows;
  int top = kGap;
  for (const TKxBuiltInImageList& entry : BuiltInImageLists()) {
    // The two traces add the list's name and the density to a failure message, which the bare size
    // comparisons inside would not show.
    SCOPED_TRACE(StringToUtf8(entry.Name));
    TKCLImageList* list = fRegistry->GetImageList(entry.Name);
    ASSERT_NE(list, nullptr);
    for (int dpi : {144, 192}) {
      SCOPED_TRACE(dpi);
      const auto found = list->Handle()->Dense.find(dpi);
      // The iterator is used right below, so a missing density has to end the test here and not
      // merely be noted.
      ASSERT_NE(found, list->Handle()->Dense.end());
      // As many dense images as plain ones, because an index must mean the same picture at each
      // density.
      ASSERT_EQ(static_cast<int>(found->second.size()), list->Count());
      for (const TSurfaceRef& image : found->second) {
        EXPECT_EQ(image.Width(), list->WidthForDpi(dpi));
        EXPECT_EQ(image.Height(), list->HeightForDpi(dpi));
      }
    }
    // Laid out by the size at 192, as that is how the images are drawn below. A list 32 pixels
    // wide at that density gets 1596 / 36 = 44 images to a line. The drawing loop repeats this
    // formula and has to agree with it.
    const int perLine = std::max(1, (kSheetWidth - kGap) / (list->WidthForDpi(192) + kGap));
    rows.emplace_back(list, top);
    top += ((list->Count() + perLine - 1) / perLine) * (list->HeightForDpi(192) + kGap) + 2 * kGap;
  }
  TBitmap sheet(kSheetWidth, top);
  sheet.Canvas().Brush().SetColor(static_cast<TColor>(0xF0F0F0));
  sheet.Canvas().FillRect(Rect(0, 0, kSheetWidth, top));
  for (const auto& [list, rowTop] : rows) {
    const int perLine = std::max(1, (kSheetWidth - kGap) / (list->WidthForDpi(192) + kGap));
    for (int index = 0; index < list->Count(); ++index)
      list->DrawForDpi(sheet.Canvas(), kGap + (index % perLine) * (list->WidthForDpi(192) + kGap),
                       rowTop + (index / perLine) * (list->HeightForDpi(192) + kGap), index, true, 192);
  }
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::filesystem::path file =
      (keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) /
      "kx-image-lists-192.png";
  const TBytes png = WritePng(sheet.Handle());
  TFileStream stream(Utf8ToString(file.string()), fmCreate);
  stream.WriteBuffer(png.data(), static_cast<std::int64_t>(png.size()));
}

// Every image of every list, drawn at densities without a strip of their own and at 144 and 192,
// after a start at 96: no pixel shows the strips' transparent colour
// or a blend of it, neither the image itself nor the image drawn the way the edits' buttons and
// the copied bitmaps draw it (over fuchsia, fuchsia then taken out). At 144 and 192 after a start
// at 96 the images are those of a start at that density: drawn from the strip made for it.
bool SamePixels(const TSurfaceRef& A, const TSurfaceRef& B) {
  // Surfaces of different size are unequal. Leaving here also keeps the row comparison from
  // reading past the end of the smaller one.
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  // Cairo may still hold drawing back; it has to be flushed before the pixel memory is read
  // directly.
  cairo_surface_flush(A.get());
  cairo_surface_flush(B.get());
  // Compared row by row, because the stride can be longer than the pixels and the padding bytes
  // carry no meaning. Each row covers width times 4 bytes, so both surfaces must be image surfaces
  // with four bytes to a pixel.
  for (int y = 0; y < A.Height(); ++y)
    if (std::memcmp(cairo_image_surface_get_data(A.get()) + y * cairo_image_surface_get_stride(A.get()),
                    cairo_image_surface_get_data(B.get()) + y * cairo_image_surface_get_stride(B.get()),
                    static_cast<std::size_t>(A.Width()) * 4) != 0)
      return false;
  return true;
}

TEST_F(ImageListACeTest, NoImageShowsTheTransparentColourAtAnyDensity) {
  // Sets a single monitor of the given density. It does not refill the lists; each use is followed
  // by a reload.
  const auto monitorAt = [this](int APPI) {
    fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1040), true, APPI}});
  };
  // The images of a start at 144 and at 192, to compare with.
  std::map<int, std::map<String, std::vector<TSurfaceRef>>> started;
  for (int dpi : {144, 192}) {
    monitorAt(dpi);
    fRegistry->ReLoadComponentImages();
    for (const TKxBuiltInImageList& entry : BuiltInImageLists()) {
      TKCLImageList* list = fRegistry->GetImageList(entry.Name);
      // The images are kept as clones, since the lists are filled again for the next density and
      // then for 96 while these have to stay as they are.
      for (int index = 0; index < list->Count(); ++index)
        started[dpi][entry.Name].push_back(list->ImageForDpi(index, dpi).Clone());
    }
  }
  // Started at 96: each density is met while running (the lists filled at a start at 120, 168 or
  // 216 take the same strips, only sooner; the dialogs' tests start there).
  monitorAt(96);
  // Back to lists filled for 96 only. Otherwise the images compared below could still be those of
  // the start at 192.
  fRegistry->ReLoadComponentImages();
  {
    for (const TKxBuiltInImageList& entry : BuiltInImageLists()) {
      const std::string name = StringToUtf8(entry.Name);
      TKCLImageList* list = fRegistry->GetImageList(entry.Name);
      ASSERT_NE(list, nullptr) << name;
      // Has to come before the loop below, which asks this same list for other densities.
      EXPECT_TRUE(list->Handle()->Dense.empty()) << name << ": no strip but the 96-PPI one before it is needed";
      // 144 and 192 have strips of their own; 120, 168 and 216 lie between or beyond them and have
      // none.
      for (int dpi : {120, 144, 168, 192, 216}) {
        for (int index = 0; index < list->Count(); ++index) {
          const TSurfaceRef image = list->ImageForDpi(index, dpi);
          const TFuchsiaFind own = FindFuchsia(image);
          EXPECT_EQ(own.Count, 0) << name << " image " << index << " at " << dpi << ": " << own.Where;
          // Over fuchsia, as an edit's button and a copied bitmap take it, then fuchsia taken out
          // again over a grey face.
          TBitmap keyed(image.Width(), image.Height());
          // A half-transparent edge pixel drawn over this fill turns into a mix with fuchsia. The
          // mix no longer equals the key colour, so it survives the keying as a pink fringe, and
          // that is what the second search looks for.
          keyed.Canvas().Brush().SetColor(clFuchsia);
          keyed.Canvas().FillRect(Rect(0, 0, keyed.Width(), keyed.Height()));
          // Wraps the surface in a bitmap whose alpha is honoured when drawn, so the soft edges
          // blend with the fuchsia beneath.
          TBitmap carrier;
          carrier.SetPixelFormat(pf32bit);
          carrier.SetAlphaFormat(afDefined);
          carrier.SetHandle(image);
          keyed.Canvas().Draw(0, 0, carrier);
          // From here on pixels of exactly this colour are left out when the bitmap is drawn, and
          // the grey face shows through in their place.
          keyed.SetTransparentColor(clFuchsia);
          keyed.SetTransparent(true);
          TBitmap face(keyed.Width(), keyed.Height());
          face.Canvas().Brush().SetColor(static_cast<TColor>(0xF0F0F0));
          face.Canvas().FillRect(Rect(0, 0, face.Width(), face.Height()));
          face.Canvas().Draw(0, 0, keyed);
          const TFuchsiaFind shown = FindFuchsia(face.Handle());
          EXPECT_EQ(shown.Count, 0) << name << " image " << index << " over fuchsia at " << dpi << ": " << shown.Where;
          // For the other densities there is no reference image, so only the two searches for
          // fuchsia apply to them.
          if (dpi == 144 || dpi == 192) {
            const TSurfaceRef& want = started[dpi][entry.Name][static_cast<std::size_t>(index)];
            EXPECT_TRUE(SamePixels(image, want)) << name << " image " << index << " at " << dpi << " is not the strip made for it";
          }
        }
      }
    }
  }
}

TEST_F(ImageListACeTest, AfterTheStartTheFiftyEightListsStandInOrderWithTheirImages) {
  // The width is that of a whole image with all its states side by side: ButtonImages, with 2
  // glyphs and 40 by 20, holds two pictures of 20 by 20.
  struct Case {
    const char16_t* name;
    int glyphs, width, height, images;
  };
  // The rows stand in the order in which ImageListNames gives the names. A new built-in list needs
  // its row at the right position, and the counts of 57, 58 and 59 in this and other tests move
  // with it.
  const Case cases[] = {
      {u"ComponentImages", 1, 16, 16, 42}, {u"ButtonImages", 2, 40, 20, 30}, {u"ButtonImages2020", 4, 64, 16, 3},
      {u"Button18x18Images2020", 4, 72, 18, 5}, {u"ButtonStoreImages2020", 4, 96, 24, 17},
      {u"SearchImages2020", 4, 96, 24, 3}, {u"ExclamationTriangle", 1, 24, 24, 1},
      {u"ShellActuality2020", 4, 64, 16, 2}, {u"RestrictionImages", 1, 14, 14, 8},
      {u"RestrictionImages2020", 1, 16, 16, 24}, {u"EditorIcons", 2, 48, 24, 21}, {u"ToolbarImages", 1, 16, 16, 45},
      {u"ToolsToolbarImages", 1, 20, 20, 12}, {u"ToolsToolbarDisableImages", 1, 20, 20, 12},
      {u"RestrictionSharings", 1, 42, 42, 3}, {u"RestrictionSharings2020", 4, 340, 58, 3},
      {u"WizardImages", 1, 32, 32, 5}, {u"MessageBoxTypeImages", 1, 32, 32, 6},
      {u"MessageBoxTypeImagesSmall", 1, 24, 24, 6}, {u"DataBaseConnectionsImages", 1, 75, 75, 4},
      {u"AccessRightsImages", 1, 16, 16, 7}, {u"ScriptingButtons", 2, 40, 20, 9},
      {u"ClassExplorerImages", 1, 16, 16, 12}, {u"ExportEditorImages", 1, 16, 16, 12},
      {u"CallCenterImages", 1, 16, 16, 8}, {u"EMailsImages", 1, 14, 16, 3}, {u"RolSiteImages", 2, 32, 16, 11},
      {u"ScriptDebuggerImages", 1, 16, 16, 12}, {u"DBNavigatorImages", 2, 28, 13, 11},
      {u"DBNavigatorImages2020", 4, 64, 16, 12}, {u"TreeNodeIcons1", 1, 11, 11, 11},
      {u"TreeNodeIcons2", 1, 16, 16, 11}, {u"TreeNodeShell", 1, 16, 16, 1}, {u"DevDocHistoryImages", 1, 16, 16, 6},
      {u"FieldTypesImages", 1, 16, 16, 9}, {u"DefsCompImages", 1, 16, 16, 4}, {u"XMLTreeImages", 1, 16, 16, 4},
      {u"CommDocImages", 1, 16, 16, 4}, {u"CryptCertificateImages", 1, 16, 16, 4},
      {u"POSPrintServerImages", 1, 32, 32, 3}, {u"ScriptDebuggerBookmarkImages", 1, 11, 14, 13},
      {u"GraphImages", 1, 25, 25, 4}, {u"DynSqlEditorImages", 1, 16, 16, 2}, {u"StorageExplorerImages", 1, 16, 16, 4},
      {u"MultigridInplaceEditorStyleImages", 3, 13, 14, 12}, {u"StateImages", 1, 16, 16, 16},
      {u"SiteTopImages", 4, 120, 30, 5}, {u"PopupMenuImages", 4, 25, 25, 12}, {u"ConnectionColors", 1, 20, 18, 11},
      {u"AgendaTileColors", 1, 20, 18, 11}, {u"AgendaPopupColors", 1, 25, 25, 11},
      {u"AgendaPopupSelColors", 1, 25, 25, 11}, {u"AgengaTileImages", 1, 18, 18, 2},
      {u"AgendaTileIndicatorImages", 1, 14, 14, 3}, {u"AgendaTileCloseImages", 1, 16, 16, 1},
      {u"GridsImages2020", 1, 16, 16, 2}, {u"GridIndicators", 1, 9, 7, 14}, {u"QueryUncompleteConditions", 1, 16, 16, 1},
  };
  // Ends the test on a wrong count, before the loop indexes the names by the rows of the table.
  ASSERT_EQ(fRegistry->ImageListCount(), 58);
  const std::vector<String> names = fRegistry->ImageListNames();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(StringToUtf8(c.name));
    EXPECT_EQ(names[i], c.name);
    EXPECT_EQ(fRegistry->GetGlyphCount(c.name), c.glyphs);
    TKCLImageList* list = fRegistry->GetImageList(c.name);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Width(), c.width);
    EXPECT_EQ(list->Height(), c.height);
    EXPECT_EQ(list->Count(), c.images);
  }
  // An unknown name is answered with one glyph, not with an error.
  EXPECT_EQ(fRegistry->GetGlyphCount(u"NoSuchList"), 1);
}

TEST_F(ImageListACeTest, GetImageListTrimsTheNameTheOthersTakeItAsGiven) {
  EXPECT_TRUE(fRegistry->ImageListExists(u"buttonimages"));
  EXPECT_NE(fRegistry->GetImageList(u" ButtonImages "), nullptr);
  // Spaces around the name and the case of its letters both lead to the same object, not to a
  // copy.
  EXPECT_EQ(fRegistry->GetImageList(u" ButtonImages "), fRegistry->GetImageList(u"BUTTONIMAGES"));
  // The same padded name is unknown to the other methods: it doesn't exist, gets the default of
  // one glyph, and deleting it does nothing and raises no error.
  EXPECT_FALSE(fRegistry->ImageListExists(u" ButtonImages "));
  EXPECT_EQ(fRegistry->GetGlyphCount(u" ButtonImages "), 1);
  fRegistry->DeleteImageList(u" ButtonImages ");
  EXPECT_EQ(fRegistry->ImageListCount(), 58);
  EXPECT_EQ(fRegistry->GetImageList(u"NoSuchList"), nullptr);
  // Only A to Z compare without case.
  EXPECT_FALSE(fRegistry->ImageListExists(u"ButtonImageſ"));
}

void ExpectAssertion(const std::function<void()>& ACall, int ALine) {
  // Passes only if the call raises EAssertionFailed with the exact text, including the line
  // number. That number tells which check refused the call. An exception of another type leaves
  // this function and fails the test that called it.
  try {
    ACall();
    FAIL() << "an assertion failure was expected at line " << ALine;
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message(), Format(u"Assertion failure (kx/kcl/uImageListACe, line %d)", {ALine}));
  }
}

TEST_F(ImageListACeTest, RegistrationErrorsAndAssertions) {
  // The same object goes through all the refused registrations and is registered at the end, so a
  // refusal must neither free it nor keep it.
  auto* list = new TKCLImageList(nullptr, 16, 16);
  try {
    fRegistry->RegisterImageList(u"TOOLBARIMAGES", list, 1, clFuchsia);
    FAIL() << "a second registration must be refused";
  } catch (const EImageListDescriptorAlreadyExists& e) {
    // The message repeats the name as the caller wrote it, not in the spelling under which the
    // list is registered.
    EXPECT_EQ(e.Message(), u"Pokus o druhou registraci ImageListu s názvem TOOLBARIMAGES");
  }
  EXPECT_EQ(fRegistry->ImageListCount(), 58);
  EXPECT_NE(fRegistry->GetImageList(u"ToolbarImages"), list);
  ExpectAssertion([&] { fRegistry->RegisterImageList(u"", list, 1, clFuchsia); }, 304);
  // A null list and a blank name stop at different checks, hence the different numbers. They have
  // to be changed along with the text of the assertions they match.
  ExpectAssertion([&] { fRegistry->RegisterImageList(u"Mine", nullptr, 1, clFuchsia); }, 305);
  ExpectAssertion([&] { fRegistry->GetImageList(u"   "); }, 330);
  ExpectAssertion([&] { fRegistry->RegisterImageList(u"  ", list, 1, clFuchsia); }, 286);

  // A list of the caller's own: taken over with its size, glyphs and nothing to reload.
  fRegistry->RegisterImageList(u"Mine", list, 3, clFuchsia);
  EXPECT_EQ(fRegistry->GetImageList(u"mine"), list);
  EXPECT_EQ(fRegistry->GetGlyphCount(u"Mine"), 3);
  // A reload refills built-in lists; the caller's list has to survive it as the same object, still
  // counted on top of the 58.
  fRegistry->ReLoadComponentImages();
  EXPECT_EQ(fRegistry->GetImageList(u"Mine"), list);
  EXPECT_EQ(fRegistry->ImageListCount(), 59);
}

TEST_F(ImageListACeTest, ADeletedBuiltInListComesBackWithTheNextReload) {
  // Deleting finds the name without regard to case, as the lookup does.
  fRegistry->DeleteImageList(u"gridindicators");
  EXPECT_EQ(fRegistry->ImageListCount(), 57);
  EXPECT_EQ(fRegistry->GetImageList(u"GridIndicators"), nullptr);
  fRegistry->ReLoadComponentImages();
  EXPECT_EQ(fRegistry->ImageListCount(), 58);
  // Fetched anew after the reload, as the name led to nothing in between. The count shows that the
  // list came back filled and not just registered.
  ASSERT_NE(fRegistry->GetImageList(u"GridIndicators"), nullptr);
  EXPECT_EQ(fRegistry->GetImageList(u"GridIndicators")->Count(), 14);
}

TEST_F(ImageListACeTest, VariantOneRefillsOnlyTheGridIndicatorsInPlace) {
  TKCLImageList* indicators = fRegistry->GetImageList(u"GridIndicators");
  TKCLImageList* toolbar = fRegistry->GetImageList(u"ToolbarImages");
  // Sampled before the variant changes, because the refill happens in the very objects these
  // pointers refer to.
  const TColor baseIndicator = MiddleOf(indicators, 0);
  const TColor baseToolbar = MiddleOf(toolbar, 0);
  TBitmap variant;
  variant.LoadFromResourceName(nullptr, u"GRIDINDICATORS_1");
  // The middle of the first 9 by 7 image in the variant's strip, the same spot MiddleOf reads in
  // the list.
  const TColor variantIndicator = variant.Pixel(4, 3);
  // If both variants had the same colour here, the comparisons below could not tell a refill from
  // no change at all.
  ASSERT_NE(baseIndicator, variantIndicator);

  fRegistry->SetColorForACL(1);
  EXPECT_EQ(MiddleOf(indicators, 0), baseIndicator);  // nothing reloads by itself
  fRegistry->ReLoadComponentImages();
  EXPECT_EQ(fRegistry->GetImageList(u"GridIndicators"), indicators);  // the same object, refilled
  EXPECT_EQ(fRegistry->GetImageList(u"ToolbarImages"), toolbar);
  EXPECT_EQ(indicators->Count(), 14);
  EXPECT_EQ(MiddleOf(indicators, 0), variantIndicator);
  EXPECT_EQ(MiddleOf(toolbar, 0), baseToolbar);

  fRegistry->SetColorForACL(0);
  fRegistry->ReLoadComponentImages();
  EXPECT_EQ(MiddleOf(indicators, 0), baseIndicator);
}

TEST_F(ImageListACeTest, AListFirstAskedForAfterAVariantChangeHasTheVariantsPictures) {
  TBitmap variant;
  variant.LoadFromResourceName(nullptr, u"GRIDINDICATORS_1");
  fRegistry->SetColorForACL(1);
  fRegistry->ReLoadComponentImages();
  // The first time this test asks for the list. The expected colour comes straight from the
  // resource, so no earlier state of the list is involved.
  TKCLImageList* indicators = fRegistry->GetImageList(u"GridIndicators");
  ASSERT_NE(indicators, nullptr);
  EXPECT_EQ(indicators->Count(), 14);
  EXPECT_EQ(MiddleOf(indicators, 0), variant.Pixel(4, 3));
  fRegistry->SetColorForACL(0);
  fRegistry->ReLoadComponentImages();
}

TEST_F(ImageListACeTest, CopyingAnImageFillsFuchsiaFirstAndIgnoresAnIndexOutside) {
  TBitmap bitmap(5, 5);
  bitmap.Canvas().Brush().SetColor(clRed);
  bitmap.Canvas().FillRect(Rect(0, 0, 5, 5));
  // The first index past the end: the bitmap keeps its size and its red, so the index is checked
  // before anything is resized or filled.
  LoadImageListBitmap(bitmap, u"ComponentImages", 42);  // 42 images: 0 to 41
  EXPECT_EQ(bitmap.Width(), 5);
  EXPECT_EQ(bitmap.Pixel(2, 2), clRed);
  CopyImageListBitmap(bitmap, nullptr, 0, clFuchsia);
  EXPECT_EQ(bitmap.Width(), 5);

  // The last valid index. The 5 by 5 bitmap takes on the image's size, and the red is gone because
  // the fuchsia fill comes before the image.
  LoadImageListBitmap(bitmap, u"ComponentImages", 41);
  EXPECT_EQ(bitmap.Width(), 16);
  EXPECT_EQ(bitmap.Height(), 16);
  EXPECT_EQ(bitmap.Pixel(0, 0), static_cast<TColor>(0xFF00FF));  // the transparent corner
  EXPECT_EQ(bitmap.Pixel(8, 8), MiddleOf(fRegistry->GetImageList(u"ComponentImages"), 41));
  EXPECT_TRUE(bitmap.Transparent());
  EXPECT_EQ(bitmap.TransparentMode(), tmFixed);
  EXPECT_EQ(bitmap.TransparentColor(), static_cast<TColor>(0xFF00FF));

  try {
    LoadImageListBitmap(bitmap, u"Nope", 0);
    FAIL() << "an unknown list must be refused";
  } catch (const EImageListACe& e) {
    EXPECT_EQ(e.Message(), u"ImageList s menom 'Nope' neexistuje");
  }
  // Without the registry in the context nothing happens.
  SetApplicationContext(Ref<IKxApplicationContext>(MakeRef<fakes::TFakeApplicationContext>()));
  // The unknown name refused above now passes in silence and the bitmap keeps its size. The
  // replaced context stays for the rest of the test, so checks that need the registry have to come
  // before this point.
  TBitmap untouched(3, 3);
  LoadImageListBitmap(untouched, u"Nope", 0);
  EXPECT_EQ(untouched.Width(), 3);
}

TEST_F(ImageListACeTest, FillingAListTakesTheImagesInTheGivenOrder) {
  TKCLImageList target(nullptr, 16, 16);
  // The given indexes are neither sorted nor limited to a range: image 3 lands at 0, image 0 at 1
  // and image 41 at 2.
  fRegistry->FillImageListWithImages(&target, u"ComponentImages", {3, 0, 41});
  ASSERT_EQ(target.Count(), 3);
  TKCLImageList* source = fRegistry->GetImageList(u"ComponentImages");
  EXPECT_EQ(MiddleOf(&target, 0), MiddleOf(source, 3));
  EXPECT_EQ(MiddleOf(&target, 2), MiddleOf(source, 41));
  // An unknown source raises no error here, unlike in LoadImageListBitmap, but the target still
  // loses the three images it had.
  fRegistry->FillImageListWithImages(&target, u"Nope", {1, 2});
  EXPECT_EQ(target.Count(), 0);
}

TEST_F(ImageListACeTest, AMissingBitmapResourceIsTheResourceError) {
  TBitmap bitmap;
  try {
    bitmap.LoadFromResourceName(nullptr, u"NoSuchStrip");
    FAIL() << "a missing resource must be refused";
  } catch (const EResNotFound& e) {
    EXPECT_EQ(e.Message(), u"Resource NoSuchStrip not found");
  }
  // Names are found without regard to case; every strip holds whole images.
  bitmap.LoadFromResourceName(nullptr, u"componentimages");
  // 42 images of 16 pixels make 672. The strip is 18 pixels high while the list's images are 16,
  // so the image height can't be taken from the strip.
  EXPECT_EQ(bitmap.Width(), 672);
  EXPECT_EQ(bitmap.Height(), 18);
}

}  // namespace
}  // namespace kx::test

