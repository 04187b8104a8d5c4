// The framework's group box: at design time it takes its name as its caption, it stores the
// caption only when it says more than the name, and under a visual style its own hook draws it:
// the caption 10 pixels in, the frame line stopping 5 pixels beside it, the caption in the
// style's font colours.
#pragma once

#include "platform/ui/ExtCtrls.h"

namespace kx {

class TKCLCustGroupBox : public TCustomGroupBox {
  KX_PUBLISHED(TKCLCustGroupBox)
 public:
  explicit TKCLCustGroupBox(TComponent* AOwner) : TCustomGroupBox(AOwner) {}
  void SetName(const String& ANewName) override;
  bool IsCaptionStored() const;
};

class TKCLGroupBox : public TKCLCustGroupBox {
  KX_PUBLISHED(TKCLGroupBox)
 public:
  explicit TKCLGroupBox(TComponent* AOwner) : TKCLCustGroupBox(AOwner) {}
};

class TKCLGroupBoxStyleHook : public TGroupBoxStyleHook {
 public:
  explicit TKCLGroupBoxStyleHook(TWinControl* AControl) : TGroupBoxStyleHook(AControl) {}
  String ClassName() const override { return u"TKCLGroupBoxStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }
  // What tests look at.
  TRect CaptionRect(TCanvas& ACanvas) { return GetCaptionRect(ACanvas); }
  TRect FrameRect(TCanvas& ACanvas) { return GetFrameRect(ACanvas); }

 protected:
  TRect GetCaptionRect(TCanvas& ACanvas) override;
  TRect GetFrameRect(TCanvas& ACanvas) override;
  void PaintBackground(TCanvas& ACanvas) override;
  void Paint(TCanvas& ACanvas) override;
};

// Registers the hook for TKCLGroupBox (once; undone by the last finalisation).
void InitializeKCLGroupBox();
void FinalizeKCLGroupBox();

}  // namespace kx
