/*
 * Draws and drives a month calendar and a progress bar. The calendar's sizes come from one layout,
 * computed afresh from the font and the density, which painting, hit testing and the minimum size
 * share, so a click lands on the cell that was drawn. The month on show and the selected date are
 * separate state: paging moves only the first, while picking a day by key or mouse sets both and
 * then runs the click event. The progress bar keeps its position clamped to its range and fills
 * the matching share of its width.
 */
#include "platform/ui/ComCtrls.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowMetrics.h"

namespace kx {

namespace {

// Six rows give 42 cells. At most 7 days come before the 1st (see FirstCell), and 7 + 31 = 38, so
// a month fits whatever weekday it starts on.
constexpr int kRows = 6;
constexpr int kColumns = 7;

// Monday 0 ... Sunday 6.
int MondayBasedDay(TDateTime ADate) { return (DayOfWeek(ADate) + 5) % 7; }

TSystemTime ToSystemTime(TDateTime ADate) {
  int year = 0, month = 0, day = 0;
  DecodeDate(ADate, year, month, day);
  TSystemTime st;
  st.wYear = static_cast<std::uint16_t>(year);
  st.wMonth = static_cast<std::uint16_t>(month);
  st.wDay = static_cast<std::uint16_t>(day);
  // DayOfWeek counts Sunday as 1, this field counts it as 0.
  st.wDayOfWeek = static_cast<std::uint16_t>(DayOfWeek(ADate) - 1);
  return st;
}

}  // namespace

// Friday 1 January 2021 has Monday-based day 4, so its Thursday is 31 December 2020, 365 days
// after that year's first; 365 / 7 gives 52, plus one is week 53.
int IsoWeekNumber(TDateTime ADate) {
  const TDateTime day = std::floor(ADate);
  // The week's Thursday decides the year the week belongs to.
  const TDateTime thursday = day - MondayBasedDay(day) + 3;
  int year = 0, month = 0, dayOfMonth = 0;
  DecodeDate(thursday, year, month, dayOfMonth);
  const TDateTime firstOfYear = EncodeDate(year, 1, 1);
  return static_cast<int>((thursday - firstOfYear) / 7) + 1;
}

const TClassInfo& TCommonCalendar::StaticClassInfo() {
  static const TClassInfo info(u"TCommonCalendar", &TWinControl::StaticClassInfo());
  return info;
}

const TClassInfo& TMonthCalendar::StaticClassInfo() {
  static const TClassInfo info(u"TMonthCalendar", &TCommonCalendar::StaticClassInfo());
  return info;
}

TCommonCalendar::TCommonCalendar(TComponent* AOwner) : TWinControl(AOwner) {
  SetTabStop(true);
  SetColor(clWindow);
  SetDate(kx::Date());
  const TSize size = MinimumSize();
  SetBounds(0, 0, size.cx, size.cy);
}

// A value that decodes to no positive year is still stored, but the month on show stays as it was.
void TCommonCalendar::SetDate(TDateTime AValue) {
  fDate = AValue;
  int year = 0, month = 0, day = 0;
  DecodeDate(AValue, year, month, day);
  if (year > 0) ShowMonth(year, month);
  Invalidate();
}

// Counting in months lets callers step past either end of a year: (2024, 13) gives 24300, January
// 2025, and (2024, 0) gives 24287, December 2023. The selected date is not touched.
void TCommonCalendar::ShowMonth(int AYear, int AMonth) {
  // Months outside 1-12 carry into the year.
  const int months = AYear * 12 + (AMonth - 1);
  fShownYear = std::clamp(months / 12, 1, 9999);
  fShownMonth = months % 12 + 1;
  Invalidate();
}

void TCommonCalendar::SetWeekNumbers(bool AValue) {
  if (fWeekNumbers == AValue) return;
  fWeekNumbers = AValue;
  // The week column changes the least width, so a control that sizes itself has to be fitted
  // again.
  if (AutoSize()) AdjustSize();
  Invalidate();
}

void TCommonCalendar::SetAutoSize(bool AValue) {
  TWinControl::SetAutoSize(AValue);
  if (AValue) AdjustSize();
}

void TCommonCalendar::AdjustSize() {
  const TSize size = MinimumSize();
  SetBounds(Left(), Top(), size.cx, size.cy);
}

TCommonCalendar::TLayout TCommonCalendar::Layout() {
  TControlCanvas canvas;
  canvas.SetControl(this);
  // Measured in the font it is painted in, whatever the control's canvas holds at the moment.
  canvas.Font().Assign(&Font());
  // The space around the texts grows with the window's density, as the font does.
  const TCustomForm* form = GetParentForm(this);
  // The window's own density needs a handle; until there is one the parent form's serves, and 96
  // without a form.
  const int ppi = HandleAllocated() ? GetDpiForWindow(Handle()) : form != nullptr ? form->PixelsPerInch() : 96;
  // Adding 48, half of 96, rounds to the nearest pixel: 10 at 120 ppi is (1200 + 48) / 96 = 13.
  const auto scaled = [ppi](int AValue) { return (AValue * ppi + 48) / 96; };
  TLayout layout;
  layout.Margin = scaled(4);
  int widest = canvas.TextWidth(u"88");
  for (const String& name : FormatSettings().ShortDayNames) widest = std::max(widest, canvas.TextWidth(name));
  layout.CellWidth = widest + scaled(10);
  layout.RowHeight = canvas.TextHeight(u"Wg") + scaled(4);
  layout.TitleHeight = layout.RowHeight + scaled(8);
  layout.TextTop = scaled(4) / 2;
  layout.WeekWidth = fWeekNumbers ? layout.CellWidth : 0;
  // The title, the day names and a line under them.
  layout.GridTop = layout.Margin + layout.TitleHeight + layout.RowHeight + 1;
  return layout;
}

TSize TCommonCalendar::MinimumSize() {
  const TLayout layout = Layout();
  return TSize{2 * layout.Margin + layout.WeekWidth + kColumns * layout.CellWidth,
               layout.GridTop + kRows * layout.RowHeight + layout.Margin};
}

// A month that starts on a Monday gets a whole week before it: for January 2024 the grid begins on
// 25 December 2023. February 2024 starts on a Thursday, so it begins three days earlier, on 29
// January.
TDateTime TCommonCalendar::FirstCell() const {
  const TDateTime first = EncodeDate(fShownYear, fShownMonth, 1);
  const int before = MondayBasedDay(first);
  return first - (before == 0 ? kColumns : before);
}

TDateTime TCommonCalendar::CellDate(int ARow, int ACol) const { return FirstCell() + ARow * kColumns + ACol; }

// Uses the same origin and steps as HitTest and PaintWindow; the three have to change together.
TRect TCommonCalendar::CellRect(int ARow, int ACol) {
  const TLayout layout = Layout();
  const int left = layout.Margin + layout.WeekWidth + ACol * layout.CellWidth;
  const int top = layout.GridTop + ARow * layout.RowHeight;
  return Rect(left, top, left + layout.CellWidth, top + layout.RowHeight);
}

// The areas are tested from the top down, each branch relying on the earlier ones to have ruled
// out the points above it. Row and column stay -1 outside the grid, and a week number sets the row
// alone.
std::uint32_t TCommonCalendar::HitTest(TPoint APoint, TMCHitTestInfo* AInfo) {
  const TLayout layout = Layout();
  const TRect client = ClientRect();
  std::uint32_t hit = MCHT_NOWHERE;
  int row = -1, col = -1;
  const int gridLeft = layout.Margin + layout.WeekWidth;
  const int gridRight = gridLeft + kColumns * layout.CellWidth;
  const int gridBottom = layout.GridTop + kRows * layout.RowHeight;
  if (!client.Contains(APoint)) {
    hit = MCHT_NOWHERE;
  } else if (APoint.Y < layout.Margin + layout.TitleHeight) {
    const int button = layout.TitleHeight;
    if (APoint.X < layout.Margin + button)
      hit = MCHT_TITLEBTNPREV;
    else if (APoint.X >= client.Right - layout.Margin - button)
      hit = MCHT_TITLEBTNNEXT;
    else
      hit = APoint.X < client.Width() / 2 ? MCHT_TITLEMONTH : MCHT_TITLEYEAR;
  } else if (APoint.Y < layout.GridTop) {
    hit = APoint.X >= gridLeft && APoint.X < gridRight ? MCHT_CALENDARDAY : MCHT_CALENDARBK;
  } else if (APoint.Y < gridBottom && APoint.X >= layout.Margin && APoint.X < gridLeft) {
    hit = MCHT_CALENDARWEEKNUM;
    row = (APoint.Y - layout.GridTop) / layout.RowHeight;
  } else if (APoint.Y < gridBottom && APoint.X >= gridLeft && APoint.X < gridRight) {
    row = (APoint.Y - layout.GridTop) / layout.RowHeight;
    col = (APoint.X - gridLeft) / layout.CellWidth;
    int year = 0, month = 0, day = 0;
    DecodeDate(CellDate(row, col), year, month, day);
    // Months are compared as one running number so that a year's end orders rightly: December 2023
    // is 24288 and January 2024 is 24289, where 12 and 1 alone would come out reversed.
    const int shown = fShownYear * 12 + fShownMonth;
    const int cell = year * 12 + month;
    hit = cell == shown ? MCHT_CALENDARDATE : cell > shown ? MCHT_CALENDARDATENEXT : MCHT_CALENDARDATEPREV;
  } else {
    hit = MCHT_CALENDARBK;
  }
  if (AInfo != nullptr) {
    AInfo->uHit = hit;
    AInfo->st = TSystemTime{};
    if (row >= 0 && col >= 0) AInfo->st = ToSystemTime(CellDate(row, col));
    // A week number reports its row's Monday. Its rectangle below stays empty, as it has no
    // column.
    if (row >= 0 && hit == MCHT_CALENDARWEEKNUM) AInfo->st = ToSystemTime(CellDate(row, 0));
    // A short record ends before these fields, so filling them without this check would write past
    // the caller's memory.
    if (AInfo->cbSize >= sizeof(TMCHitTestInfo)) {
      AInfo->rc = row >= 0 && col >= 0 ? CellRect(row, col) : TRect{};
      AInfo->iOffset = 0;
      AInfo->iRow = row;
      AInfo->iCol = col;
    }
  }
  return hit;
}

// Unlike SetDate it runs OnClick, even when the same day is picked again. The date is set first,
// so a handler already reads the new one.
void TCommonCalendar::Select(TDateTime AValue) {
  SetDate(AValue);
  OnClick(this);
}

void TCommonCalendar::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case MCM_HITTEST: {
      auto* info = reinterpret_cast<TMCHitTestInfo*>(AMessage.LParam);
      // This has to come before HitTest, which reads the point from the record and writes its
      // answer there.
      if (info == nullptr || info->cbSize < MCHITTESTINFO_V1_SIZE) {
        AMessage.Result = -1;
        return;
      }
      AMessage.Result = static_cast<LRESULT>(HitTest(info->pt, info));
      return;
    }
    case MCM_GETMINREQRECT: {
      if (auto* rect = reinterpret_cast<TRect*>(AMessage.LParam)) {
        const TSize size = MinimumSize();
        *rect = Rect(0, 0, size.cx, size.cy);
      }
      AMessage.Result = 1;
      return;
    }
    // Claims the arrow keys for KeyDown; a dialog would otherwise use them to move the focus
    // between controls.
    case WM_GETDLGCODE: AMessage.Result = DLGC_WANTARROWS; return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The selected day shows the focus.
      TWinControl::Dispatch(AMessage);
      Invalidate();
      return;
    default: TWinControl::Dispatch(AMessage);
  }
}

