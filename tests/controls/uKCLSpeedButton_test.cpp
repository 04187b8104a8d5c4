/*
 * Tests TKCLSpeedButton inside a small host control: how its glyph is taken from a named image
 * list, where its drop-down menu opens, and how the arrow marker is painted. The fixture rebuilds
 * the host, a button parented to it and a popup menu that logs its positions before the tests that
 * use them. Painting is checked by drawing the host into an off-screen device context and reading
 * raw pixels, so expected coordinates are the host's and include the button's offset of (40, 30).
 * The last test builds a form of its own and writes it to a PNG.
 */
#include "controls/uKCLSpeedButton.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "ImageListRegistryTest.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Forms.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {
namespace KCLSpeedButton_test {

// A popup menu that records where it was asked to show.
class TRecordingPopupMenu : public TPopupMenu {
 public:
  using TPopupMenu::TPopupMenu;
  // Logs the position before running the inherited popup, so it is on record even while that call
  // is still in progress.
  void Popup(int X, int Y) override {
    Shown.push_back(Point(X, Y));
    TPopupMenu::Popup(X, Y);
  }
  std::vector<TPoint> Shown;
};

class KCLSpeedButtonTest : public ImageListRegistryTest {
 protected:
  void SetUp() override {
    ImageListRegistryTest::SetUp();
    // The host has no owner, so the unique_ptr frees it; the button and the menu are owned by the
    // host and go with it.
    host = std::make_unique<TCustomControl>(nullptr);
    host->SetBounds(10, 20, 300, 100);
    host->SetColor(clWhite);
    button = new TKCLSpeedButton(host.get());
    button->SetParent(host.get());
    button->SetBounds(40, 30, 60, 24);
    menu = new TRecordingPopupMenu(host.get());
  }
  // The host, and the button with it, is destroyed before the base fixture takes down what the
  // button was using.
  void TearDown() override {
    host.reset();
    ImageListRegistryTest::TearDown();
  }
  std::shared_ptr<TDeviceContext> Paint() {
    auto context = TDeviceContext::Create(host->Width(), host->Height());
    host->PaintTo(context.get(), 0, 0);
    return context;
  }
  std::unique_ptr<TCustomControl> host;
  TKCLSpeedButton* button = nullptr;
  TRecordingPopupMenu* menu = nullptr;
};

TEST_F(KCLSpeedButtonTest, TheGlyphComesFromTheNamedList) {
  // A name without an index loads nothing; the glyph appears once both are set.
  button->SetImageListName(u"ButtonImages");
  EXPECT_TRUE(button->Glyph().Empty()) << "no index yet";
  button->SetImageIndex(3);
  // The 40 x 20 bitmap holds two glyphs side by side, 20 pixels wide for each, which is why
  // NumGlyphs is 2.
  EXPECT_EQ(button->Glyph().Width(), 40);
  EXPECT_EQ(button->Glyph().Height(), 20);
  EXPECT_EQ(button->NumGlyphs(), 2);
  // A glyph supplied by a named list is not stored. Once the name is emptied the same bitmap
  // counts as the button's own and is.
  EXPECT_FALSE(button->IsGlyphStored());
  // A negative index is ignored: both the index 3 and its glyph stay.
  button->SetImageIndex(-1);
  EXPECT_EQ(button->ImageIndex(), 3);
  EXPECT_EQ(button->Glyph().Width(), 40);
  // An empty name keeps the glyph.
  button->SetImageListName(u"");
  EXPECT_EQ(button->Glyph().Width(), 40);
  EXPECT_TRUE(button->IsGlyphStored());
}

TEST_F(KCLSpeedButtonTest, AnUnknownListRaisesAfterStoring) {
  button->SetImageIndex(2);
  // The index is already set, so assigning the name triggers the lookup within this call. The name
  // is kept although the lookup throws.
  EXPECT_THROW(button->SetImageListName(u"NoSuchList"), EImageListACe);
  EXPECT_EQ(button->ImageListName(), u"NoSuchList");
}

TEST_F(KCLSpeedButtonTest, WithoutTheRegistryTheGlyphCountCannotBeRead) {
  // With this context the lookup ends in a failed interface cast instead of EImageListACe, and no
  // glyph is loaded.
  SetApplicationContext(Ref<IKxApplicationContext>(MakeRef<fakes::TFakeApplicationContext>().get()));
  button->SetImageIndex(1);
  EXPECT_THROW(button->SetImageListName(u"ButtonImages"), EIntfCastError);
  EXPECT_TRUE(button->Glyph().Empty());
}

TEST_F(KCLSpeedButtonTest, TheDropDownPointFollowsTheMenusAlignment) {
  EXPECT_EQ(button->GetDropDownPoint(), Point(0, 0));
  button->SetDropDownMenu(menu);
  // For the 60 x 24 button, left gives x = -1, right gives 60 + 1 = 61 and centre gives 60 / 2 =
  // 30; y is the button's height, 24.
  const std::pair<TPopupAlignment, TPoint> cases[] = {
      {paLeft, Point(-1, 24)}, {paRight, Point(61, 24)}, {paCenter, Point(30, 24)}};
  for (const auto& [alignment, point] : cases) {
    menu->Alignment = alignment;
    EXPECT_EQ(button->GetDropDownPoint(), point);
  }
}

TEST_F(KCLSpeedButtonTest, MouseDownOpensTheMenuOnlyWithAutoPopup) {
  button->SetDropDownMenu(menu);
  int clicks = 0;
  struct Counter {
    int* Count;
    void Clicked(void*) { ++*Count; }
  } counter{&clicks};
  button->OnClick = TNotifyEvent::Of<&Counter::Clicked>(&counter);
  // The menu opens and closes inside this one call, so the checks below need no WM_LBUTTONUP.
  button->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(5, 5));
  ASSERT_EQ(menu->Shown.size(), 1u);
  EXPECT_EQ(menu->Shown[0], button->ClientToScreen(Point(-1, 24)));
  EXPECT_EQ(menu->PopupComponent, button);
  // The press ended when the menu closed, with a click.
  EXPECT_EQ(button->State(), bsUp);
  EXPECT_EQ(clicks, 1);

