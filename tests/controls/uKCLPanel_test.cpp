/*
 * Checks how a panel picks its background colour, how it lays out a dialog's row of bottom
 * buttons, and how both look once rendered. The fixture offers a form with one panel on it; style
 * tests switch between no styles, the system look and a custom style whose colours are known
 * values. Layout tests put buttons at rough Left values, call BottomInModalDialogAdjust and
 * compare the outcome with sums of widths, gaps and a margin. Rendering tests write a form to a
 * PNG file and read single pixels back, so the file must stay until the last pixel is checked.
 */
#include "controls/uKCLPanel.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "StyledControlsTest.h"
#include "controls/iDPIScaling.h"
#include "controls/uImageListACe.h"
#include "controls/uKCLButton.h"
#include "controls/uKCLImage.h"
#include "controls/uKCLLabel.h"
#include "platform/ui/Forms.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {
namespace {

using TPanelColor = TKCLCustPanel::TKCLPanelColor;

// A panel whose component state a test sets.
class TStatedPanel : public TKCLPanel {
 public:
  using TKCLPanel::TKCLPanel;
  // Any flag but csDesigning is taken as the loading state, so pass csDesigning or csLoading.
  // Switching loading off goes through Loaded(), which does more than clear a flag: it also turns
  // certain colours into roles.
  void SetState(TComponentStateFlag AFlag, bool AOn) {
    if (AFlag == csDesigning) {
      SetDesigning(AOn);
    } else if (AOn) {
      Loading();
    } else {
      Loaded();
    }
  }
};

class KCLPanelTest : public StyledControlsTest {
 protected:
  void SetUp() override {
    StyledControlsTest::SetUp();
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 500, 300);
    form->SetColor(0x00ABCDEF);
    // The form owns the panel and the pointer only refers to it. Form and panel get different
    // colours so that a test can tell whose colour a background came from.
    panel = new TStatedPanel(form.get());
    panel->SetParent(form.get());
    panel->SetColor(0x00123456);
    // Makes the form's window without showing it; the test that renders this form calls Show
    // itself.
    form->HandleNeeded();
  }
  void TearDown() override {
    // Frees the form, and with it the panel and the controls it owns, while what the base fixture
    // set up is still in place. The panel pointer must not be used after this.
    form.reset();
    StyledControlsTest::TearDown();
  }
  // The form owns the button whatever its parent is, so the returned pointer holds until TearDown.
  // On a bar ALeft is a sort key rather than a final position: the layout orders the buttons by it
  // and then overwrites it, along with the button's size.
  TKCLButton* AddButton(TWinControl* AParent, int ALeft, const String& ACaption) {
    auto* button = new TKCLButton(form.get());
    button->SetParent(AParent);
    button->SetCaption(ACaption);
    button->SetLeft(ALeft);
    return button;
  }
  std::unique_ptr<TForm> form;
  TStatedPanel* panel = nullptr;
};

