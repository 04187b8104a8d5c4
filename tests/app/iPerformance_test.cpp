/*
 * Checks elapsed-time comparison: a duration counts as less than a limit only if it is strictly
 * shorter, and the result must stay right when the counter wraps. TClockPin sets the clock that
 * the overloads without an end time read.
 */
#include "app/iPerformance.h"

#include <gtest/gtest.h>

#include "platform/rtl/Clock.h"
#include "platform/rtl/Exceptions.h"

namespace kx {
namespace {

constexpr std::uint64_t kWrap32 = 0x100000000ull;

TEST(Performance, ElapsedTimeIsExactAcrossAWrappedCounter) {
  TClockPin pin;
  pin.TickCount(kWrap32 + 200);  // the 32-bit count reads 200 after wrapping
  // The tick lies 296 ms before the wrap, so it reads 4294967000 in 32 bits.
  const std::uint32_t tick = static_cast<std::uint32_t>(kWrap32 - 296);
  // 296 + 200 = 496 ms have passed.
  EXPECT_TRUE(CFxPerformance::isLess(tick, std::uint32_t{497}));
  EXPECT_FALSE(CFxPerformance::isLess(tick, std::uint32_t{496}));
  EXPECT_TRUE(CFxPerformance::isLess(tick, std::uint32_t{1000}));

  struct Case {
    std::uint64_t tick, end, of;
    bool less;
  };
  const Case cases[] = {
      {500, 500, 0, false},           {500, 500, 1, true},           {100, 600, 500, false},
      {100, 599, 500, true},          {UINT64_MAX - 9, 5, 16, true},  // wrapped: 15 ms
      {UINT64_MAX - 9, 5, 15, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CFxPerformance::isLess(c.tick, c.end, c.of), c.less) << c.tick << " " << c.end << " " << c.of;
    // The pinned clock takes the place of the explicit end, so both overloads must agree.
    pin.TickCount(c.end);
    EXPECT_EQ(CFxPerformance::isLess(c.tick, c.of), c.less) << c.tick << " " << c.end << " " << c.of;
  }
  pin.TickCount(700);
  // No time has passed, which is less than 1 but not less than 0.
  EXPECT_TRUE(CFxPerformance::isLess(std::uint32_t{700}, std::uint32_t{1}));
  EXPECT_FALSE(CFxPerformance::isLess(std::uint32_t{700}, std::uint32_t{0}));
  EXPECT_EQ(CFxPerformance::GetTickCount64(), 700u);
}

TEST(Performance, CheckIntervalIsNotImplemented) {
  EXPECT_THROW(CFxPerformance::CheckInterval(1, 2), EAssertionFailed);
}

}  // namespace
}  // namespace kx
