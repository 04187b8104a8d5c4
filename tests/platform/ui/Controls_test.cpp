/*
 * Tests what controls share: the path of a message, the life of window handles, focus and tab
 * order, mouse and keyboard input, layout, inherited looks and painting. The fixture puts
 * recording controls under one root and collects their entries in one log, so most tests clear the
 * log, act, and compare the exact order of entries. Handles are made only on demand, which is why
 * many tests ask for one first. Input comes from injectors, and screen points include the root's
 * offset of 100, 100.
 */
#include "platform/ui/Controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/DisplayPlugin.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StyleHooks.h"

namespace kx::test {
namespace {

using TLog = std::vector<std::string>;

// Gives readable names to the messages that TRecordingControl logs; any other is shown as its
// number.
std::string MessageName(std::uint32_t AMsg) {
  switch (AMsg) {
    case WM_SETFOCUS: return "WM_SETFOCUS";
    case WM_KILLFOCUS: return "WM_KILLFOCUS";
    case CM_ENTER: return "CM_ENTER";
    case CM_EXIT: return "CM_EXIT";
    case WM_DESTROY: return "WM_DESTROY";
    case WM_NCDESTROY: return "WM_NCDESTROY";
    case WM_CREATE: return "WM_CREATE";
    case CM_MOUSEENTER: return "CM_MOUSEENTER";
    case CM_MOUSELEAVE: return "CM_MOUSELEAVE";
    default: return std::to_string(AMsg);
  }
}

// Records the messages it is interested in, at each stage a message passes.
class TRecordingControl : public TCustomControl {
 public:
  // AStages switches on the logging of messages from WM_USER upwards at each stage. It is off by
  // default, so that other tests find only window, focus and hover notices in the log.
  TRecordingControl(TComponent* AOwner, TLog* ALog, std::string AName, bool AStages = false)
      : TCustomControl(AOwner), fLog(ALog), fName(std::move(AName)), fStages(AStages) {
    SetBounds(0, 0, 50, 20);
    SetTabStop(true);
  }
  String ClassName() const override { return u"TRecordingControl"; }
  void WndProc(TMessage& AMessage) override {
    // Logged before the inherited method is called. That method asks the style hook, so this entry
    // comes before the hook's.
    if (fStages && AMessage.Msg >= WM_USER) Log("WndProc");
    TCustomControl::WndProc(AMessage);
  }
  void Dispatch(TMessage& AMessage) override {
    // The one stage message that is answered here. It returns without the inherited Dispatch, so
    // DefaultHandler does not see it, and 11 tells the test who answered.
    if (fStages && AMessage.Msg == WM_USER + 1) {
      Log("handler");
      AMessage.Result = 11;
      return;
    }
    switch (AMessage.Msg) {
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
      case CM_ENTER:
      case CM_EXIT:
      case WM_DESTROY:
      case WM_NCDESTROY:
      case WM_CREATE:
      case CM_MOUSEENTER:
      case CM_MOUSELEAVE:
        // The suffix shows whether the window is going for good or is only being replaced.
        Log(MessageName(AMessage.Msg) + (ControlState().Contains(csRecreating) ? " recreating" : ""));
        break;
      default:
        break;
    }
    // The entry is written first and the message then takes its normal course, so recording
    // changes nothing. In a nested destruction the parent's entry therefore stands before those of
    // its children.
    TCustomControl::Dispatch(AMessage);
  }
  void DefaultHandler(TMessage& AMessage) override {
    if (fStages && AMessage.Msg >= WM_USER) Log("DefaultHandler");
    TCustomControl::DefaultHandler(AMessage);
  }
  // Tests give controls different colours to tell by a pixel which one painted there.
  TColor PaintColor = clRed;

 protected:
  void Paint() override {
    Canvas().Brush().SetColor(PaintColor);
    Canvas().FillRect(Rect(0, 0, Width(), Height()));
  }

 private:
  void Log(const std::string& AText) {
    // The log may be null; the control then records nothing.
    if (fLog != nullptr) fLog->push_back(fName + ":" + AText);
  }
  TLog* fLog;
  std::string fName;
  bool fStages;
};

// The hook is made by a factory that receives only the control, so the log reaches it through this
// global. TearDown sets it back to null because the log belongs to one fixture object.
TLog* gHookLog = nullptr;

class TRecordingHook : public TStyleHook {
 public:
  using TStyleHook::TStyleHook;
  static const TStyleHookClassInfo* Class() {
    // One static record per class: registering and unregistering pass the same address, which
    // identifies the hook class.
    static const TStyleHookClassInfo info{u"TRecordingHook", [](TWinControl* c) -> TStyleHook* { return new TRecordingHook(c); }};
    return &info;
  }
  TStyleHookClass HookClass() const override { return Class(); }