// Without styles the default and form-title roles fall back on the panel's own colour, 0x123456.
// Under the custom style the default role gives 0xF4F4F4, or 0xE0E0E0 for a bottom bar, which is
// also the form-title colour. An explicit pcCustom beats the bottom flag, and the named style
// colour is 0x00C0FF with styles off as well as under the custom style.
TEST_F(KCLPanelTest, TheBackgroundFollowsTheColourRoleAndTheLook) {
  const TColor custom = 0x00123456;
  const TColor parent = 0x00ABCDEF;
  enum TLook { NoStyles, SystemLook, CustomStyle };
  struct Case {
    TPanelColor role;
    bool bottom;
    TLook look;
    TColor expected;
  };
  const Case cases[] = {
      {TKCLCustPanel::pcDefault, false, NoStyles, custom},
      {TKCLCustPanel::pcDefault, true, NoStyles, custom},
      {TKCLCustPanel::pcCustom, false, NoStyles, custom},
      {TKCLCustPanel::pcWizardWhite, false, NoStyles, 0xFFFFFF},
      {TKCLCustPanel::pcTabSheetGray, false, NoStyles, clAppWorkSpace},
      {TKCLCustPanel::pcStyleDefined, false, NoStyles, 0x00C0FF},
      {TKCLCustPanel::pcTransparent, false, NoStyles, parent},
      {TKCLCustPanel::pcFormTitleBackground, false, NoStyles, custom},
      {TKCLCustPanel::pcDefault, false, SystemLook, clBtnFace},
      {TKCLCustPanel::pcDefault, true, SystemLook, clBtnFace},
      {TKCLCustPanel::pcCustomStrict, false, SystemLook, custom},
      {TKCLCustPanel::pcDefault, false, CustomStyle, 0xF4F4F4},
      {TKCLCustPanel::pcDefault, true, CustomStyle, 0xE0E0E0},
      {TKCLCustPanel::pcFormTitleBackground, false, CustomStyle, 0xE0E0E0},
      {TKCLCustPanel::pcCustom, true, CustomStyle, custom},
      {TKCLCustPanel::pcWizardWhite, false, CustomStyle, 0xFEFEFE},
      {TKCLCustPanel::pcTabSheetGray, false, CustomStyle, 0xD0D0D0},
      {TKCLCustPanel::pcStyleDefined, false, CustomStyle, 0x00C0FF},
      {TKCLCustPanel::pcTransparent, false, CustomStyle, parent},
  };
  // The name matters to the pcStyleDefined rows alone, so setting it once before the loop is
  // enough.
  panel->SetColorStyleDefName(u"acl_Custom");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "role " << int(c.role) << " bottom " << c.bottom << " look " << int(c.look));
    TStyleManager::SystemStyle().SetEnabled(c.look != NoStyles);
    // The way back to the system style is taken just when a custom one is active, which lets the
    // rows stand in any order.
    if (c.look == CustomStyle)
      UseCustomStyle();
    else if (TStyleManager::IsCustomStyleActive())
      UseSystemStyle();
    // One panel serves the whole table, so a round sets both the role and the bottom flag;
    // otherwise a value from the round before would leak into this one.
    panel->SetPanelColor(c.role);
    panel->SetBottomInModalDialog(c.bottom);
    EXPECT_EQ(panel->GetBackgroundColor(), c.expected);
  }
}

// A transparent panel asks for its parent's effective background, not the parent's Color property:
// that is still 0x123456 here, yet the child reports the 0xFEFEFE of the parent's role. With no
// parent to ask, the answer is 0.
TEST_F(KCLPanelTest, AChildPanelTakesTheBackgroundOfItsParentPanel) {
  UseCustomStyle();
  panel->SetPanelColor(TKCLCustPanel::pcWizardWhite);
  auto* child = new TKCLPanel(form.get());
  child->SetParent(panel);
  child->SetPanelColor(TKCLCustPanel::pcTransparent);
  EXPECT_EQ(child->GetBackgroundColor(), static_cast<TColor>(0xFEFEFE));
  TKCLPanel orphan(nullptr);
  orphan.SetPanelColor(TKCLCustPanel::pcTransparent);
  EXPECT_EQ(orphan.GetBackgroundColor(), 0);
}

