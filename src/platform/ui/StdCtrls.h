// The platform's standard controls as plain models: what they keep and how they answer messages
// and keys, painted simply so a rendered form shows where they are. Buttons close a modal form
// with their ModalResult and take Enter (the default one) and Esc (the cancel one).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/ModalResults.h"

namespace kx {

class TButtonControl : public TWinControl {
  KX_PUBLISHED(TButtonControl)
 public:
  explicit TButtonControl(TComponent* AOwner);

 protected:
  void PaintWindow(HDC ADC) override;
  // The face colour and whether the face is drawn sunken.
  virtual bool Pressed() const { return false; }
};

class TButton : public TButtonControl {
  KX_PUBLISHED(TButton)
 public:
  explicit TButton(TComponent* AOwner);
  bool Default() const { return fDefault; }
  void SetDefault(bool AValue) { fDefault = AValue; }
  bool Cancel() const { return fCancel; }
  void SetCancel(bool AValue) { fCancel = AValue; }
  TModalResult ModalResult() const { return fModalResult; }
  void SetModalResult(TModalResult AValue) { fModalResult = AValue; }
  // Gives the form the button's modal result, then runs OnClick (or the action).
  void Click() override;

 protected:
  void Dispatch(TMessage& AMessage) override;
  void KeyPress(char16_t& AKey) override;

 private:
  bool fDefault = false;
  bool fCancel = false;
  TModalResult fModalResult = mrNone;
};

}  // namespace kx