 protected:
  // Sees a message before the control's handler does. Only WM_USER + 2 is marked as handled and
  // stops here with result 22; the others are logged and go on to the control.
  void WndProc(TMessage& AMessage) override {
    if (AMessage.Msg >= WM_USER && gHookLog != nullptr) gHookLog->push_back("hook");
    if (AMessage.Msg == WM_USER + 2) {
      AMessage.Result = 22;
      SetHandled(true);
    }
  }
};

// Behaves like the system style except that it does not count as one, which is what lets controls
// take hooks.
class TTestStyle : public TSystemStyleServices {
 public:
  String Name() const override { return u"Test"; }
  bool IsSystemStyle() const override { return false; }
};

class ControlsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    root = new TWinControl(nullptr);
    // The offset from the screen's corner keeps screen and client coordinates apart, so mixing
    // them up shows in the numbers.
    root->SetBounds(100, 100, 300, 200);
  }
  void TearDown() override {
    // Destroying the root can still cause messages that write to the log, so this happens while
    // the log member exists.
    delete root;
    gHookLog = nullptr;
    UiTest::TearDown();
  }
  // The new control has no owner, and its place in the tree is set by SetParent; without a given
  // parent it goes to the root.
  TRecordingControl* Add(const std::string& AName, TWinControl* AParent = nullptr, bool AStages = false) {
    auto* control = new TRecordingControl(nullptr, &log, AName, AStages);
    control->SetParent(AParent != nullptr ? AParent : root);
    return control;
  }
  TWinControl* root = nullptr;
  TLog log;
};

TEST_F(ControlsTest, AMessagePassesTheHookWndProcTheHandlerAndTheDefaultInThatOrder) {
  TTestStyle style;
  TStyleManager::SetStyle(&style);
  // Style and hook are registered before the control gets its handle, so that the hook is there
  // once the window exists.
  TStyleEngine::RegisterStyleHook(u"TRecordingControl", TRecordingHook::Class());
  gHookLog = &log;
  TRecordingControl* control = Add("c", nullptr, true);
  control->HandleNeeded();
  ASSERT_NE(control->StyleHook(), nullptr);
  // Making the handle has already logged messages, which do not belong to the comparison.
  log.clear();

  // The three calls end at three different stages: the first at the control's handler with 11, the
  // second at DefaultHandler with 0, the third at the hook with 22. The last goes through the
  // window handle and takes the same path as Perform.
  EXPECT_EQ(control->Perform(WM_USER + 1), 11);
  EXPECT_EQ(control->Perform(WM_USER + 3), 0);
  EXPECT_EQ(SendMessage(control->Handle(), WM_USER + 2), 22);
  // An override of WndProc runs before the one it overrides, where the hook is asked.
  EXPECT_EQ(log, (TLog{"c:WndProc", "hook", "c:handler", "c:WndProc", "hook", "c:DefaultHandler", "c:WndProc",
                       "hook"}));

  // A replaced window procedure sees the message before all of them.
  log.clear();
  // The former procedure is kept so that the new one can pass the message on and the test can put
  // it back.
  auto previous = control->WindowProc;
  control->WindowProc = [&](TMessage& AMessage) {
    log.push_back("subclass");
    previous(AMessage);
  };
  control->Perform(WM_USER + 1);
  EXPECT_EQ(log, (TLog{"subclass", "c:WndProc", "hook", "c:handler"}));
  control->WindowProc = previous;

  // The system look has no hooks: the control drops its hook when the style goes, and takes one
  // again when a custom style comes back.
  TStyleManager::SetStyle(u"Windows");
  EXPECT_EQ(control->StyleHook(), nullptr);
  TStyleManager::SetStyle(&style);
  EXPECT_NE(control->StyleHook(), nullptr);
  // The registration is shared by the whole process and would otherwise reach the tests that
  // follow.
  TStyleEngine::UnRegisterStyleHook(u"TRecordingControl", TRecordingHook::Class());
}

class THandlesNumber : public TObject, public TMessageHandler {
 public:
  void Dispatch(TMessage& AMessage) override {
    if (AMessage.Msg == 1690) {
      AMessage.Result = 1;
      return;
    }
    TMessageHandler::Dispatch(AMessage);
  }
};

TEST_F(ControlsTest, DispatchReachesAnyObjectThatHandlesMessages) {
  THandlesNumber handler;
  TObject plain;
  TMessage message = MakeMessage(1690);
  Dispatch(&handler, message);
  EXPECT_EQ(message.Result, 1);
  // The message is made anew because the first call left a 1 in Result.
  message = MakeMessage(1690);
  Dispatch(&plain, message);
  // A plain object is no message handler: the call does nothing and leaves the result at 0.
  EXPECT_EQ(message.Result, 0);
}

TEST_F(ControlsTest, AHandleIsMadeOnDemandParentFirstAndARecreatedOneKeepsTheState) {
  TRecordingControl* control = Add("c");
  EXPECT_FALSE(root->HandleAllocated());
  EXPECT_FALSE(control->HandleAllocated());
  // Asking for the child's handle makes the parent's window first, since a child window needs one
  // to be created in.
  const HWND handle = control->Handle();
  EXPECT_TRUE(root->HandleAllocated());
  EXPECT_EQ(GetParent(handle), root->Handle());
  EXPECT_EQ(FindControl(handle), control);

  control->SetCaption(u"Keep me");
  control->SetBounds(5, 6, 70, 30);
  control->SetFocus();
  log.clear();
  control->RecreateWnd();
  // The flag is still set while the new window is created and is gone by the time the focus
  // returns. CM_EXIT and CM_ENTER are missing, because for the control itself the focus never
  // moved elsewhere.
  EXPECT_EQ(log, (TLog{"c:WM_DESTROY recreating", "c:WM_NCDESTROY recreating", "c:WM_CREATE recreating",
                       "c:WM_SETFOCUS"}));
  EXPECT_NE(control->Handle(), handle);
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(control->Caption(), u"Keep me");
  EXPECT_EQ(control->BoundsRect(), Bounds(5, 6, 70, 30));
  EXPECT_TRUE(control->Focused());
  EXPECT_FALSE(control->ControlState().Contains(csRecreating));
}

