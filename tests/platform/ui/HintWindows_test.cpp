#include "platform/ui/HintWindows.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <functional>
#include <string>

#include "UiTestSupport.h"
#include "platform/gfx/Colors.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/ShortCuts.h"
#include "platform/ui/StdCtrls.h"

namespace kx::test {
namespace {

std::string Text(const String& AText) { return std::string(AText.begin(), AText.end()); }

// A form at (100, 100) with two panels side by side: the left one shows its hint, the right
// one has none to show.
class HintsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    SetDisplayBackend(&fBackend);
  }
  TForm* NewForm(int ALeft, int ATop) {
    auto* form = new TForm(Application());
    form->SetBounds(ALeft, ATop, 400, 300);
    fWith = NewPanel(*form, 10, u"Saves the order");
    fWith->SetShowHint(true);
    fWithout = NewPanel(*form, 200, u"");
    form->Show();
    ProcessMessages();
    return form;
  }
  TPanel* NewPanel(TForm& AForm, int ALeft, const String& AHint) {
    auto* panel = new TPanel(&AForm);
    panel->SetParent(&AForm);
    panel->SetBounds(ALeft, 10, 150, 200);
    panel->SetHint(AHint);
    return panel;
  }
  // Lets time pass and handles what falls due.
  void Wait(std::uint64_t AMilliseconds) {
    Advance(AMilliseconds);
    ProcessMessages();
  }
  bool HintShowing() {
    return Application()->HintWindow() != nullptr && Application()->HintWindow()->Visible();
  }
  // The pointer away from every window, so that nothing is pending.
  void Away() {
    TMouseInjector::Move(Point(-500, -500));
    ProcessMessages();
  }
  TPoint Over(TControl* AControl, int X = 20, int Y = 20) { return AControl->ClientToScreen(Point(X, Y)); }

  TOffscreenBackend fBackend;
  TPanel* fWith = nullptr;
  TPanel* fWithout = nullptr;
};

