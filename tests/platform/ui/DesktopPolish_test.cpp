// The kernel's controls as a desktop user meets them, driven through the mouse and key
// injectors: a list's scroll-bar thumb dragged, the caret of a window the display deactivated,
// and a disabled edit's text and pointer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/ui/Controls.h"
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

}  // namespace
}  // namespace kx::test::desktop_polish
