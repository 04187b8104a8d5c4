/*
 * Checks the scaling of sizes by screen density and the running of calls on the main thread.
 * SetPixelsPerInch sets the density that later calls read, so it must come before them; ScaleValue
 * follows the ratio of font heights, ScaleByPPI the ratio to 96. A worker's call needs a message
 * loop on the main thread to serve it, and fails when no loop runs.
 */
#include "controls/iDPIScaling.h"

#include <gtest/gtest.h>

#include <atomic>

#include <thread>

#include "ControlsTestSupport.h"
#include "controls/KxControlsStartup.h"
#include "controls/iKCLStyles.h"
#include "controls/uCallOnMainThread.h"
#include "fakes/FakeAppServices.h"
#include "platform/gfx/Fonts.h"
#include "platform/ui/MessageQueue.h"

namespace kx::test {
namespace {

using DPIScalingTest = ControlsTest;

TEST_F(DPIScalingTest, MulDivRoundsHalvesAwayFromZero) {
  struct Case {
    int number, numerator, denominator, expected;
  };
  // 100 * 17 / 11 is 154.54 and gives 155, 1.5 gives 2 and -1.5 gives -2; a zero denominator
  // answers -1 instead of dividing.
  for (const Case& c : {Case{100, -14, -11, 127}, Case{100, -17, -11, 155}, Case{1, 3, 2, 2}, Case{-1, 3, 2, -2},
                        Case{1, -3, 2, -2}, Case{5, 1, 4, 1}, Case{-5, 1, 4, -1}, Case{7, 1, 0, -1}}) {
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
        << c.number << "*" << c.numerator << "/" << c.denominator;
  }
}

TEST_F(DPIScalingTest, TablesAtSeveralDensities) {
  struct Case {
    int ppi;
    int fontHeight;
    int scaleValue100;
    int scaleByPPI100;
    int scaleByPPI33;
    bool isDefault;
  };
  // At 120 the font height is -11 * 120 / 96 = -13.75, so -14; ScaleValue(100) is then 100 * 14 /
  // 11 = 127, while ScaleByPPI(100) is 100 * 120 / 96 = 125.
  const Case cases[] = {
      {96, -11, 100, 100, 33, true},
      {120, -14, 127, 125, 41, false},
      {144, -17, 155, 150, 50, false},  // 49.5 rounds away from zero
      {72, -11, 100, 75, 25, false},    // the font height stays -11 below 96
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ppi);
    SetPixelsPerInch(c.ppi);
    EXPECT_EQ(CFxDPIScaling::IsDefaultPPI(), c.isDefault);
    EXPECT_EQ(CFxDPIScaling::FontHeightForPPI(c.ppi), c.fontHeight);
    EXPECT_EQ(CFxDPIScaling::ScreenFontHeight(), c.fontHeight);
    EXPECT_EQ(CFxDPIScaling::ScaleValue(100), c.scaleValue100);
    EXPECT_EQ(CFxDPIScaling::ScaleByPPI(100), c.scaleByPPI100);
    EXPECT_EQ(CFxDPIScaling::ScaleByPPI(33), c.scaleByPPI33);
    EXPECT_EQ(CFxDPIScaling::ScaleByPPI(-33), -c.scaleByPPI33);  // the sign stays
    // Rounding must not lose the original: at 144, 155 * 11 / 17 is 100.29 and comes back as 100.
    EXPECT_EQ(CFxDPIScaling::UnscaleValue(c.scaleValue100), 100);
    EXPECT_EQ(CFxDPIScaling::UnscaleByPPI(c.scaleByPPI100), 100);
  }
}

struct TScaleClient : fakes::TFakeKestrelClientACe {
  bool scale = true;
  bool GetScaleUI() override { return scale; }
};

TEST_F(DPIScalingTest, ScaleUIFollowsTheDensityAndTheClientSwitch) {
  auto context = MakeRef<fakes::TFakeApplicationContext>();
  EXPECT_FALSE(CFxDPIScaling::ScaleUI(context.get()));  // 96 pixels per inch
  SetPixelsPerInch(120);
  EXPECT_TRUE(CFxDPIScaling::ScaleUI(context.get()));  // no client configuration: scaled
  auto client = MakeRef<TScaleClient>();
  // Registering the client changes nothing by itself, as GetScaleUI answers true until scale is
  // cleared.
  context->RegisterExtension(IKxKestrelClientACe::IID, Ref<IInterface>(static_cast<IKxKestrelClientACe*>(client.get())));
  EXPECT_TRUE(CFxDPIScaling::ScaleUI(context.get()));
  client->scale = false;
  EXPECT_FALSE(CFxDPIScaling::ScaleUI(context.get()));
  try {
    CFxDPIScaling::ScaleUI(nullptr);
    FAIL() << "a nil context must be refused";
  } catch (const EAssertionFailed& e) {
    // rfind from position 0 compares the start only, so the text after the bracket may vary.
    EXPECT_EQ(e.Message().rfind(u"CFxDPIScaling.ScaleUI(): param AAppContext = nil (", 0), 0u);
  }
}

TEST_F(DPIScalingTest, NewFontsAreTahomaAtTheScaledDefaultHeight) {
  EXPECT_EQ(DefaultFontData().Name, u"Tahoma");
  EXPECT_EQ(DefaultFontData().Height, -11);
  TFontData segoe = DefaultFontData();
  // Another font is put in first, so the checks below show that InitializeKCLStyles replaces both
  // the name and the height.
  segoe.Name = u"Segoe UI";
  segoe.Height = -12;
  SetDefaultFontData(segoe);
  SetPixelsPerInch(144);
  InitializeKCLStyles();
  EXPECT_EQ(DefaultFontData().Name, u"Tahoma");
  EXPECT_EQ(DefaultFontData().Height, CFxDPIScaling::ScaleValue(-11));
  EXPECT_EQ(DefaultFontData().Height, -17);
  TFont font;
  EXPECT_EQ(font.Name(), u"Tahoma");
  EXPECT_EQ(font.Height(), -17);
}

TEST_F(DPIScalingTest, CallOnMainThreadRunsAtOnceOnTheMainThread) {
  int calls = 0;
  // The result is 7 only if the function ran exactly once.
  EXPECT_EQ(CallOnMainThread<int>([&] { return ++calls * 7; }), 7);
  EXPECT_EQ(PendingMainThreadCalls(), 0);
}

using DPIScalingThreads = ControlsTest;

TEST_F(DPIScalingThreads, CallOnMainThreadFromAnotherThreadRunsWhileTheMainThreadPumps) {
  std::thread::id ranOn;
  int result = 0;
  std::atomic<bool> done{false};
  std::thread worker;
  // The worker starts from inside the loop: a call made before the loop runs fails at once.
  RunMessageLoop([&] {
    // The loop may ask this condition many times; joinable() lets only the first start the worker.
    if (!worker.joinable()) {
      worker = std::thread([&] {
        result = CallOnMainThread<int>([&] {
          ranOn = std::this_thread::get_id();
          return 42;
        });
        // done is set before the wake-up, so the loop finds it true when it asks again, and result
        // is already written by then.
        done = true;
        WakeMainThread();
      });
    }
    return done.load();
  });
  worker.join();
  EXPECT_EQ(result, 42);
  EXPECT_EQ(ranOn, std::this_thread::get_id());

  // Without a loop on the main thread the call fails instead of waiting.
  bool failed = false;
  std::thread lonely([&] {
    try {
      CallOnMainThread<int>([] { return 1; });
    } catch (const EMainThreadCallError&) {
      failed = true;
    }
  });
  lonely.join();
  EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace kx::test
