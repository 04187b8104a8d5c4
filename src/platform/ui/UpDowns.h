// The platform's up-down control as a plain model: a position between Min and Max moved by
// Increment through its two arrow buttons or the arrow keys, optionally shown as text in an
// associated control.
//
// What the Linux build answers: the buttons are painted here; a press moves the position once
// (no auto-repeat); the associated control takes the position as its caption text.
#pragma once

#include <cstdint>

#include "platform/ui/Controls.h"

namespace kx {

enum TUDOrientation : std::uint8_t { udHorizontal, udVertical };
enum TUDBtnType : std::uint8_t { btNext, btPrev };

class TCustomUpDown : public TWinControl {
  KX_PUBLISHED(TCustomUpDown)
 public:
  explicit TCustomUpDown(TComponent* AOwner);
  int Min() const { return fMin; }
  void SetMin(int AValue);
  int Max() const { return fMax; }
  void SetMax(int AValue);
  int Position() const { return fPosition; }
  void SetPosition(int AValue);
  int Increment() const { return fIncrement; }
  void SetIncrement(int AValue) { fIncrement = AValue; }
  bool Wrap() const { return fWrap; }
  void SetWrap(bool AValue) { fWrap = AValue; }
  TUDOrientation Orientation() const { return fOrientation; }
  void SetOrientation(TUDOrientation AValue);
  TWinControl* Associate() const { return fAssociate; }
  void SetAssociate(TWinControl* AValue);
  // One step up (btNext) or down (btPrev), as a press of that button.
  void Step(TUDBtnType AButton);
  std::function<void(TObject* Sender, TUDBtnType Button)> OnClick;

 protected:
  void PaintWindow(HDC ADC) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  void UpdateAssociate();
  int fMin = 0;
  int fMax = 100;
  int fPosition = 0;
  int fIncrement = 1;
  bool fWrap = false;
  TUDOrientation fOrientation = udVertical;
  TWinControl* fAssociate = nullptr;
};

class TUpDown : public TCustomUpDown {
  KX_PUBLISHED(TUpDown)
 public:
  explicit TUpDown(TComponent* AOwner) : TCustomUpDown(AOwner) {}
};

}  // namespace kx