TEST_F(ControlsTest, ScrollingPartOfAWindowPaintsItAgainUnlessNothingMoved) {
  TRecordingControl* control = Add("c");
  const HWND handle = control->Handle();
  // A new window is wholly invalid; clearing that first means that later invalidity comes from the
  // scrolling alone.
  ValidateWindow(handle);
  const TRect area = Rect(10, 10, 50, 40);
  EXPECT_TRUE(ScrollWindowEx(handle, 0, -5, &area, &area, SW_INVALIDATE));
  EXPECT_TRUE(IsWindowInvalid(handle));
  ValidateWindow(handle);
  // Left equals right, so there is nothing to move. The call still succeeds and leaves the window
  // valid.
  const TRect empty = Rect(10, 10, 10, 40);
  EXPECT_TRUE(ScrollWindow(handle, 5, 0, &empty, nullptr));
  EXPECT_FALSE(IsWindowInvalid(handle));
  // The clip lies outside the scrolled area, and where the two do not meet nothing is moved or
  // repainted.
  const TRect elsewhere = Rect(60, 60, 70, 70);
  EXPECT_TRUE(ScrollWindowEx(handle, 5, 0, &area, &elsewhere, SW_INVALIDATE | SW_ERASE));
  EXPECT_FALSE(IsWindowInvalid(handle));
  // Without rectangles the whole client area scrolls.
  EXPECT_TRUE(ScrollWindow(handle, 5, 0, nullptr, nullptr));
  EXPECT_TRUE(IsWindowInvalid(handle));
  control->DestroyHandle();
  EXPECT_FALSE(ScrollWindow(handle, 5, 0, nullptr, nullptr));
}

TEST_F(ControlsTest, AChildLosesItsHandleWhenItsParentsWindowGoesFirst) {
  TRecordingControl* panel = Add("panel");
  TRecordingControl* child = Add("child", panel);
  child->HandleNeeded();
  log.clear();
  DestroyWindow(panel->Handle());
  // The child's two notices lie between those of the panel: the parent hears of its end first, and
  // its WM_NCDESTROY comes last, when the child's window is gone.
  EXPECT_EQ(log, (TLog{"panel:WM_DESTROY", "child:WM_DESTROY", "child:WM_NCDESTROY", "panel:WM_NCDESTROY"}));
  EXPECT_FALSE(panel->HandleAllocated());
  EXPECT_FALSE(child->HandleAllocated());
  // A new one comes when asked.
  EXPECT_TRUE(IsWindow(child->Handle()));
}

TEST_F(ControlsTest, FocusNoticesComeInThePlatformsOrder) {
  TRecordingControl* a = Add("a");
  TRecordingControl* panel = Add("panel");
  TRecordingControl* b = Add("b", panel);
  root->HandleNeeded();
  // Drops the entries for the creation of the windows.
  log.clear();
  a->SetFocus();
  EXPECT_EQ(log, (TLog{"a:WM_SETFOCUS", "a:CM_ENTER"}));
  log.clear();
  b->SetFocus();
  // The windows hear of the change first; only then do the controls get their notices, leaving
  // ones before entering ones. Entering goes from the outside in, so the panel comes before b.
  EXPECT_EQ(log, (TLog{"a:WM_KILLFOCUS", "b:WM_SETFOCUS", "a:CM_EXIT", "panel:CM_ENTER", "b:CM_ENTER"}));
  EXPECT_TRUE(b->Focused());
  EXPECT_EQ(root->FocusedControl(), b);
  log.clear();
  a->SetFocus();
  // Leaving goes the other way, from the inside out: b before its panel.
  EXPECT_EQ(log, (TLog{"b:WM_KILLFOCUS", "a:WM_SETFOCUS", "b:CM_EXIT", "panel:CM_EXIT", "a:CM_ENTER"}));
}

TEST_F(ControlsTest, TabMovesAlongTheTabOrderSkippingWhatCannotTakeFocus) {
  TRecordingControl* first = Add("first");
  TRecordingControl* second = Add("second");
  TRecordingControl* third = Add("third");
  TRecordingControl* fourth = Add("fourth");
  // Moving one control to the front shifts the others back by one, which gives third the order 3.
  fourth->SetTabOrder(0);  // fourth, first, second, third
  second->SetEnabled(false);
  third->SetTabStop(true);
  fourth->SetTabStop(false);
  EXPECT_EQ(fourth->TabOrder(), 0);
  EXPECT_EQ(third->TabOrder(), 3);

  first->SetFocus();
  struct TStep {
    std::uint16_t Key;
    TShiftState Shift;
    TWinControl* Focused;
  };
  // Only first and third can be reached: second is disabled and fourth is no tab stop. From third,
  // Tab goes past the end, skips fourth and arrives at first; with Shift the same way is walked
  // backwards.
  const TStep steps[] = {{VK_TAB, {}, third}, {VK_TAB, {}, first}, {VK_TAB, {ssShift}, third}, {VK_TAB, {ssShift}, first}};
  for (const TStep& step : steps) {
    TKeyInjector::KeyStroke(step.Key, step.Shift);
    EXPECT_TRUE(step.Focused->Focused());
  }
  // A control that wants Tab keeps it.
  bool gotTab = false;
  first->OnKeyDown = [&](TObject*, std::uint16_t& AKey, TShiftState) { gotTab = AKey == VK_TAB; };
  first->WindowProc = [first](TMessage& AMessage) {
    // Tab handling asks the focused control which keys it wants. With this answer Tab becomes an
    // ordinary key for it, so the focus stays and OnKeyDown receives the key.
    if (AMessage.Msg == WM_GETDLGCODE) {
      AMessage.Result = DLGC_WANTTAB;
      return;
    }
    first->WndProc(AMessage);
  };
  TKeyInjector::KeyStroke(VK_TAB);
  EXPECT_TRUE(first->Focused());
  EXPECT_TRUE(gotTab);
}

