// The platform's month calendar as a plain model: one month shown as a grid of six weeks (with
// the grey days of the months before and after), the selected date, optional week numbers, a
// size fitted to the font (with spacing that grows with the window's density), the hit test of
// MCM_HITTEST and the keyboard and mouse navigation.
//
// What the Linux build answers: weeks start on Monday and week numbers are those of ISO 8601,
// as the Slovak locale has them; month and day names come from the format settings. The grid
// always begins with at least one day of the previous month. There is no "today" line. The date
// keeps the value it was given (time of day included); a click or a key picks a whole day. Ctrl
// with Page Up or Page Down moves a year, as the platform's control does; Shift and Ctrl come
// from the key state, as for every key message of the kernel.
#pragma once

#include <cstdint>

#include "platform/rtl/Clock.h"
#include "platform/ui/Controls.h"

namespace kx {

inline constexpr std::uint32_t MCM_FIRST = 0x1000;
inline constexpr std::uint32_t MCM_GETCURSEL = MCM_FIRST + 1;
inline constexpr std::uint32_t MCM_SETCURSEL = MCM_FIRST + 2;
inline constexpr std::uint32_t MCM_GETMINREQRECT = MCM_FIRST + 9;
inline constexpr std::uint32_t MCM_HITTEST = MCM_FIRST + 14;

// What lies at a point of the calendar.
inline constexpr std::uint32_t MCHT_NOWHERE = 0x00000000;
inline constexpr std::uint32_t MCHT_TITLE = 0x00010000;
inline constexpr std::uint32_t MCHT_CALENDAR = 0x00020000;
inline constexpr std::uint32_t MCHT_NEXT = 0x01000000;
inline constexpr std::uint32_t MCHT_PREV = 0x02000000;
inline constexpr std::uint32_t MCHT_TITLEBK = MCHT_TITLE;
inline constexpr std::uint32_t MCHT_TITLEMONTH = MCHT_TITLE | 0x0001;
inline constexpr std::uint32_t MCHT_TITLEYEAR = MCHT_TITLE | 0x0002;
inline constexpr std::uint32_t MCHT_TITLEBTNNEXT = MCHT_TITLE | MCHT_NEXT | 0x0003;
inline constexpr std::uint32_t MCHT_TITLEBTNPREV = MCHT_TITLE | MCHT_PREV | 0x0003;
inline constexpr std::uint32_t MCHT_CALENDARBK = MCHT_CALENDAR;
inline constexpr std::uint32_t MCHT_CALENDARDATE = MCHT_CALENDAR | 0x0001;
inline constexpr std::uint32_t MCHT_CALENDARDATENEXT = MCHT_CALENDARDATE | MCHT_NEXT;
inline constexpr std::uint32_t MCHT_CALENDARDATEPREV = MCHT_CALENDARDATE | MCHT_PREV;
inline constexpr std::uint32_t MCHT_CALENDARDAY = MCHT_CALENDAR | 0x0002;
inline constexpr std::uint32_t MCHT_CALENDARWEEKNUM = MCHT_CALENDAR | 0x0003;

struct TSystemTime {
  std::uint16_t wYear = 0;
  std::uint16_t wMonth = 0;
  std::uint16_t wDayOfWeek = 0;
  std::uint16_t wDay = 0;
  std::uint16_t wHour = 0;
  std::uint16_t wMinute = 0;
  std::uint16_t wSecond = 0;
  std::uint16_t wMilliseconds = 0;
};

// MCM_HITTEST's record (lParam points to it; the answer is uHit too). The extended record of
// 60 bytes also receives the cell's rectangle, row and column; the short one (cbSize 32) the
// point's code and date only.
struct TMCHitTestInfo {
  std::uint32_t cbSize = sizeof(TMCHitTestInfo);
  TPoint pt;
  std::uint32_t uHit = 0;
  TSystemTime st;
  TRect rc;
  int iOffset = 0;
  int iRow = 0;
  int iCol = 0;
};
inline constexpr std::uint32_t MCHITTESTINFO_V1_SIZE = 32;

class TCommonCalendar : public TWinControl {
  KX_PUBLISHED(TCommonCalendar)
 public:
  explicit TCommonCalendar(TComponent* AOwner);

  TDateTime Date() const { return fDate; }
  // Shows the date's month.
  void SetDate(TDateTime AValue);
  bool WeekNumbers() const { return fWeekNumbers; }
  void SetWeekNumbers(bool AValue);
  // The month shown (1-12) and its year.
  int ShownYear() const { return fShownYear; }
  int ShownMonth() const { return fShownMonth; }
  void ShowMonth(int AYear, int AMonth);
  // The point's code; AInfo, when given, receives the date and cell of a day.
  std::uint32_t HitTest(TPoint APoint, TMCHitTestInfo* AInfo = nullptr);
  // The least size that shows the whole month.
  TSize MinimumSize();
  void AdjustSize() override;
  void SetAutoSize(bool AValue) override;
  // The date of the cell in the grid's row (0-5) and column (0-6).
  TDateTime CellDate(int ARow, int ACol) const;
  TRect CellRect(int ARow, int ACol);
  // Runs when the selected date changes.
  TNotifyEvent OnClick;

 protected:
  void Dispatch(TMessage& AMessage) override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void PaintWindow(HDC ADC) override;
  // A new selected date from the user.
  void Select(TDateTime AValue);

 private:
  struct TLayout {
    int Margin = 4;
    int CellWidth = 0;
    int RowHeight = 0;
    int TitleHeight = 0;
    int WeekWidth = 0;
    int GridTop = 0;  // the first row of days
    int TextTop = 2;  // a text's top below its row's
  };
  TLayout Layout();
  TDateTime FirstCell() const;

  TDateTime fDate = 0;
  bool fWeekNumbers = false;
  int fShownYear = 1899;
  int fShownMonth = 12;
};

class TMonthCalendar : public TCommonCalendar {
  KX_PUBLISHED(TMonthCalendar)
 public:
  explicit TMonthCalendar(TComponent* AOwner) : TCommonCalendar(AOwner) {}
};

// The tab window's positions and looks, and what a tab control asks of its window.
enum TTabPosition : std::uint8_t { tpTop, tpBottom, tpLeft, tpRight };
enum TTabStyle : std::uint8_t { tsTabs, tsButtons, tsFlatButtons };
inline constexpr std::uint32_t TCM_FIRST = 0x1300;
// lParam: the item size, width in the low and height in the high word.
inline constexpr std::uint32_t TCM_SETITEMSIZE = TCM_FIRST + 41;
// lParam: the space around each tab's icon and label, horizontal in the low and vertical in the
// high word.
inline constexpr std::uint32_t TCM_SETPADDING = TCM_FIRST + 43;

// The ISO 8601 week number (1-53) of a date.
int IsoWeekNumber(TDateTime ADate);

// A progress bar: Position between Min and Max, painted as a filled part of a sunken bar.
class TProgressBar : public TWinControl {
  KX_PUBLISHED(TProgressBar)
 public:
  explicit TProgressBar(TComponent* AOwner);
  int Min() const { return fMin; }
  int Max() const { return fMax; }
  int Position() const { return fPosition; }
  // Min and Max in one step; Position is kept within them.
  void SetRange(int AMin, int AMax);
  void SetPosition(int AValue);

 protected:
  void PaintWindow(HDC ADC) override;

 private:
  int fMin = 0;
  int fMax = 100;
  int fPosition = 0;
};

}  // namespace kx
