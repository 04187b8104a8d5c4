#include "platform/rtl/Clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cmath>
#include <thread>

#include "fakes/ScopedTimeZone.h"

namespace kx {
namespace {

// The real clock answers local time on the date-time scale: the zone's offset shows, with its
// sign, in the difference to the Unix time read alongside.
TEST(Clock, NowIsLocalTimeOnTheDateTimeScale) {
  struct Case {
    const char* tz;
    double offsetHours;
  };
  const Case cases[] = {{"UTC0", 0}, {"<+05>-5", 5}, {"<-0330>3:30", -3.5}};
  for (const Case& c : cases) {
    ScopedTimeZone zone(c.tz);
    const double unixDays = static_cast<double>(time(nullptr)) / 86400.0 + 25569.0;
    const TDateTime now = Now();
    EXPECT_NEAR(now - unixDays, c.offsetHours / 24.0, 5.0 / 86400.0) << c.tz;
    EXPECT_EQ(Date(), std::trunc(Date()));
    EXPECT_LT(Time(), 1.0);
  }
}

TEST(Clock, PinnedNowGivesDateAndTime) {
  TClockPin pin;
  pin.Now(45366.75);  // 15 March 2024 18:00
  EXPECT_EQ(Now(), 45366.75);
  EXPECT_EQ(Date(), 45366.0);
  EXPECT_EQ(Time(), 0.75);
  std::thread([] { EXPECT_EQ(Now(), 45366.75); }).join();  // other threads see the pin
}

TEST(Clock, TickCountIsMonotonicAndPinnable) {
  const std::uint64_t a = GetTickCount64();
  const std::uint64_t b = GetTickCount64();
  EXPECT_LE(a, b);
  TClockPin pin;
  pin.TickCount(0x1'0000'0005ULL);
  EXPECT_EQ(GetTickCount64(), 0x1'0000'0005ULL);
  EXPECT_EQ(GetTickCount(), 5u);  // the 32-bit count wraps
  pin.TickCount(0x1'0000'0105ULL);
  EXPECT_EQ(GetTickCount(), 0x105u);
}

// A scope's pin gives way to what was there before it, pinned or not.
TEST(Clock, PinsRestoreTheStateBeforeThem) {
  {
    TClockPin outer;
    outer.Now(100.5).TickCount(7);
    {
      TClockPin inner;
      inner.Now(200.25).TickCount(9);
      EXPECT_EQ(Now(), 200.25);
      EXPECT_EQ(GetTickCount64(), 9u);
    }
    EXPECT_EQ(Now(), 100.5);
    EXPECT_EQ(GetTickCount64(), 7u);
  }
  EXPECT_GT(Now(), 45000.0);  // the real clock again (any date after 2023)
  PinNow(1);
  UnpinNow();
  EXPECT_GT(Now(), 45000.0);
}

}  // namespace
}  // namespace kx