// What the kernel tells a window of itself: its frame (WM_NCCALCSIZE, with the window's
// rectangle turned into the client area's), its showing (CM_SHOWINGCHANGED when a parent is
// shown or hidden) and a disabled window's loss of the focus.
TEST_F(ControlsTest, TheKernelTellsAWindowOfItsFrameItsShowingAndItsEnabledState) {
  TRecordingControl* child = Add("child");
  std::vector<std::uint32_t> seen;
  TRect client;
  child->WindowProc = [&](TMessage& AMessage) {
    // The control handles the message first, so the rectangle read below is the one it has
    // adjusted.
    child->WndProc(AMessage);
    if (AMessage.Msg != WM_NCCALCSIZE && AMessage.Msg != CM_SHOWINGCHANGED) return;
    seen.push_back(AMessage.Msg);
    if (AMessage.Msg == WM_NCCALCSIZE) client = *reinterpret_cast<TRect*>(AMessage.LParam);
  };
  root->HandleNeeded();
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{WM_NCCALCSIZE}));
  EXPECT_EQ(client, child->BoundsRect());
  seen.clear();
  child->SetBounds(5, 6, 70, 30);
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{WM_NCCALCSIZE}));
  // The rectangle is in the parent's coordinates: 5 + 70 = 75 and 6 + 30 = 36. Without a border
  // the client area equals the bounds.
  EXPECT_EQ(client, Rect(5, 6, 75, 36));
  seen.clear();
  root->SetVisible(false);
  root->SetVisible(true);
  // One notice for hiding and one for showing, though only the parent's visibility was changed.
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{CM_SHOWINGCHANGED, CM_SHOWINGCHANGED}));

  child->SetFocus();
  ASSERT_TRUE(child->Focused());
  child->SetEnabled(false);
  EXPECT_FALSE(child->Focused());
  EXPECT_FALSE(child->CanFocus());
  // The procedure refers to locals of this test, which are gone when TearDown destroys the
  // control.
  child->WindowProc = nullptr;
}

TEST_F(ControlsTest, AControlThatCannotTakeFocusRefusesIt) {
  TRecordingControl* hidden = Add("hidden");
  hidden->SetVisible(false);
  try {
    hidden->SetFocus();
    FAIL() << "focus was taken";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), u"Cannot focus a disabled or invisible window");
  }
}

TEST_F(ControlsTest, KeysReachTheFocusedControlWithTheirShiftState) {
  TRecordingControl* edit = Add("edit");
  edit->SetFocus();
  std::vector<std::string> seen;
  edit->OnKeyDown = [&](TObject*, std::uint16_t& AKey, TShiftState AShift) {
    seen.push_back("down " + std::to_string(AKey) + (AShift.Contains(ssCtrl) ? " ctrl" : ""));
    // The global key state must agree with the shift state passed to the handler; a negative value
    // means that the key is down.
    EXPECT_EQ(GetKeyState(VK_CONTROL) < 0, AShift.Contains(ssCtrl));
  };
  edit->OnKeyPress = [&](TObject*, char16_t& AKey) { seen.push_back(std::string("press ") + static_cast<char>(AKey)); };
  edit->OnKeyUp = [&](TObject*, std::uint16_t& AKey, TShiftState) { seen.push_back("up " + std::to_string(AKey)); };
  TKeyInjector::KeyStroke('C', {ssCtrl});
  TKeyInjector::TypeText(u"aB");
  // Ctrl+C gives a key down and a key up but no character. For typed text the character arrives
  // between the two, in the case that was typed.
  EXPECT_EQ(seen, (std::vector<std::string>{"down 67 ctrl", "up 67", "down 65", "press a", "up 65", "down 66", "press B",
                                            "up 66"}));
  // The stroke has to let go of its modifier, or later keys would still count as pressed with
  // Ctrl.
  EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
}

