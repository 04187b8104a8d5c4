// Elapsed milliseconds over the system tick counters, and whether a period has passed, tolerant
// of a counter that wrapped in between. The ticks are the shared clock's (pinned by tests).
//
// The elapsed time across a wrap is the exact modular difference: with the 32-bit counter at
// 200 after a start at 2^32 - 296, 496 ms have passed (the original counted one less).
#pragma once

#include <cstdint>

#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SPerformanceUnit = u"kx/krl/iPerformance";

class CFxPerformance {
 public:
  CFxPerformance() = delete;

  static std::uint32_t GetTickCount();
  static std::uint64_t GetTickCount64();
  // True when less than AOf ms have passed since ATick (until AEndTick in the three-value form).
  static bool isLess(std::uint32_t ATick, std::uint32_t AOf);
  static bool isLess(std::uint64_t ATick, std::uint64_t AOf);
  static bool isLess(std::uint64_t ATick, std::uint64_t AEndTick, std::uint64_t AOf);
  // Never implemented: fails its assertion.
  static bool CheckInterval(std::uint32_t AStart, std::uint32_t AInterval);
};

}  // namespace kx
