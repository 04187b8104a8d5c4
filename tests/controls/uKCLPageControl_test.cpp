/*
 * Tests the styled page control: tab sizes and positions, painted colours, sheet margins, page
 * activation, wheel scrolling and overlap strips. The fixture registers known colours, and
 * UseCustomStyle switches the styled look on, so it has to run before tab rectangles are read or
 * pixels compared. Colours are checked by painting a control into a bitmap of its own and reading
 * single pixels. The sheets write their activation calls into one log shared through the fixture,
 * which shows the order across pages.
 */
#include "controls/uKCLPageControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "StyledControlsTest.h"
#include "controls/iModalDialogLook.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/ImgList.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"

namespace kx::test {
namespace {

// TColor holds blue, green and red from the high byte down, so kMarker is pure red. The values all
// differ, so a pixel tells which part was painted there.
constexpr TColor kStrip = 0xE0D0C0;
constexpr TColor kBlank = 0x00F0F0;
constexpr TColor kMarker = 0x0000FF;
constexpr TColor kFocusLight = 0xAAFFAA;
constexpr TColor kFocusDark = 0x225522;

// The styled page control with its protected parts in reach.
class TTestKCLPageControl : public TKCLPageControl {
 public:
  using TKCLPageControl::DetermineTabHeight;
  using TKCLPageControl::DetermineTabPadding;
  using TKCLPageControl::TKCLPageControl;
  using TKCLPageControl::VisibleIndexToPageIndex;
};

// A sheet that writes down the protocol it is told.
class TLogSheet : public TKCLTabSheet {
 public:
  TLogSheet(TComponent* AOwner, std::vector<String>& ALog) : TKCLTabSheet(AOwner), fLog(ALog) {}
  // Does not call the inherited method: the log shows that the call came, and the sheet does
  // nothing else.
  void ActivatePage() override { fLog.push_back(GetName() + u".Activate"); }
  void DeactivatePage() override { fLog.push_back(GetName() + u".Deactivate"); }

 private:
  std::vector<String>& fLog;
};

// A form drawn as a modal dialog.
class TDialogLookForm : public TForm, public IKxModalDialogLook {
  // The form adds no methods; having the interface is enough to change the margins of the sheets
  // on it.
  KX_TEST_UNCOUNTED(IKxModalDialogLook)
 public:
  using TForm::TForm;
};

class KCLPageControlTest : public StyledControlsTest {
 protected:
  void SetUp() override {
    StyledControlsTest::SetUp();
    // The colours are registered before the page control is made, so that it starts out with them.
    fManager->fColors[u"acl_UnfocusedControlHighlightLight"] = kStrip;
    fManager->fColors[u"acl_PageControlMarker"] = kMarker;
    fManager->fColors[u"acl_PageControlFocusLight"] = kFocusLight;
    fManager->fColors[u"acl_PageControlFocusDark"] = kFocusDark;
    fManager->fColors[u"acl_TabControlFontColorNormal"] = 0x808080;
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 500, 300);
    pages = MakePages(form.get());
  }
  void TearDown() override {
    // Destroys the page controls and sheets it owns while the base fixture is still set up.
    form.reset();
    StyledControlsTest::TearDown();
  }
  // The form owns the control even when AParent is a sheet, so a nested control differs in parent
  // and owner.
  TTestKCLPageControl* MakePages(TWinControl* AParent) {
    auto* control = new TTestKCLPageControl(form.get());
    control->SetParent(AParent);
    control->SetAlign(alClient);
    return control;
  }
  TLogSheet* AddSheet(TKCLPageControl* APages, const String& AName) {
    auto* sheet = new TLogSheet(form.get(), log);
    // The name marks the sheet's log entries. It must be unique within a test, because the form
    // owns all these sheets.
    sheet->SetName(AName);
    sheet->SetCaption(AName);
    sheet->SetPageControl(APages);
    return sheet;
  }
  // The colour at a client point of the control, painted alone.
  static TColor PixelAt(TWinControl& AControl, int X, int Y) {
    // Paints the whole control anew on each call, so a changed colour or focus shows without
    // repainting the form.
    auto context = TDeviceContext::Create(AControl.Width(), AControl.Height());
    AControl.PaintTo(context.get(), 0, 0);
    return PixelToColor(context->Surface().RawPixel(X, Y));
  }