// A backend tells the kernel which modifiers the window system holds: a release the kernel never
// saw (it went to a window that took no input) leaves nothing held, and no control hears of it.
TEST_F(ControlsTest, TheModifiersFollowTheWindowSystemWithoutAMessage) {
  TRecordingControl* edit = Add("edit");
  edit->SetFocus();
  std::vector<std::string> seen;
  edit->WindowProc = [&](TMessage& AMessage) {
    // This range covers the ordinary and the system key messages, so Alt would be noticed too.
    if (AMessage.Msg >= WM_KEYDOWN && AMessage.Msg <= WM_SYSCHAR) seen.push_back(std::to_string(AMessage.Msg));
    edit->WndProc(AMessage);
  };
  TShiftState shiftOfKey;
  edit->OnKeyDown = [&](TObject*, std::uint16_t&, TShiftState AShift) { shiftOfKey = AShift; };
  TDisplayHost& host = *DisplayPluginHost();
  const struct {
    const char* Name;
    std::vector<std::uint16_t> Pressed;  // through the key injector first
    TShiftState Held;                    // then what the window system holds
  } cases[] = {
      {"Alt pressed, let go elsewhere", {VK_MENU}, {}},
      {"Shift and Ctrl held, pressed elsewhere", {}, {ssShift, ssCtrl}},
      {"the left Shift pressed, still held", {VK_LSHIFT}, {ssShift}},
      {"the left Ctrl pressed, let go elsewhere", {VK_LCONTROL}, {}},
      {"Alt pressed, Shift and Alt held", {VK_MENU}, {ssShift, ssAlt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const std::uint16_t key : c.Pressed) TKeyInjector::KeyDown(key);
    // The presses before do send messages; only what ModifiersChanged itself causes is to be
    // counted.
    seen.clear();
    host.ModifiersChanged(c.Held);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(KeyboardStateToShiftState(), c.Held);
    // The next key has the modifiers held, and no others.
    TKeyInjector::KeyDown('A');
    EXPECT_EQ(shiftOfKey, c.Held);
    TKeyInjector::KeyUp('A');
    // Lets go of everything, so that the next case starts with no modifier held.
    host.ModifiersChanged({});
    EXPECT_EQ(KeyboardStateToShiftState(), TShiftState{});
  }
  edit->WindowProc = nullptr;
  edit->OnKeyDown = nullptr;
}

TEST_F(ControlsTest, QueuedCharactersLetAHandlerPeekAtTheNextOne) {
  TRecordingControl* edit = Add("edit");
  edit->SetFocus();
  std::string seen;
  edit->OnKeyPress = [&](TObject*, char16_t& AKey) {
    TWindowMsg next;
    // The last argument leaves the character in the queue, so it is still delivered afterwards.
    const bool more = PeekMessage(next, edit->Handle(), WM_CHAR, WM_CHAR, false);
    seen += static_cast<char>(AKey);
    seen += more ? static_cast<char>(next.wParam) : '.';
  };
  // A CN_CHAR handler that answers non-zero keeps the character from the control.
  edit->WindowProc = [edit](TMessage& AMessage) {
    if (AMessage.Msg == CN_CHAR && AMessage.WParam == u'x') {
      AMessage.Result = 1;
      return;
    }
    edit->WndProc(AMessage);
  };
  TKeyInjector::PostText(u"abxc");
  // Posted text waits in the queue; the handler runs only once messages are processed.
  EXPECT_TRUE(seen.empty());
  ProcessMessages();
  // Each delivered character adds itself and its successor: a gives "ab", b gives "bx", c gives
  // "c." as nothing follows. The x is seen by the peek but never delivered.
  EXPECT_EQ(seen, "abbxc.");
}

// Click and double click have separate counters, so that two sources can be told apart.
struct TClicks {
  int Clicks = 0;
  int DoubleClicks = 0;
  void Click(void*) { ++Clicks; }
  void DoubleClick(void*) { ++DoubleClicks; }
};

// A control without a window of its own: it is painted and gets its mouse input by way of its
// parent.
class TLabelLike : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;

 protected:
  void Paint() override {
    Canvas().Brush().SetColor(clBlue);
    Canvas().FillRect(Rect(0, 0, Width(), Height()));
  }
};

TEST_F(ControlsTest, MouseClicksDoubleClicksEnterAndLeaveAndCapture) {
  root->HandleNeeded();
  TRecordingControl* button = Add("button");
  button->SetBounds(10, 10, 50, 20);  // screen 110..160, 110..130
  auto* label = new TLabelLike(nullptr);
  label->SetParent(root);
  label->SetBounds(100, 10, 40, 20);  // screen 200..240
  TClicks clicks;
  button->OnClick = TNotifyEvent::Of<&TClicks::Click>(&clicks);
  button->OnDblClick = TNotifyEvent::Of<&TClicks::DoubleClick>(&clicks);
  label->OnClick = TNotifyEvent::Of<&TClicks::Click>(&clicks);

  EXPECT_EQ(FindControlAtPoint(Point(120, 115)), button);
  EXPECT_EQ(FindControlAtPoint(Point(210, 115)), label);
  // The root covers 100 to 300 vertically and the lower bound is outside, so y = 300 just misses
  // it.
  EXPECT_EQ(FindControlAtPoint(Point(105, 300)), nullptr);

  log.clear();
  TMouseInjector::Move(Point(120, 115));
  TMouseInjector::Move(Point(300, 250));
  EXPECT_EQ(log, (TLog{"button:CM_MOUSEENTER", "button:CM_MOUSELEAVE"}));

  TMouseInjector::Click(Point(120, 115));
  EXPECT_EQ(clicks.Clicks, 1);
  // Exactly the double-click time still counts, and so does a shift by one pixel; one millisecond
  // more, further down, does not.
  Advance(GetDoubleClickTime());
  TMouseInjector::Click(Point(121, 116));
  EXPECT_EQ(clicks.DoubleClicks, 1);
  Advance(GetDoubleClickTime() + 1);
  TMouseInjector::Click(Point(120, 115));
  EXPECT_EQ(clicks.DoubleClicks, 1);
  // Three clicks in all: the second one ran both OnClick and OnDblClick.
  EXPECT_EQ(clicks.Clicks, 3);

  // A graphic control receives its clicks through its parent, in its own coordinates.
  int labelX = -1;
  label->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int X, int) { labelX = X; };
  // Enough time passes that this press is not taken as the second half of a double click.
  Advance(1000);
  TMouseInjector::Click(Point(205, 115));
  // The screen point 205 less the label's left edge at 200.
  EXPECT_EQ(labelX, 5);
  EXPECT_EQ(clicks.Clicks, 4);

  // Pressed on the button, released outside: no click, and the moves went to the button.
  int moves = 0;
  button->OnMouseMove = [&](TObject*, TShiftState, int, int) { ++moves; };
  Advance(1000);
  TMouseInjector::Down(mbLeft, Point(120, 115));
  EXPECT_EQ(GetCaptureControl(), button);
  TMouseInjector::Move(Point(220, 180));
  TMouseInjector::Up(mbLeft, Point(220, 180));
  // While the button is pressed it holds the capture, so a move far outside still reaches it.
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(clicks.Clicks, 4);
  EXPECT_EQ(GetCaptureControl(), nullptr);
}

