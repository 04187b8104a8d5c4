/*
 * Tests the tool bar's style hook and TKxToolBar's design-time properties: which element state is
 * drawn for a button, how hot and pressed buttons follow the mouse, and how names affect images
 * and captions. The fixture builds a form with one bar of four buttons and a separator, shows it
 * and then switches to a custom style, so the hook does the painting. Most painting tests record
 * canvas calls and compare element states instead of pixels. Menu tests capture their results in
 * an OnPopup callback, because the open state is gone once the injected mouse press returns. The
 * last test renders two bars to PNG, first styled and then in the system look.
 */
#include "controls/uKCLToolBar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "StyledControlsTest.h"
#include "controls/uKxToolBar.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"

namespace kx::test {
namespace {

// A style whose tool-bar states each have a fill colour of their own, so pixels tell them apart.
std::unique_ptr<TStream> ToolBarStyle() {
  static const char kStyle[] =
      "[Style]\r\nName=Tool bar test\r\n"
      "[SystemColors]\r\nclBtnFace=$00F2F2F2\r\nclWindowText=$00202020\r\n"
      "[StyleColors]\r\nToolBarGradientBase=$00FFF4EA\r\nToolBarGradientEnd=$00E8C8A8\r\n"
      "[Element.ToolBar.0.0]\r\nFillColor=$00F2F2F2\r\n"
      "[Element.ToolBar.0.2]\r\nFillColor=$00E6E6E6\r\nBorderColor=$00C8C8C8\r\nTextColor=$00202020\r\n"
      "[Element.ToolBar.0.3]\r\nFillColor=$00FFE8CC\r\nBorderColor=$00D79A3C\r\nTextColor=$00000000\r\n"
      "[Element.ToolBar.0.4]\r\nFillColor=$00F0C890\r\nBorderColor=$00B07020\r\nTextColor=$00000000\r\n"
      "[Element.ToolBar.0.5]\r\nTextColor=$00A0A0A0\r\n"
      "[Element.ToolBar.0.6]\r\nFillColor=$00F8D8B0\r\nBorderColor=$00B07020\r\nTextColor=$00000000\r\n"
      "[Element.ToolBar.0.26]\r\nFillColor=$00E6E6E6\r\nBorderColor=$00C8C8C8\r\n"
      "[Element.ToolBar.0.27]\r\nFillColor=$00FFE8CC\r\nBorderColor=$00D79A3C\r\n"
      "[Element.ToolBar.0.28]\r\nFillColor=$00F0C890\r\nBorderColor=$00B07020\r\n"
      "[Element.ToolBar.0.34]\r\nBorderColor=$00B4B4B4\r\n";
  // The length leaves out the literal's terminating zero, so the stream holds nothing but the
  // style text.
  return std::make_unique<TBytesStream>(TBytes(kStyle, kStyle + sizeof kStyle - 1));
}

// A list of ACount images of 16 x 16, image i filled with a colour of its own.
std::unique_ptr<TCustomImageList> MakeImages(int ACount, TColor ABase) {
  auto list = std::make_unique<TCustomImageList>(nullptr, 16, 16);
  for (int i = 0; i < ACount; ++i) {
    TBitmap image;
    image.SetPixelFormat(pf32bit);
    image.SetSize(16, 16);
    // With base 0x3070C0 the four images get 0x3070C0, 0x5090C0, 0x70B0C0 and 0x90D0C0. The middle
    // byte would overflow into the upper one from image 5 on (0x70 + 5 * 0x20 = 0x110).
    image.Canvas().Brush().SetColor(static_cast<TColor>(ABase + 0x202000 * i));
    image.Canvas().FillRect(Rect(0, 0, 16, 16));
    image.Canvas().Brush().SetColor(clWhite);
    // The white 6 x 6 square leaves a margin of five pixels on all sides, so the image's own
    // colour stays visible as a frame.
    image.Canvas().FillRect(Rect(5, 5, 11, 11));
    list->Add(&image, nullptr);
  }
  return list;
}

// A handler that runs a function: the popup's notice while the menu is open.
struct TCallback {
  std::function<void()> Run;
  void Fire(void*) { Run(); }
  // The event is bound to this object's address, so the callback must stay in place for as long as
  // the menu can open.
  TNotifyEvent Event() { return TNotifyEvent::Of<&TCallback::Fire>(this); }
};

// Filled by Elements() from arguments 1 to 6 of a recorded DrawElement call; argument 0, the
// element kind, has been used as the filter by then.
struct TElementDraw {
  int Part;
  int State;
  TRect Rect;
};

class KCLToolBarTest : public StyledControlsTest {
 protected:
  // The two Initialize calls come before the bar is created, and TearDown undoes them in reverse
  // order. The custom style is switched on last, when the form is already showing.
  void SetUp() override {
    StyledControlsTest::SetUp();
    InitializeKCLToolBar();
    InitializeKxToolBar();
    fStyle.LoadFromStream(*ToolBarStyle());
    images = MakeImages(4, 0x3070C0);
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 420, 150);
    bar = new TKxToolBar(form.get());
    bar->SetParent(form.get());
    bar->SetImages(images.get());
    menu = new TPopupMenu(form.get());
    for (const char16_t* caption : {u"Nový doklad", u"Kópia dokladu"}) {
      auto* item = new TMenuItem(menu);
      item->SetCaption(caption);
      menu->Items()->Add(item);
    }
    // The separator takes no image (-1), so the four real buttons use image indices 0 to 3,
    // exactly the four that MakeImages made.
    normal = AddButton(tbsButton, 0, u"Nový");
    disabled = AddButton(tbsButton, 1, u"Zmazať");
    disabled->SetEnabled(false);
    AddButton(tbsSeparator, -1, u"");
    dropDown = AddButton(tbsDropDown, 2, u"Tlač");
    dropDown->SetDropdownMenu(menu);
    check = AddButton(tbsCheck, 3, u"Filter");
    form->Show();
    UseCustomStyle();
  }
  // The form goes first because its bar still points at the image list; the tool-bar finalizers
  // run after the last bar is gone.
  void TearDown() override {
    form.reset();
    images.reset();
    FinalizeKxToolBar();
    FinalizeKCLToolBar();
    StyledControlsTest::TearDown();
  }
  // Style, image and caption are set before the parent, so the button joins the bar already
  // configured. The form owns it.
  TToolButton* AddButton(TToolButtonStyle AStyle, int AImage, const char16_t* ACaption) {
    auto* button = new TToolButton(form.get());
    button->SetStyle(AStyle);
    button->SetImageIndex(AImage);
    button->SetCaption(ACaption);
    button->SetParent(bar);
    return button;
  }
  // Gives null when the bar has no hook of this type, as under the system style, so tests that
  // dereference it need the custom style to be active.
  TKCLToolBarStyleHook* Hook() { return dynamic_cast<TKCLToolBarStyleHook*>(bar->StyleHook()); }
  // Takes a point relative to the button and converts it by way of the bar's client area to the
  // screen coordinates the mouse injector expects.
  TPoint Screen(TToolButton* AButton, int X, int Y) { return bar->ClientToScreen(Point(AButton->Left() + X, AButton->Top() + Y)); }
  // The tool-bar elements the bar's painting draws, in order.
  std::vector<TElementDraw> Elements() {
    std::vector<TElementDraw> drawn;
    // A fresh paint is recorded on each call, so the result reflects the bar's state at that
    // moment, including while a menu is open.
    for (const TCanvasCall& call : RecordPaint(*bar))
      if (call.Operation == u"DrawElement" && call.Args[0] == teToolBar)
        drawn.push_back({call.Args[1], call.Args[2], Rect(call.Args[3], call.Args[4], call.Args[5], call.Args[6])});
    return drawn;
  }
  // The states drawn over the button's rectangle (or a part of it).
  std::vector<int> StatesAt(TToolButton* AButton) {
    std::vector<int> states;
    // Only the left and right edges are compared, which is enough while the buttons stand in one
    // row. A drawing that fills the bar's whole client area is not counted as a button's. The
    // states keep their drawing order, so a drop-down button gives its face first and its arrow
    // part second.
    for (const TElementDraw& draw : Elements())
      if (draw.Rect.Left >= AButton->Left() && draw.Rect.Right <= AButton->Left() + AButton->Width() &&
          !(draw.Rect == bar->ClientRect()))
        states.push_back(draw.State);
    return states;
  }

