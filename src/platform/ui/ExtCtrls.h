// The timer component: OnTimer every Interval milliseconds of the tree's clock while it is
// enabled and has a handler, fired by the pump of the thread that made it (never earlier than
// its interval after it was started or last fired); and the panel, a container that draws its
// bevels within its bounds.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gfx/Graphics.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MessageQueue.h"

namespace kx {

class TTimer : public TComponent {
  KX_PUBLISHED(TTimer)
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;

  bool Enabled() const { return fEnabled; }
  void SetEnabled(bool AValue);
  std::uint32_t Interval() const { return fInterval; }
  void SetInterval(std::uint32_t AValue);
  TNotifyEvent OnTimer() const { return fOnTimer; }
  void SetOnTimer(const TNotifyEvent& AValue);

 protected:
  virtual void Timer();

 private:
  void UpdateTimer();
  bool fEnabled = true;
  std::uint32_t fInterval = 1000;
  TNotifyEvent fOnTimer;
  HWND fWindow = 0;
};

enum TVerticalAlignment : std::uint8_t { taAlignTop, taAlignBottom, taVerticalCenter };

// The panel: a container with a raised outer bevel and its caption in the middle (TAlignment is
// the component model's, which the data fields share).
class TCustomPanel : public TCustomControl {
  KX_PUBLISHED(TCustomPanel)
 public:
  explicit TCustomPanel(TComponent* AOwner);
  TAlignment Alignment() const { return fAlignment; }
  void SetAlignment(TAlignment AValue) { fAlignment = AValue; Invalidate(); }
  bool ShowCaption = true;
  TVerticalAlignment VerticalAlignment() const { return fVerticalAlignment; }
  void SetVerticalAlignment(TVerticalAlignment AValue) { fVerticalAlignment = AValue; Invalidate(); }
  // Whether a change of size repaints the whole panel (kept; this build always repaints all).
  bool FullRepaint = true;
  // bsSingle gives the panel a one-pixel frame (bsNone and bsSingle are the panel's choices).
  TFormBorderStyle BorderStyle() const { return fBorderStyle; }
  void SetBorderStyle(TFormBorderStyle AValue) { fBorderStyle = AValue; Invalidate(); }
  // A locked panel stays in place when an OLE object is activated in it (kept only: Linux has
  // no in-place activation).
  bool Locked = false;
  // The bevels lie inside the bounds: the client area for children is within them.
  void AdjustClientRect(TRect& ARect) override;

 protected:
  void Paint() override;

 private:
  int BevelsWidth() const;
  TAlignment fAlignment = taCenter;
  TVerticalAlignment fVerticalAlignment = taVerticalCenter;
  TFormBorderStyle fBorderStyle = bsNone;
};

class TPanel : public TCustomPanel {
  KX_PUBLISHED(TPanel)
 public:
  explicit TPanel(TComponent* AOwner) : TCustomPanel(AOwner) {}
};

// The image control: a picture painted on the parent, at the top left, centred or stretched
// (keeping its proportions when asked); AutoSize fits the control to the picture.
class TImage : public TGraphicControl {
  KX_PUBLISHED(TImage)
 public:
  explicit TImage(TComponent* AOwner);
  ~TImage() override;
  TPicture& Picture() { return *fPicture; }
  void SetPicture(const TPicture& AValue) { fPicture->Assign(&AValue); }
  bool Stretch() const { return fStretch; }
  void SetStretch(bool AValue);
  bool Center() const { return fCenter; }
  void SetCenter(bool AValue);
  bool Proportional() const { return fProportional; }
  void SetProportional(bool AValue);
  bool Transparent() const { return fTransparent; }
  void SetTransparent(bool AValue);
  void AdjustSize() override;
  // Where the picture is drawn within the control.
  TRect DestRect() const;

 protected:
  void Paint() override;

 private:
  void PictureChanged(void* ASender);
  std::unique_ptr<TPicture> fPicture;
  bool fStretch = false;
  bool fCenter = false;
  bool fProportional = false;
  bool fTransparent = false;
};

}  // namespace kx
