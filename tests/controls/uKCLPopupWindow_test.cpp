/*
 * Checks the popup window that drops down from an edit, its calendar variant and the date steps
 * behind the calendar's keys. The popup must leave focus and activation with the edit, so keys
 * reach the calendar through the popup's KeyDown, which either handles a date key itself or passes
 * it on as a message. Closing is reported through OnCloseUp with an accept flag, which the fixture
 * records in order. The calendar tests run on a pinned clock so that results built on Now() can be
 * compared.
 */
#include "controls/uKCLPopupWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ControlsTestSupport.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/StdCtrls.h"

namespace kx::test {
namespace {

class TTestPopup : public TKCLPopupWindow {
 public:
  using TKCLPopupWindow::TKCLPopupWindow;
  // Fills the creation parameters without creating a window, so the styles can be read directly.
  // The test compares Style as a whole, so one extra style bit makes it fail.
  TCreateParams Params() {
    TCreateParams params;
    CreateParams(params);
    return params;
  }
};

class PopupWindowTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    form = new TForm(Application());
    form->SetBounds(100, 100, 300, 200);
    edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(20, 20, 120, 21);
    // The form has to be shown and the edit focused before a popup appears, or the tests that the
    // focus stays put would prove nothing.
    form->Show();
    edit->SetFocus();
  }
  // Records each close-up of the popup.
  void Watch(TKCLPopupWindow* APopup) {
    // Replaces any handler set before. The order of closeUps is the order of the events, so a test
    // can compare the whole list at once.
    APopup->OnCloseUp = [this](bool AAccept) { closeUps.push_back(AAccept); };
  }
  TForm* form = nullptr;
  TEdit* edit = nullptr;
  std::vector<bool> closeUps;
};

TEST_F(PopupWindowTest, APopupIsABorderedTopLevelWindowInsideItsEditsParentChain) {
  auto* popup = new TTestPopup(edit);
  const TCreateParams params = popup->Params();
  EXPECT_EQ(params.Style, 0x82800000u);
  EXPECT_NE(params.WindowClassStyle & CS_SAVEBITS, 0u);
  EXPECT_EQ(popup->Parent(), edit);
  EXPECT_EQ(popup->Editor(), edit);
  EXPECT_FALSE(popup->Visible());
  EXPECT_FALSE(popup->Ctl3D());
  EXPECT_TRUE(popup->ControlStyle().Contains(csAcceptsControls));
}

TEST_F(PopupWindowTest, ShowPlacesTheWindowAtAScreenPointAndHideKeepsItsPlace) {
  auto* popup = new TKCLPopupWindow(edit);
  popup->SetBounds(0, 0, 80, 60);
  popup->Show(Point(400, 300));
  EXPECT_TRUE(popup->Visible());
  EXPECT_EQ(popup->BoundsRect(), Bounds(400, 300, 80, 60));
  // BoundsRect covers the border as well, while client coordinates start inside it, hence 401 and
  // 301 for a window at 400 and 300.
  EXPECT_EQ(popup->ClientToScreen(Point(0, 0)), Point(401, 301)) << "inside the one-pixel border";
  popup->Hide();
  EXPECT_FALSE(popup->Visible());
  EXPECT_EQ(popup->BoundsRect(), Bounds(400, 300, 80, 60));
}

// A popup takes its form's density, or on no form the density of the monitor it opens on, and is
// seen whole inside that monitor's work area. Left: 1920 x 1080 at 96 with a task bar of 40;
// right: 1920 x 1200 at 144.
TEST_F(PopupWindowTest, ShowScalesForTheDensityItOpensWithAndKeepsInsideTheWorkArea) {
  fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1040), true, 96},
                        TMonitorInfo{Rect(1920, 0, 3840, 1200), Rect(1920, 0, 3840, 1200), false, 144}});
  struct TCase {
    const char* name;
    bool onForm;
    TPoint at;
    TRect expected;
  };
  // At 144 the 80 by 60 popup grows by 1.5 to 120 by 90. Past the right monitor's corner it is
  // pushed back to 3840 - 120 = 3720 and 1200 - 90 = 1110; above the task bar to 1040 - 60 = 980.
  // The last row keeps 80 by 60 on the dense monitor because its form is still at 96.
  const TCase cases[] = {
      {"on no form at 144", false, Point(2000, 300), Bounds(2000, 300, 120, 90)},
      {"on no form past the right monitor's corner", false, Point(3800, 1190), Bounds(3720, 1110, 120, 90)},
      {"back on 96, above the task bar", false, Point(1000, 1020), Bounds(1000, 980, 80, 60)},
      {"left of the desktop", false, Point(-30, 10), Bounds(0, 10, 80, 60)},
      {"its form's 96 on the 144 monitor", true, Point(2000, 300), Bounds(2000, 300, 80, 60)},
  };
  auto* onForm = new TKCLPopupWindow(edit);
  onForm->SetBounds(0, 0, 80, 60);
  // Has no owner to free it, hence the unique_ptr. The same window serves several rows, so the row
  // back on 96 also shows that it shrinks from 120 by 90 to 80 by 60 again.
  const std::unique_ptr<TKCLPopupWindow> alone(new TKCLPopupWindow(nullptr));
  alone->SetBounds(0, 0, 80, 60);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TKCLPopupWindow* popup = c.onForm ? onForm : alone.get();
    popup->Show(c.at);
    EXPECT_EQ(popup->BoundsRect(), c.expected);
    popup->Hide();
  }
}