  // Without AutoPopup a full press and release leaves the count at one, while a direct
  // CheckBtnMenuDropDown call still opens the menu.
  menu->AutoPopup = false;
  button->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(5, 5));
  button->Perform(WM_LBUTTONUP, 0, MakeLParam(5, 5));
  EXPECT_EQ(menu->Shown.size(), 1u);
  EXPECT_TRUE(button->CheckBtnMenuDropDown());
  EXPECT_EQ(menu->Shown.size(), 2u);

  // Deleting the menu must clear the button's reference to it, or the button would keep a dangling
  // pointer.
  delete menu;
  menu = nullptr;
  EXPECT_EQ(button->DropDownMenu(), nullptr);
  EXPECT_FALSE(button->CheckBtnMenuDropDown());
}

TEST_F(KCLSpeedButtonTest, TheMarkerTakesElevenPixelsAndHasFourRows) {
  const TRect bounds = Rect(0, 0, 60, 24);
  EXPECT_EQ(button->GetPaintRect(bounds), bounds);
  button->SetDropDownMenu(menu);
  EXPECT_EQ(button->GetPaintRect(bounds).Right, 49);
  button->SetMarkDropDown(false);
  EXPECT_EQ(button->GetPaintRect(bounds).Right, 60);
  button->SetMarkDropDown(true);

  // The marker: rows of 7, 5, 3 and 1 pixels from (x, y - 1), x = right - 11, y = middle.
  const int x0 = 40 + 60 - 11, y0 = 30 + 12;
  // Checks the marker's pixels, shifted by (dx, dy), against one colour. Here x0 = 89 and y0 = 42,
  // so row 0 covers x 89 to 95 at y 41 and row 3 is the single pixel x 92 at y 44.
  const auto rows = [&](std::shared_ptr<TDeviceContext> AContext, int dx, int dy, TColor AColor) {
    for (int row = 0; row < 4; ++row) {
      for (int x = x0 - 1; x <= x0 + 7; ++x) {
        const bool inside = x >= x0 + row && x <= x0 + 6 - row;
        const TColor colour = PixelToColor(AContext->Surface().RawPixel(x + dx, y0 - 1 + row + dy));
        if (inside) {
          EXPECT_EQ(colour, AColor) << "row " << row << " x " << x;
        } else if (row > 0 && (x == x0 + row - 1 || x == x0 + 7 - row)) {
          // From row 1 on, the pixels directly beside the row must differ, which proves that the
          // marker narrows. Row 0 has no such check.
          EXPECT_NE(colour, AColor) << "row " << row << " x " << x;
        }
      }
    }
  };
  rows(Paint(), 0, 0, ColorToRGB(clBtnText));
  // Disabled: the highlight one pixel down and right, the shadow on top.
  button->SetEnabled(false);
  auto context = Paint();
  rows(context, 0, 0, ColorToRGB(clBtnShadow));
  // The highlight's row 0 covers x0 + 1 to x0 + 7 here, but the shadow's row 1 ends at x0 + 5, so
  // this pixel stays visible.
  EXPECT_EQ(PixelToColor(context->Surface().RawPixel(x0 + 7, y0)), ColorToRGB(clBtnHighlight));
  // The shadow's last row covers just x0 + 3 at this height, leaving the highlight's x0 + 4
  // uncovered.
  EXPECT_EQ(PixelToColor(context->Surface().RawPixel(x0 + 4, y0 + 2)), ColorToRGB(clBtnHighlight));
}

