/*
 * Starts the UI library, a fixed tick count, the offscreen display and then the controls layer for
 * each test, and afterwards finalizes both layers, resets the global styles and frees the clock.
 */
#include "ControlsTestSupport.h"

#include "controls/KxControlsStartup.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/Clock.h"
#include "platform/ui/UiStartup.h"

namespace kx::test {

void ControlsTest::SetUp() {
  InitializeUILibrary();
  PinTickCount(1000000);
  SetDisplayBackend(&fBackend);
  InitializeKxControls();
}

void ControlsTest::TearDown() {
  FinalizeKxControls();
  FinalizeUILibrary();
  TStyleManager::Reset();
  TStyleEngine::Reset();
  UnpinTickCount();
}

void ControlsTest::SetPixelsPerInch(int APPI) {
  fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1040), true, APPI}});
}

}  // namespace kx::test