// The hint shows after the pause, at the pointer, owned by the form, and goes as a desktop's does.
TEST_F(HintsTest, ARestingPointerShowsTheHintAfterThePauseUntilLeaveClickKeyOrTimeout) {
  TForm* form = NewForm(100, 100);
  struct TCase {
    const char* Name;
    std::function<void()> End;
  };
  const TCase cases[] = {
      {"the pointer leaves for a control without a hint", [&] { TMouseInjector::Move(Over(fWithout)); }},
      {"the pointer leaves every window", [&] { TMouseInjector::Move(Point(-500, -500)); }},
      {"a click", [&] { TMouseInjector::Click(Over(fWith)); }},
      {"a key", [&] { TKeyInjector::KeyStroke(VK_SHIFT); }},
      {"the hide pause", [&] { Wait(Application()->HintHidePause); }},
      // Last: the form is at 144 from here on. A hint drawn for the old density goes with it.
      {"the monitor's density changes",
       [&] { fBackend.ChangeMonitors({TMonitorInfo{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1040), true, 144}}); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Away();
    const TPoint at = Over(fWith);
    TMouseInjector::Move(at);
    Wait(Application()->HintPause - 1);
    EXPECT_FALSE(HintShowing()) << "before the pause";
    // Moving within the control does not start the pause again.
    const TPoint rest = Point(at.X + 3, at.Y + 2);
    TMouseInjector::Move(rest);
    Wait(1);
    ASSERT_TRUE(HintShowing());
    THintWindow* hint = Application()->HintWindow();
    EXPECT_EQ(Text(Application()->ShownHint()), "Saves the order");
    EXPECT_EQ(Application()->HintControl(), fWith);
    EXPECT_EQ(hint->Left(), rest.X);
    EXPECT_EQ(hint->Top(), rest.Y + 20) << "below the pointer";
    const TWindowParams params = hint->WindowParams();
    EXPECT_TRUE(params.Popup);
    EXPECT_EQ(params.Owner, form->Handle());
    EXPECT_EQ(Text(params.ClassName), "THintWindow");
    ASSERT_NE(fBackend.Window(hint->Handle()), nullptr);
    EXPECT_TRUE(fBackend.Window(hint->Handle())->Visible);
    Wait(Application()->HintHidePause - 1);
    EXPECT_TRUE(HintShowing()) << "within the hide pause";
    c.End();
    ProcessMessages();
    EXPECT_FALSE(HintShowing());
    EXPECT_EQ(Text(Application()->ShownHint()), "");
    // Gone, it stays gone while the pointer stays where it is.
    Wait(Application()->HintPause + 1);
    EXPECT_FALSE(HintShowing()) << "came back";
  }
}

// Under the hint the pointer still reaches the controls of the form.
TEST_F(HintsTest, ThePointerOverTheHintReachesTheControlBeneath) {
  NewForm(100, 100);
  const TPoint at = Over(fWith);
  TMouseInjector::Move(at);
  Wait(Application()->HintPause);
  ASSERT_TRUE(HintShowing());
  const TPoint onHint = Point(at.X + 5, Application()->HintWindow()->Top() + 3);
  ASSERT_TRUE(Application()->HintWindow()->BoundsRect().Contains(onHint));
  EXPECT_EQ(FindControlAtPoint(onHint), fWith);
  TMouseInjector::Move(onHint);
  ProcessMessages();
  EXPECT_EQ(MouseControl(), fWith);
  EXPECT_TRUE(HintShowing()) << "the pointer is still over its control";
}

// Which hint shows: the rules of ShowHint, ParentShowHint and the application, the parent's
// hint for a control without one, the short part of a hint, and what the control and
// OnShowHint make of it.
TEST_F(HintsTest, TheShowHintRulesAndTheHandlersDecideWhatShows) {
  struct TCase {
    const char* Name;
    std::function<void(TForm& AForm, TPanel& APanel, TLabel& ALabel)> Arrange;
    const char* Shown;  // nullptr: none
  };
  const TCase cases[] = {
      {"the label's own ShowHint", [](TForm&, TPanel&, TLabel& L) { L.SetShowHint(true); }, "Amount"},
      {"the form's ShowHint reaches the label through its parents",
       [](TForm& F, TPanel&, TLabel&) { F.SetShowHint(true); }, "Amount"},
      {"no ShowHint anywhere", [](TForm&, TPanel&, TLabel&) {}, nullptr},
      {"the label's ShowHint off under a form with it on: the panel's hint", [](TForm& F, TPanel&, TLabel& L) {
         F.SetShowHint(true);
         L.SetShowHint(false);
       }, "Amounts"},
      {"the label takes its parent's ShowHint again", [](TForm& F, TPanel&, TLabel& L) {
         L.SetShowHint(false);
         F.SetShowHint(true);
         L.SetParentShowHint(true);
       }, "Amount"},
      {"the application shows none", [](TForm&, TPanel&, TLabel& L) {
         L.SetShowHint(true);
         Application()->ShowHint = false;
       }, nullptr},
      {"a label without a hint shows its parent's", [](TForm&, TPanel&, TLabel& L) {
         L.SetShowHint(true);
         L.SetHint(u"");
       }, "Amounts"},
      {"the short part of a hint", [](TForm&, TPanel&, TLabel& L) {
         L.SetShowHint(true);
         L.SetHint(u"Amount|The amount to pay, in the order's currency");
       }, "Amount"},
      {"an action adds its short cut", [](TForm& F, TPanel&, TLabel& L) {
         auto* action = new TAction(&F);
         action->SetHint(u"Pays");
         action->SetShortCut(ShortCut(VK_F2, TShiftState{}));
         L.SetAction(action);
         L.SetShowHint(true);
       }, "Pays (F2)"},
      {"OnShowHint changes the text", [](TForm&, TPanel&, TLabel& L) {
         L.SetShowHint(true);
         Application()->OnShowHint = [](String& AText, bool&, THintInfo& AInfo) {
           AText += u" (" + AInfo.HintControl->GetName() + u")";
         };
       }, "Amount (Amount)"},
      {"OnShowHint refuses", [](TForm&, TPanel&, TLabel& L) {
         L.SetShowHint(true);
         Application()->OnShowHint = [](String&, bool& ACanShow, THintInfo&) { ACanShow = false; };
       }, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Application()->ShowHint = true;
    Application()->OnShowHint = nullptr;
    auto* form = new TForm(Application());
    form->SetBounds(100, 100, 400, 300);
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(10, 10, 300, 200);
    panel->SetHint(u"Amounts");
    auto* label = new TLabel(form);
    label->SetName(u"Amount");
    label->SetParent(panel);
    label->SetBounds(10, 10, 100, 40);
    label->SetHint(u"Amount");
    c.Arrange(*form, *panel, *label);
    form->Show();
    ProcessMessages();
    TMouseInjector::Move(label->ClientToScreen(Point(5, 5)));
    Wait(Application()->HintPause);
    if (c.Shown == nullptr) {
      EXPECT_FALSE(HintShowing());
    } else {
      EXPECT_TRUE(HintShowing());
      EXPECT_EQ(Text(Application()->ShownHint()), c.Shown);
    }
    Away();
    delete form;
  }
  Application()->OnShowHint = nullptr;
}

// Straight from one hint to the next the pause is the short one; after a pause with no hint the
// whole one again.
TEST_F(HintsTest, TheNextHintWaitsOnlyTheShortPause) {
  TForm* form = NewForm(100, 100);
  fWithout->SetHint(u"Cancels");
  fWithout->SetShowHint(true);
  auto* gap = new TPanel(form);
  gap->SetParent(form);
  gap->SetBounds(170, 250, 20, 20);
  TMouseInjector::Move(Over(fWith));
  Wait(Application()->HintPause);
  ASSERT_TRUE(HintShowing());
  TMouseInjector::Move(Over(fWithout));
  EXPECT_FALSE(HintShowing()) << "the old hint went";
  Wait(Application()->HintShortPause);
  ASSERT_TRUE(HintShowing());
  EXPECT_EQ(Text(Application()->ShownHint()), "Cancels");

  TMouseInjector::Move(Over(gap, 5, 5));
  Wait(Application()->HintPause);
  TMouseInjector::Move(Over(fWith));
  Wait(Application()->HintShortPause);
  EXPECT_FALSE(HintShowing()) << "after a pause without a hint";
  Wait(Application()->HintPause - Application()->HintShortPause);
  EXPECT_TRUE(HintShowing());
}

// A control that hands its mouse message to the application itself (a grid whose hint follows
// its cells) gets its hint at once.
TEST_F(HintsTest, AControlsOwnCallShowsItsHintAtOnce) {
  NewForm(100, 100);
  fWithout->OnMouseMove = [&](TObject*, TShiftState, int X, int Y) {
    const String hint = Y < 100 ? u"Upper half" : u"Lower half";
    if (hint == fWithout->Hint() && fWithout->ShowHint()) return;
    fWithout->SetHint(hint);
    Application()->CancelHint();
    fWithout->SetShowHint(true);
    TMessage message = MakeMessage(WM_MOUSEMOVE, 0, MakeLParam(X, Y));
    Application()->HintMouseMessage(fWithout, message);
  };
  TMouseInjector::Move(Over(fWithout, 20, 20));
  ProcessMessages();
  ASSERT_TRUE(HintShowing());
  EXPECT_EQ(Text(Application()->ShownHint()), "Upper half");
  TMouseInjector::Move(Over(fWithout, 20, 150));
  ProcessMessages();
  EXPECT_TRUE(HintShowing());
  EXPECT_EQ(Text(Application()->ShownHint()), "Lower half");
  EXPECT_EQ(Application()->HintWindow()->Top(), Over(fWithout, 20, 150).Y + 20);
  // With the button held (a grid's column width dragged) the control's calls show nothing, and
  // nothing shows after the release.
  TMouseInjector::Down(mbLeft, Over(fWithout, 20, 150));
  ProcessMessages();
  for (const int y : {120, 60, 20}) {
    TMouseInjector::Move(Over(fWithout, 20, y));
    ProcessMessages();
    EXPECT_FALSE(HintShowing()) << "held over " << y;
  }
  TMouseInjector::Up(mbLeft, Over(fWithout, 20, 20));
  Wait(100);
  EXPECT_FALSE(HintShowing());
}

// Several lines show whole, in the form's picture; the hint's size follows the monitor's density.
TEST_F(HintsTest, AHintOfSeveralLinesShowsEveryLineOverItsFormAtTheDensity) {
  fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1040), true, 96},
                        TMonitorInfo{Rect(1920, 0, 3840, 1080), Rect(1920, 0, 3840, 1080), false, 192}});
  TForm* form = NewForm(100, 100);
  TMouseInjector::Move(Over(fWith));
  Wait(Application()->HintPause);
  ASSERT_TRUE(HintShowing());
  const int oneLine = Application()->HintWindow()->Height();
  const int oneWidth = Application()->HintWindow()->Width();
  Away();
  fWith->SetHint(u"Saves the order\nand sends it to the bank");
  TMouseInjector::Move(Over(fWith));
  Wait(Application()->HintPause);
  ASSERT_TRUE(HintShowing());
  THintWindow* hint = Application()->HintWindow();
  const int lineHeight = oneLine - 8;  // the border and the margin above and below the text
  EXPECT_EQ(hint->Height(), oneLine + lineHeight);
  EXPECT_GT(hint->Width(), oneWidth);

  // In the form's picture: the hint's background, and text in its second line.
  const std::string file = (std::filesystem::path(::testing::TempDir()) / "kx-hint.png").string();
  RenderFormToPng(*form, String(file.begin(), file.end()));
  TSurfaceRef picture(cairo_image_surface_create_from_png(file.c_str()));
  std::filesystem::remove(file);
  const TPoint origin = Point(hint->Left() - form->Left(), hint->Top() - form->Top());
  EXPECT_EQ(picture.RawPixel(origin.X + 2, origin.Y + 2) | 0xFF000000u, ColorToPixel(ColorToRGB(clInfoBk)));
  int dark = 0;
  for (int y = origin.Y + 3 + lineHeight; y < origin.Y + hint->Height() - 3; ++y)
    for (int x = origin.X + 5; x < origin.X + hint->Width() - 5; ++x)
      if ((picture.RawPixel(x, y) & 0xFF) < 0x60) ++dark;
  EXPECT_GT(dark, 20) << "the second line's text";
  Away();

  // The same hint on the monitor at 192 pixels per inch: twice as large, twice as far below.
  TForm* right = NewForm(2000, 100);
  right->Show();
  ProcessMessages();
  fWith->SetHint(u"Saves the order");
  const TPoint at = Over(fWith);
  TMouseInjector::Move(at);
  Wait(Application()->HintPause);
  ASSERT_TRUE(HintShowing());
  EXPECT_EQ(Application()->HintWindow()->Top(), at.Y + 40);
  EXPECT_NEAR(Application()->HintWindow()->Height(), 2 * oneLine, 2);
  EXPECT_NEAR(Application()->HintWindow()->Width(), 2 * oneWidth, 6);
}