// The inherited handler gets AKey by reference and runs first, so the switch sees whatever it
// leaves there. Moves start from the whole day, which drops any time of day the date had.
void TCommonCalendar::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  TWinControl::KeyDown(AKey, AShift);
  const TDateTime day = std::floor(fDate);
  int year = 0, month = 0, dayOfMonth = 0;
  DecodeDate(day, year, month, dayOfMonth);
  switch (AKey) {
    case VK_LEFT: Select(day - 1); break;
    case VK_RIGHT: Select(day + 1); break;
    case VK_UP: Select(day - 7); break;
    case VK_DOWN: Select(day + 7); break;
    case VK_PRIOR: Select(IncMonth(day, AShift.Contains(ssCtrl) ? -12 : -1)); break;
    case VK_NEXT: Select(IncMonth(day, AShift.Contains(ssCtrl) ? 12 : 1)); break;
    case VK_HOME: Select(EncodeDate(year, month, 1)); break;
    case VK_END: Select(EncodeDate(year, month, DaysInAMonth(year, month))); break;
    default: return;
  }
  // Zero marks the key as used; keys not handled here have already returned with their value kept.
  AKey = 0;
}

void TCommonCalendar::MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  TWinControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft) return;
  // Its default cbSize is that of the full record, so HitTest also fills the row and column needed
  // below.
  TMCHitTestInfo info;
  switch (HitTest(Point(X, Y), &info)) {
    // Paging selects nothing and runs no OnClick. From January this passes month 0, which
    // ShowMonth carries into the previous December.
    case MCHT_TITLEBTNPREV: ShowMonth(fShownYear, fShownMonth - 1); break;
    case MCHT_TITLEBTNNEXT: ShowMonth(fShownYear, fShownMonth + 1); break;
    case MCHT_CALENDARDATE:
    case MCHT_CALENDARDATENEXT:
    // The cell's date is worked out while the old month is still shown; Select then turns to that
    // day's month, so a click on a grey day changes the page.
    case MCHT_CALENDARDATEPREV: Select(CellDate(info.iRow, info.iCol)); break;
    default: break;
  }
}

