// The timer component: OnTimer every Interval milliseconds of the tree's clock while it is
// enabled and has a handler, fired by the pump of the thread that made it (never earlier than
// its interval after it was started or last fired).
#pragma once

#include <cstdint>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"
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

}  // namespace kx
