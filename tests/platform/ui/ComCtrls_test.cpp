/*
 * Tests the month calendar with the clock held at a fixed day, so that its start date and grid can
 * be written down as plain dates. The fixture pins the clock, builds the calendar and finds the
 * middle of a grid cell. The tests then send it window messages, as the platform would, and
 * compare the selected date, the shown month, the hit codes and the size.
 */
#include "platform/ui/ComCtrls.h"

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/Input.h"

namespace kx::test {
namespace {

class MonthCalendarTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The clock must be pinned before the calendar is made, because the calendar takes today's
    // date when it is constructed. The half day sets the time to noon, which shows that Date drops
    // the time.
    fPin.Now(EncodeDate(2026, 12, 12) + 0.5);
    calendar = std::make_unique<TMonthCalendar>(nullptr);
    calendar->SetAutoSize(true);
  }
  void TearDown() override {
    // The calendar goes before the base fixture takes down the environment it lives in.
    calendar.reset();
    UiTest::TearDown();
  }
  // Gives the point in the calendar's own coordinates, as the mouse messages and the hit test
  // expect. The cell is looked up at each call, since week numbers can move the grid.
  TPoint CellCentre(int ARow, int ACol) {
    const TRect cell = calendar->CellRect(ARow, ACol);
    return Point((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
  }
  TClockPin fPin;
  std::unique_ptr<TMonthCalendar> calendar;
};

TEST_F(MonthCalendarTest, StartsOnTodayAndFitsItsSizeToTheMonthAndTheWeekNumbers) {
  EXPECT_EQ(calendar->Date(), EncodeDate(2026, 12, 12));
  EXPECT_EQ(calendar->ShownMonth(), 12);
  const TSize plain = calendar->MinimumSize();
  EXPECT_EQ(calendar->Width(), plain.cx);
  EXPECT_EQ(calendar->Height(), plain.cy);
  calendar->SetWeekNumbers(true);
  EXPECT_GT(calendar->Width(), plain.cx) << "a column more for the week numbers";
  EXPECT_EQ(calendar->Height(), plain.cy);
  TRect required;
  // The message writes its answer through the pointer in LParam. It has to agree with the
  // automatic size, week numbers included.
  calendar->Perform(MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&required));
  EXPECT_EQ(required.Width(), calendar->Width());
}

TEST_F(MonthCalendarTest, TheGridStartsOnAMondayWithAtLeastOneDayOfThePreviousMonth) {
  calendar->SetDate(EncodeDate(2027, 2, 10));  // February 2027 begins on a Monday
  // The 1st falls in the first column, yet row 0 is not given to it: the whole week from 25
  // January is put in front, and 1 February begins row 1.
  EXPECT_EQ(calendar->CellDate(0, 0), EncodeDate(2027, 1, 25));
  EXPECT_EQ(calendar->CellDate(1, 0), EncodeDate(2027, 2, 1));
  calendar->SetDate(EncodeDate(2026, 12, 12));  // December 2026 begins on a Tuesday
  EXPECT_EQ(calendar->CellDate(0, 0), EncodeDate(2026, 11, 30));
  // Row 5, column 6 is cell 5 * 7 + 6 = 41, and 30 November plus 41 days is 10 January.
  EXPECT_EQ(calendar->CellDate(5, 6), EncodeDate(2027, 1, 10));
}

TEST_F(MonthCalendarTest, TheHitTestAnswersTheDayAndWhetherItBelongsToTheShownMonth) {
  struct TCase {
    int Row, Col;
    std::uint32_t Hit;
    int Month, Day;
  };
  const TCase cases[] = {
      {0, 0, MCHT_CALENDARDATEPREV, 11, 30},
      {0, 1, MCHT_CALENDARDATE, 12, 1},
      {2, 5, MCHT_CALENDARDATE, 12, 19},
      {5, 6, MCHT_CALENDARDATENEXT, 1, 10},
  };
  for (const TCase& c : cases) {
    // Names the failing cell as two digits, for example 25 for row 2, column 5.
    SCOPED_TRACE(c.Row * 10 + c.Col);
    TMCHitTestInfo info;
    info.pt = CellCentre(c.Row, c.Col);
    // The hit code comes back twice, as the result of the message and in the record.
    EXPECT_EQ(static_cast<std::uint32_t>(calendar->Perform(MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info))), c.Hit);
    EXPECT_EQ(info.uHit, c.Hit);
    EXPECT_EQ(info.st.wMonth, c.Month);
    EXPECT_EQ(info.st.wDay, c.Day);
    EXPECT_EQ(info.iRow, c.Row);
    EXPECT_EQ(info.iCol, c.Col);
    EXPECT_EQ(info.rc, calendar->CellRect(c.Row, c.Col));
  }
  // The short record gets the code and the date, and nothing is written past its end.
  struct {
    TMCHitTestInfo Info;
  } shortRecord;
  shortRecord.Info.cbSize = MCHITTESTINFO_V1_SIZE;
  shortRecord.Info.pt = CellCentre(2, 5);
  // A value no row can have, so a write beyond the short record would show. cbSize is how the
  // calendar learns how much of the record the caller owns.
  shortRecord.Info.iRow = 77;
  EXPECT_EQ(calendar->Perform(MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&shortRecord.Info)), MCHT_CALENDARDATE);
  EXPECT_EQ(shortRecord.Info.st.wDay, 19);
  EXPECT_EQ(shortRecord.Info.iRow, 77);
  // The title's arrows, the day names and the week numbers.
  EXPECT_EQ(calendar->HitTest(Point(6, 10)), MCHT_TITLEBTNPREV);
  EXPECT_EQ(calendar->HitTest(Point(calendar->Width() - 6, 10)), MCHT_TITLEBTNNEXT);
  const TRect firstCell = calendar->CellRect(0, 0);
  EXPECT_EQ(calendar->HitTest(Point(firstCell.Left + 3, firstCell.Top - 5)), MCHT_CALENDARDAY);
  calendar->SetWeekNumbers(true);
  // The week numbers take a column at the left edge and push the days to the right, so the cell is
  // looked up again after they are switched on.
  EXPECT_EQ(calendar->HitTest(Point(6, calendar->CellRect(1, 0).Top + 3)), MCHT_CALENDARWEEKNUM);
  EXPECT_EQ(calendar->HitTest(Point(-1, 5)), MCHT_NOWHERE);
}

