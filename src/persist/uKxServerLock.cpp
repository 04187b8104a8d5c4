/*
 * Copies a lock's record and parameters, so the carrier doesn't depend on the caller's originals.
 */
#include "persist/uKxServerLock.h"

namespace kx {

TKxServerLockParameters::TKxServerLockParameters(const TKxLockInfo& ALockInfo, TKxParameters* AParameters)
    : fLockInfo(ALockInfo), fParameters(std::make_unique<TKxParameters>()) {
  fParameters->Assign(AParameters);
}

}  // namespace kx
