// The processor times of the whole system, as the platform reports them for load sampling.
//
// What the Linux build answers: the first "cpu" line of /proc/stat, in clock ticks. Idle time is
// idle plus I/O wait; kernel time includes the idle time, as the original platform counts it, and
// holds system, interrupt, soft-interrupt and steal time; user time holds user and nice time.
#pragma once

#include <cstdint>

namespace kx {

struct TSystemTimes {
  std::uint64_t Idle = 0;
  std::uint64_t Kernel = 0;
  std::uint64_t User = 0;
};

// False (and the times untouched) when they cannot be read.
bool GetSystemTimes(TSystemTimes& ATimes);

}  // namespace kx
