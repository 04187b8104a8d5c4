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

namespace {

// The local date and time of the last whole second a thread asked for: every call within a second
// has the same, and the zone conversion is most of a call's cost (a log entry asks for every
// line). Kept with the zone tzset() last set up, so that a change of zone is seen at once.
struct TLocalSecond {
  time_t second = -1;
  const char* zoneName = nullptr;
  const char* summerName = nullptr;
  long offset = 0;
  TDateTime date = 0;
  int hour = 0, minute = 0, sec = 0;
};
thread_local TLocalSecond tLocalSecond;

}  // namespace

TDateTime SystemNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  TLocalSecond& cached = tLocalSecond;
  if (ts.tv_sec != cached.second || tzname[0] != cached.zoneName || tzname[1] != cached.summerName ||
      timezone != cached.offset) {
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    cached.second = ts.tv_sec;
    cached.zoneName = tzname[0];
    cached.summerName = tzname[1];
    cached.offset = timezone;
    cached.date = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    cached.hour = local.tm_hour;
    cached.minute = local.tm_min;
    // A leap second (tm_sec 60) stays within the day.
    cached.sec = local.tm_sec > 59 ? 59 : local.tm_sec;
  }
  return cached.date + EncodeTime(cached.hour, cached.minute, cached.sec, static_cast<int>(ts.tv_nsec / 1000000));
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