// The conversion applies to a panel still on pcDefault: window colour and plain white become
// pcWizardWhite, the workspace colour becomes pcTabSheetGray. Button face has no matching role and
// stays, and a role chosen explicitly wins over the colour, as the pcCustom row shows.
TEST_F(KCLPanelTest, LoadingTurnsWhiteAndWorkspaceColoursIntoRoles) {
  struct Case {
    TPanelColor role;
    TColor color;
    TPanelColor expected;
  };
  for (const Case& c : {Case{TKCLCustPanel::pcDefault, clWindow, TKCLCustPanel::pcWizardWhite},
                        Case{TKCLCustPanel::pcDefault, clWhite, TKCLCustPanel::pcWizardWhite},
                        Case{TKCLCustPanel::pcDefault, clAppWorkSpace, TKCLCustPanel::pcTabSheetGray},
                        Case{TKCLCustPanel::pcDefault, clBtnFace, TKCLCustPanel::pcDefault},
                        Case{TKCLCustPanel::pcCustom, clWindow, TKCLCustPanel::pcCustom}}) {
    TStatedPanel loaded(nullptr);
    loaded.SetColor(c.color);
    loaded.SetPanelColor(c.role);
    // Colour and role are both in place before Loaded() runs, because the conversion looks at the
    // pair.
    loaded.Loading();
    loaded.Loaded();
    EXPECT_EQ(loaded.PanelColor(), c.expected) << c.color;
  }
  // Designing: nothing changes.
  TStatedPanel designed(nullptr);
  designed.SetColor(clWindow);
  // The window colour would become pcWizardWhite at run time, so a role still at pcDefault shows
  // that the design state holds the conversion back.
  designed.SetState(csDesigning, true);
  designed.Loaded();
  EXPECT_EQ(designed.PanelColor(), TKCLCustPanel::pcDefault);
}

// The replacement depends on the state at the moment the role is set: during loading pcCustom on a
// button-face colour turns into pcTransparent, while the same call after loading keeps pcCustom.
// The colour therefore has to be set before the role.
TEST_F(KCLPanelTest, ACustomColourReadOnButtonFaceBecomesTransparent) {
  panel->SetColor(clBtnFace);
  panel->SetState(csLoading, true);
  panel->SetPanelColor(TKCLCustPanel::pcCustom);
  EXPECT_EQ(panel->PanelColor(), TKCLCustPanel::pcTransparent);
  panel->SetState(csLoading, false);
  panel->SetPanelColor(TKCLCustPanel::pcCustom);
  EXPECT_EQ(panel->PanelColor(), TKCLCustPanel::pcCustom);
}

TEST_F(KCLPanelTest, TheStyleManagersNoticesReachThePanel) {
  panel->SetPanelColor(TKCLCustPanel::pcStyleDefined);
  panel->SetColorStyleDefName(u"acl_Custom");
  fManager->fColors[u"acl_Custom"] = 0x010203;
  EXPECT_EQ(panel->GetBackgroundColor(), static_cast<TColor>(0x00C0FF));  // read once, kept
  // Makes the panel forget the colour it kept, so the next read looks the name up again and finds
  // 0x010203. Changing the table without sending this message leaves the panel on its old colour.
  panel->Perform(WM_KX_STYLECOLORSCHANGED);
  EXPECT_EQ(panel->GetBackgroundColor(), static_cast<TColor>(0x010203));

  EXPECT_FALSE(panel->FormActive());
  // The first message parameter carries the new state, 1 for active and 0 for inactive.
  panel->Perform(WM_KX_FORMACTIVE, 1);
  EXPECT_TRUE(panel->FormActive());
  panel->Perform(WM_KX_FORMACTIVE, 0);
  EXPECT_FALSE(panel->FormActive());
}

TEST_F(KCLPanelTest, OnlyATabSheetGreyPanelGivesItsLabelsAColour) {
  // Red is a marker: when the call returns false it must leave the caller's colour alone, so red
  // has to survive the first call. A true result overwrites it, with the window text colour or,
  // under the custom style, with 0x303030.
  TColor color = clRed;
  EXPECT_FALSE(panel->GetLabelFontColor(color));
  EXPECT_EQ(color, clRed);
  panel->SetPanelColor(TKCLCustPanel::pcTabSheetGray);
  EXPECT_TRUE(panel->GetLabelFontColor(color));
  EXPECT_EQ(color, clWindowText);
  UseCustomStyle();
  EXPECT_TRUE(panel->GetLabelFontColor(color));
  EXPECT_EQ(color, static_cast<TColor>(0x303030));
}

