/*
 * Reads the shared tick counters and compares elapsed milliseconds with a limit; the two-value
 * 64-bit form passes the current tick to the three-value one.
 */
#include "app/iPerformance.h"

#include "core/iKRLSystem.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

std::uint32_t CFxPerformance::GetTickCount() { return KRLSystem::GetTickCount(); }

std::uint64_t CFxPerformance::GetTickCount64() { return KRLSystem::GetTickCount64(); }

// Unsigned subtraction is the exact elapsed time also across one wrap of the counter.
bool CFxPerformance::isLess(std::uint32_t ATick, std::uint32_t AOf) {
  const std::uint32_t elapsed = GetTickCount() - ATick;
  return elapsed < AOf;
}

bool CFxPerformance::isLess(std::uint64_t ATick, std::uint64_t AOf) { return isLess(ATick, GetTickCount64(), AOf); }

bool CFxPerformance::isLess(std::uint64_t ATick, std::uint64_t AEndTick, std::uint64_t AOf) {
  // From 100 to 350 gives 250: true for AOf 251, false for 250, as the comparison is strict.
  const std::uint64_t elapsed = AEndTick - ATick;
  return elapsed < AOf;
}

bool CFxPerformance::CheckInterval(std::uint32_t, std::uint32_t) {
  Assert(false, SPerformanceUnit, __LINE__);
  return false;
}

}  // namespace kx
