// The timers handed over to the service live until its finalisation, which frees them all.
// Add is meant for the thread that owns the timers; the service takes no lock.
#pragma once

#include <memory>
#include <vector>

#include "app/iFreeTimerLaterACe.h"
#include "app/uAppContext.h"

namespace kx {

class TKxFreeTimerLaterACe : public TKxApplicationContextExtension, public IKxFreeTimerLaterACe {
  KX_IMPLEMENTS(TKxApplicationContextExtension, IKxFreeTimerLaterACe)
 public:
  String ClassName() const override { return u"TKxFreeTimerLaterACe"; }
  void Lock() override { TKxApplicationContextExtension::Lock(); }
  void Unlock() override { TKxApplicationContextExtension::Unlock(); }

  void Add(TKxTimer* ATimer) override;
  // How many timers the service holds; 0 outside its life.
  std::size_t Count() const { return fTimers ? fTimers->size() : 0; }

 protected:
  void DoInitialize() override;
  void DoFinalize() override;

 private:
  std::unique_ptr<std::vector<std::unique_ptr<TKxTimer>>> fTimers;
};

}  // namespace kx