TEST_F(KCLPanelTest, TheOverlapStripsLieBetweenTheEdgeAndTheRectangle) {
  panel->SetBounds(10, 20, 200, 100);
  // Strips are in the panel's own coordinates, so they start at 0 although the panel stands at
  // (10, 20). A strip is as long as the rectangle's side, not the panel's: the left one is 30 wide
  // and runs from 10 to 80, leaving the panel's corners out.
  const TRect r = Rect(30, 10, 150, 80);
  EXPECT_EQ(panel->GetOverlapStrip(r, odLeft), Rect(0, 10, 30, 80));
  EXPECT_EQ(panel->GetOverlapStrip(r, odRight), Rect(150, 10, 200, 80));
  EXPECT_EQ(panel->GetOverlapStrip(r, odTop), Rect(30, 0, 150, 10));
  EXPECT_EQ(panel->GetOverlapStrip(r, odBottom), Rect(30, 80, 150, 100));
  EXPECT_EQ(panel->GetScreenOrigin(), form->ClientToScreen(Point(10, 20)));
}

TEST_F(KCLPanelTest, TheButtonBarPlacesItsButtonsFromTheRightWithGapsOfSix) {
  panel->SetBottomInModalDialog(true);
  panel->SetAlign(alBottom);  // a bar spans its dialog: the arrangement keeps its width
  const int width = panel->Width();
  // Created in the order C, A, B on purpose, so that the expected order can come from the Left
  // values 10, 100 and 200 and not from the order of creation.
  TKCLButton* c = AddButton(panel, 200, u"C");
  TKCLButton* a = AddButton(panel, 10, u"A");
  TKCLButton* b = AddButton(panel, 100, u"B");
  // Sizes the bar and its buttons first and then places them from the right edge. With three
  // buttons of 75 in a bar of width W, C lands at W - 81, B at W - 162 and A at W - 243. It also
  // switches the panel's role to pcFormTitleBackground.
  panel->BottomInModalDialogAdjust();
  EXPECT_EQ(panel->Height(), 33);
  EXPECT_EQ(panel->PanelColor(), TKCLCustPanel::pcFormTitleBackground);
  for (TKCLButton* button : {a, b, c}) {
    EXPECT_EQ(button->Width(), std::max(button->GetOptimalWidth(), 75));
    EXPECT_EQ(button->Height(), 25);
    EXPECT_EQ(button->Top(), (33 - 25) / 2);
  }
  EXPECT_EQ(c->Left(), width - 6 - c->Width());
  EXPECT_EQ(b->Left(), c->Left() - 6 - b->Width());
  EXPECT_EQ(a->Left(), b->Left() - 6 - a->Width());
  // The width the bar needs is its buttons, a gap of 6 for each of them and a margin of 42. Three
  // buttons of 75 make 225 + 18 + 42 = 285.
  EXPECT_EQ(panel->GetOptimalWidth(), a->Width() + b->Width() + c->Width() + 3 * 6 + 42);
  TKCLPanel plain(nullptr);
  plain.SetWidth(123);
  EXPECT_EQ(plain.GetOptimalWidth(), 123);  // not a bar: its own width
}

TEST_F(KCLPanelTest, TheBarSortsByLeftThenAlignmentThenWidth) {
  panel->SetBottomInModalDialog(true);
  panel->SetAlign(alBottom);  // a bar spans its dialog: the arrangement keeps its width
  const int width = panel->Width();
  TKCLButton* wide = AddButton(panel, 50, u"A much wider caption");
  TKCLButton* narrow = AddButton(panel, 50, u"N");
  TKCLButton* first = AddButton(panel, 10, u"F");
  // The widths 150 and 80 exist to break the tie at Left 50: the layout compares them before it
  // replaces them with its own. The wide button was created first, so creation order alone would
  // give the opposite result.
  wide->SetWidth(150);
  narrow->SetWidth(80);
  panel->BottomInModalDialogAdjust();
  // Equal Left: the narrower (as it stood before) first; so the wide one stands at the right.
  EXPECT_LT(first->Left(), narrow->Left());
  EXPECT_LT(narrow->Left(), wide->Left());
  EXPECT_EQ(wide->Left(), width - 6 - wide->Width());
}