// A row of tool buttons as a form shows them: grouped with one down, one disabled, glyphs from
// the named lists, one with a drop-down menu.
TEST_F(KCLSpeedButtonTest, AToolRowRendersToPng) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 420, 110);
  form.SetCaption(u"Speed buttons");
  // Declared after the form and therefore destroyed before it, so the form does not try to free a
  // stack object it owns.
  TPopupMenu dropDown(&form);
  const struct {
    const char16_t* Caption;
    int Index;
    int Group;
    bool Down, Enabled, Flat, Menu;
  } buttons[] = {
      {u"", 0, 1, true, true, false, false},          {u"", 1, 1, false, true, false, false},
      {u"", 2, 1, false, true, false, false},         {u"Uložiť", 3, 0, false, true, false, false},
      {u"Tlačiť", 4, 0, false, false, false, false},  {u"Viac", 5, 0, false, true, true, true},
  };
  int left = 8;
  std::vector<TKCLSpeedButton*> made;
  for (const auto& b : buttons) {
    auto* sb = new TKCLSpeedButton(&form);
    sb->SetParent(&form);
    sb->SetCaption(b.Caption);
    sb->SetImageListName(u"ButtonImages");
    sb->SetImageIndex(b.Index);
    // The group comes before Down, because a speed button in group 0 cannot stay down.
    sb->SetGroupIndex(b.Group);
    sb->SetDown(b.Down);
    sb->SetEnabled(b.Enabled);
    sb->SetFlat(b.Flat);
    if (b.Menu) sb->SetDropDownMenu(&dropDown);
    const int width = b.Caption[0] == 0 ? 28 : (b.Menu ? 80 : 76);
    sb->SetBounds(left, 12, width, 28);
    left += width + 4;
    made.push_back(sb);
  }
  form.Show();
  // KX_RENDER_KEEP names a file to keep the picture in; without it the picture goes to the test's
  // temporary directory.
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::string file = keep != nullptr ? std::string(keep)
                                           : (std::filesystem::path(::testing::TempDir()) / "kx-speedbuttons.png").string();
  RenderFormToPng(form, String(file.begin(), file.end()));
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(made[0]->State(), bsExclusive);
  EXPECT_EQ(made[4]->State(), bsDisabled);
}

}  // namespace KCLSpeedButton_test
}  // namespace kx::test
