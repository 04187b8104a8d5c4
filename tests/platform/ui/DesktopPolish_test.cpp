// The kernel's controls as a desktop user meets them, driven through the mouse and key
// injectors: a list's scroll-bar thumb dragged, the caret of a window the display deactivated,
// and a disabled edit's text and pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Graphics.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DisplayPlugin.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/StdCtrls.h"

namespace kx::test::desktop_polish {
namespace {

class DesktopPolish : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    SetDisplayBackend(&fBackend);
    fForm = new TForm(Application());
    fForm->SetBounds(100, 100, 400, 300);
  }
  TOffscreenBackend fBackend;
  TCustomForm* fForm = nullptr;
};

// A combo box's drop-down list with more items than it shows: its thumb, dragged down, moves the
// rows with it while it is held, and they stay where it is let go.
TEST_F(DesktopPolish, AListsThumbDraggedScrollsItsRowsWithIt) {
  auto* combo = new TComboBox(fForm);
  combo->SetParent(fForm);
  for (int i = 0; i < 40; ++i) combo->AddItem(u"Item " + IntToStr(i));
  fForm->Show();
  combo->SetFocus();
  TKeyInjector::KeyStroke(VK_F4);
  ASSERT_TRUE(combo->DroppedDown());
  TComboBoxList* list = combo->ListWindow();
  TScrollBarLayout layout;
  ASSERT_TRUE(GetScrollBarLayout(list->Handle(), SB_VERT, layout));
  ASSERT_FALSE(layout.Thumb.IsEmpty());
  const TRect edges = list->NonClientEdges();
  const TPoint origin = list->ClientToScreen(Point(-edges.Left, -edges.Top));
  const int x = origin.X + (layout.Thumb.Left + layout.Thumb.Right) / 2;
  const int from = origin.Y + (layout.Thumb.Top + layout.Thumb.Bottom) / 2;
  const int to = from + (layout.LineDown.Top - layout.Thumb.Bottom) / 2;
  TMouseInjector::Down(mbLeft, Point(x, from));
  std::vector<int> tops;
  for (int y = from; y <= to; y += 4) {
    TMouseInjector::Move(Point(x, y), {ssLeft});
    tops.push_back(list->TopIndex());
  }
  TMouseInjector::Move(Point(x, to), {ssLeft});
  const int held = list->TopIndex();
  EXPECT_GT(held, 5) << "the rows moved while the thumb was held";
  EXPECT_LT(held, 40 - 8);
  EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));
  TMouseInjector::Up(mbLeft, Point(x, to));
  EXPECT_EQ(list->TopIndex(), held);
  TScrollInfo info;
  info.fMask = SIF_POS;
  GetScrollInfo(list->Handle(), SB_VERT, info);
  EXPECT_EQ(info.nPos, held) << "the bar shows where the rows are";
  // The arrows and the track scroll it too.
  Advance(1000);
  TMouseInjector::Click(Point(x, origin.Y + layout.LineUp.Top + 2));
  EXPECT_EQ(list->TopIndex(), held - 1);
  EXPECT_TRUE(combo->DroppedDown());
  TKeyInjector::KeyStroke(VK_ESCAPE);
}

