/*
 * Starts the layers under the dialogs tests from the UI library up to the dialogs, and shuts them
 * down in reverse.
 */
#include "DialogsTestSupport.h"

#include "controls/KxControlsStartup.h"
#include "dialogs/KxDialogsStartup.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/Clock.h"
#include "platform/ui/UiStartup.h"

namespace kx::test {

void DialogsTest::SetUp() {
  InitializeUILibrary();
  PinTickCount(fTicks);
  SetDisplayBackend(&fBackend);
  InitializeKxControls();
  InitializeKxDialogs();
}

void DialogsTest::TearDown() {
  FinalizeKxDialogs();
  FinalizeKxControls();
  FinalizeUILibrary();
  TStyleManager::Reset();
  TStyleEngine::Reset();
  UnpinTickCount();
}

void DialogsTest::SetPixelsPerInch(int APPI) {
  // The work area is 40 pixels shorter than the monitor.
  fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1040), true, APPI}});
}

void DialogsTest::Advance(std::uint64_t AMilliseconds) {
  // Keeps the running total, so repeated calls add up.
  fTicks += AMilliseconds;
  PinTickCount(fTicks);
}

}  // namespace kx::test
