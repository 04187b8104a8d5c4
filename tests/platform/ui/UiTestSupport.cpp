#include "UiTestSupport.h"

#include "platform/gfx/Themes.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/SystemServices.h"
#include "platform/win/Threads.h"

namespace kx::test {

void UiTest::SetUp() {
  InitializeUI();
  PinTickCount(fTicks);
}

void UiTest::TearDown() {
  ResetInputState();
  ResetClipboard();
  ClearRecordedBeeps();
  TStyleManager::Reset();
  TStyleEngine::Reset();
  SetFocus(0);
  FinalizeUI();
  UnpinTickCount();
}

void UiTest::Advance(std::uint64_t AMilliseconds) {
  fTicks += AMilliseconds;
  PinTickCount(fTicks);
}

}  // namespace kx::test
