/*
 * Exercises the desktop services the UI layer supplies itself: fixed metrics, recorded beeps, the
 * clipboard, the caret and injected pan gestures. Window handles are allocated where ownership
 * matters, because the clipboard and the caret each remember the window that took them.
 */
#include "platform/ui/SystemServices.h"

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Input.h"

namespace kx::test {
namespace {

class SystemServicesTest : public UiTest {};

TEST_F(SystemServicesTest, MetricsAreTheFixedDesktopsAndBeepsAreRecorded) {
  // An index without a metric, here 9999, gives 0.
  const std::pair<int, int> metrics[] = {{SM_CXSCREEN, 1920}, {SM_CYSCREEN, 1080}, {SM_CXVSCROLL, 17},
                                         {SM_CYHSCROLL, 17},  {SM_CXEDGE, 2},      {SM_CXDOUBLECLK, 4},
                                         {SM_CYCAPTION, 23},  {SM_CXSMICON, 16},   {9999, 0}};
  for (const auto& [index, value] : metrics) EXPECT_EQ(GetSystemMetrics(index), value) << index;
  MessageBeep(0x10);
  // Beep takes no sound type and is recorded as 0xFFFFFFFF.
  Beep();
  EXPECT_EQ(RecordedBeeps(), (std::vector<std::uint32_t>{0x10, 0xFFFFFFFFu}));
  ClearRecordedBeeps();
  EXPECT_TRUE(RecordedBeeps().empty());
}

TEST_F(SystemServicesTest, TheClipboardKnowsItsOpenerAndOwnerAndCanRefuseToOpen) {
  const HWND a = AllocateHWnd(nullptr);
  const HWND b = AllocateHWnd(nullptr);
  ASSERT_TRUE(OpenClipboard(a));
  EXPECT_EQ(GetOpenClipboardWindow(), a);
  EXPECT_FALSE(OpenClipboard(b));  // held by a
  // Emptying makes the window that holds the clipboard open its owner, and the data set next stays
  // available after closing.
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_EQ(GetClipboardOwner(), a);
  EXPECT_TRUE(SetClipboardData(CF_TEXT, {'h', 'i', 0}));
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GetOpenClipboardWindow(), HWND{0});
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(SetClipboardData(CF_TEXT, {}));  // not open

  // Setting text through the clipboard object replaces the earlier contents, so CF_TEXT is no
  // longer available.
  Clipboard().SetAsText(u"Účet 42");
  EXPECT_EQ(Clipboard().AsText(), u"Účet 42");
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));

  // Two refusals are queued: the direct open uses up the first and SetAsText the second, which it
  // reports as an exception. The old text survives, and the read after that succeeds.
  FailClipboardOpens(2);
  EXPECT_FALSE(OpenClipboard(a));
  try {
    Clipboard().SetAsText(u"x");
    FAIL();
  } catch (const EClipboardException& e) {
    EXPECT_EQ(e.Message(), u"Cannot open clipboard");
  }
  EXPECT_EQ(Clipboard().AsText(), u"Účet 42");
  DeallocateHWnd(a);
  DeallocateHWnd(b);
}

// A new caret starts hidden. After it is shown, two hides need two shows, so one show leaves it
// invisible. A window that does not own the caret cannot show it.
TEST_F(SystemServicesTest, TheCaretBelongsToOneWindowAndCountsItsHides) {
  const HWND window = AllocateHWnd(nullptr);
  TPoint pos;
  EXPECT_FALSE(GetCaretPos(pos));
  ASSERT_TRUE(CreateCaret(window, 1, 14));
  EXPECT_FALSE(CaretVisible());
  EXPECT_TRUE(ShowCaret(window));
  EXPECT_TRUE(CaretVisible());
  EXPECT_TRUE(SetCaretPos(7, 3));
  ASSERT_TRUE(GetCaretPos(pos));
  EXPECT_EQ(pos, Point(7, 3));
  EXPECT_TRUE(HideCaret(window));
  EXPECT_TRUE(HideCaret(window));
  EXPECT_TRUE(ShowCaret(window));
  EXPECT_FALSE(CaretVisible());
  EXPECT_FALSE(ShowCaret(window + 1));
  EXPECT_EQ(CaretOwner(), window);
  EXPECT_TRUE(DestroyCaret());
  EXPECT_EQ(CaretOwner(), HWND{0});
  DeallocateHWnd(window);
}

// Takes gestures through its control style and keeps each one's kind and location. Gesture
// messages end here; all others go on to the inherited dispatch.
class TPanTarget : public TWinControl {
 public:
  explicit TPanTarget(TComponent* AOwner) : TWinControl(AOwner) {
    SetControlStyle(TControlStyle{csGestures, csPannable, csCaptureMouse, csClickEvents});
  }
  std::vector<std::pair<WPARAM, TPoint>> Seen;
  void Dispatch(TMessage& AMessage) override {
    if (AMessage.Msg == WM_GESTURE) {
      Seen.emplace_back(AMessage.WParam, reinterpret_cast<PGestureEventInfo>(AMessage.LParam)->Location);
      return;
    }
    TWinControl::Dispatch(AMessage);
  }
};

TEST_F(SystemServicesTest, APanGestureReachesThePannableControlUnderItsStart) {
  TWinControl root(nullptr);
  root.SetBounds(0, 0, 200, 200);
  auto* target = new TPanTarget(nullptr);
  target->SetParent(&root);
  target->SetBounds(10, 10, 100, 100);
  auto* inner = new TWinControl(nullptr);  // not pannable: the gesture goes to its parent
  inner->SetParent(target);
  inner->SetBounds(0, 0, 50, 50);
  root.HandleNeeded();
  // The start lies inside the inner control, which covers 10 to 60 in the root. The offsets add
  // up: 20, then 25, then 30 down. With the begin and the end that makes four messages, the end
  // repeating the last location. Locations are not relative to the target, or the first would be
  // (10, 10).
  TGestureInjector::Pan(Point(20, 20), {Point(0, 5), Point(0, 5)});
  ASSERT_EQ(target->Seen.size(), 4u);
  EXPECT_EQ(target->Seen[0], (std::pair<WPARAM, TPoint>{GID_BEGIN, Point(20, 20)}));
  EXPECT_EQ(target->Seen[2], (std::pair<WPARAM, TPoint>{GID_PAN, Point(20, 30)}));
  EXPECT_EQ(target->Seen[3], (std::pair<WPARAM, TPoint>{GID_END, Point(20, 30)}));
}

}  // namespace
}  // namespace kx::test
