// The one clock of the whole tree: the local date and time, today's date and the monotonic
// millisecond tick count. Everything that asks "what time is it" asks here, so that tests can
// pin each answer and put the real clock back afterwards.
//
// Date-time values are days since 30 December 1899 in local time, the fraction being the time of
// day; local time is the C library's time zone (TZ). Tick counts come from CLOCK_MONOTONIC and
// count from an arbitrary start; the 32-bit form wraps after about 49.7 days, as the original's did.
#pragma once

#include <cstdint>

namespace kx {

// A date-time value: days since 30 December 1899, the fraction being the time of day.
using TDateTime = double;

// The current local date and time, to the millisecond.
TDateTime Now();
// Today's date at midnight: the whole-day part of Now.
TDateTime Date();
// The time of day: the fraction of Now.
TDateTime Time();

// Milliseconds of the monotonic clock.
std::uint64_t GetTickCount64();
std::uint32_t GetTickCount();

// Pinning, for tests. A pinned value is answered until it is unpinned; pinning again moves it
// (that is how a test lets time pass). Date and Time follow a pinned Now. Any thread sees a pin.
void PinNow(TDateTime value);
void UnpinNow();
void PinTickCount(std::uint64_t milliseconds);
void UnpinTickCount();

// Pins for the lifetime of a scope and restores what was there before, pinned or not.
class TClockPin {
 public:
  TClockPin();
  ~TClockPin();
  TClockPin(const TClockPin&) = delete;
  TClockPin& operator=(const TClockPin&) = delete;

  TClockPin& Now(TDateTime value);
  TClockPin& TickCount(std::uint64_t milliseconds);

 private:
  bool nowPinned_;
  TDateTime now_;
  bool ticksPinned_;
  std::uint64_t ticks_;
};

}  // namespace kx