TEST_F(PopupWindowTest, ThePopupNeverTakesTheFocusOrTheActivation) {
  auto* popup = new TKCLPopupWindow(edit);
  popup->Show(Point(150, 150));
  popup->Perform(WM_SETFOCUS);
  EXPECT_EQ(form->ActiveControl(), edit);
  EXPECT_EQ(form->FocusedControl(), edit);
  EXPECT_TRUE(edit->Focused());
  // This answer lets the click through to the popup but keeps the system from activating its
  // window.
  EXPECT_EQ(popup->Perform(WM_MOUSEACTIVATE), MA_NOACTIVATE);
}

TEST_F(PopupWindowTest, ReleasingTheLeftButtonClosesAcceptingInsideAndRejectingOutside) {
  auto* popup = new TKCLPopupWindow(edit);
  popup->SetBounds(0, 0, 80, 60);
  Watch(popup);
  // Four messages but three records: (10, 10) lies inside the 80 by 60 window and accepts, the
  // points left of it and below it reject, and the right button reports nothing.
  popup->Perform(WM_LBUTTONUP, 0, MakeLParam(10, 10));
  popup->Perform(WM_LBUTTONUP, 0, MakeLParam(-5, 10));
  popup->Perform(WM_LBUTTONUP, 0, MakeLParam(10, 200));
  popup->Perform(WM_RBUTTONUP, 0, MakeLParam(10, 10));
  EXPECT_EQ(closeUps, (std::vector<bool>{true, false, false}));
}

TEST_F(PopupWindowTest, TheBaseHasNoValue) {
  auto* popup = new TKCLPopupWindow(edit);
  // Reading or writing a value is left to descendants and throws here, whereas asking for the text
  // is allowed and gives an empty string.
  EXPECT_THROW(popup->GetValue(), EAbstractError);
  EXPECT_THROW(popup->SetValue(nullptr), EAbstractError);
  EXPECT_EQ(popup->GetPopupText(), u"");
}

class PopupCalendarTest : public PopupWindowTest {
 protected:
  void SetUp() override {
    PopupWindowTest::SetUp();
    // Stops the clock at 18:00. The time of day is there on purpose: it shows whether a key takes
    // the full current moment or just the date.
    fPin.Now(EncodeDate(2026, 12, 12) + 0.75);
    popup = CreatePopupCalendar(edit);
    Watch(popup);
    calendar = popup->Calendar();
    // Every key message the calendar window gets.
    auto original = calendar->WindowProc;
    // The recorder sits in front of the calendar's own window procedure and must call it, or the
    // calendar would no longer react to the keys it is sent.
    calendar->WindowProc = [this, original](TMessage& AMessage) {
      if (AMessage.Msg == WM_KEYDOWN) calendarKeys.push_back({AMessage.WParam, AMessage.LParam});
      original(AMessage);
    };
  }
  // Presses a key through the popup, as the edit would, and returns the date the calendar ends on.
  // KeyDown changes the key in place and sets it to 0 when it has used it; ALeft hands that
  // outcome to the caller.
  TDateTime PressOn(TDateTime ADate, std::uint16_t AKey, TShiftState AShift, std::uint16_t* ALeft = nullptr) {
    calendar->SetDate(ADate);
    std::uint16_t key = AKey;
    popup->KeyDown(key, AShift);
    if (ALeft != nullptr) *ALeft = key;
    return calendar->Date();
  }
  struct TKeyMessage {
    WPARAM Key;
    LPARAM Data;
    bool operator==(const TKeyMessage&) const = default;
  };
  TClockPin fPin;
  TKCLPopupCalendar* popup = nullptr;
  TKCLMonthCalendar* calendar = nullptr;
  std::vector<TKeyMessage> calendarKeys;
};

TEST_F(PopupCalendarTest, TheCalendarShowsWeekNumbersAndThePopupFitsItWithItsBorder) {
  EXPECT_TRUE(calendar->WeekNumbers());
  EXPECT_TRUE(calendar->AutoSize());
  EXPECT_TRUE(calendar->Visible());
  EXPECT_EQ(calendar->Parent(), popup);
  EXPECT_TRUE(calendar->StyleElements().Empty());
  // The popup's border takes one pixel on each side, which makes the 2 in width and height.
  EXPECT_EQ(popup->Width(), calendar->Width() + 2);
  EXPECT_EQ(popup->Height(), calendar->Height() + 2);
  popup->Show(Point(50, 60));
  EXPECT_EQ(popup->BoundsRect(), Bounds(50, 60, calendar->Width() + 2, calendar->Height() + 2));
}

