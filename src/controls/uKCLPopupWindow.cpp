/*
 * Runs a drop-down window that leaves the focus with its edit, and a calendar hosted in it.
 * Showing scales first, then fits the size, then clamps to the monitor, then makes the window
 * visible; each step relies on the size left by the one before. A click on a day goes from the
 * calendar through OnSelectDay to DoCloseUp, which only notifies: hiding is up to whoever handles
 * OnCloseUp. Keys arrive through KeyDown, which steps the date itself or sends them on to the
 * calendar.
 */
#include "controls/uKCLPopupWindow.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/DisplayBackend.h"
#include "platform/ui/Forms.h"

namespace kx {

// ---- TKCLPopupWindow ----

const TClassInfo& TKCLPopupWindow::StaticClassInfo() {
  static const TClassInfo info(u"TKCLPopupWindow", &TCustomControl::StaticClassInfo());
  return info;
}

TKCLPopupWindow::TKCLPopupWindow(TComponent* AOwner) : TCustomControl(AOwner) {
  // An owner that is no TWinControl leaves fEditor null, and the popup then starts without a
  // parent.
  fEditor = dynamic_cast<TWinControl*>(AOwner);
  fControlStyle.Include(csAcceptsControls);
  SetCtl3D(false);
  SetVisible(false);
  SetParent(fEditor);
  OnMouseUp = [this](TObject*, TMouseButton AButton, TShiftState, int X, int Y) { PopupMouseUp(AButton, X, Y); };
}

void TKCLPopupWindow::CreateParams(TCreateParams& AParams) {
  TCustomControl::CreateParams(AParams);
  AParams.Style = WS_POPUP | WS_CLIPCHILDREN | WS_BORDER;
  AParams.WindowClassStyle |= CS_SAVEBITS;
}

TPoint TKCLPopupWindow::ClientOrigin() const {
  const TRect edges = NonClientEdges();
  return Point(Left() + edges.Left, Top() + edges.Top);
}

void TKCLPopupWindow::WndProc(TMessage& AMessage) {
  // The edit keeps the focus: the popup never hears that it would get it.
  if (AMessage.Msg == WM_SETFOCUS) return;
  TCustomControl::WndProc(AMessage);
}

void TKCLPopupWindow::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_MOUSEACTIVATE:
      TCustomControl::Dispatch(AMessage);
      // Set after the inherited handling so that its result cannot replace this one; the click
      // itself is still delivered.
      AMessage.Result = MA_NOACTIVATE;
      return;
    case WM_NCPAINT: {
      TCustomControl::Dispatch(AMessage);
      // The message's WParam is used as the device context to draw on; with 0 there is nothing to
      // paint the frame on.
      if (AMessage.WParam == 0) return;
      // The empty deleter makes the canvas borrow the context: it belongs to the sender and must
      // outlive this canvas.
      TCanvas canvas(std::shared_ptr<TDeviceContext>(reinterpret_cast<HDC>(AMessage.WParam), [](TDeviceContext*) {}));
      canvas.Brush().SetColor(clWindowFrame);
      canvas.FrameRect(Rect(0, 0, Width(), Height()));
      return;
    }
    default: TCustomControl::Dispatch(AMessage);
  }
}

void TKCLPopupWindow::PopupMouseUp(TMouseButton AButton, int X, int Y) {
  if (AButton != mbLeft) return;
  // A release inside the client area accepts; one dragged off it before letting go cancels.
  DoCloseUp(ClientRect().Contains(Point(X, Y)));
}

void TKCLPopupWindow::DoCloseUp(bool Accept) {
  if (OnCloseUp) OnCloseUp(Accept);
}

Ref<IInterface> TKCLPopupWindow::GetValue() { throw EAbstractError(SAbstractError); }

void TKCLPopupWindow::SetValue(const Ref<IInterface>&) { throw EAbstractError(SAbstractError); }

int TKCLPopupWindow::PixelsPerInchAt(TPoint APoint) {
  if (const TCustomForm* form = GetParentForm(this)) return form->PixelsPerInch();
  return Screen()->MonitorFromPoint(APoint)->PixelsPerInch;
}

