/*
 * Checks that the numeric keys of [UnusedNumbers] are raised to a lower limit when too small and
 * take a fixed default when missing or not a number. One settings object serves all rows, and each
 * row's text is loaded before the getters are read.
 */
#include "app/uKestrelUnusedNumbersACe.h"

#include <gtest/gtest.h>

#include "ConfigFixture.h"

namespace kx {
namespace {

class KestrelUnusedNumbers : public ConfigFixture {};

TEST_F(KestrelUnusedNumbers, LimitedKeysTakeTheirLimitOrTheFixedDefault) {
  auto service = Registered<IKxKestrelUnusedNumbersACe>(MakeRef<TKxKestrelUnusedNumbersACe>());
  auto section = As<IKxCfgSectionACe>(service);
  // In the second row 3 is raised to 10 and 0 to 1. In the third, abc gives the default 20, while
  // 9 is raised to 10 and -5 to 1.
  const struct {
    const char* text;
    std::int32_t clean, delta, tryInterval, maxProcessed;
    bool deactivate;
  } cases[] = {
      {"", 20, 30, 30, 20, false},
      {"CleanInterval=3\r\nMaxProcessed=0", 10, 30, 30, 1, false},
      {"CleanInterval=abc\r\nCleanCorrectedTimeDelta=9\r\nNewOrdNumberTryInterval=-5", 20, 10, 1, 20, false},
      {"CleanInterval=2147483647\r\nCleanCorrectedTimeDelta=11\r\nNewOrdNumberTryInterval=2\r\nMaxProcessed=7\r\n"
       "CleanerDeactivate=1",
       2147483647, 11, 2, 7, true},
  };
  for (const auto& c : cases) {
    Use(*section, "KESTREL.CFG", std::string("[UnusedNumbers]\r\n") + c.text + "\r\n");
    EXPECT_EQ(service->CleanInterval(), c.clean) << c.text;
    EXPECT_EQ(service->CleanCorrectedTimeDelta(), c.delta) << c.text;
    EXPECT_EQ(service->NewOrdNumberTryInterval(), c.tryInterval) << c.text;
    EXPECT_EQ(service->MaxProcessed(), c.maxProcessed) << c.text;
    EXPECT_EQ(service->CleanerDeactivate(), c.deactivate) << c.text;
  }
  Lines();
  section->LogConfiguration();
  const std::vector<String> lines = Lines();
  // Without the 5 heading and 2 closing lines, two of the five keys are left, with the values of
  // the last row.
  EXPECT_EQ(std::vector<String>(lines.begin() + 5, lines.end() - 2),
            (std::vector<String>{u"CleanInterval: 2147483647", u"CleanCorrectedTimeDelta: 11"}));
}

}  // namespace
}  // namespace kx