TEST_F(PopupCalendarTest, TheValueIsTheCalendarsDateAsAPopupValue) {
  calendar->SetDate(EncodeDate(2027, 3, 4));
  Ref<IKxPopupValue<TDate>> value;
  ASSERT_TRUE(Supports<IKxPopupValue<TDate>>(popup->GetValue(), value));
  EXPECT_EQ(value->GetValue(), EncodeDate(2027, 3, 4));
  popup->SetValue(Ref<IInterface>(static_cast<IKxPopupValue<TDate>*>(new TKxPopupValue<TDate>(EncodeDate(2025, 5, 6)))));
  EXPECT_EQ(calendar->Date(), EncodeDate(2025, 5, 6));
  // Anything else is refused as an interface cast is, nil included.
  EXPECT_THROW(popup->SetValue(Ref<IInterface>(static_cast<IKxPopupValue<int>*>(new TKxPopupValue<int>(3)))),
               EIntfCastError);
  EXPECT_THROW(popup->SetValue(nullptr), EIntfCastError);
  EXPECT_EQ(calendar->Date(), EncodeDate(2025, 5, 6));
}

TEST_F(PopupCalendarTest, ClickingADayEvenAGreyOneSelectsItAndClosesThePopupAccepting) {
  calendar->SetDate(EncodeDate(2026, 12, 12));
  // Rows and columns count from 0 and weeks start on Monday. The first row for December 2026
  // begins on 30 November, so row 5 runs from 4 to 10 January and column 6 is its Sunday.
  const TRect grey = calendar->CellRect(5, 6);  // 10 January 2027
  const LPARAM at = MakeLParam(grey.Left + 3, grey.Top + 3);
  calendar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, at);
  calendar->Perform(WM_LBUTTONUP, 0, at);
  EXPECT_EQ(calendar->Date(), EncodeDate(2027, 1, 10));
  EXPECT_EQ(closeUps, std::vector<bool>{true});
  // The title, the right button and a release with Shift held select nothing.
  calendar->Perform(WM_LBUTTONUP, 0, MakeLParam(calendar->Width() / 2, 8));
  calendar->Perform(WM_RBUTTONUP, 0, at);
  calendar->Perform(WM_LBUTTONUP, MK_SHIFT, at);
  EXPECT_EQ(closeUps.size(), 1u);
}

