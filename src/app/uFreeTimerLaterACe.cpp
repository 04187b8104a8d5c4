/*
 * Collects timers in a list that exists only between DoInitialize and DoFinalize.
 */
#include "app/uFreeTimerLaterACe.h"

namespace kx {

void TKxFreeTimerLaterACe::DoInitialize() {
  TKxApplicationContextExtension::DoInitialize();
  fTimers = std::make_unique<std::vector<std::unique_ptr<TKxTimer>>>();
}

void TKxFreeTimerLaterACe::DoFinalize() {
  fTimers.reset();
  TKxApplicationContextExtension::DoFinalize();
}

void TKxFreeTimerLaterACe::Add(TKxTimer* ATimer) {
  if (ATimer == nullptr) throw ETimerNotAssigned(STimerNotAssigned);
  // The list now owns the timer, so add it once: a second entry would free it again.
  if (fTimers) fTimers->emplace_back(ATimer);
}

}  // namespace kx