  // Declared before the form so that even plain member destruction would free the images after the
  // bar that uses them.
  std::unique_ptr<TCustomImageList> images;
  std::unique_ptr<TForm> form;
  // This pointer and those below are not owning; the objects belong to the form and dangle once it
  // is reset.
  TKxToolBar* bar = nullptr;
  TPopupMenu* menu = nullptr;
  TToolButton* normal = nullptr;
  TToolButton* disabled = nullptr;
  TToolButton* dropDown = nullptr;
  TToolButton* check = nullptr;
};

TEST_F(KCLToolBarTest, TheElementStateFollowsTheButtonsStyleAndState) {
  // One row feeds the flags to ButtonElementState. Several flags are set together to pin the
  // precedence: disabled wins over pressed, pressed over checked, and checked together with hot
  // has a state of its own.
  struct Case {
    std::uint8_t Style;
    bool Disabled, Pressed, Checked, Hot, ArrowDown;
    TThemedToolBar Expected;
  };
  // With both flags the button has no separate arrow part, so ArrowDown by itself leaves it
  // normal. With BTNS_DROPDOWN alone the same flag gives hot.
  constexpr std::uint8_t whole = BTNS_DROPDOWN | BTNS_WHOLEDROPDOWN;
  const Case cases[] = {
      {whole, true, true, true, true, false, ttbDropDownButtonDisabled},
      {whole, false, true, true, true, false, ttbDropDownButtonPressed},
      {whole, false, false, true, true, false, ttbDropDownButtonCheckedHot},
      {whole, false, false, true, false, false, ttbDropDownButtonChecked},
      {whole, false, false, false, true, false, ttbDropDownButtonHot},
      {whole, false, false, false, false, true, ttbDropDownButtonNormal},
      {BTNS_BUTTON, true, true, true, true, false, ttbButtonDisabled},
      {BTNS_BUTTON, false, true, true, true, false, ttbButtonPressed},
      {BTNS_BUTTON, false, false, true, true, false, ttbButtonCheckedHot},
      {BTNS_CHECK, false, false, true, false, false, ttbButtonChecked},
      {BTNS_BUTTON, false, false, false, true, false, ttbButtonHot},
      {BTNS_BUTTON, false, false, false, false, false, ttbButtonNormal},
      // A plain button knows no arrow; a drop-down button whose arrow is down shows hot, not pressed.
      {BTNS_BUTTON, false, false, false, false, true, ttbButtonNormal},
      {BTNS_DROPDOWN, false, false, false, false, true, ttbButtonHot},
      {BTNS_DROPDOWN, false, true, false, false, true, ttbButtonHot},
      {BTNS_DROPDOWN, false, true, true, false, true, ttbButtonCheckedHot},
      {BTNS_DROPDOWN, false, true, false, false, false, ttbButtonPressed},
  };
  for (const Case& c : cases) {
    // The expected state's number goes into the failure message to help find the table row.
    SCOPED_TRACE(static_cast<int>(c.Expected));
    EXPECT_EQ(TKCLToolBarStyleHook::ButtonElementState(c.Style, c.Disabled, c.Pressed, c.Checked, c.Hot, c.ArrowDown),
              c.Expected);
  }
}

TEST_F(KCLToolBarTest, ThePlainStyleDrawsEveryFaceAndTheGradientOnlyTheActiveOnes) {
  // Without the hook the recorded calls would not come from the code under test, so the test stops
  // here.
  ASSERT_NE(Hook(), nullptr);
  check->SetDown(true);
  EXPECT_EQ(StatesAt(normal), std::vector<int>{ttbButtonNormal});
  EXPECT_EQ(StatesAt(disabled), std::vector<int>{ttbButtonDisabled});
  // A drop-down button is drawn in two parts, the face and then the arrow, and each has its own
  // state.
  EXPECT_EQ(StatesAt(dropDown), (std::vector<int>{ttbButtonNormal, ttbSplitButtonDropDownNormal}));
  EXPECT_EQ(StatesAt(check), std::vector<int>{ttbButtonChecked});

  // In gradient style idle and disabled faces draw no element, so the gradient shows through; the
  // checked button below is still drawn.
  bar->SetDrawingStyle(dsGradient);
  EXPECT_TRUE(StatesAt(normal).empty());
  EXPECT_TRUE(StatesAt(disabled).empty());
  // The idle drop-down part is the plain glyph, a pixel further left.
  const std::vector<TElementDraw> drawn = Elements();
  bool glyph = false;
  // The whole bar is searched for the idle arrow glyph, and the flag makes the test fail if none
  // was drawn.
  for (const TElementDraw& draw : drawn)
    if (draw.State == ttbDropDownButtonGlyphNormal) {
      glyph = true;
      EXPECT_EQ(draw.Rect.Right, dropDown->Left() + dropDown->Width() - 1);
    }
  EXPECT_TRUE(glyph);
  EXPECT_EQ(StatesAt(check), std::vector<int>{ttbButtonChecked});
}

TEST_F(KCLToolBarTest, ADisabledButtonIsNeverHotAndMovingOntoItClearsTheHotButton) {
  TMouseInjector::Move(Screen(normal, 5, 5));
  EXPECT_EQ(Hook()->HotButtonIndex(), normal->Index());
  EXPECT_EQ(StatesAt(normal), std::vector<int>{ttbButtonHot});
  // Leaving a hot button for a disabled one must clear the index to -1; it must neither stay on
  // the old button nor move to the disabled one.
  TMouseInjector::Move(Screen(disabled, 5, 5));
  EXPECT_EQ(Hook()->HotButtonIndex(), -1);
  EXPECT_EQ(StatesAt(disabled), std::vector<int>{ttbButtonDisabled});
  TMouseInjector::Move(Screen(check, 5, 5));
  EXPECT_EQ(Hook()->HotButtonIndex(), check->Index());
  // The form starts at screen (100, 100), so this point is off the bar and nothing may stay hot.
  TMouseInjector::Move(Point(5, 5));
  EXPECT_EQ(Hook()->HotButtonIndex(), -1);
}

TEST_F(KCLToolBarTest, TheDropDownPartIsPressedWhileTheMenuIsOpen) {
  std::vector<int> whileOpen;
  // Starts at -2, which is neither a button index nor the -1 for "no button", so a callback that
  // did not run cannot pass unnoticed.
  int arrowDownWhileOpen = -2;
  // The menu is open only during the injected press, so the arrow index and the drawn states have
  // to be read inside this callback.
  TCallback opened{[&] {
    arrowDownWhileOpen = Hook()->ArrowDownButtonIndex();
    whileOpen = StatesAt(dropDown);
  }};
  menu->OnPopup = opened.Event();
  // Five pixels from the right edge is inside the arrow part; a press there opens the menu instead
  // of pressing the face.
  TMouseInjector::Move(Screen(dropDown, dropDown->Width() - 5, 5));
  TMouseInjector::Down(mbLeft, Screen(dropDown, dropDown->Width() - 5, 5));
  EXPECT_EQ(arrowDownWhileOpen, dropDown->Index());
  // The face shows hot and not pressed while the arrow is down, the same rule as in the
  // BTNS_DROPDOWN rows of the state table.
  EXPECT_EQ(whileOpen, (std::vector<int>{ttbButtonHot, ttbSplitButtonDropDownPressed}));
  EXPECT_EQ(menu->PopupComponent, dropDown);
  // Closed again: the arrow is up and the hot button was let go.
  EXPECT_EQ(Hook()->ArrowDownButtonIndex(), -1);
  EXPECT_EQ(Hook()->HotButtonIndex(), -1);
  // Balances the injected press, so the left button is not left held down.
  TMouseInjector::Up(mbLeft, Screen(dropDown, dropDown->Width() - 5, 5));
}

TEST_F(KCLToolBarTest, EraseIsAnsweredWithoutDrawingAndTheEdgesGoAroundTheWindow) {
  auto context = TDeviceContext::Create(bar->Width(), bar->Height());
  context->SetRecording(true);
  // The result 1 tells the caller that the background is dealt with, and the empty call list
  // proves that nothing was painted for it.
  EXPECT_EQ(bar->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(context.get())), 1);
  EXPECT_TRUE(context->Calls().empty());