TEST_F(PopupCalendarTest, TheDateKeysStepDaysMonthsAndYearsAndTakeTodayFromTheClock) {
  const TDateTime now = Now();
  const TDateTime jan31 = EncodeDate(2027, 1, 31);
  struct TCase {
    const char* Name;
    TDateTime From;
    std::uint16_t Key;
    TShiftState Shift;
    TDateTime Expected;
  };
  // Plus and minus alone step a day, with Shift a month, with Shift and Ctrl a year. A day missing
  // from the target month becomes its last one, as 31 January does in February. The key for today
  // takes the time of day along, and plus on the empty date 0 counts from now.
  const TCase cases[] = {
      {"T", jan31, u'T', {}, now},
      {"F5 with Ctrl", jan31, VK_F5, {ssCtrl}, now},
      {"+ on an empty date is tomorrow", 0, VK_ADD, {}, now + 1},
      {"+", jan31, VK_ADD, {}, jan31 + 1},
      {"Shift and + keeps within February", jan31, VK_ADD, {ssShift}, EncodeDate(2027, 2, 28)},
      {"Shift, Ctrl and +", jan31, VK_ADD, {ssShift, ssCtrl}, EncodeDate(2028, 1, 31)},
      {"-", jan31, VK_SUBTRACT, {}, jan31 - 1},
      {"Shift and -", EncodeDate(2027, 3, 31), VK_SUBTRACT, {ssShift}, EncodeDate(2027, 2, 28)},
      {"Shift, Ctrl and -", EncodeDate(2028, 2, 29), VK_SUBTRACT, {ssShift, ssCtrl}, EncodeDate(2027, 2, 28)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::uint16_t left = 1;
    EXPECT_DOUBLE_EQ(PressOn(c.From, c.Key, c.Shift, &left), c.Expected);
    EXPECT_EQ(left, 0) << "the key is consumed";
  }
  // A key the popup has used must not go on to the calendar as well, or one press could move the
  // date twice.
  EXPECT_TRUE(calendarKeys.empty());
}

TEST_F(PopupCalendarTest, OtherKeysReachTheCalendarWithShiftAndCtrlInTheKeyData) {
  const TDateTime jan31 = EncodeDate(2027, 1, 31);
  std::uint16_t left = 0;
  // Ctrl alone with + changes nothing and goes on to the calendar.
  EXPECT_EQ(PressOn(jan31, VK_ADD, {ssCtrl}, &left), jan31);
  EXPECT_EQ(left, VK_ADD);
  EXPECT_EQ(PressOn(jan31, VK_SUBTRACT, {ssAlt}), jan31);
  // The calendar's own navigation works while the edit keeps the focus.
  EXPECT_EQ(PressOn(jan31, VK_RIGHT, {}), EncodeDate(2027, 2, 1));
  PressOn(jan31, VK_LEFT, {ssShift});
  PressOn(jan31, VK_NEXT, {ssShift, ssCtrl});
  // The key data holds 4 for Shift and 8 for Ctrl, so both give 12; Alt adds nothing, as the 0 of
  // the second entry shows. The entries follow the five presses in order.
  EXPECT_EQ(calendarKeys, (std::vector<TKeyMessage>{
                              {VK_ADD, 8}, {VK_SUBTRACT, 0}, {VK_RIGHT, 0}, {VK_LEFT, 4}, {VK_NEXT, 12}}));
  EXPECT_TRUE(edit->Focused());
}

TEST(MonthCalendarSteps, TimeStepsWrapBackIntoTheDayOnlyDownwards) {
  const TDateTime halfMinute = 30.0 / 86400;
  const TDateTime lateEvening = 1 - halfMinute;  // 23:59:30
  // Half a minute less one minute is minus 30 seconds; being below zero it gets a whole day added
  // and ends at 23:59:30. Upward steps are not brought back and may pass 1.
  EXPECT_NEAR(CFxMonthCalendar::DecMin(halfMinute), lateEvening, 1e-9) << "23:59:30 of the same day value";
  EXPECT_LT(CFxMonthCalendar::DecMin(halfMinute), 1);
  EXPECT_NEAR(CFxMonthCalendar::IncMin(lateEvening), 1 + halfMinute, 1e-9) << "past midnight into the next day";
  EXPECT_NEAR(CFxMonthCalendar::DecHour(0.5), 0.5 - 1.0 / 24, 1e-12);
  EXPECT_NEAR(CFxMonthCalendar::DecHour(0.01), 1.01 - 1.0 / 24, 1e-12);
  EXPECT_NEAR(CFxMonthCalendar::DecSec(0), 1 - 1.0 / 86400, 1e-12);
  EXPECT_NEAR(CFxMonthCalendar::IncHour(0.99), 0.99 + 1.0 / 24, 1e-12);
  EXPECT_NEAR(CFxMonthCalendar::IncSec(5), 5 + 1.0 / 86400, 1e-12);
  // A date with a time of day keeps it across the step.
  EXPECT_NEAR(CFxMonthCalendar::DecMin(EncodeDate(2026, 3, 1) + halfMinute), EncodeDate(2026, 3, 1) - halfMinute,
              1e-9);
}

TEST(MonthCalendarSteps, MonthAndYearStepsKeepTheDayWithinTheMonth) {
  EXPECT_EQ(CFxMonthCalendar::IncMonth(EncodeDate(2027, 1, 31)), EncodeDate(2027, 2, 28));
  EXPECT_EQ(CFxMonthCalendar::DecMonth(EncodeDate(2027, 3, 31)), EncodeDate(2027, 2, 28));
  EXPECT_EQ(CFxMonthCalendar::IncYear(EncodeDate(2028, 2, 29)), EncodeDate(2029, 2, 28));
  EXPECT_EQ(CFxMonthCalendar::DecYear(EncodeDate(2028, 2, 29)), EncodeDate(2027, 2, 28));
  // Exactly 0 counts as no date and gives the second argument. A bare time such as 0.25 is a value
  // and is kept.
  EXPECT_EQ(CFxMonthCalendar::NvlDate(0, 42), 42);
  EXPECT_EQ(CFxMonthCalendar::NvlDate(0.25, 42), 0.25);
}

TEST(PopupValue, CarriesADateUnderItsGuid) {
  // Supports finds the interface by this identifier, so changing it would cut off code that asks
  // for the old one.
  EXPECT_EQ(IKxPopupValue<TDate>::IID, TGUID::FromLiteral("{DAC792AD-3B72-4BB2-9C9C-326C7CBA4D8B}"));
  auto empty = MakeRef<TKxPopupValue<TDate>>();
  EXPECT_EQ(empty->GetValue(), 0);
  empty->SetValue(3.5);
  EXPECT_EQ(empty->GetValue(), 3.5);
  EXPECT_EQ(empty->ClassName(), u"TKxPopupValue<System.TDate>");
}

}  // namespace
}  // namespace kx::test