void TKCLPopupWindow::ScaleForPixelsPerInch(int APixelsPerInch) {
  if (APixelsPerInch == fPixelsPerInch) return;
  // The font to scale is the edit's as it is now; the density it is for is the form's only when
  // the form scaled it, that is when someone on the way up has a font of its own.
  SetParentFont(true);
  // Climbs to the first control with a font of its own, or to the topmost one if all inherit.
  TControl* fontOwner = Parent();
  while (fontOwner != nullptr && fontOwner->ParentFont() && fontOwner->Parent() != nullptr)
    fontOwner = fontOwner->Parent();
  const TCustomForm* form = GetParentForm(this);
  const int fontPixelsPerInch =
      fontOwner != nullptr && !fontOwner->ParentFont() && form != nullptr ? form->PixelsPerInch() : 96;
  // ChangeScale may move the window along with resizing it, so the screen position is kept here
  // and put back at the end.
  const TPoint at = Point(Left(), Top());
  // Needs the old density, so fPixelsPerInch is updated only afterwards: from 96 to 144 a width of
  // 200 becomes 300.
  ChangeScale(APixelsPerInch, fPixelsPerInch);
  fPixelsPerInch = APixelsPerInch;
  // Computed from the edit's font, not from the popup's last one, so repeated scaling does not add
  // up. At 144 an inherited height of -12 for 96 becomes -18, while -18 already made for 144 stays
  // -18.
  const double height = static_cast<double>(Font().Height()) * APixelsPerInch / fontPixelsPerInch;
  Font().SetHeight(static_cast<int>(std::lround(height)));
  SetBounds(at.X, at.Y, Width(), Height());
}

void TKCLPopupWindow::Show(TPoint Origin) {
  ScaleForPixelsPerInch(PixelsPerInchAt(Origin));
  // Wherever its edit lies, the popup is seen whole on the monitor it opens on.
  const TRect work = Screen()->MonitorFromPoint(Origin)->WorkareaRect;
  // Cutting the size to the work area first keeps the right and bottom limits from falling before
  // the left and top ones. With a work area from 0 to 1920 and a width of 300, an origin at 1800
  // moves to 1620.
  const int width = std::min(Width(), work.Width());
  const int height = std::min(Height(), work.Height());
  SetBounds(std::max(work.Left, std::min(Origin.X, work.Right - width)),
            std::max(work.Top, std::min(Origin.Y, work.Bottom - height)), width, height);
  BringToFront();
  SetVisible(true);
}

void TKCLPopupWindow::Hide() { SetVisible(false); }

void TKCLPopupWindow::KeyDown(std::uint16_t& AKey, TShiftState AShift) { TCustomControl::KeyDown(AKey, AShift); }

// ---- TKCLMonthCalendar ----

const TClassInfo& TKCLMonthCalendar::StaticClassInfo() {
  static const TClassInfo info(u"TKCLMonthCalendar", &TMonthCalendar::StaticClassInfo());
  return info;
}

TKCLMonthCalendar::TKCLMonthCalendar(TComponent* AOwner) : TMonthCalendar(AOwner) { SetStyleElements({}); }