struct TAlignCase {
  const char* Name;
  TAlign Align;
  bool WithMargins;
  TRect Expected;
};

TEST_F(ControlsTest, TheAlignPassPlacesEachAlignmentInTurn) {
  // Client 300 x 200; the parent's padding takes 5 on each side.
  root->Padding().SetBounds(5, 5, 5, 5);
  // Each row uses up space for the rows after it. The two top controls end at 25 and, with margins
  // of 3, at 28 + 20 + 3 = 51, where left begins. The right one stands at 295 - 3 = 292 and leaves
  // 242 - 3 = 239 as the edge for the client control, which takes what remains.
  const TAlignCase cases[] = {
      {"top", alTop, false, Rect(5, 5, 295, 25)},
      {"top with margins", alTop, true, Rect(8, 28, 292, 48)},
      {"bottom", alBottom, false, Rect(5, 175, 295, 195)},
      {"left", alLeft, false, Rect(5, 51, 55, 175)},
      {"right", alRight, true, Rect(242, 54, 292, 172)},
      {"client", alClient, false, Rect(55, 51, 239, 175)},
  };
  std::vector<TRecordingControl*> controls;
  for (const TAlignCase& c : cases) {
    TRecordingControl* control = Add(c.Name);
    control->SetBounds(0, 1000, 50, 20);  // below everything: the last of its alignment
    control->SetAlignWithMargins(c.WithMargins);
    control->SetAlign(c.Align);
    controls.push_back(control);
  }
  // Compared only after all controls are in place, because each new one starts the layout again.
  for (std::size_t i = 0; i < controls.size(); ++i) EXPECT_EQ(controls[i]->BoundsRect(), cases[i].Expected) << cases[i].Name;

  // Alignment waits while disabled and is done once when enabled again.
  root->DisableAlign();
  root->SetBounds(100, 100, 400, 300);
  EXPECT_EQ(controls[5]->BoundsRect(), cases[5].Expected);
  root->EnableAlign();
  // The parent grew by 100 in both directions, and the client control takes it all: 239 becomes
  // 339 and 175 becomes 275.
  EXPECT_EQ(controls[5]->BoundsRect(), Rect(55, 51, 339, 275));
}

TEST_F(ControlsTest, AnchorsAndConstraintsFollowTheParentsSize) {
  struct TCase {
    const char* Name;
    TAnchors Anchors;
    TRect Expected;  // after the parent grows by 100 x 50
  };
  // Anchored on both sides a control stretches, on one side it keeps its distance to that side.
  // With no anchor it moves by half the growth: 20 + 50 = 70 and 30 + 25 = 55.
  const TCase cases[] = {
      {"left top", {akLeft, akTop}, Bounds(20, 30, 40, 10)},
      {"right bottom", {akRight, akBottom}, Bounds(120, 80, 40, 10)},
      {"left right", {akLeft, akTop, akRight}, Bounds(20, 30, 140, 10)},
      {"all", {akLeft, akTop, akRight, akBottom}, Bounds(20, 30, 140, 60)},
      {"none", {}, Bounds(70, 55, 40, 10)},
  };
  std::vector<TRecordingControl*> controls;
  for (const TCase& c : cases) {
    TRecordingControl* control = Add(c.Name);
    control->SetBounds(20, 30, 40, 10);
    control->SetAnchors(c.Anchors);
    controls.push_back(control);
  }
  root->SetBounds(100, 100, 400, 250);
  for (std::size_t i = 0; i < controls.size(); ++i) EXPECT_EQ(controls[i]->BoundsRect(), cases[i].Expected) << cases[i].Name;

  TRecordingControl* limited = Add("limited");
  limited->Constraints().MaxHeight = 40;
  limited->Constraints().MinWidth = 500;
  limited->SetAlign(alClient);
  // Constraints win over the alignment: the client area is 400 x 250, yet the width goes up to 500
  // and the height down to 40.
  EXPECT_EQ(limited->Width(), 500);
  EXPECT_EQ(limited->Height(), 40);
}

// Replaces the alignment by a simple row from left to right that keeps each control's size, and
// notes the rectangle it was given on each pass.
class TCustomAligned : public TWinControl {
 public:
  using TWinControl::TWinControl;
  std::vector<TRect> Rects;

 protected:
  void AlignControls(TControl*, TRect& ARect) override {
    Rects.push_back(ARect);
    int x = ARect.Left;
    for (int i = 0; i < ControlCount(); ++i) {
      Controls(i)->SetBounds(x, ARect.Top, Controls(i)->Width(), Controls(i)->Height());
      x += Controls(i)->Width();
    }
  }
};

