#include "platform/ui/ExtCtrls.h"

namespace kx {

namespace {
PTypeInfo CardinalTypeInfo() { return TypeInfoOf<std::int64_t>(); }
}  // namespace

const TClassInfo& TTimer::StaticClassInfo() {
  static const TClassInfo info(u"TTimer", &TComponent::StaticClassInfo(),
                               {Published(u"Enabled", &TTimer::Enabled, &TTimer::SetEnabled),
                                Published(u"Interval", &TTimer::Interval, &TTimer::SetInterval, CardinalTypeInfo())});
  return info;
}

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  fWindow = AllocateHWnd([this](TMessage& AMessage) {
    if (AMessage.Msg == WM_TIMER) {
      Timer();
      AMessage.Result = 0;
    }
  });
}

TTimer::~TTimer() {
  fEnabled = false;
  KillTimer(fWindow, 1);
  DeallocateHWnd(fWindow);
}

void TTimer::UpdateTimer() {
  KillTimer(fWindow, 1);
  if (fInterval != 0 && fEnabled && fOnTimer) SetTimer(fWindow, 1, fInterval);
}

void TTimer::SetEnabled(bool AValue) {
  if (fEnabled == AValue) return;
  fEnabled = AValue;
  UpdateTimer();
}

void TTimer::SetInterval(std::uint32_t AValue) {
  if (fInterval == AValue) return;
  fInterval = AValue;
  UpdateTimer();
}

void TTimer::SetOnTimer(const TNotifyEvent& AValue) {
  fOnTimer = AValue;
  UpdateTimer();
}

void TTimer::Timer() {
  if (fEnabled) fOnTimer(this);
}

// TCustomPanel

const TClassInfo& TCustomPanel::StaticClassInfo() {
  static const TClassInfo info(u"TCustomPanel", &TCustomControl::StaticClassInfo());
  return info;
}

const TClassInfo& TPanel::StaticClassInfo() {
  static const TClassInfo info(u"TPanel", &TCustomPanel::StaticClassInfo());
  return info;
}

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  fControlStyle.Include(csAcceptsControls);
  SetBevelInner(bvNone);
  SetBevelOuter(bvRaised);
  SetColor(clBtnFace);
  SetBounds(0, 0, 185, 41);
}

int TCustomPanel::BevelsWidth() const {
  // A bevel kind draws the bevels in the frame instead; the panel then draws none of its own.
  if (BevelKind() != bkNone) return 0;
  return ((BevelOuter() != bvNone ? 1 : 0) + (BevelInner() != bvNone ? 1 : 0)) * BevelWidth();
}

void TCustomPanel::AdjustClientRect(TRect& ARect) {
  TCustomControl::AdjustClientRect(ARect);
  const int inset = BevelsWidth();
  ARect = Rect(ARect.Left + inset, ARect.Top + inset, ARect.Right - inset, ARect.Bottom - inset);
}

void TCustomPanel::Paint() {
  TCanvas& canvas = Canvas();
  const TRect client = ClientRect();
  canvas.Brush().SetColor(Color());
  canvas.FillRect(client);
  TRect edge = client;
  for (TBevelCut cut : {BevelOuter(), BevelInner()}) {
    if (cut == bvNone || BevelKind() != bkNone) continue;
    for (int i = 0; i < BevelWidth(); ++i) {
      const TColor light = cut == bvRaised ? clBtnHighlight : clBtnShadow;
      const TColor dark = cut == bvRaised ? clBtnShadow : clBtnHighlight;
      canvas.Pen().SetColor(light);
      canvas.MoveTo(edge.Left, edge.Bottom - 1);
      canvas.LineTo(edge.Left, edge.Top);
      canvas.LineTo(edge.Right - 1, edge.Top);
      canvas.Pen().SetColor(dark);
      canvas.LineTo(edge.Right - 1, edge.Bottom - 1);
      canvas.LineTo(edge.Left, edge.Bottom - 1);
      edge = Rect(edge.Left + 1, edge.Top + 1, edge.Right - 1, edge.Bottom - 1);
    }
  }
  if (!ShowCaption) return;
  canvas.Font().Assign(&Font());
  canvas.Brush().SetStyle(bsClear);
  const String caption = Caption();
  const int width = canvas.TextWidth(caption);
  const int x = fAlignment == taLeftJustify    ? edge.Left + 2
                : fAlignment == taRightJustify ? edge.Right - 2 - width
                                               : (client.Width() - width) / 2;
  canvas.TextOut(x, (client.Height() - canvas.TextHeight(caption)) / 2, caption);
}

}  // namespace kx
