// The fixture every window-kernel test runs in: the UI layer started on the test's thread, the
// clock's tick count pinned, and everything the kernel keeps forgotten afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/rtl/Clock.h"

namespace kx::test {

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Lets AMilliseconds pass on the pinned tick clock.
  void Advance(std::uint64_t AMilliseconds);
  std::uint64_t fTicks = 1000000;
};

}  // namespace kx::test