TEST_F(KCLPanelTest, ANestedLeftPanelIsLaidOutLeftToRightAndShrinksToItsButtons) {
  panel->SetBottomInModalDialog(true);
  panel->SetAlign(alBottom);  // a bar spans its dialog: the arrangement keeps its width
  const int width = panel->Width();
  // The nested panel is not marked as a bar itself; the outer bar's adjustment lays it out because
  // it is aligned left. Its buttons run from the left with a gap before each. With two of 75 they
  // stand at 6 and 87, and the panel ends flush with the second at 162.
  auto* nested = new TKCLPanel(form.get());
  nested->SetParent(panel);
  nested->SetAlign(alLeft);
  TKCLButton* x = AddButton(nested, 0, u"X");
  TKCLButton* y = AddButton(nested, 50, u"Y");
  TKCLButton* ok = AddButton(panel, 300, u"OK");
  panel->BottomInModalDialogAdjust();
  EXPECT_EQ(nested->Width(), x->Width() + y->Width() + 2 * 6);
  EXPECT_EQ(x->Left(), 6);
  EXPECT_EQ(y->Left(), 6 + x->Width() + 6);
  EXPECT_EQ(nested->PanelColor(), TKCLCustPanel::pcFormTitleBackground);
  EXPECT_EQ(ok->Left(), width - 6 - ok->Width());
  // The bar's optimal width counts the nested panel without a gap.
  EXPECT_EQ(panel->GetOptimalWidth(), nested->Width() + ok->Width() + 6 + 42);
}

TEST_F(KCLPanelTest, HeightsTheLeastWidthAndTheGapsAreScaled) {
  SetPixelsPerInch(120);
  // The bar measures at its form's density: the form scaled for its monitor, as a shown form is.
  form->ScaleForMonitor(Screen()->PrimaryMonitor());
  panel->SetBottomInModalDialog(true);
  panel->SetAlign(alBottom);  // a bar spans its dialog: the arrangement keeps its width
  const int width = panel->Width();
  TKCLButton* ok = AddButton(panel, 10, u"OK");
  panel->BottomInModalDialogAdjust();
  // At 120 pixels per inch sizes grow by 1.25 and are rounded to the nearest pixel: 33 gives 41.25
  // and so 41, 25 gives 31, and 75 gives 93.75 and so 94.
  EXPECT_EQ(panel->Height(), CFxDPIScaling::ScaleByPPI(33));
  EXPECT_EQ(panel->Height(), 41);
  EXPECT_EQ(ok->Height(), 31);
  EXPECT_EQ(ok->Width(), std::max(ok->GetOptimalWidth(), 94));
  // 6 and 42 at 96 pixels per inch.
  EXPECT_EQ(ok->Left(), width - 8 - ok->Width());
  // Gap and margin are rounded one by one, 7.5 to 8 and 52.5 to 53, which makes 61. Scaling their
  // sum of 48 in one go would give 60.
  EXPECT_EQ(panel->GetOptimalWidth(), ok->Width() + 8 + 53);
}

