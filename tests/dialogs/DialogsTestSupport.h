// The fixture the dialogs tests run in: the window kernel, the controls layer and the dialogs
// layer started on the test's thread with the offscreen backend and the tick clock pinned.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/ui/OffscreenBackend.h"

namespace kx::test {

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void SetPixelsPerInch(int APPI);
  // Moves the pinned tick count on.
  void Advance(std::uint64_t AMilliseconds);
  std::uint64_t fTicks = 1000000;
  TOffscreenBackend fBackend;
};

}  // namespace kx::test