  // Declared before the form, because the sheets that the form owns keep a reference to it.
  std::vector<String> log;
  std::unique_ptr<TForm> form;
  TTestKCLPageControl* pages = nullptr;
};

// With A hidden, tab 0 is page 1 and tab 1 is page 2. Index 2 is a valid page but no visible tab,
// so it gives -1, as do negative and larger values.
TEST_F(KCLPageControlTest, TheTabOfAPositionSkipsHiddenTabs) {
  auto* a = AddSheet(pages, u"A");
  auto* b = AddSheet(pages, u"B");
  auto* c = AddSheet(pages, u"C");
  a->SetTabVisible(false);
  const struct {
    int Index;
    int Page;
  } cases[] = {{-1, -1}, {0, 1}, {1, 2}, {2, -1}, {5, -1}};
  for (const auto& test : cases)
    EXPECT_EQ(pages->VisibleIndexToPageIndex(test.Index), test.Page) << "index " << test.Index;
  EXPECT_EQ(pages->PageOfTab(0), b);
  EXPECT_EQ(pages->PageOfTab(1), c);
}

TEST_F(KCLPageControlTest, ATabShowsTheImageOfItsOwnPage) {
  UseCustomStyle();
  auto* images = new TImageList(form.get());
  images->SetSize(16, 16);
  // Image 0 is red and image 1 green, so the colour tells which index was drawn.
  for (TColor color : {TColor(0x0000FF), TColor(0x00FF00)}) {
    TBitmap bitmap(16, 16);
    bitmap.Canvas().Brush().SetColor(color);
    bitmap.Canvas().FillRect(Rect(0, 0, 16, 16));
    images->AddMasked(bitmap, clFuchsia);
  }
  pages->SetImages(images);
  auto* hidden = AddSheet(pages, u"Hidden");
  hidden->SetImageIndex(0);
  hidden->SetTabVisible(false);
  AddSheet(pages, u"Shown")->SetImageIndex(1);
  // A third page is active, so the tab looked at is drawn unselected.
  pages->SetActivePage(AddSheet(pages, u"Last"));
  // The image is expected 3 pixels from the tab's left edge and centred in its height; adding 8
  // hits the middle of its 16 pixels.
  const TRect r = pages->TabRect(0);
  // The first tab is the second page's: its image, not the hidden first page's.
  EXPECT_EQ(PixelAt(*pages, r.Left + 3 + 8, r.Top + (r.Height() - 16) / 2 + 8), static_cast<TColor>(0x00FF00));
}

// The plain look takes the 20 set here; the custom style puts 45 in its place, also in TabHeight
// itself, until SetStyledTabHeight asks for 50.
TEST_F(KCLPageControlTest, TheStyleDecidesTheTabSize) {
  AddSheet(pages, u"A");
  pages->SetTabHeight(20);
  EXPECT_EQ(pages->DetermineTabHeight(), 20);
  EXPECT_EQ(pages->DetermineTabPadding(), 30);
  EXPECT_EQ(pages->TabItemSize().cy, 20);
  UseCustomStyle();
  EXPECT_EQ(pages->DetermineTabHeight(), 45);
  EXPECT_EQ(pages->TabHeight(), 45);
  EXPECT_EQ(pages->TabItemSize().cy, 45);
  EXPECT_EQ(pages->TabPadding(), Point(30, 7));
  EXPECT_EQ(pages->TabRect(0).Height(), 45);
  pages->SetStyledTabHeight(50);
  EXPECT_EQ(pages->TabRect(0).Height(), 50);
  // New colours send the tab size again.
  int sizes = 0;
  // Counts the messages and passes each on to WndProc, so the control still reacts to them.
  pages->WindowProc = [this, &sizes](TMessage& AMessage) {
    if (AMessage.Msg == TCM_SETITEMSIZE) ++sizes;
    pages->WndProc(AMessage);
  };
  pages->Perform(WM_KX_STYLECOLORSCHANGED);
  // Unhooked here because the lambda refers to `sizes`, while the control lives on until TearDown.
  pages->WindowProc = nullptr;
  EXPECT_EQ(sizes, 1);
}

TEST_F(KCLPageControlTest, TheMarkerIsTheCaptionWidenedAndCentredOnTheTab) {
  const struct {
    int TextWidth, TabStart, TabExtent, OverlapPct;
    int Start, Length;
  } cases[] = {
      {100, 0, 150, 20, 15, 120},   // the example of the drawing
      {100, 40, 150, 20, 55, 120},  // from the tab's own edge
      {100, 10, 110, 20, 10, 110},  // no longer than the tab
      {5, 0, 20, 10, 7, 6},         // 5.5 rounds to 6, and 7 to 7
      {15, 0, 151, 10, 68, 16},     // 16.5 rounds to 16, 67.5 to 68
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.TextWidth);
    // The length is the text width plus OverlapPct percent, at most the tab's extent: 100 + 20 =
    // 120. The start centres it: (150 - 120) / 2 = 15, plus TabStart. Halves go to the even
    // neighbour, so 5.5 becomes 6 but 16.5 becomes 16.
    const TTabMarker marker = StyledTabMarker(test.TextWidth, test.TabStart, test.TabExtent, test.OverlapPct);
    EXPECT_EQ(marker.Start, test.Start);
    EXPECT_EQ(marker.Length, test.Length);
  }
}

