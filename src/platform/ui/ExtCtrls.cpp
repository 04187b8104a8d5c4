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

}  // namespace kx
