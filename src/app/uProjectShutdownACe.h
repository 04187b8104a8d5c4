// The project-shutdown service: a single Boolean store, so no lock.
#pragma once

#include <atomic>

#include "app/iProjectShutdownACe.h"
#include "app/uAppContextExt.h"

namespace kx {

class TKxProjectShutdownACe : public TKxACeWithLogSupport, public IKxProjectShutdownACe {
  KX_IMPLEMENTS(TKxACeWithLogSupport, IKxProjectShutdownACe)
 public:
  String ClassName() const override { return u"TKxProjectShutdownACe"; }
  void Lock() override { TKxACeWithLogSupport::Lock(); }
  void Unlock() override { TKxACeWithLogSupport::Unlock(); }

  void Terminate() override { fTerminated = true; }
  bool Terminated() override { return fTerminated; }

 private:
  std::atomic<bool> fTerminated{false};
};

}  // namespace kx
