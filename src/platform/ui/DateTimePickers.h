// The platform's date-time picker as a plain model: a date or a time shown as text in an edit's
// frame with a drop-down arrow, an optional check box, and the value moved by arrow keys.
//
// What the Linux build answers: the text is the format settings' short date (or long time); the
// drop-down arrow draws but opens no calendar here (the framework's own calendar popups do that);
// Up and Down move the date by a day (the time by a minute); having no fields, it shows the focus
// by the whole value highlighted. The platform's picker publishes no ReadOnly property, and
// neither does this one.
#pragma once

#include <cstdint>

#include "platform/rtl/Clock.h"
#include "platform/ui/Controls.h"

namespace kx {

enum TDateTimeKind : std::uint8_t { dtkDate, dtkTime };

class TDateTimePicker : public TWinControl {
  KX_PUBLISHED(TDateTimePicker)
 public:
  explicit TDateTimePicker(TComponent* AOwner);
  TDateTime DateTime() const { return fDateTime; }
  void SetDateTime(TDateTime AValue);
  TDateTimeKind Kind() const { return fKind; }
  void SetKind(TDateTimeKind AValue);
  bool ShowCheckbox() const { return fShowCheckbox; }
  void SetShowCheckbox(bool AValue);
  bool Checked() const { return fChecked; }
  void SetChecked(bool AValue);
  // The text shown for the value.
  String DisplayText() const;
  TRect NonClientEdges() const override;
  TNotifyEvent OnChange;

 protected:
  void Dispatch(TMessage& AMessage) override;
  void PaintWindow(HDC ADC) override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) override;

 private:
  TDateTime fDateTime = 0;
  TDateTimeKind fKind = dtkDate;
  bool fShowCheckbox = false;
  bool fChecked = true;
};

}  // namespace kx