void TCommonCalendar::PaintWindow(HDC ADC) {
  const TLayout layout = Layout();
  TCanvas canvas;
  // The canvas only borrows the device context: the empty deleter keeps the shared pointer from
  // freeing it.
  canvas.SetContext(std::shared_ptr<TDeviceContext>(ADC, [](TDeviceContext*) {}));
  canvas.Font().Assign(&Font());
  const TRect client = ClientRect();
  canvas.Brush().SetColor(Color());
  canvas.FillRect(client);
  canvas.Brush().SetStyle(bsClear);

  // The title: the month and year between the two arrows.
  const TFormatSettings& settings = FormatSettings();
  const String title = settings.LongMonthNames[static_cast<std::size_t>(fShownMonth - 1)] + u" " +
                       IntToStr(fShownYear);
  const int titleTop = layout.Margin;
  const int titleMiddle = titleTop + layout.TitleHeight / 2;
  // Bold has to be set before the title is measured for centring, and is taken off again for the
  // texts that follow.
  canvas.Font().SetStyle(TFontStyles{fsBold});
  canvas.Font().SetColor(clWindowText);
  canvas.TextOut((client.Width() - canvas.TextWidth(title)) / 2, titleMiddle - canvas.TextHeight(title) / 2, title);
  canvas.Font().SetStyle(TFontStyles{});
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(clWindowText);
  canvas.Pen().SetColor(clWindowText);
  // Each triangle is centred in the area HitTest treats as its button. With a title 27 high and a
  // margin of 4, the left one has its middle at x 17, its tip at 14 and its base at 20.
  const int arrow = layout.TitleHeight / 4;
  const int prevX = layout.Margin + layout.TitleHeight / 2;
  const int nextX = client.Right - layout.Margin - layout.TitleHeight / 2;
  canvas.Polygon({Point(prevX - arrow / 2, titleMiddle), Point(prevX + arrow / 2, titleMiddle - arrow),
                  Point(prevX + arrow / 2, titleMiddle + arrow)});
  canvas.Polygon({Point(nextX + arrow / 2, titleMiddle), Point(nextX - arrow / 2, titleMiddle - arrow),
                  Point(nextX - arrow / 2, titleMiddle + arrow)});
  canvas.Brush().SetStyle(bsClear);

  // The day names, Monday first, and the line under them.
  const int gridLeft = layout.Margin + layout.WeekWidth;
  const int namesTop = layout.Margin + layout.TitleHeight;
  canvas.Font().SetColor(clHotLight);
  for (int col = 0; col < kColumns; ++col) {
    // The names start with Sunday: column 0 takes index 1, Monday, and column 6 wraps round to
    // index 0.
    const String& name = settings.ShortDayNames[static_cast<std::size_t>((col + 1) % 7)];
    const int left = gridLeft + col * layout.CellWidth;
    canvas.TextOut(left + (layout.CellWidth - canvas.TextWidth(name)) / 2, namesTop + layout.TextTop, name);
  }
  canvas.Pen().SetColor(clGrayText);
  // GridTop reserves one pixel for this line, which keeps it out of the first row of days.
  canvas.MoveTo(gridLeft, layout.GridTop - 1);
  canvas.LineTo(gridLeft + kColumns * layout.CellWidth, layout.GridTop - 1);
  if (fWeekNumbers) {
    canvas.MoveTo(gridLeft - 1, layout.GridTop);
    canvas.LineTo(gridLeft - 1, layout.GridTop + kRows * layout.RowHeight);
  }

  // The days: the selected one highlighted, today framed, those of other months grey.
  const TDateTime selected = std::floor(fDate);
  const TDateTime today = kx::Date();
  for (int row = 0; row < kRows; ++row) {
    const int top = layout.GridTop + row * layout.RowHeight;
    if (fWeekNumbers) {
      // A row runs from Monday to Sunday, exactly one ISO week, so its first day gives the number
      // for all seven.
      const String week = IntToStr(IsoWeekNumber(CellDate(row, 0)));
      canvas.Font().SetColor(clGrayText);
      canvas.TextOut(layout.Margin + (layout.WeekWidth - canvas.TextWidth(week)) / 2, top + layout.TextTop, week);
    }
    for (int col = 0; col < kColumns; ++col) {
      const TDateTime date = CellDate(row, col);
      int year = 0, month = 0, day = 0;
      DecodeDate(date, year, month, day);
      const TRect cell = Rect(gridLeft + col * layout.CellWidth, top, gridLeft + (col + 1) * layout.CellWidth,
                              top + layout.RowHeight);
      // Both are whole days, so an exact comparison works; fDate itself may carry a time of day
      // and would then match no cell.
      const bool isSelected = date == selected;
      if (isSelected) {
        canvas.Brush().SetStyle(bsSolid);
        canvas.Brush().SetColor(clHighlight);
        canvas.FillRect(cell);
        canvas.Brush().SetStyle(bsClear);
      }
      // Comes after the highlight, which would otherwise cover the frame when today is selected.
      if (date == today) {
        canvas.Brush().SetColor(clRed);
        canvas.FrameRect(cell);
        canvas.Brush().SetStyle(bsClear);
      }
      // The month alone is enough, as 42 days in a row cannot hold the same month of two years.
      canvas.Font().SetColor(isSelected ? clHighlightText : month == fShownMonth ? clWindowText : clGrayText);
      const String text = IntToStr(day);
      canvas.TextOut(cell.Left + (layout.CellWidth - canvas.TextWidth(text)) / 2, top + layout.TextTop, text);
      if (isSelected && Focused() && (Perform(WM_QUERYUISTATE) & UISF_HIDEFOCUS) == 0) canvas.DrawFocusRect(cell);
    }
  }
}