// A dialog made in code lays its bar out at its 96-PPI sizes and is scaled for its monitor when
// shown: the bar is scaled once, however dense the screen already was, and lays itself out again
// at the new density, its gaps too.
TEST_F(KCLPanelTest, ABarLaidOutBeforeItsFormIsScaledIsScaledOnce) {
  struct Case {
    int ppi;
    int bar, buttonHeight, leastWidth, gap;
  } cases[] = {{120, 41, 31, 94, 8}, {144, 50, 38, 113, 9}, {192, 66, 50, 150, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ppi);
    SetPixelsPerInch(c.ppi);
    // A new dialog for each density, made after the screen's density is set. It still starts at
    // 96, which is why the first layout below expects 33 and 25.
    TForm dialog(nullptr);
    dialog.SetBounds(0, 0, 400, 200);
    auto* bar = new TKCLPanel(&dialog);
    bar->SetParent(&dialog);
    bar->SetAlign(alBottom);
    bar->SetBottomInModalDialog(true);
    auto* ok = new TKCLButton(&dialog);
    ok->SetParent(bar);
    ok->SetCaption(u"OK");
    bar->BottomInModalDialogAdjust();
    EXPECT_EQ(bar->Height(), 33) << "at the form's 96 pixels per inch";
    EXPECT_EQ(ok->Height(), 25);
    // A bar scaled both by its own layout and by its form would be too large: at 120 its height
    // would go from 33 to 41 and on to 51. Laying out before this call is what brings such a
    // double scaling to light.
    dialog.ScaleForMonitor(Screen()->PrimaryMonitor());
    EXPECT_EQ(dialog.PixelsPerInch(), c.ppi);
    EXPECT_EQ(bar->Height(), c.bar);
    EXPECT_EQ(ok->Height(), c.buttonHeight);
    EXPECT_EQ(ok->Width(), std::max(ok->GetOptimalWidth(), c.leastWidth));
    EXPECT_EQ(ok->Left(), bar->Width() - c.gap - ok->Width()) << "the gap is 6 pixels at 96";
    EXPECT_EQ(ok->Top(), (c.bar - c.buttonHeight) / 2);
  }
}

TEST_F(KCLPanelTest, ResizingTheBarLaysItOutUnlessItIsLoading) {
  panel->SetBottomInModalDialog(true);
  panel->SetAlign(alBottom);
  TKCLButton* ok = AddButton(panel, 10, u"OK");
  panel->SetState(csLoading, true);
  // Resizing the form resizes the aligned bar, which would lay out its buttons. While loading it
  // must not, since the Left values are still being read and serve as the sort order.
  form->SetWidth(form->Width() - 40);
  EXPECT_EQ(ok->Left(), 10);
  panel->SetState(csLoading, false);
  form->SetWidth(form->Width() + 60);
  EXPECT_EQ(ok->Left(), panel->Width() - 6 - ok->Width());
  EXPECT_EQ(panel->Height(), 33);
  // A bar that is not aligned shrinks to its buttons and the margin.
  panel->SetAlign(alNone);
  // With no alignment to dictate the width, the layout sets it to what the buttons need. A button
  // of 75 gives 75 + 6 + 42 = 123 and stands at 123 - 6 - 75 = 42, so the margin lies on the left.
  panel->BottomInModalDialogAdjust();
  EXPECT_EQ(panel->Width(), ok->Width() + 6 + 42);
  EXPECT_EQ(ok->Left(), 42);
}

std::uint32_t PngPixel(const std::string& AFile, int X, int Y) {
  TSurfaceRef image(cairo_image_surface_create_from_png(AFile.c_str()));
  // The top byte is forced to opaque because cairo leaves it undefined for pictures without an
  // alpha channel; the pixel can then be compared with what ColorToPixel returns.
  return image.RawPixel(X, Y) | 0xFF000000u;
}

