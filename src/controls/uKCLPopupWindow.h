// The drop-down window a styled edit opens below itself, and the calendar a date edit drops
// down. The popup never takes the activation or the keyboard focus, so the edit keeps the focus
// and its keys while the popup is shown; it tells the end of its life through OnCloseUp with an
// accept flag. The calendar popup takes the edit's keys for its own date steps and passes the
// rest to the calendar, whose own navigation then works although it never has the focus.
//
// Choices of this build: the popup is a child of its edit in the control tree (so everything in
// it lies inside the edit's parent chain) and a top-level popup window by its window style; its
// bounds are screen coordinates, as a popup window's are. The kernel shows it as a window of its
// own over its owner (a popup window of the backend; composited over the form by RenderFormToPng)
// and a press outside it closes it through the edit's CM_CANCELMODE. Placing and showing
// the window is the kernel's SetBounds and BringToFront. A nil value given to the calendar's
// SetValue is refused as the interface cast refuses another interface, instead of failing on
// a nil reference. T and F5 take the current time from the tree's clock.
//
// Density: a popup hangs on no form of its own, so it takes the density of the form its edit lies
// on (or, on no form, of the monitor it opens on) when it is shown and is scaled as a form of that
// density would be: its size and its font (and so the calendar's cells).
// The font it scales is its edit's, which is already at the form's density when a control on the
// way to the form has a font of its own (the form scaled it), and at 96 pixels per inch otherwise.
// A shown popup lies inside the work area of the monitor it opens on.
#pragma once

#include <cstdint>
#include <functional>

#include "core/KxInterfacedObjects.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Interfaces.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Controls.h"

namespace kx {

using TDate = TDateTime;

// A value carried between an edit and its popup.
template <class T>
class IKxPopupValue : public IInterface {
 public:
  KX_GENERIC_INTERFACE(IInterface, "{DAC792AD-3B72-4BB2-9C9C-326C7CBA4D8B}");
  virtual T GetValue() = 0;
  virtual void SetValue(T AValue) = 0;
};

template <class T>
class TKxPopupValue : public TKRLInterfacedObject, public IKxPopupValue<T> {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxPopupValue<T>)
 public:
  TKxPopupValue() = default;
  explicit TKxPopupValue(T AValue) : fValue(AValue) {}
  String ClassName() const override { return u"TKxPopupValue<System.TDate>"; }
  T GetValue() override { return fValue; }
  void SetValue(T AValue) override { fValue = AValue; }

 private:
  T fValue{};
};

using TCloseUpEvent = std::function<void(bool Accept)>;

class TKCLPopupWindow : public TCustomControl {
  KX_PUBLISHED(TKCLPopupWindow)
 public:
  explicit TKCLPopupWindow(TComponent* AOwner);

  virtual void DoCloseUp(bool Accept);
  // The popup's value as an interface; the base has none (EAbstractError).
  virtual Ref<IInterface> GetValue();
  virtual void SetValue(const Ref<IInterface>& AValue);
  // The text a descendant wants shown for its value; empty here.
  virtual String GetPopupText() { return String(); }
  // Scales the window for the density it opens with at Origin, places its top left there (moved
  // back inside the monitor's work area where it would reach out of it), brings it to the top and
  // shows it, activating nothing.
  virtual void Show(TPoint Origin);
  // The density the popup opens with at APoint (screen coordinates): its form's, or the monitor's.
  int PixelsPerInchAt(TPoint APoint);
  // Scales the size and font from the density they are for to APixelsPerInch, keeping the place.
  virtual void ScaleForPixelsPerInch(int APixelsPerInch);
  int PixelsPerInch() const { return fPixelsPerInch; }
  // Hides the window without moving, sizing or re-ordering it.
  void Hide();
  // The owner's keys while the popup is shown.
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  // A popup window's bounds are screen coordinates.
  TPoint ClientOrigin() const override;
  // WS_BORDER: one pixel.
  TRect NonClientEdges() const override { return TRect{1, 1, 1, 1}; }
  TWinControl* Editor() const { return fEditor; }
  TCloseUpEvent OnCloseUp;

 protected:
  void CreateParams(TCreateParams& AParams) override;
  void WndProc(TMessage& AMessage) override;
  void Dispatch(TMessage& AMessage) override;

 private:
  void PopupMouseUp(TMouseButton AButton, int X, int Y);
  TWinControl* fEditor = nullptr;
  int fPixelsPerInch = 96;
};

// The calendar inside the popup: StyleElements empty, and a left click on a day (of the shown
// month or a grey one of the month before or after) reports OnSelectDay.
class TKCLMonthCalendar : public TMonthCalendar {
  KX_PUBLISHED(TKCLMonthCalendar)
 public:
  explicit TKCLMonthCalendar(TComponent* AOwner);
  TNotifyEvent OnSelectDay;

 protected:
  void MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  virtual void DoSelectDay() { OnSelectDay(this); }
};

class TKCLPopupCalendar : public TKCLPopupWindow {
  KX_PUBLISHED(TKCLPopupCalendar)
 public:
  explicit TKCLPopupCalendar(TComponent* AOwner);

  TKCLMonthCalendar* Calendar() const { return fCalendar; }
  // A new TKxPopupValue<TDate> with the calendar's date (0 at design time).
  Ref<IInterface> GetValue() override;
  // Raises EIntfCastError when AValue is no IKxPopupValue<TDate>.
  void SetValue(const Ref<IInterface>& AValue) override;
  void Show(TPoint Origin) override;
  // Also fits the panel to the calendar's scaled cells.
  void ScaleForPixelsPerInch(int APixelsPerInch) override;
  // The calendar's size plus the border.
  void AdjustPanelSize();
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;

 private:
  void SelectDay(void*) { DoCloseUp(true); }
  TKCLMonthCalendar* fCalendar = nullptr;
};

TKCLPopupCalendar* CreatePopupCalendar(TWinControl* AOwner);

// Date and time steps of the calendar keys and the grids' date editor.
struct CFxMonthCalendar {
  static TDateTime IncYear(TDateTime ADate);
  static TDateTime DecYear(TDateTime ADate);
  static TDateTime IncMonth(TDateTime ADate);
  static TDateTime DecMonth(TDateTime ADate);
  static TDateTime IncHour(TDateTime ATime);
  static TDateTime IncMin(TDateTime ATime);
  static TDateTime IncSec(TDateTime ATime);
  // Below 0 the time wraps back into the day: ATime + 1 - step.
  static TDateTime DecHour(TDateTime ATime);
  static TDateTime DecMin(TDateTime ATime);
  static TDateTime DecSec(TDateTime ATime);
  static TDateTime NvlDate(TDateTime ADateValue, TDateTime ADefaultValue);
};

}  // namespace kx