// A hint kept from running off the monitor, and a control freed while its hint waits.
TEST_F(HintsTest, TheHintStaysOnTheMonitorAndAFreedControlLeavesNothingBehind) {
  TForm* form = NewForm(1500, 700);
  form->SetBounds(1500, 700, 400, 360);
  fWith->SetBounds(10, 10, 380, 320);
  ProcessMessages();
  // Near the work area's bottom right corner (1920, 1040).
  const TPoint at = Over(fWith, 370, 1030 - fWith->ClientToScreen(Point(0, 0)).Y);
  ASSERT_EQ(at.Y, 1030);
  ASSERT_GT(at.X, 1850);
  TMouseInjector::Move(at);
  Wait(Application()->HintPause);
  ASSERT_TRUE(HintShowing());
  const TRect bounds = Application()->HintWindow()->BoundsRect();
  EXPECT_LE(bounds.Right, 1920);
  EXPECT_LE(bounds.Bottom, 1040);
  EXPECT_LT(bounds.Bottom, at.Y) << "above the pointer, with no room below";

  Away();
  TMouseInjector::Move(Over(fWith));
  delete fWith;
  Wait(Application()->HintPause);
  EXPECT_FALSE(HintShowing());
  EXPECT_EQ(Application()->HintControl(), nullptr);
}