// With styles on, the style draws a raised or lowered bevel in its own edge colours (light above
// and left of a raised one), and a transparent panel shows what its parent paints under it, a
// graphic control of the parent included. Both looks, rendered.
TEST_F(KCLPanelTest, TheStyleDrawsTheBevelAndTheParentUnderATransparentPanel) {
  for (const bool custom : {false, true}) {
    SCOPED_TRACE(custom ? "custom style" : "system look");
    if (custom) UseCustomStyle(); else UseSystemStyle();
    TForm host(nullptr);
    host.SetBounds(0, 0, 300, 200);
    host.SetColor(0x00ABCDEF);
    auto* raised = new TKCLPanel(&host);
    raised->SetParent(&host);
    raised->SetBounds(10, 10, 120, 60);
    raised->SetBevelOuter(bvRaised);
    raised->SetPanelColor(TKCLCustPanel::pcCustom);
    raised->SetColor(0x00808000);
    auto* lowered = new TKCLPanel(&host);
    lowered->SetParent(&host);
    lowered->SetBounds(150, 10, 120, 60);
    lowered->SetBevelOuter(bvLowered);
    lowered->SetPanelColor(TKCLCustPanel::pcCustom);
    lowered->SetColor(0x00808000);
    // A block of the parent's own drawing, then a transparent panel over half of it.
    auto* block = new TKCLLabel(&host);
    block->SetParent(&host);
    // Automatic sizing is off so that the block keeps its 100 by 40 pixels, which the checks under
    // the transparent panel count on.
    block->SetAutoSize(false);
    block->SetTransparent(false);
    block->SetColor(0x000000FF);
    block->SetCaption(u"");
    block->SetBounds(20, 100, 100, 40);
    auto* glass = new TKCLPanel(&host);
    glass->SetParent(&host);
    // The block covers x 20 to 120 and this panel starts at x 70, so they overlap for 50 pixels.
    // Point (20, 30) of the panel is (90, 120) on the form, inside the block; point (80, 30) is
    // (150, 120), past its right edge.
    glass->SetBounds(70, 90, 100, 60);
    glass->SetPanelColor(TKCLCustPanel::pcTransparent);
    host.Show();

    const std::string file = (std::filesystem::path(::testing::TempDir()) /
                              (custom ? "kx-panels-custom.png" : "kx-panels-system.png")).string();
    RenderFormToPng(host, String(file.begin(), file.end()));
    const TRect edges = host.NonClientEdges();
    // Turns a point of a control into a pixel of the picture. The picture includes the form's
    // frame and title, so their left and top thickness is added to the client position.
    const auto at = [&](TControl* AControl, int X, int Y) {
      const TPoint client = host.ScreenToClient(AControl->ClientToScreen(Point(X, Y)));
      return PngPixel(file, edges.Left + client.X, edges.Top + client.Y);
    };
    const std::uint32_t light = ColorToPixel(ColorToRGB(StyleServices().GetSystemColor(clBtnHighlight)));
    const std::uint32_t dark = ColorToPixel(ColorToRGB(StyleServices().GetSystemColor(clBtnShadow)));
    // If the two edge colours were equal, the checks below could not tell a raised bevel from a
    // lowered one.
    ASSERT_NE(light, dark);
    EXPECT_EQ(at(raised, 0, 30), light);
    EXPECT_EQ(at(raised, 60, 0), light);
    EXPECT_EQ(at(raised, 119, 30), dark);
    EXPECT_EQ(at(raised, 60, 59), dark);
    EXPECT_EQ(at(raised, 60, 30), ColorToPixel(0x808000));
    EXPECT_EQ(at(lowered, 0, 30), dark);
    EXPECT_EQ(at(lowered, 119, 30), light);
    // Under the transparent panel: the parent's block where it lies, the parent's colour elsewhere.
    EXPECT_EQ(at(glass, 20, 30), ColorToPixel(0x0000FF));
    EXPECT_EQ(at(glass, 80, 30), ColorToPixel(0xABCDEF));
    // Here the variable is just a switch: when set, both pictures stay in the temporary directory
    // under their own names.
    if (std::getenv("KX_RENDER_KEEP") == nullptr) std::filesystem::remove(file);
    host.Hide();
  }
}

