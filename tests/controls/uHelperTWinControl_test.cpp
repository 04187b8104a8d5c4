#include "controls/uHelperTWinControl.h"

#include <gtest/gtest.h>

#include "ControlsTestClasses.h"
#include "controls/uBluring.h"
#include "fakes/FakeAppServices.h"
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/gfx/Themes.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {
namespace {

using HelperTWinControlTest = ControlsTest;

// A site form with a page control "Pages" of two sheets, both owned by the form.
struct SiteForm {
  SiteForm() {
    form.SetName(u"Site");
    pages = new TTestPageControl(&form);
    pages->SetName(u"Pages");
    pages->TWinControl::SetParent(&form);
    pages->SetBounds(0, 0, 200, 150);
    sheet1 = pages->AddSheet(&form, u"Sheet1");
    sheet2 = pages->AddSheet(&form, u"Sheet2");
    pages->SetActivePage(Ref<IKCLTabSheet>(sheet1));
    edit = new TWinControl(&form);
    edit->SetParent(sheet2);
    edit->SetBounds(5, 5, 50, 20);
    edit->SetTabStop(true);
  }
  TTestSiteForm form{nullptr};
  TTestPageControl* pages;
  TTestTabSheet* sheet1;
  TTestTabSheet* sheet2;
  TWinControl* edit;
};

TEST_F(HelperTWinControlTest, TheTabbedPathIsBuiltOnlyBelowASiteForm) {
  SiteForm site;
  EXPECT_EQ(TabbedParentPath(site.sheet2), u"TSiteForm.Pages.Sheet2");
  EXPECT_EQ(TabbedParentPath(site.pages), u"TSiteForm.Pages");
  // A plain control takes its parent's path without adding its name.
  EXPECT_EQ(TabbedParentPath(site.edit), u"TSiteForm.Pages.Sheet2");

  // A panel between passes the path on unchanged.
  auto* panel = new TTestPanel(&site.form);
  panel->TWinControl::SetParent(site.sheet1);
  auto* inner = new TTestPageControl(&site.form);
  inner->SetName(u"Inner");
  inner->TWinControl::SetParent(panel);
  EXPECT_EQ(TabbedParentPath(panel), u"TSiteForm.Pages.Sheet1");
  EXPECT_EQ(TabbedParentPath(inner), u"TSiteForm.Pages.Sheet1.Inner");

  // Below a form that is no site form the path stays empty, not the sheet's name.
  TForm plain(nullptr);
  auto* pages = new TTestPageControl(&plain);
  pages->SetName(u"Pages");
  pages->TWinControl::SetParent(&plain);
  TTestTabSheet* sheet = pages->AddSheet(&plain, u"Sheet");
  EXPECT_EQ(TabbedParentPath(sheet), u"");
}

TEST_F(HelperTWinControlTest, OnlyTheActivePageOfEveryPageControlAboveIsVisible) {
  SiteForm site;
  EXPECT_FALSE(IsOnVisiblePage(site.sheet1));  // the form itself is hidden
  site.form.Show();
  EXPECT_TRUE(IsOnVisiblePage(site.sheet1));
  EXPECT_FALSE(IsOnVisiblePage(site.sheet2));
  EXPECT_FALSE(IsOnVisiblePage(site.edit));
  site.pages->SetActivePage(Ref<IKCLTabSheet>(site.sheet2));
  EXPECT_TRUE(IsOnVisiblePage(site.edit));
  site.edit->Hide();
  EXPECT_FALSE(IsOnVisiblePage(site.edit));

  // A sheet on a parent that is no page control is a programming error.
  TWinControl notPages(nullptr);
  TTestTabSheet stray(nullptr);
  stray.TWinControl::SetParent(&notPages);
  EXPECT_THROW(IsOnVisiblePage(&stray), EIntfCastError);
  stray.TWinControl::SetParent(nullptr);
}

TEST_F(HelperTWinControlTest, RevealingAControlActivatesTheSheetsOnTheWayAndFocusesIt) {
  SiteForm site;
  site.form.Show();
  EXPECT_TRUE(RevealControl(site.edit));
  EXPECT_EQ(site.pages->GetActivePage().get(), static_cast<IKCLTabSheet*>(site.sheet2));
  site.pages->SetActivePage(Ref<IKCLTabSheet>(site.sheet1));
  RevealAndFocusControl(site.edit);
  EXPECT_EQ(site.pages->GetActivePage().get(), static_cast<IKCLTabSheet*>(site.sheet2));
  EXPECT_TRUE(site.edit->Focused());

  // A disabled form cannot be reached: nothing is activated and nothing focused.
  site.pages->SetActivePage(Ref<IKCLTabSheet>(site.sheet1));
  site.form.SetEnabled(false);
  const int activations = site.pages->fActivations;
  EXPECT_FALSE(RevealControl(site.sheet2));
  EXPECT_EQ(site.pages->fActivations, activations);
  EXPECT_EQ(site.pages->GetActivePage().get(), static_cast<IKCLTabSheet*>(site.sheet1));
}

TEST_F(HelperTWinControlTest, ASheetWhosePageControlCannotBeRevealedLeavesTheActivePage) {
  TTestPageControl pages(nullptr);  // no parent and no form: cannot be revealed
  TTestTabSheet* sheet1 = pages.AddSheet(&pages, u"Sheet1");
  TTestTabSheet* sheet2 = pages.AddSheet(&pages, u"Sheet2");
  pages.SetActivePage(Ref<IKCLTabSheet>(sheet1));
  EXPECT_FALSE(RevealControl(sheet2));
  EXPECT_EQ(pages.GetActivePage().get(), static_cast<IKCLTabSheet*>(sheet1));
}

TEST_F(HelperTWinControlTest, AHiddenRevealTargetIsAskedToShowItself) {
  TForm form(nullptr);
  auto* target = new TTestRevealTarget(&form);
  target->SetParent(&form);
  auto* child = new TWinControl(&form);
  child->SetParent(target);
  target->Hide();
  EXPECT_TRUE(RevealControl(child));
  EXPECT_EQ(target->fReveals, 1);
  EXPECT_TRUE(target->Visible());
  EXPECT_TRUE(RevealControl(child));
  EXPECT_EQ(target->fReveals, 1);  // a shown target is not asked again
  TWinControl orphan(nullptr);
  EXPECT_FALSE(RevealControl(&orphan));
}

TEST_F(HelperTWinControlTest, OnlyControlsOfTheActiveWindowAreInIt) {
  TForm first(nullptr);
  auto* firstEdit = new TWinControl(&first);
  firstEdit->SetParent(&first);
  TForm second(nullptr);
  auto* secondEdit = new TWinControl(&second);
  secondEdit->SetParent(&second);
  EXPECT_FALSE(IsInActiveWindow(firstEdit));  // nothing is shown
  first.Show();
  second.Show();
  second.Activate();
  first.SetActiveControl(firstEdit);  // focused within its form, but the form is not active
  EXPECT_EQ(ActiveWindowHandle(), second.Handle());
  EXPECT_TRUE(IsInActiveWindow(secondEdit));
  EXPECT_TRUE(IsInActiveWindow(&second));
  EXPECT_FALSE(IsInActiveWindow(firstEdit));
}

TEST_F(HelperTWinControlTest, FocusNeedsAShownAndEnabledForm) {
  TForm form(nullptr);
  auto* edit = new TWinControl(&form);
  edit->SetParent(&form);
  EXPECT_FALSE(CanFocusInForm(edit));
  TrySetFocus(edit);
  EXPECT_FALSE(edit->Focused());
  form.Show();
  EXPECT_TRUE(CanFocusInForm(edit));
  form.SetEnabled(false);
  EXPECT_FALSE(CanFocusInForm(edit));
  form.SetEnabled(true);
  TrySetFocus(edit);
  EXPECT_TRUE(edit->Focused());
  TWinControl formless(nullptr);
  EXPECT_FALSE(CanFocusInForm(&formless));
}

TEST_F(HelperTWinControlTest, ContainsChildSearchesEveryDepth) {
  TWinControl root(nullptr);
  auto* middle = new TWinControl(&root);
  middle->SetParent(&root);
  auto* deep = new TWinControl(&root);
  deep->SetParent(middle);
  TWinControl other(nullptr);
  EXPECT_TRUE(ContainsChild(&root, middle));
  EXPECT_TRUE(ContainsChild(&root, deep));
  EXPECT_FALSE(ContainsChild(middle, &root));
  EXPECT_FALSE(ContainsChild(&root, &other));
  EXPECT_FALSE(ContainsChild(&root, nullptr));
}

// Records whether the re-creating flag was up while its handle went.
class TRecordingWindow : public TWinControl {
 public:
  using TWinControl::TWinControl;
  std::vector<bool> fRecreatingAtDestroy;
  bool fFail = false;

 protected:
  void DestroyWnd() override {
    fRecreatingAtDestroy.push_back(ControlState().Contains(csRecreating));
    if (fFail) throw Exception(u"destroy failed");
    TWinControl::DestroyWnd();
  }
};

TEST_F(HelperTWinControlTest, DestroyHandleRecreatingRaisesTheFlagOnlyAroundItsOwnDestruction) {
  TRecordingWindow window(nullptr);
  DestroyHandleRecreating(&window);  // no handle: no flag, nothing destroyed
  EXPECT_TRUE(window.fRecreatingAtDestroy.empty());
  window.HandleNeeded();
  DestroyHandleRecreating(&window);
  ASSERT_EQ(window.fRecreatingAtDestroy.size(), 1u);
  EXPECT_TRUE(window.fRecreatingAtDestroy[0]);
  EXPECT_FALSE(window.ControlState().Contains(csRecreating));
  EXPECT_FALSE(window.HandleAllocated());

  // A re-creation already under way keeps its flag.
  window.HandleNeeded();
  TControlState state = window.ControlState();
  state.Include(csRecreating);
  window.SetControlState(state);
  DestroyHandleRecreating(&window);
  EXPECT_TRUE(window.ControlState().Contains(csRecreating));
  state.Exclude(csRecreating);
  window.SetControlState(state);

  // A failing destruction clears the flag too.
  window.HandleNeeded();
  window.fFail = true;
  EXPECT_THROW(DestroyHandleRecreating(&window), Exception);
  EXPECT_FALSE(window.ControlState().Contains(csRecreating));
  window.fFail = false;
}

class TNcPaintCounter : public TWinControl {
 public:
  using TWinControl::TWinControl;
  int fNcPaints = 0;
  void WndProc(TMessage& AMessage) override {
    if (AMessage.Msg == WM_NCPAINT) ++fNcPaints;
    TWinControl::WndProc(AMessage);
  }
};

class TTestCustomStyle : public TSystemStyleServices {
 public:
  String Name() const override { return u"Test"; }
  bool IsSystemStyle() const override { return false; }
};

TEST_F(HelperTWinControlTest, StyledScrollInfoRepaintsTheFrameOnlyUnderACustomStyle) {
  TNcPaintCounter window(nullptr);
  window.SetBounds(0, 0, 100, 100);
  TScrollInfo info;
  info.fMask = SIF_ALL;
  info.nMin = 0;
  info.nMax = 50;
  info.nPage = 10;
  info.nPos = 5;
  const int painted = window.fNcPaints;
  SetStyledScrollInfo(window.Handle(), SB_VERT, info, true);
  EXPECT_TRUE(IsScrollBarVisible(window.Handle(), SB_VERT));
  TScrollInfo read;
  read.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(window.Handle(), SB_VERT, read));
  EXPECT_EQ(read.nPos, 5);
  EXPECT_EQ(window.fNcPaints, painted);

  TTestCustomStyle style;
  TStyleManager::SetStyle(&style);
  const int before = window.fNcPaints;
  info.nPos = 7;
  SetStyledScrollInfo(window.Handle(), SB_VERT, info, true);
  EXPECT_EQ(window.fNcPaints, before + 1);
  TStyleManager::UnRegisterStyle(&style);
}

struct TVeilClient : fakes::TFakeKestrelClientACe {
  bool veil = true;
  bool GetModalDialogVeil() override { return veil; }
};

TEST_F(HelperTWinControlTest, BlurDialogCoversTheFormInWhiteWhenTheVeilIsOn) {
  auto context = MakeRef<fakes::TFakeApplicationContext>();
  auto client = MakeRef<TVeilClient>();
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  form.Show();

  // A context that is not the client configuration leaves the form alone.
  BlurDialog(&form, context.get());
  EXPECT_EQ(form.ControlCount(), 0);

  context->RegisterExtension(IKxKestrelClientACe::IID, Ref<IInterface>(static_cast<IKxKestrelClientACe*>(client.get())));
  client->veil = false;
  BlurDialog(&form, context.get());
  EXPECT_EQ(form.ControlCount(), 0);

  client->veil = true;
  BlurDialog(&form, context.get());
  ASSERT_EQ(form.ControlCount(), 1);
  auto* cover = dynamic_cast<TBluringForm*>(form.Controls(0));
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(cover->GetName(), u"_blurer");
  EXPECT_EQ(cover->Color(), clWhite);
  EXPECT_TRUE(cover->AlphaBlend());
  EXPECT_EQ(cover->AlphaBlendValue(), 180);
  EXPECT_EQ(cover->BorderStyle(), bsNone);
  EXPECT_EQ(cover->BoundsRect(), form.ClientRect());
  EXPECT_TRUE(cover->RedrawEnabled());
  EXPECT_TRUE(cover->Showing());  // shown over the form, which stays the active one
  EXPECT_EQ(Screen()->ActiveForm(), &form);

  try {
    BlurDialog(&form, nullptr);
    FAIL() << "a nil context must be refused";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message().rfind(u"BlurDialog (", 0), 0u);
  }
  UnblurDialog(&form);
  EXPECT_EQ(form.ControlCount(), 0);
}