// A disabled edit, memo and combo box draw their text in the platform's disabled text colour, and
// the pointer over each is the arrow; enabled, the text is the font's and the pointer the edit's.
TEST_F(DesktopPolish, ADisabledEditsTextIsGreyAndThePointerOverItTheArrow) {
  struct TCase {
    const char* Name;
    std::function<TWinControl*(TCustomForm*)> Make;
    TCursor EnabledCursor;
  };
  const TCase cases[] = {
      {"edit",
       [](TCustomForm* AForm) {
         auto* edit = new TEdit(AForm);
         edit->SetText(u"/tmp/hotove");
         return static_cast<TWinControl*>(edit);
       },
       crIBeam},
      {"memo",
       [](TCustomForm* AForm) {
         auto* memo = new TMemo(AForm);
         memo->SetLines({u"/tmp/hotove", u"/tmp/nove"});
         return static_cast<TWinControl*>(memo);
       },
       crIBeam},
      {"combo box's edit",
       [](TCustomForm* AForm) {
         auto* combo = new TComboBox(AForm);
         combo->AddItem(u"/tmp/hotove");
         combo->SetItemIndex(0);
         return static_cast<TWinControl*>(combo);
       },
       crDefault},
  };
  const TColor grey = ColorToRGB(clGrayText);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TWinControl* control = c.Make(fForm);
    control->SetParent(fForm);
    control->SetBounds(10, 10, 200, 60);
    fForm->Show();
    // The darkest ink of the text part (a combo box's button left out), and whether it is grey.
    const auto ink = [&] {
      auto dc = TDeviceContext::Create(control->Width(), control->Height());
      control->PaintTo(dc.get(), 0, 0);
      TColor darkest = clWhite;
      int least = 3 * 255 + 1;
      for (int y = 3; y < control->Height() - 3; ++y)
        for (int x = 3; x < control->Width() / 2; ++x) {
          const TColor color = PixelToColor(dc->Surface().RawPixel(x, y));
          const int sum = (color & 0xFF) + ((color >> 8) & 0xFF) + ((color >> 16) & 0xFF);
          if (sum < least) least = sum, darkest = color;
        }
      return darkest;
    };
    const TPoint over = control->ClientToScreen(Point(20, 10));
    EXPECT_EQ(ink(), ColorToRGB(clWindowText));
    TMouseInjector::Move(over);
    if (c.EnabledCursor != crDefault) EXPECT_EQ(fBackend.ShownCursor(fForm->Handle()), c.EnabledCursor);
    control->SetEnabled(false);
    EXPECT_EQ(ink(), grey);
    TMouseInjector::Move(Point(over.X + 1, over.Y));
    EXPECT_EQ(fBackend.ShownCursor(fForm->Handle()), crArrow);
    delete control;
  }
}

// The display tells the kernel which window has the keyboard, as the X11 plugin does: while
// another program's window has it, the focused edit's caret hides and does not blink; a popup of
// ours with it (a drop-down) leaves the caret shown; back in the window, the caret shows at once
// and blinks again. The control keeps the focus throughout.
TEST_F(DesktopPolish, TheCaretShowsOnlyWhileItsWindowHasTheDisplaysKeyboard) {
  auto* edit = new TEdit(fForm);
  edit->SetParent(fForm);
  edit->SetText(u"/tmp/hotove");
  auto* combo = new TComboBox(fForm);
  combo->SetParent(fForm);
  combo->SetTop(40);
  combo->AddItem(u"Zmazať");
  fForm->Show();
  edit->SetFocus();
  SetCaretBlinkTime(500);
  TDisplayHost* display = DisplayPluginHost();
  display->FocusChanged(fForm->Handle(), true);
  // The caret's state at each of several blink times.
  const auto states = [&] {
    std::vector<bool> shown;
    for (int i = 0; i < 4; ++i) {
      shown.push_back(CaretBlinkShown(edit->Handle()));
      Advance(500);
      ProcessMessages();
    }
    return shown;
  };
  EXPECT_EQ(states(), (std::vector<bool>{true, false, true, false}));

  display->FocusChanged(fForm->Handle(), false);
  EXPECT_EQ(states(), (std::vector<bool>{false, false, false, false}));
  EXPECT_TRUE(edit->Focused());

  // A popup of ours has it: its owner stays active. Another form of ours has it: not.
  display->FocusChanged(fForm->Handle(), true);
  combo->ListWindow()->HandleNeeded();
  display->FocusChanged(fForm->Handle(), false);
  display->FocusChanged(combo->ListWindow()->Handle(), true);
  EXPECT_TRUE(WindowHasDisplayFocus(edit->Handle()));
  auto* other = new TForm(Application());
  other->HandleNeeded();
  display->FocusChanged(combo->ListWindow()->Handle(), false);
  display->FocusChanged(other->Handle(), true);
  EXPECT_FALSE(WindowHasDisplayFocus(edit->Handle()));
  EXPECT_TRUE(WindowHasDisplayFocus(other->Handle()));

  display->FocusChanged(other->Handle(), false);
  display->FocusChanged(fForm->Handle(), true);
  EXPECT_EQ(states(), (std::vector<bool>{true, false, true, false}));
  delete other;
  SetCaretBlinkTime(0);
}

}  // namespace
}  // namespace kx::test::desktop_polish