TEST_F(MonthCalendarTest, WeekNumbersAreThoseOfIso8601) {
  // A week belongs to the year that holds its Thursday. 1 January 2027 is a Friday whose Thursday
  // is 31 December 2026, hence week 53; 30 December 2024 has its Thursday on 2 January 2025, hence
  // week 1.
  EXPECT_EQ(IsoWeekNumber(EncodeDate(2026, 1, 1)), 1);    // a Thursday
  EXPECT_EQ(IsoWeekNumber(EncodeDate(2027, 1, 1)), 53);   // a Friday: the last week of 2026
  EXPECT_EQ(IsoWeekNumber(EncodeDate(2024, 12, 30)), 1);  // a Monday of 2025's first week
  // The Thursday of this week is 10 December, day 344 of the year, and (344 - 1) / 7 + 1 = 50.
  EXPECT_EQ(IsoWeekNumber(EncodeDate(2026, 12, 12)), 50);
}

TEST_F(MonthCalendarTest, KeysMoveTheDateByDaysWeeksMonthsAndYears) {
  struct TCase {
    std::uint16_t Key;
    TShiftState Shift;
    int Year, Month, Day;
  };
  // Each case starts again from 30 January 2027. That day makes the limits visible: a month
  // forward has to stop at 28 February, and seven days forward cross into 6 February.
  const TCase cases[] = {
      {VK_RIGHT, {}, 2027, 1, 31},  {VK_LEFT, {}, 2027, 1, 29},     {VK_DOWN, {}, 2027, 2, 6},
      {VK_UP, {}, 2027, 1, 23},     {VK_NEXT, {}, 2027, 2, 28},     {VK_PRIOR, {}, 2026, 12, 30},
      {VK_NEXT, {ssCtrl}, 2028, 1, 30}, {VK_HOME, {}, 2027, 1, 1}, {VK_END, {}, 2027, 1, 31},
  };
  for (const TCase& c : cases) {
    calendar->SetDate(EncodeDate(2027, 1, 30));
    std::uint16_t key = c.Key;
    // The key message does not carry Ctrl, so the key is held in the keyboard state while the
    // message is handled. It is released straight after, or the next case would see it too.
    if (c.Shift.Contains(ssCtrl)) TKeyInjector::KeyDown(VK_CONTROL);
    calendar->Perform(WM_KEYDOWN, key, 0);
    if (c.Shift.Contains(ssCtrl)) TKeyInjector::KeyUp(VK_CONTROL);
    EXPECT_EQ(calendar->Date(), EncodeDate(c.Year, c.Month, c.Day)) << "key " << c.Key;
  }
  // PgDn from the 31st keeps within the next month.
  calendar->SetDate(EncodeDate(2027, 1, 31));
  calendar->Perform(WM_KEYDOWN, VK_NEXT, 0);
  EXPECT_EQ(calendar->Date(), EncodeDate(2027, 2, 28));
}

TEST_F(MonthCalendarTest, AClickOnAGreyDaySelectsItAndTheArrowsTurnTheMonth) {
  struct TCounter {
    void Hit(void*) { ++Count; }
    int Count = 0;
  } counter;
  calendar->OnClick = TNotifyEvent::Of<&TCounter::Hit>(&counter);
  // A reference to the live counter, so each later check reads the current count.
  const int& changes = counter.Count;
  const TPoint grey = CellCentre(5, 6);
  calendar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(grey.X, grey.Y));
  EXPECT_EQ(calendar->Date(), EncodeDate(2027, 1, 10));
  // Selecting a day of the following month also turns the calendar to that month.
  EXPECT_EQ(calendar->ShownMonth(), 1);
  EXPECT_EQ(changes, 1);
  // The same spot near the right edge that the hit test reports as the title's forward arrow.
  calendar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(calendar->Width() - 6, 10));
  EXPECT_EQ(calendar->ShownMonth(), 2);
  EXPECT_EQ(calendar->Date(), EncodeDate(2027, 1, 10)) << "turning the month selects nothing";
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace kx::test
