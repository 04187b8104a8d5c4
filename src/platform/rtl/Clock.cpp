#include "platform/rtl/Clock.h"

#include <time.h>

#include <atomic>
#include <cmath>

#include "platform/rtl/DateTime.h"

namespace kx {

namespace kx_clock {

std::atomic<bool> gNowPinned{false};
std::atomic<TDateTime> gNow{0};
std::atomic<bool> gTicksPinned{false};
std::atomic<std::uint64_t> gTicks{0};

TDateTime SystemNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // A leap second (tm_sec 60) stays within the day.
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, second, static_cast<int>(ts.tv_nsec / 1000000));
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