void TKCLMonthCalendar::MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  if (AButton != mbLeft) return;
  if (AShift.Contains(ssShift) || AShift.Contains(ssCtrl) || AShift.Contains(ssAlt)) return;
  TMCHitTestInfo info;
  info.pt = Point(X, Y);
  // Compared for equality below, so hits on the title, the arrows or the week numbers select
  // nothing.
  const auto hit = static_cast<std::uint32_t>(Perform(MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
  if (hit == MCHT_CALENDARDATE || hit == MCHT_CALENDARDATENEXT || hit == MCHT_CALENDARDATEPREV) DoSelectDay();
}

// ---- TKCLPopupCalendar ----

const TClassInfo& TKCLPopupCalendar::StaticClassInfo() {
  static const TClassInfo info(u"TKCLPopupCalendar", &TKCLPopupWindow::StaticClassInfo());
  return info;
}

TKCLPopupCalendar::TKCLPopupCalendar(TComponent* AOwner) : TKCLPopupWindow(AOwner) {
  fCalendar = new TKCLMonthCalendar(this);
  fCalendar->SetParent(this);
  fCalendar->SetWeekNumbers(true);
  fCalendar->SetVisible(true);
  fCalendar->SetAutoSize(true);
  fCalendar->OnSelectDay = TNotifyEvent::Of<&TKCLPopupCalendar::SelectDay>(this);
  AdjustPanelSize();
}

void TKCLPopupCalendar::AdjustPanelSize() {
  // The 2 is the one-pixel border on both sides.
  SetBounds(Left(), Top(), fCalendar->Width() + 2, fCalendar->Height() + 2);
}

void TKCLPopupCalendar::Show(TPoint Origin) {
  // Refitting here undoes any cut a former Show made to the size. The base Show scales again, but
  // at the same density that only repeats the fit.
  ScaleForPixelsPerInch(PixelsPerInchAt(Origin));
  AdjustPanelSize();
  TKCLPopupWindow::Show(Origin);
}

void TKCLPopupCalendar::ScaleForPixelsPerInch(int APixelsPerInch) {
  TKCLPopupWindow::ScaleForPixelsPerInch(APixelsPerInch);
  // Must follow the base scaling, which sets the font the cells are measured with; the panel is
  // fitted last, to the calendar's new size.
  fCalendar->AdjustSize();
  AdjustPanelSize();
}

Ref<IInterface> TKCLPopupCalendar::GetValue() {
  const TDate value = ComponentState().Contains(csDesigning) ? 0 : fCalendar->Date();
  return Ref<IInterface>(static_cast<IKxPopupValue<TDate>*>(new TKxPopupValue<TDate>(value)));
}

void TKCLPopupCalendar::SetValue(const Ref<IInterface>& AValue) {
  // Checked before the null test, so at design time even a null value is ignored without an
  // exception.
  if (ComponentState().Contains(csDesigning)) return;
  if (AValue == nullptr) throw EIntfCastError(SIntfCastError);
  fCalendar->SetDate(As<IKxPopupValue<TDate>>(AValue)->GetValue());
}

void TKCLPopupCalendar::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  TKCLPopupWindow::KeyDown(AKey, AShift);
  if (fCalendar == nullptr) return;
  const bool shift = AShift.Contains(ssShift);
  const bool ctrl = AShift.Contains(ssCtrl);
  const bool alt = AShift.Contains(ssAlt);
  const bool none = !shift && !ctrl && !alt;
  const bool shiftOnly = shift && !ctrl && !alt;
  const bool shiftCtrl = shift && ctrl && !alt;
  // An empty date steps from the current time instead of from day 0.
  const auto current = [this] { return CFxMonthCalendar::NvlDate(fCalendar->Date(), Now()); };
  // Modifiers are not looked at here, so Ctrl+T also jumps to now.
  if (AKey == u'T' || AKey == VK_F5) {
    fCalendar->SetDate(Now());
    AKey = 0;
  } else if (AKey == VK_ADD && (none || shiftOnly || shiftCtrl)) {
    fCalendar->SetDate(none        ? current() + 1
                       : shiftOnly ? CFxMonthCalendar::IncMonth(current())
                                   : CFxMonthCalendar::IncYear(current()));
    AKey = 0;
  } else if (AKey == VK_SUBTRACT && (none || shiftOnly || shiftCtrl)) {
    fCalendar->SetDate(none        ? current() - 1
                       : shiftOnly ? CFxMonthCalendar::DecMonth(current())
                                   : CFxMonthCalendar::DecYear(current()));
    AKey = 0;
  }
  // A key set to 0 is used up, here or by the inherited handler, and must not reach the calendar
  // as well.
  if (AKey == 0) return;
  // Shift adds 4 and Ctrl 8, so both give 12; Alt is not passed on.
  const LPARAM keyData = (shift ? 4 : 0) + (ctrl ? 8 : 0);
  fCalendar->Perform(WM_KEYDOWN, AKey, keyData);
}

TKCLPopupCalendar* CreatePopupCalendar(TWinControl* AOwner) { return new TKCLPopupCalendar(AOwner); }

// ---- CFxMonthCalendar ----

namespace {
// Times are fractions of a day, so each step is one over the number of such units in 24 hours.
constexpr TDateTime kHour = 1.0 / 24;
constexpr TDateTime kMinute = 1.0 / 1440;
constexpr TDateTime kSecond = 1.0 / 86400;

// Half past midnight less an hour is below 0 and becomes 23:30. A value with a date part stays
// positive and simply moves into the day before.
TDateTime WrapBack(TDateTime ATime, TDateTime AStep) {
  const TDateTime result = ATime - AStep;
  return result < 0 ? ATime + 1 - AStep : result;
}
}  // namespace

TDateTime CFxMonthCalendar::IncYear(TDateTime ADate) { return kx::IncMonth(ADate, 12); }
TDateTime CFxMonthCalendar::DecYear(TDateTime ADate) { return kx::IncMonth(ADate, -12); }
TDateTime CFxMonthCalendar::IncMonth(TDateTime ADate) { return kx::IncMonth(ADate, 1); }
TDateTime CFxMonthCalendar::DecMonth(TDateTime ADate) { return kx::IncMonth(ADate, -1); }
// The forward steps do not wrap: 23:30 plus an hour passes 1, into the next day.
TDateTime CFxMonthCalendar::IncHour(TDateTime ATime) { return ATime + kHour; }
TDateTime CFxMonthCalendar::IncMin(TDateTime ATime) { return ATime + kMinute; }
TDateTime CFxMonthCalendar::IncSec(TDateTime ATime) { return ATime + kSecond; }
TDateTime CFxMonthCalendar::DecHour(TDateTime ATime) { return WrapBack(ATime, kHour); }
TDateTime CFxMonthCalendar::DecMin(TDateTime ATime) { return WrapBack(ATime, kMinute); }
TDateTime CFxMonthCalendar::DecSec(TDateTime ATime) { return WrapBack(ATime, kSecond); }

TDateTime CFxMonthCalendar::NvlDate(TDateTime ADateValue, TDateTime ADefaultValue) {
  // Exactly 0 stands for no date, so a bare midnight time is replaced too.
  return ADateValue == 0 ? ADefaultValue : ADateValue;
}

}  // namespace kx