// The caret blinks at the blink time on the tree's clock, shows again at once on a key or a
// click, and always shows in a picture of its form.
class CaretBlinkTest : public HintsTest {
 protected:
  // The caret's pixels within the empty focused edit, on the window's surface.
  int CaretPixels(TForm& AForm, TEdit& AEdit) {
    const auto context = fBackend.WindowContext(AForm.Handle());
    const TSurfaceRef& surface = context->Surface();
    cairo_surface_flush(surface.get());
    const TPoint at = Point(AEdit.ClientOrigin().X - AForm.Left(), AEdit.ClientOrigin().Y - AForm.Top());
    int dark = 0;
    for (int y = at.Y + 1; y < at.Y + AEdit.ClientHeight() - 1; ++y)
      for (int x = at.X + 1; x < at.X + AEdit.ClientWidth() - 1; ++x)
        if ((surface.RawPixel(x, y) & 0xFF) < 0x60) ++dark;
    return dark;
  }
};

TEST_F(CaretBlinkTest, TheCaretBlinksOnTheClockAndShowsAgainOnAKeyOrAClick) {
  TForm* form = NewForm(100, 100);
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  edit->SetBounds(10, 220, 150, 24);
  auto* other = new TEdit(form);
  other->SetParent(form);
  other->SetBounds(200, 220, 150, 24);
  edit->SetFocus();
  ProcessMessages();

  // Offscreen, without a blink time of the program's, the caret is steady.
  EXPECT_EQ(GetCaretBlinkTime(), INFINITE);
  const int shown = CaretPixels(*form, *edit);
  EXPECT_GT(shown, 5);
  Wait(2000);
  EXPECT_EQ(CaretPixels(*form, *edit), shown);

  SetCaretBlinkTime(500);
  EXPECT_EQ(GetCaretBlinkTime(), 500u);
  ProcessMessages();
  const auto caretAfter = [&](std::uint64_t AMilliseconds, TEdit* AEdit = nullptr) {
    Wait(AMilliseconds);
    return CaretPixels(*form, AEdit != nullptr ? *AEdit : *edit);
  };
  EXPECT_EQ(caretAfter(499), shown);
  EXPECT_EQ(caretAfter(1), 0) << "hidden after the blink time";
  EXPECT_FALSE(CaretBlinkShown(edit->Handle()));
  {
    const std::string file = (std::filesystem::path(::testing::TempDir()) / "kx-caret.png").string();
    RenderFormToPng(*form, String(file.begin(), file.end()));
    TSurfaceRef picture(cairo_image_surface_create_from_png(file.c_str()));
    std::filesystem::remove(file);
    const TPoint at = Point(edit->ClientOrigin().X - form->Left(), edit->ClientOrigin().Y - form->Top());
    int dark = 0;
    for (int y = at.Y + 1; y < at.Y + edit->ClientHeight() - 1; ++y)
      for (int x = at.X + 1; x < at.X + edit->ClientWidth() - 1; ++x)
        if ((picture.RawPixel(x, y) & 0xFF) < 0x60) ++dark;
    EXPECT_EQ(dark, shown) << "the picture shows the caret";
  }
  EXPECT_EQ(caretAfter(500), shown) << "shown again";
  EXPECT_EQ(caretAfter(500), 0);

  struct TCase {
    const char* Name;
    std::function<void()> Act;
  };
  const TCase restarts[] = {
      {"a key", [] { TKeyInjector::KeyStroke(VK_HOME); }},
      {"a click", [&] { TMouseInjector::Click(edit->ClientToScreen(Point(5, 5))); }},
  };
  for (const TCase& c : restarts) {
    SCOPED_TRACE(c.Name);
    // Wherever the blink stands: hidden here.
    while (CaretPixels(*form, *edit) != 0) Wait(100);
    Wait(200);
    c.Act();
    ProcessMessages();
    EXPECT_EQ(CaretPixels(*form, *edit), shown) << "at once";
    EXPECT_EQ(caretAfter(499), shown) << "the blink started over";
    EXPECT_EQ(caretAfter(1), 0);
  }

  // The focus gone, the caret draws nowhere and the blink stops; the next edit's caret starts shown.
  other->SetFocus();
  ProcessMessages();
  EXPECT_EQ(CaretPixels(*form, *edit), 0);
  EXPECT_GT(CaretPixels(*form, *other), 5);
  EXPECT_GT(caretAfter(499, other), 5);
  EXPECT_EQ(caretAfter(1, other), 0);
  SetCaretBlinkTime(0);
  ProcessMessages();
  EXPECT_EQ(GetCaretBlinkTime(), INFINITE) << "the display's again";
  EXPECT_GT(CaretPixels(*form, *other), 5) << "shown at once";
  EXPECT_GT(caretAfter(1000, other), 5);
}

}  // namespace
}  // namespace kx::test