// A child window that fills itself with its colour, as a button's glyph paints its picture.
class TColourBox : public TCustomControl {
 public:
  TColourBox(TWinControl* AParent, TColor AColor, TRect ABounds) : TCustomControl(nullptr) {
    SetParent(AParent);
    SetBoundsRect(ABounds);
    fColour = AColor;
  }
  ~TColourBox() override { SetParent(nullptr); }
  void SetColour(TColor AColor) {
    fColour = AColor;
    Invalidate();
  }

 protected:
  void Paint() override {
    Canvas().Brush().SetColor(fColour);
    Canvas().FillRect(ClientRect());
  }

 private:
  TColor fColour;
};

// White at 180 of 255 over a stored pixel, channel by channel; "" when APixel is that blend
// (give or take the rounding), else what differs.
std::string VeiledDifference(std::uint32_t ABeneath, std::uint32_t APixel) {
  for (int shift : {0, 8, 16}) {
    const int beneath = static_cast<int>((ABeneath >> shift) & 0xFF);
    const int shown = static_cast<int>((APixel >> shift) & 0xFF);
    const int expected = (255 * 180 + beneath * 75 + 127) / 255;
    if (std::abs(shown - expected) > 2)
      return "channel at " + std::to_string(shift) + ": " + std::to_string(shown) + " for " + std::to_string(expected);
  }
  return "";
}

