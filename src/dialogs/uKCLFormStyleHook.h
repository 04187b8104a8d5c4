// The frame hook of every form under a visual style: border sizes of maximised and minimised
// windows that hold at any pixel density, no main-menu strip for a form whose menu has no items,
// the caption repainted on hover and after a caption change, menu accelerators only with Alt,
// minimised windows of a module without a main form left unsized, and a caption bar without
// icon and title for a TKCLForm that asks for it.
//
// Choices of the Linux build: the platform hook's frame fields are its protected members, so the
// accessors read them directly. The style engine has no element sizes for the frame, so the
// caption and frame widths are the form's own frame (its non-client edges) scaled from 96 pixels
// per inch to the form's density. The caption text area painted over under SuppressIconAndTitle
// runs from the icon to the first caption button, so the buttons stay. The non-client area is
// invalidated through InvalidateNC, which invalidates the window: the kernel repaints whole
// windows, frame included.
#pragma once

#include "platform/ui/Forms.h"

namespace kx {

class TKCLFormStyleHook : public TFormStyleHook {
 public:
  explicit TKCLFormStyleHook(TWinControl* AControl);
  String ClassName() const override { return u"TKCLFormStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }

  bool HandleMessage(TMessage& AMessage) override;
  // The four border widths: left, top (the caption's height), right, bottom; offsets set for a
  // maximized frame.
  TRect GetBorderSize();
  void FreeMainMenuBarHook();

  TObject* GetMainMenuBarHook() const { return fMainMenuBarHook; }
  void SetMainMenuBarHook(TObject* AValue) { fMainMenuBarHook = AValue; }
  int GetHookWidth() const { return fWidth; }
  int GetYOffset() const { return fYOffset; }
  void SetYOffset(int AValue) { fYOffset = AValue; }
  int GetXOffset() const { return fXOffset; }
  void SetXOffset(int AValue) { fXOffset = AValue; }
  TRect GetCaptionRect() const { return fCaptionRect; }
  TRect GetSysMenuButtonRect() const { return fSysMenuButtonRect; }

 protected:
  void PaintNC(TCanvas& ACanvas) override;
  void WndProc(TMessage& AMessage) override;
  virtual void InvalidateNC() { Invalidate(); }

 private:
  void WMNCCalcSize(TMessage& AMessage);
  void WMSetText(TMessage& AMessage);
  void WMSize(TMessage& AMessage);
  void CMDialogChar(TMessage& AMessage);
  bool SuppressesIconAndTitle() const;
  // Between the icon and the first caption button.
  TRect CaptionTextRect() const;
};

}  // namespace kx