TEST_F(KCLPageControlTest, TheSelectedTabHasItsMarkerAndFocusColours) {
  UseCustomStyle();
  AddSheet(pages, u"First");
  AddSheet(pages, u"Second");
  // The form must be visible before SetFocus below can work.
  form->Show();
  const TRect r = pages->TabRect(0);
  // This row and the one 2 pixels above it have the marker colour, the one 3 above it has not.
  const int marker = r.Bottom - pages->StyledTabUnderlineToClientOffset();
  const int middle = (r.Left + r.Right) / 2;
  EXPECT_EQ(PixelAt(*pages, middle, marker), kMarker);
  EXPECT_EQ(PixelAt(*pages, middle, marker - 2), kMarker);
  EXPECT_NE(PixelAt(*pages, middle, marker - 3), kMarker);
  // The unselected tab has none.
  const TRect second = pages->TabRect(1);
  EXPECT_NE(PixelAt(*pages, (second.Left + second.Right) / 2, marker), kMarker);
  // Focused: the highlight above the marker, light only when the special colour is the blank one.
  pages->SetFocus();
  const struct {
    TColor Special;
    TColor Highlight;
  } cases[] = {{0, kFocusDark}, {kBlank, kFocusLight}, {0x123456, kFocusDark}};
  for (const auto& test : cases) {
    pages->SetTabSpecialColor(test.Special);
    EXPECT_EQ(PixelAt(*pages, middle, r.Bottom - 36), test.Highlight) << std::hex << test.Special;
  }
  // It runs from 5 pixels below the top of a 45-pixel tab down to the marker.
  EXPECT_EQ(PixelAt(*pages, middle, r.Bottom - 39), kFocusDark);
  // Bottom - 41 is 4 pixels below the top of the tab and outside the highlight; Bottom - 39 is 6
  // below and inside. The dark colour is expected because the loop ended with 0x123456.
  EXPECT_NE(PixelAt(*pages, middle, r.Bottom - 41), kFocusDark);
}