  bar->SetEdgeBorders(TEdgeBorders{ebLeft, ebTop, ebRight, ebBottom});
  // The context has the window's full size, because the edges lie in the non-client area around
  // the buttons.
  auto frame = TDeviceContext::Create(bar->Width(), bar->Height());
  bar->Perform(WM_NCPAINT, reinterpret_cast<WPARAM>(frame.get()));
  // The sunken edge's outer lines: shadow at the top left, highlight at the bottom right.
  EXPECT_EQ(PixelToColor(frame->Surface().RawPixel(5, 0)), ColorToRGB(clBtnShadow));
  EXPECT_EQ(PixelToColor(frame->Surface().RawPixel(5, bar->Height() - 1)), ColorToRGB(clBtnHighlight));
}

TEST_F(KCLToolBarTest, TheImagesAreTheBarsOwnListShared) {
  // The bar is painted once before its hook is asked for the images.
  RecordPaint(*bar);
  ASSERT_NE(Hook()->Images(), nullptr);
  // Equal handles mean both objects refer to one underlying list, not to a copy of it.
  EXPECT_EQ(Hook()->Images()->Handle(), images->Handle());
}

TEST_F(KCLToolBarTest, NamedImageListsClearTheDesignedListsOnlyAtDesignTime) {
  // At run time the designed list stays in place although a name is set.
  bar->SetImageListName(u"ButtonImages");
  EXPECT_EQ(bar->Images(), images.get());
  bar->SetDesigning(true);
  bar->SetDisabledImages(images.get());
  // An empty name clears nothing, even at design time; the non-empty name below does.
  bar->SetDisableImageListName(u"");
  EXPECT_EQ(bar->DisabledImages(), images.get());
  bar->SetDisableImageListName(u"ButtonImages");
  EXPECT_EQ(bar->DisabledImages(), nullptr);
  // The bar already has this name from the start of the test, so the setter has to act at design
  // time even when the value does not change.
  bar->SetImageListName(u"ButtonImages");
  EXPECT_EQ(bar->Images(), nullptr);
  EXPECT_EQ(bar->ImageListName(), u"ButtonImages");
}