TEST_F(ControlsTest, AControlCanReplaceTheAlignPass) {
  auto* row = new TCustomAligned(nullptr);
  row->SetParent(root);
  row->SetBounds(0, 0, 200, 50);
  row->SetBorderWidth(2);
  TRecordingControl* a = Add("a", row);
  TRecordingControl* b = Add("b", row);
  EXPECT_EQ(a->BoundsRect(), Bounds(2, 2, 50, 20));
  EXPECT_EQ(b->BoundsRect(), Bounds(52, 2, 50, 20));
  ASSERT_FALSE(row->Rects.empty());
  // The border of 2 has already been taken off the 200 x 50 when the override receives the
  // rectangle.
  EXPECT_EQ(row->Rects.back(), Rect(2, 2, 198, 48));
}

TEST_F(ControlsTest, ChangeScaleScalesBoundsMarginsAndOwnFonts) {
  TRecordingControl* c = Add("c");
  c->SetBounds(10, 21, 100, 33);
  c->Font().SetHeight(-12);
  c->ChangeScale(144, 96);
  // The factor is 144 / 96 = 1.5. The edges are scaled, not the size: the bottom is (21 + 33) *
  // 1.5 = 81, while the top is 31.5, rounded to 32. The height is therefore 49, where scaling 33
  // by itself would give 49.5.
  EXPECT_EQ(c->BoundsRect(), Rect(15, 32, 165, 81));
  EXPECT_EQ(c->Font().Height(), -18);
  // The default margin of 3 becomes 4.5 and is rounded up.
  EXPECT_EQ(c->Margins().Left(), 5);
}

TEST_F(ControlsTest, ParentFontAndColourReachChildrenUntilTheySetTheirOwn) {
  TRecordingControl* child = Add("child");
  child->SetParentColor(true);
  root->SetColor(clBtnFace);
  EXPECT_EQ(child->Color(), clBtnFace);
  root->Font().SetName(u"Tahoma");
  EXPECT_EQ(child->Font().Name(), u"Tahoma");
  EXPECT_TRUE(child->ParentFont());
  // Changing any part of the font ends the following for the whole font, which is why the name
  // stays Tahoma below.
  child->Font().SetHeight(-20);
  EXPECT_FALSE(child->ParentFont());
  root->Font().SetName(u"Arial");
  EXPECT_EQ(child->Font().Name(), u"Tahoma");
}

TEST_F(ControlsTest, PaintToDrawsTheControlAndItsChildrenAtTheirPlaces) {
  TRecordingControl* panel = Add("panel");
  panel->SetBounds(0, 0, 40, 40);
  panel->PaintColor = clLime;
  auto* label = new TLabelLike(nullptr);
  label->SetParent(panel);
  label->SetBounds(10, 10, 5, 5);
  TRecordingControl* inner = Add("inner", panel);
  inner->SetBounds(20, 20, 10, 10);
  auto context = TDeviceContext::Create(60, 60);
  panel->PaintTo(context.get(), 5, 5);
  // With the panel drawn at 5, 5 its own corner lies at 6, 6, the label begins at 15 and the inner
  // control at 25. The last point, 50, lies beyond the panel's end at 45 and keeps the white
  // background.
  EXPECT_EQ(PixelToColor(context->Surface().RawPixel(6, 6)), clLime);
  EXPECT_EQ(PixelToColor(context->Surface().RawPixel(16, 16)), clBlue);
  EXPECT_EQ(PixelToColor(context->Surface().RawPixel(26, 26)), clRed);
  EXPECT_EQ(PixelToColor(context->Surface().RawPixel(50, 50)), clWhite);
  EXPECT_FALSE(panel->ControlState().Contains(csPaintCopy));
}

TEST_F(ControlsTest, BevelsLieOutsideTheClientAreaAndArePaintedThere) {
  TRecordingControl* panel = Add("panel");
  panel->SetBounds(10, 10, 40, 30);
  panel->PaintColor = clLime;
  panel->SetBevelKind(bkFlat);
  panel->SetBevelInner(bvNone);
  panel->SetBevelOuter(bvRaised);
  panel->SetBevelWidth(2);
  panel->SetBevelEdges(TBevelEdges{beLeft, beTop, beBottom});
  // Left and right together cost 2 pixels, because the right edge is left out, and top and bottom
  // cost 4: 40 - 2 = 38 and 30 - 4 = 26.
  EXPECT_EQ(panel->ClientRect(), Rect(0, 0, 38, 26));
  EXPECT_EQ(panel->ClientOrigin(), Point(100 + 10 + 2, 100 + 10 + 2));
  TRecordingControl* child = Add("child", panel);
  child->SetBounds(0, 0, 4, 4);
  child->SetAlign(alRight);
  // The alignment works inside the bevels: 38 - 4 = 34 is the left edge, and the height is the
  // full 26.
  EXPECT_EQ(child->BoundsRect(), Rect(34, 0, 38, 26));
  EXPECT_EQ(FindControlAtPoint(Point(100 + 10 + 2 + 35, 100 + 10 + 3)), nullptr);  // no handles yet
  root->HandleNeeded();
  EXPECT_EQ(FindControlAtPoint(Point(100 + 10 + 2 + 35, 100 + 10 + 3)), child);

  auto context = TDeviceContext::Create(50, 40);
  panel->PaintTo(context.get(), 0, 0);
  auto pixel = [&](int X, int Y) { return PixelToColor(context->Surface().RawPixel(X, Y)); };
  EXPECT_EQ(pixel(0, 10), ColorToRGB(clBtnHighlight));  // left edge
  EXPECT_EQ(pixel(10, 1), ColorToRGB(clBtnHighlight));  // top edge
  EXPECT_EQ(pixel(10, 29), ColorToRGB(clBtnShadow));    // bottom edge
  EXPECT_EQ(pixel(2, 2), clLime);                       // the client area begins inside
  // Column 39 of the panel is column 37 of its client area, which the child covers from 34 to 38.
  EXPECT_EQ(pixel(39, 10), clRed);                      // no right edge: the child reaches it
}