// The properties dialog's controls on one form, rendered as a person sees them. KX_RENDER_KEEP
// names a file to keep the picture in.
TEST_F(KCLPanelTest, AFormWithTheseControlsRendersToPng) {
  auto registry = MakeRef<TKxImageListACe>();
  // The image control further down gives just a list name and an index, so the registry of lists
  // is put into the context and initialised before that control is made.
  fContext->RegisterExtension(IKxImageListACe::IID, Ref<IInterface>(static_cast<IKxImageListACe*>(registry.get())));
  registry->Init(Ref<IKxApplicationContext>(fContext.get()));
  UseCustomStyle();
  form->SetCaption(u"Properties");
  form->SetBorderStyle(bsDialog);
  form->SetBounds(0, 0, 420, 260);
  form->SetColor(clBtnFace);
  panel->SetBounds(0, 0, 420, 40);
  panel->SetAlign(alTop);
  panel->SetPanelColor(TKCLCustPanel::pcWizardWhite);
  panel->SetCaption(u"Bank connection");
  panel->SetAlignment(taLeftJustify);

  auto* image = new TKCLImage(form.get());
  image->SetParent(panel);
  image->SetImageListName(u"WizardImages");
  image->SetImageIndex(2);
  image->SetLeft(380);
  image->SetTop(4);

  auto* body = new TKCLPanel(form.get());
  body->SetParent(form.get());
  body->SetAlign(alClient);
  body->SetPanelColor(TKCLCustPanel::pcTabSheetGray);
  auto* name = new TKCLLabel(form.get());
  name->SetParent(body);
  name->SetBounds(16, 14, 0, 0);
  name->SetCaption(u"&Account name:");
  auto* link = new TKCLLabel(form.get());
  link->SetParent(body);
  link->SetBounds(16, 40, 0, 0);
  link->SetCaption(u"Open the bank's web page");
  link->SetStyle(TKCLCustLabel::lsLink);
  auto* vertical = new TKCLLabel(form.get());
  vertical->SetParent(body);
  vertical->SetBounds(380, 10, 0, 0);
  vertical->SetCaption(u"Vertical");
  vertical->SetVerticalUp(true);

  auto* left = AddButton(body, 16, u"Left aligned");
  left->SetBounds(16, 70, 130, 28);
  left->SetCaptionAlignment(taLeftJustify);
  auto* linkButton = AddButton(body, 160, u"&Details");
  linkButton->SetBounds(160, 70, 110, 28);
  linkButton->SetPaintStyle(bpsLinkStyle);
  auto* wide = AddButton(body, 16, u"Import certificate...");
  wide->SetBounds(16, 110, 200, 28);

  auto* bar = new TKCLPanel(form.get());
  bar->SetParent(form.get());
  bar->SetAlign(alBottom);
  bar->SetBottomInModalDialog(true);
  auto* ok = AddButton(bar, 10, u"OK");
  ok->SetDefault(true);
  auto* cancel = AddButton(bar, 100, u"Cancel");
  cancel->SetCancel(true);
  bar->BottomInModalDialogAdjust();
  form->Show();
  // Focus is set after Show, as a hidden window cannot take it. The last pixel check needs this
  // button focused to find its frame.
  wide->SetFocus();

  // Here the variable's value is the file to write, and a picture written there is not removed at
  // the end.
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::string file =
      keep != nullptr ? std::string(keep) : (std::filesystem::path(::testing::TempDir()) / "kx-controls-form.png").string();
  RenderFormToPng(*form, String(file.begin(), file.end()));
  const TRect edges = form->NonClientEdges();
  const auto at = [&](TControl* AControl, int X, int Y) {
    const TPoint client = form->ScreenToClient(AControl->ClientToScreen(Point(X, Y)));
    return PngPixel(file, edges.Left + client.X, edges.Top + client.Y);
  };
  // The roles' colours, the image over the white header, the bar at the bottom.
  EXPECT_EQ(at(panel, 200, 35), ColorToPixel(0xFEFEFE));
  EXPECT_EQ(at(body, 300, 150), ColorToPixel(0xD0D0D0));
  EXPECT_EQ(at(bar, 5, 5), ColorToPixel(0xE0E0E0));
  EXPECT_EQ(bar->Height(), 33);
  EXPECT_EQ(at(image, 0, 0), ColorToPixel(0xFEFEFE));  // its transparent corner
  // The focused button's frame in the secondary colour.
  EXPECT_EQ(at(wide, 1, 14), ColorToPixel(0x0000A0));  // inside the transparent border
  if (keep == nullptr) std::filesystem::remove(file);
}

}  // namespace
}  // namespace kx::test