// Where the client area of AForm on ASurface first is not the veil over ABase ("" when it all is).
std::string FirstUnveiled(TForm& AForm, const TSurfaceRef& ABase, const TSurfaceRef& ASurface, TPoint AOffset) {
  const TPoint client = AForm.ClientOrigin();
  const int left = client.X - AForm.Left() + AOffset.X, top = client.Y - AForm.Top() + AOffset.Y;
  for (int y = top; y < top + AForm.ClientHeight(); ++y)
    for (int x = left; x < left + AForm.ClientWidth(); ++x) {
      const std::string difference =
          VeiledDifference(ABase.RawPixel(x - AOffset.X, y - AOffset.Y), ASurface.RawPixel(x, y));
      if (!difference.empty()) return "(" + std::to_string(x) + ", " + std::to_string(y) + ") " + difference;
    }
  return "";
}

// The cover shows the form through it: on the window's surface and in the rendered picture every
// pixel of the client area is white at 180 over what the form shows without it; a child window
// of the form that paints again stays beneath it, and what it paints shows through; without the
// cover the form looks as before.
TEST_F(HelperTWinControlTest, TheCoverBlendsWhiteOverTheFormAndNothingBeneathPaintsOverIt) {
  TForm form(nullptr);
  form.SetBounds(40, 30, 260, 160);
  form.SetColor(clTeal);
  TColourBox field(&form, clNavy, Rect(10, 10, 200, 40));
  TColourBox glyph(&field, clRed, Rect(160, 5, 180, 25));
  form.Show();
  Application()->ProcessMessages();
  const auto window = fBackend.WindowContext(form.Handle());
  ASSERT_TRUE(window);
  const TSurfaceRef base = window->Surface().Clone();

  BlurControl(&form, clWhite, 180);
  Application()->ProcessMessages();
  EXPECT_EQ(FirstUnveiled(form, base, window->Surface(), Point(0, 0)), "") << "put on";
  glyph.Invalidate();
  field.Invalidate();
  Application()->ProcessMessages();
  EXPECT_EQ(FirstUnveiled(form, base, window->Surface(), Point(0, 0)), "") << "the children painted again";
  const std::string file = (std::filesystem::path(::testing::TempDir()) / "kx-veiled.png").string();
  RenderFormToPng(form, Utf8ToString(file));
  const TSurfaceRef rendered(cairo_image_surface_create_from_png(file.c_str()));
  std::filesystem::remove(file);
  EXPECT_EQ(FirstUnveiled(form, base, rendered, Point(0, 0)), "") << "rendered";

  // What changes beneath shows through the cover.
  glyph.SetColour(clLime);
  Application()->ProcessMessages();
  const TPoint at = glyph.ClientOrigin();
  EXPECT_EQ(VeiledDifference(ColorToPixel(clLime), window->Surface().RawPixel(at.X - form.Left() + 3, at.Y - form.Top() + 3)), "");
  glyph.SetColour(clRed);

  UnblurDialog(&form);
  Application()->ProcessMessages();
  const TPoint client = form.ClientOrigin();
  const TRect area = Bounds(client.X - form.Left(), client.Y - form.Top(), form.ClientWidth(), form.ClientHeight());
  for (int y = area.Top; y < area.Bottom; ++y)
    for (int x = area.Left; x < area.Right; ++x)
      if (base.RawPixel(x, y) != window->Surface().RawPixel(x, y)) {
        ADD_FAILURE() << "taken off: pixel (" << x << ", " << y << ") differs";
        return;
      }
}

TEST_F(HelperTWinControlTest, UnblurDialogTakesOffOnlyTheFirstCover) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  auto* other = new TWinControl(&form);
  other->SetName(u"Other");
  other->SetParent(&form);
  UnblurDialog(&form);  // without a cover nothing changes
  EXPECT_EQ(form.ControlCount(), 1);
  BlurControl(&form, clWhite, 180);
  BlurControl(&form, clRed, 100);
  ASSERT_EQ(form.ControlCount(), 3);
  UnblurDialog(&form);
  ASSERT_EQ(form.ControlCount(), 2);
  EXPECT_EQ(form.Controls(0), other);
  EXPECT_EQ(form.Controls(1)->Color(), clRed);
  UnblurDialog(&form);
  EXPECT_EQ(form.ControlCount(), 1);
}

}  // namespace
}  // namespace kx::test