TEST_F(ControlsTest, FreedComponentsLeaveNoReferencesBehind) {
  TRecordingControl* c = Add("c");
  auto* popup = new TPopupMenu(nullptr);
  auto* action = new TAction(nullptr);
  action->SetCaption(u"Go");
  c->SetPopupMenu(popup);
  c->SetAction(action);
  EXPECT_EQ(c->Caption(), u"Go");
  delete popup;
  // The control hears of the freed component and drops its pointer; the action below goes the same
  // way.
  EXPECT_EQ(c->PopupMenu(), nullptr);
  delete action;
  EXPECT_EQ(c->Action(), nullptr);
  c->Click();  // nothing left to run

  // A freed child leaves focus and capture.
  TRecordingControl* d = Add("d");
  d->SetFocus();
  d->SetMouseCapture(true);
  delete d;
  EXPECT_EQ(GetFocus(), HWND{0});
  EXPECT_EQ(GetCaptureControl(), nullptr);
  // With its focused child gone, the root names itself as the focused control, while no window
  // holds the focus.
  EXPECT_EQ(root->FocusedControl(), root);
}

TEST_F(ControlsTest, ShortCutsOfTheRootsActionListsAndMenusComeBeforeTheKey) {
  TRecordingControl* edit = Add("edit");
  edit->SetFocus();
  // The list and the menu belong to the root, which is where the search for a shortcut looks.
  auto* list = new TActionList(root);
  auto* action = new TAction(root);
  action->SetActionList(list);
  action->SetShortCut(TextToShortCut(u"Ctrl+S"));
  auto* menu = new TMainMenu(root);
  auto* item = new TMenuItem(nullptr);
  item->SetShortCut(TextToShortCut(u"F5"));
  menu->Items()->Add(item);
  TClicks clicks;
  action->SetOnExecute(TNotifyEvent::Of<&TClicks::Click>(&clicks));
  // Using the other counter shows which of the two, action or menu item, has run.
  item->OnClick = TNotifyEvent::Of<&TClicks::DoubleClick>(&clicks);
  std::vector<std::uint16_t> keys;
  edit->OnKeyDown = [&](TObject*, std::uint16_t& AKey, TShiftState) { keys.push_back(AKey); };
  TKeyInjector::KeyStroke('S', {ssCtrl});
  TKeyInjector::KeyStroke(VK_F5);
  TKeyInjector::KeyStroke('S');
  EXPECT_EQ(clicks.Clicks, 1);
  EXPECT_EQ(clicks.DoubleClicks, 1);
  // Keys used as shortcuts do not reach the control at all; only the plain S, which matches
  // nothing, arrives.
  EXPECT_EQ(keys, (std::vector<std::uint16_t>{'S'}));
}

TEST_F(ControlsTest, NoticesOfAChildAreReflectedToItAndRedrawCanBeTurnedOff) {
  TRecordingControl* child = Add("child");
  std::vector<std::uint32_t> reflected;
  child->WindowProc = [&reflected, child](TMessage& AMessage) {
    // Messages from CN_BASE upwards are notices that the parent has sent back to the child they
    // concern.
    if (AMessage.Msg >= CN_BASE) {
      reflected.push_back(AMessage.Msg);
      AMessage.Result = 5;
      return;
    }
    child->WndProc(AMessage);
  };
  const HWND handle = child->Handle();
  // The parent receives the message with the child's handle in LParam, passes it to the child
  // under its CN_ number and returns the child's answer, 5.
  EXPECT_EQ(SendMessage(root->Handle(), WM_CTLCOLOREDIT, 0, static_cast<LPARAM>(handle)), 5);
  EXPECT_EQ(SendMessage(root->Handle(), WM_COMMAND, 0, static_cast<LPARAM>(handle)), 5);
  // Without a handle there is no child to pass it to, so the result stays 0 and nothing is added
  // to the list.
  EXPECT_EQ(SendMessage(root->Handle(), WM_COMMAND, 0, 0), 0);
  EXPECT_EQ(reflected, (std::vector<std::uint32_t>{CN_CTLCOLOREDIT, CN_COMMAND}));

  root->Perform(WM_SETREDRAW, 0);
  EXPECT_FALSE(root->RedrawEnabled());
  root->Perform(WM_SETREDRAW, 1);
  EXPECT_TRUE(root->RedrawEnabled());

  child->SetMouseCapture(true);
  // The platform sends this when a mode such as dragging has to be broken off; the control then
  // gives up the mouse.
  child->Perform(WM_CANCELMODE);
  EXPECT_EQ(GetCaptureControl(), nullptr);
}

}  // namespace
}  // namespace kx::test
