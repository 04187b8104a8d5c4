#include "platform/rtl/Clock.h"

#include <time.h>

#include <atomic>
#include <cmath>

namespace kx {

namespace kx_clock {

std::atomic<bool> gNowPinned{false};
std::atomic<TDateTime> gNow{0};
std::atomic<bool> gTicksPinned{false};
std::atomic<std::uint64_t> gTicks{0};

// Days from 1 January 1970 of a proleptic Gregorian date (the usual era-based computation).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// 1 January 1970 is day 25,569 of the date-time scale.
constexpr std::int64_t kUnixEpochDay = 25569;

TDateTime SystemNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  const std::int64_t day = DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                         static_cast<unsigned>(local.tm_mday)) +
                           kUnixEpochDay;
  // A leap second (tm_sec 60) stays within the day.
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  const std::int64_t ms = ((local.tm_hour * 60 + local.tm_min) * 60 + second) * 1000LL + ts.tv_nsec / 1000000;
  return static_cast<TDateTime>(day) + static_cast<TDateTime>(ms) / 86400000.0;
}

std::uint64_t SystemTicks() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace kx_clock

TDateTime Now() {
  if (kx_clock::gNowPinned.load()) return kx_clock::gNow.load();
  return kx_clock::SystemNow();
}

TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() {
  const TDateTime now = Now();
  return now - std::trunc(now);
}

std::uint64_t GetTickCount64() {
  if (kx_clock::gTicksPinned.load()) return kx_clock::gTicks.load();
  return kx_clock::SystemTicks();
}

std::uint32_t GetTickCount() { return static_cast<std::uint32_t>(GetTickCount64()); }

void PinNow(TDateTime value) {
  kx_clock::gNow.store(value);
  kx_clock::gNowPinned.store(true);
}

void UnpinNow() { kx_clock::gNowPinned.store(false); }

void PinTickCount(std::uint64_t milliseconds) {
  kx_clock::gTicks.store(milliseconds);
  kx_clock::gTicksPinned.store(true);
}

void UnpinTickCount() { kx_clock::gTicksPinned.store(false); }

TClockPin::TClockPin()
    : nowPinned_(kx_clock::gNowPinned.load()),
      now_(kx_clock::gNow.load()),
      ticksPinned_(kx_clock::gTicksPinned.load()),
      ticks_(kx_clock::gTicks.load()) {}

TClockPin::~TClockPin() {
  if (nowPinned_) {
    PinNow(now_);
  } else {
    UnpinNow();
  }
  if (ticksPinned_) {
    PinTickCount(ticks_);
  } else {
    UnpinTickCount();
  }
}

TClockPin& TClockPin::Now(TDateTime value) {
  PinNow(value);
  return *this;
}

TClockPin& TClockPin::TickCount(std::uint64_t milliseconds) {
  PinTickCount(milliseconds);
  return *this;
}

}  // namespace kx
