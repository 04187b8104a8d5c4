// The service that frees timers when its context goes: a timer handed over is owned by it.
#pragma once

#include "app/uTimer.h"
#include "core/KxAppServices.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

inline constexpr StringView STimerNotAssigned = u"Timer nie je priradený!";

KX_EXCEPTION_CLASS(EFreeTimerLater, Exception);
KX_EXCEPTION_CLASS(ETimerNotAssigned, EFreeTimerLater);

class IKxFreeTimerLaterACe : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{02591FA7-202B-4D63-BEC7-636B00BA1A8C}");
  // Takes ATimer over while the service lives; afterwards the caller keeps it. Raises
  // ETimerNotAssigned for nil.
  virtual void Add(TKxTimer* ATimer) = 0;
};

}  // namespace kx
