// The framework's push button: the caption aligned left, right or centred with fixed offsets,
// a hyperlink look (bpsLinkStyle), and the width its caption needs (GetOptimalWidth, which the
// dialog button bar and AutoSize use). Under a style it is painted by TKCLButtonStyleHook, which
// draws focus and default frames in the style manager's named colours.
//
// Choices of this build: the caption of a button that does not wrap is drawn as one line, so
// that vertical centring holds (the platform's text drawing centres single lines only); the link
// caption's second pass (the accelerator alone) is drawn with its whole rectangle 2 pixels
// higher, so the accelerator underline stands exactly 2 pixels above the link underline.
#pragma once

#include <cstdint>

#include "controls/uVclButtonStyleHook.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/StdCtrls.h"

namespace kx {

enum TKCLPaintStyle : std::uint8_t { bpsButtonStyle, bpsLinkStyle };

class TKCLButtonStyleHook : public TVclButtonStyleHook {
 public:
  explicit TKCLButtonStyleHook(TWinControl* AControl) : TVclButtonStyleHook(AControl) {}
  String ClassName() const override { return u"TKCLButtonStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }
  // -1: the button's Default decides; 0: not default; 1: default (from the last BM_SETSTYLE).
  int DefaultByStyle() const { return fDefaultByStyle; }

 protected:
  void WndProc(TMessage& AMessage) override;
  void Paint(TCanvas& ACanvas) override;

 private:
  std::int8_t fDefaultByStyle = -1;
};

class TKCLCustButton : public TButton {
  KX_PUBLISHED(TKCLCustButton)
 public:
  explicit TKCLCustButton(TComponent* AOwner);

  TAlignment CaptionAlignment() const { return fCaptionAlignment; }
  // Repaints at once, even when unchanged.
  void SetCaptionAlignment(TAlignment AValue);
  bool DrawTransparentBorder() const { return fDrawTransparentBorder; }
  void SetDrawTransparentBorder(bool AValue);
  TKCLPaintStyle PaintStyle() const { return fPaintStyle; }
  // The link look also shows the hand cursor (switching back keeps it).
  void SetPaintStyle(TKCLPaintStyle AValue);
  int CaptionLeft() { return GetCaptionLeft(); }
  int CaptionRight() { return GetCaptionRight(); }

  virtual int GetOptimalWidthSystemStyle();
  virtual int GetOptimalWidthNoStyle();
  virtual int GetOptimalWidthCustomStyle();
  virtual int GetCaptionLeft();
  virtual int GetCaptionRight();
  virtual int LeftJustifyCaptionOffset() { return 10; }
  // By the look: no styles, the system look, any other style.
  virtual int GetOptimalWidth();

  void SetName(const String& ANewName) override;
  void AdjustSize() override;
  bool IsCaptionStored() const;

 protected:
  void ActionChange(TObject* ASender, bool ACheckDefaults) override;

 private:
  TAlignment fCaptionAlignment = taCenter;
  bool fDrawTransparentBorder = true;
  TKCLPaintStyle fPaintStyle = bpsButtonStyle;
};

class TKCLButton : public TKCLCustButton {
  KX_PUBLISHED(TKCLButton)
 public:
  explicit TKCLButton(TComponent* AOwner) : TKCLCustButton(AOwner) {}
};

// Registers the hook for TKCLButton (once, however often the controls start).
void InitializeKCLButton();
void FinalizeKCLButton();

}  // namespace kx