// The side facing the tabs gets 0, the other three 6, so the sheet joins its tab strip without a
// gap.
TEST_F(KCLPageControlTest, SheetMarginsFollowTheTabPosition) {
  UseCustomStyle();
  auto* a = AddSheet(pages, u"A");
  const struct {
    TTabPosition Position;
    int Left, Top, Right, Bottom;
  } cases[] = {{tpTop, 6, 0, 6, 6}, {tpBottom, 6, 6, 6, 0}, {tpLeft, 0, 6, 6, 6}, {tpRight, 6, 6, 0, 6}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Position);
    pages->SetTabPosition(test.Position);
    // Called by hand after each change, so the check does not depend on when the control would do
    // it.
    a->ApplyMargins();
    EXPECT_TRUE(a->AlignWithMargins());
    EXPECT_EQ(a->Margins().Left(), test.Left);
    EXPECT_EQ(a->Margins().Top(), test.Top);
    EXPECT_EQ(a->Margins().Right(), test.Right);
    EXPECT_EQ(a->Margins().Bottom(), test.Bottom);
  }
}

TEST_F(KCLPageControlTest, NestedHiddenTabAndDialogLookSheetsHaveNoMargins) {
  UseCustomStyle();
  auto* outer = AddSheet(pages, u"Outer");
  auto* inner = MakePages(outer);
  auto* nested = AddSheet(inner, u"Nested");
  EXPECT_TRUE(inner->IsNested());
  EXPECT_FALSE(pages->IsNested());
  // Here it is the nested control that counts as uppermost, not the one directly on the form.
  EXPECT_FALSE(pages->Uppermost());
  EXPECT_TRUE(inner->Uppermost());
  nested->ApplyMargins();
  EXPECT_FALSE(nested->AlignWithMargins());

  // Applied first with the tab visible, so the later false shows that margins are taken back and
  // not merely left unset.
  outer->ApplyMargins();
  EXPECT_TRUE(outer->AlignWithMargins());
  outer->SetTabVisible(false);
  pages->SetActivePage(outer);
  outer->ApplyMargins();
  EXPECT_FALSE(outer->AlignWithMargins());

  TDialogLookForm dialog(nullptr);
  auto* dialogPages = new TTestKCLPageControl(&dialog);
  dialogPages->SetParent(&dialog);
  auto* sheet = new TKCLTabSheet(&dialog);
  sheet->SetPageControl(dialogPages);
  sheet->ApplyMargins();
  EXPECT_FALSE(sheet->AlignWithMargins());
}

TEST_F(KCLPageControlTest, TheBackgroundDependsOnNestingAndSpecialColour) {
  UseCustomStyle();
  AddSheet(pages, u"A");
  form->Show();
  // The strip is sampled 3 pixels from the right edge, past the single tab, where no caption or
  // marker gets in the way.
  const int strip = pages->StripHeight();
  EXPECT_EQ(strip, 45);
  // The strip colour all over, the blank band under the tabs.
  EXPECT_EQ(PixelAt(*pages, pages->Width() - 3, 10), kStrip);
  EXPECT_EQ(PixelAt(*pages, 100, strip + 2), kBlank);
  pages->SetTabSpecialColor(0x3366CC);
  EXPECT_EQ(PixelAt(*pages, pages->Width() - 3, 10), static_cast<TColor>(0x3366CC));
  EXPECT_EQ(pages->GetBackgroundColor(), static_cast<TColor>(0x3366CC));
  // 0 stands for no special colour, so the strip colour comes back.
  pages->SetTabSpecialColor(0);
  EXPECT_EQ(pages->GetBackgroundColor(), kStrip);

  auto* outer = dynamic_cast<TKCLTabSheet*>(pages->Pages(0));
  auto* inner = MakePages(outer);
  AddSheet(inner, u"Nested");
  // Lays out the inner control within its sheet, so the Width and Height used below are up to
  // date.
  form->Realign();
  // Nested: a blank background with the strip in the highlight colour.
  EXPECT_EQ(PixelAt(*inner, inner->Width() - 3, 10), kStrip);
  EXPECT_EQ(PixelAt(*inner, inner->Width() - 3, inner->Height() - 2), kBlank);
  // The nested control reports the blank colour, where the outer one reported the strip colour.
  EXPECT_EQ(inner->GetBackgroundColor(), kBlank);
}

