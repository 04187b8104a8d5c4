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
  const int height = canvas.TextHeight(caption);
  const int y = fVerticalAlignment == taAlignTop      ? edge.Top + 2
                : fVerticalAlignment == taAlignBottom ? edge.Bottom - 2 - height
                                                      : (client.Height() - height) / 2;
  canvas.TextOut(x, y, caption);
}

// TImage

const TClassInfo& TImage::StaticClassInfo() {
  static const TClassInfo info(u"TImage", &TGraphicControl::StaticClassInfo());
  return info;
}

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), fPicture(std::make_unique<TPicture>()) {
  SetBounds(0, 0, 105, 105);
  fPicture->OnChange = TNotifyEvent::Of<&TImage::PictureChanged>(this);
}

TImage::~TImage() { fPicture->OnChange = nullptr; }

void TImage::PictureChanged(void*) {
  if (AutoSize()) AdjustSize();
  Invalidate();
}

void TImage::SetStretch(bool AValue) {
  fStretch = AValue;
  Invalidate();
}

void TImage::SetCenter(bool AValue) {
  fCenter = AValue;
  Invalidate();
}

void TImage::SetProportional(bool AValue) {
  fProportional = AValue;
  Invalidate();
}

void TImage::SetTransparent(bool AValue) {
  fTransparent = AValue;
  if (TGraphic* graphic = fPicture->Graphic()) graphic->SetTransparent(AValue);
  Invalidate();
}

void TImage::AdjustSize() {
  if (!AutoSize() || fPicture->Width() <= 0 || fPicture->Height() <= 0) return;
  SetBounds(Left(), Top(), fPicture->Width(), fPicture->Height());
}

TRect TImage::DestRect() const {
  int width = fPicture->Width();
  int height = fPicture->Height();
  const int client = Width();
  const int clientHeight = Height();
  if (fStretch || (fProportional && (width > client || height > clientHeight))) {
    if (fProportional && width > 0 && height > 0) {
      if (static_cast<long long>(client) * height > static_cast<long long>(clientHeight) * width) {
        width = static_cast<int>(static_cast<long long>(width) * clientHeight / height);
        height = clientHeight;
      } else {
        height = static_cast<int>(static_cast<long long>(height) * client / width);
        width = client;
      }
    } else {
      width = client;
      height = clientHeight;
    }
  }
  TRect r = Rect(0, 0, width, height);
  if (fCenter) r = Bounds((client - width) / 2, (clientHeight - height) / 2, width, height);
  return r;
}

void TImage::Paint() {
  TGraphic* graphic = fPicture->Graphic();
  if (graphic == nullptr || graphic->Empty()) return;
  Canvas().StretchDraw(DestRect(), *graphic);
}

}  // namespace kx
