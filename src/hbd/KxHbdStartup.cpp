/*
 * Shutdown mirrors start-up, so the country rules go before the bank tables.
 */
#include "hbd/KxHbdStartup.h"

#include "hbd/uHBDBanks.h"
#include "hbd/uHBDConsts.h"

namespace kx {

void InitializeKxHbd() {
  InitializeHBDBanks();
  InitializeHBDConsts();
}

void FinalizeKxHbd() {
  FinalizeHBDConsts();
  FinalizeHBDBanks();
}

}  // namespace kx
