/*
 * Starts the UI library before a test, clears its state afterwards, and moves the pinned clock by
 * pinning it again.
 */
#include "UiTestSupport.h"

#include "platform/gfx/Themes.h"
#include "platform/ui/UiStartup.h"

namespace kx::test {

void UiTest::SetUp() {
  InitializeUILibrary();
  PinTickCount(fTicks);
}

void UiTest::TearDown() {
  FinalizeUILibrary();
  TStyleManager::Reset();
  TStyleEngine::Reset();
  UnpinTickCount();
}

void UiTest::Advance(std::uint64_t AMilliseconds) {
  fTicks += AMilliseconds;
  PinTickCount(fTicks);
}

}  // namespace kx::test