TEST_F(KCLToolBarTest, ARenamedBarTakesItsNewNameAsAnEmptyCaptionOnlyAtDesignTime) {
  bar->SetName(u"Tools");
  EXPECT_EQ(bar->Caption(), u"");
  bar->SetDesigning(true);
  // The caption is still empty here, so it takes the new name. Further down a caption of its own
  // survives another rename.
  bar->SetName(u"Agenda");
  EXPECT_EQ(bar->Caption(), u"Agenda");
  // A caption that only repeats the name is not stored; one of its own is.
  EXPECT_FALSE(bar->IsCaptionStored());
  bar->SetCaption(u"Nástroje");
  bar->SetName(u"Other");
  EXPECT_EQ(bar->Caption(), u"Nástroje");
  EXPECT_TRUE(bar->IsCaptionStored());
}

// Two tool bars, plain and gradient, with captions beside their images: a hot button, a disabled
// one, a checked one and a drop-down button with its menu open. KX_RENDER_KEEP_TOOLBAR names a
// file to keep the picture in.
TEST_F(KCLToolBarTest, ToolBarsRenderToPng) {
  form->SetCaption(u"Agenda");
  form->SetBounds(100, 100, 480, 140);
  // Captions are shown and List puts them beside the images instead of below.
  bar->SetShowCaptions(true);
  bar->SetList(true);
  bar->SetHeight(30);
  check->SetDown(true);
  auto* gradient = new TKxToolBar(form.get());
  gradient->SetParent(form.get());
  gradient->SetTop(60);
  gradient->SetImages(images.get());
  gradient->SetDrawingStyle(dsGradient);
  gradient->SetShowCaptions(true);
  gradient->SetList(true);
  for (const char16_t* caption : {u"Uložiť", u"Storno"}) {
    auto* button = new TToolButton(form.get());
    // The first letter picks the image: "Uložiť" gets image 0 and "Storno" image 1.
    button->SetImageIndex(caption[0] == u'U' ? 0 : 1);
    button->SetCaption(caption);
    button->SetParent(gradient);
  }
  auto* off = new TToolButton(form.get());
  off->SetImageIndex(2);
  off->SetCaption(u"Export");
  off->SetEnabled(false);
  off->SetParent(gradient);
  // The gradient bar's own hot item: the mouse is on the other bar, at the drop-down button.
  gradient->Perform(TB_SETHOTITEM, 0);
  const char* keep = std::getenv("KX_RENDER_KEEP_TOOLBAR");
  const std::string file = keep != nullptr
                               ? std::string(keep)
                               : (std::filesystem::path(::testing::TempDir()) / "kx-toolbars.png").string();
  // Shows that the callback ran. The file's existence alone would not, since an earlier run may
  // have left it there.
  bool rendered = false;
  TCallback opened{[&] {
    // Rendering happens while the menu is open, which is the only time the drop-down button can be
    // pictured with its arrow pressed.
    RenderFormToPng(*form, Utf8ToString(file));
    rendered = true;
  }};
  menu->OnPopup = opened.Event();
  TMouseInjector::Down(mbLeft, Screen(dropDown, dropDown->Width() - 4, 8));
  TMouseInjector::Up(mbLeft, Screen(dropDown, dropDown->Width() - 4, 8));
  ASSERT_TRUE(rendered);
  EXPECT_TRUE(std::filesystem::exists(file));

  // The same bars in the system look, painted by the platform's tool bar itself.
  UseSystemStyle();
  // The system style leaves the bar without a hook, so the second picture comes from the
  // platform's own painting.
  EXPECT_EQ(bar->StyleHook(), nullptr);
  // Cuts the last four characters and adds a suffix, so "kx-toolbars.png" becomes
  // "kx-toolbars-system.png". A path given through the environment must therefore end in a
  // four-character extension such as ".png".
  const std::string system = file.substr(0, file.size() - 4) + "-system.png";
  // The menu has closed by now, so this picture shows the bars without it.
  RenderFormToPng(*form, Utf8ToString(system));
  EXPECT_TRUE(std::filesystem::exists(system));
}

}  // namespace
}  // namespace kx::test
