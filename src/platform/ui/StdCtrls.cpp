#include "platform/ui/StdCtrls.h"

#include "platform/gfx/Canvas.h"
#include "platform/ui/Forms.h"

namespace kx {

namespace {

// A canvas drawing on a context the caller keeps.
void BindCanvas(TCanvas& ACanvas, HDC ADC) {
  ACanvas.SetContext(std::shared_ptr<TDeviceContext>(ADC, [](TDeviceContext*) {}));
}

}  // namespace

// TButtonControl

const TClassInfo& TButtonControl::StaticClassInfo() {
  static const TClassInfo info(u"TButtonControl", &TWinControl::StaticClassInfo());
  return info;
}

TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner) {
  SetTabStop(true);
  SetColor(clBtnFace);
}

void TButtonControl::PaintWindow(HDC ADC) {
  TCanvas canvas;
  BindCanvas(canvas, ADC);
  canvas.Brush().SetColor(Color());
  canvas.FillRect(ClientRect());
  canvas.Brush().SetStyle(bsClear);
  canvas.Pen().SetColor(Pressed() ? clBtnShadow : clWindowFrame);
  canvas.Rectangle(ClientRect());
  canvas.Font().Assign(&Font());
  const String caption = Caption();
  canvas.TextOut((Width() - canvas.TextWidth(caption)) / 2, (Height() - canvas.TextHeight(caption)) / 2, caption);
}

// TButton

const TClassInfo& TButton::StaticClassInfo() {
  static const TClassInfo info(u"TButton", &TButtonControl::StaticClassInfo());
  return info;
}

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner) { SetBounds(0, 0, 75, 25); }

void TButton::Click() {
  if (fModalResult != mrNone)
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(fModalResult);
  TButtonControl::Click();
}

void TButton::KeyPress(char16_t& AKey) {
  TButtonControl::KeyPress(AKey);
  if (AKey == u' ') Click();
}

void TButton::Dispatch(TMessage& AMessage) {
  if (AMessage.Msg == CM_DIALOGKEY) {
    // A focused button takes Enter itself; otherwise the default one does.
    TCustomForm* form = GetParentForm(this);
    auto* focusedButton = form != nullptr ? dynamic_cast<TButton*>(form->FocusedControl()) : nullptr;
    const bool active = focusedButton != nullptr ? focusedButton == this : fDefault;
    if (((AMessage.WParam == VK_RETURN && active) || (AMessage.WParam == VK_ESCAPE && fCancel)) && CanFocus()) {
      Click();
      AMessage.Result = 1;
      return;
    }
    AMessage.Result = 0;
    return;
  }
  TButtonControl::Dispatch(AMessage);
}

}  // namespace kx