TEST_F(KCLPageControlTest, KxSetActivePageAsksButDoesNotActivate) {
  auto* a = AddSheet(pages, u"A");
  auto* b = AddSheet(pages, u"B");
  bool allow = false;
  int changes = 0;
  pages->OnChanging = [&allow](TObject*, bool& AAllow) { AAllow = allow; };
  pages->OnChange = TNotifyEvent([](void* AData, void*) { ++*static_cast<int*>(AData); }, &changes);
  log.clear();
  // A is active already, so the answer is true although OnChanging would refuse a change.
  EXPECT_TRUE(pages->KxSetActivePage(a));
  EXPECT_FALSE(pages->KxSetActivePage(b));
  EXPECT_EQ(pages->ActivePage(), a);
  allow = true;
  EXPECT_TRUE(pages->KxSetActivePage(Ref<IKCLTabSheet>(b)));
  EXPECT_EQ(pages->ActivePage(), b);
  EXPECT_EQ(changes, 1);
  // B gets no Activate call, in contrast to SetActivePageIndex in the next test; whoever calls
  // this has to activate the page.
  EXPECT_EQ(log, std::vector<String>{u"A.Deactivate"});
  // The cast is needed because the interface part of a sheet may have another address than the
  // sheet object.
  EXPECT_EQ(pages->GetActivePage().get(), static_cast<IKCLTabSheet*>(b));
}

TEST_F(KCLPageControlTest, SettingTheActivePageIndexActivatesOnlyOnAChange) {
  AddSheet(pages, u"A");
  AddSheet(pages, u"B");
  log.clear();
  // The first sheet added is the active one, so setting index 0 tells no sheet anything.
  pages->SetActivePageIndex(0);
  EXPECT_TRUE(log.empty());
  pages->SetActivePageIndex(1);
  EXPECT_EQ(log, (std::vector<String>{u"A.Deactivate", u"B.Activate"}));
}

TEST_F(KCLPageControlTest, TheWheelScrollsTabsThatDoNotFit) {
  for (int i = 0; i < 3; ++i) AddSheet(pages, u"S" + IntToStr(i));
  form->Show();
  pages->SetFocus();
  const TPoint overTabs = pages->ClientToScreen(Point(50, 10));
  // Three short tabs fit, so there is nothing to scroll.
  TMouseInjector::Wheel(-120, overTabs);
  EXPECT_EQ(pages->FirstVisibleTab(), 0);
  // Seventeen more sheets with long captions do not fit into the 500 pixels of the form.
  for (int i = 3; i < 20; ++i) AddSheet(pages, u"S" + IntToStr(i))->SetCaption(u"A longer sheet " + IntToStr(i));
  // y = 200 lies on the sheet, below the tabs, where the wheel must not scroll them.
  TMouseInjector::Wheel(-120, pages->ClientToScreen(Point(50, 200)));
  EXPECT_EQ(pages->FirstVisibleTab(), 0);
  TMouseInjector::Wheel(-120, overTabs);
  EXPECT_EQ(pages->FirstVisibleTab(), 1);
  TMouseInjector::Wheel(120, overTabs);
  EXPECT_EQ(pages->FirstVisibleTab(), 0);
}

TEST_F(KCLPageControlTest, TheOverlapStripKeepsClearOfTheTabs) {
  UseCustomStyle();
  AddSheet(pages, u"A");
  const TRect r = Rect(100, 10, 200, 60);
  // The strip runs from the control's left edge to the rectangle's. Its top moves from 10 to 45,
  // just below the tabs, and its bottom stays at 60.
  EXPECT_EQ(pages->GetOverlapStrip(r, odLeft), Rect(0, 45, 100, 60));
  pages->SetTabPosition(tpBottom);
  // With the tabs below, the bottom is what gets limited. The height depends on the alignment in
  // the form, so the expected value takes the smaller of 290 and the upper edge of the tabs.
  EXPECT_EQ(pages->GetOverlapStrip(Rect(100, 200, 200, 290), odRight), Rect(200, 200, pages->Width(), std::min(290, pages->Height() - 45)));
}

}  // namespace
}  // namespace kx::test