// TProgressBar

const TClassInfo& TProgressBar::StaticClassInfo() {
  static const TClassInfo info(u"TProgressBar", &TWinControl::StaticClassInfo(),
                               {Published(u"Position", &TProgressBar::Position, &TProgressBar::SetPosition)});
  return info;
}

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 150, 16); }

// A maximum below the minimum is raised to it, so (10, 5) becomes 10 to 10; std::clamp in
// SetPosition requires bounds in order. Setting the position again pulls it into the new range.
void TProgressBar::SetRange(int AMin, int AMax) {
  fMin = AMin;
  fMax = std::max(AMin, AMax);
  SetPosition(fPosition);
}

void TProgressBar::SetPosition(int AValue) {
  AValue = std::clamp(AValue, fMin, fMax);
  if (fPosition == AValue) return;
  fPosition = AValue;
  Invalidate();
}

void TProgressBar::PaintWindow(HDC ADC) {
  TCanvas canvas;
  canvas.SetContext(std::shared_ptr<TDeviceContext>(ADC, [](TDeviceContext*) {}));
  const TRect client = ClientRect();
  canvas.Brush().SetColor(clBtnFace);
  canvas.FillRect(client);
  canvas.Pen().SetColor(clBtnShadow);
  canvas.Brush().SetStyle(bsClear);
  canvas.Rectangle(client);
  const int span = fMax - fMin;
  // An empty range would mean a division by zero below, so just the empty bar is drawn.
  if (span <= 0) return;
  // The two border pixels do not count, and the product is widened first because it could overflow
  // an int. A bar 150 wide at 25 of 0 to 100 fills 148 * 25 / 100 = 37 pixels.
  const int filled = static_cast<int>(static_cast<long long>(client.Width() - 2) * (fPosition - fMin) / span);
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(clHighlight);
  canvas.FillRect(Rect(1, 1, 1 + filled, client.Bottom - 1));
}

}  // namespace kx
