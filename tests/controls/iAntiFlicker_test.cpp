/*
 * Runs CFxAntiFlicker::Run on a panel whose window procedure is hooked, so that the redraw
 * messages it gets can be recorded or refused. SetUp builds the form, the panel and the hook; each
 * test shows the form, calls Run and compares what was recorded. The tests hold Run to balance: a
 * suspended panel is resumed even when the procedure throws, and Active() is false once Run is
 * over.
 */
#include "controls/iAntiFlicker.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ControlsTestSupport.h"
#include "fakes/ExceptionText.h"
#include "platform/ui/Forms.h"

namespace kx::test {
namespace {

class AntiFlickerTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 200, 100);
    panel = new TWinControl(form.get());
    panel->SetParent(form.get());
    panel->WindowProc = [this](TMessage& AMessage) {
      if (AMessage.Msg == WM_SETREDRAW) {
        redraws.push_back(static_cast<int>(AMessage.WParam));
        // Result 1 stands for a refusal; returning here keeps the message from the panel's own
        // WndProc, so its state stays unchanged.
        if (refuseRedraw) {
          AMessage.Result = 1;
          return;
        }
      }
      panel->WndProc(AMessage);
    };
  }
  void TearDown() override {
    // The hook uses the fixture and the panel, so it comes off before the form frees the panel it
    // owns.
    panel->WindowProc = nullptr;
    form.reset();
    ControlsTest::TearDown();
  }
  std::unique_ptr<TForm> form;
  TWinControl* panel = nullptr;
  std::vector<int> redraws;
  bool refuseRedraw = false;
};

TEST_F(AntiFlickerTest, NestedRunsSuspendAndResumeOnceOnTheOuterCall) {
  form->Show();
  std::vector<bool> seen;
  CFxAntiFlicker::Run(
      panel,
      [&] {
        seen.push_back(panel->RedrawEnabled());
        // The nested call must neither send a message nor undo the outer one: AlignDisabled is
        // still true after it.
        CFxAntiFlicker::Run(panel, [&] { seen.push_back(CFxAntiFlicker::Active()); }, true, true);
        seen.push_back(panel->AlignDisabled());
      },
      true, true);
  EXPECT_EQ(redraws, (std::vector<int>{0, 1}));
  EXPECT_EQ(seen, (std::vector<bool>{false, true, true}));
  EXPECT_TRUE(panel->RedrawEnabled());
  EXPECT_FALSE(panel->AlignDisabled());
  EXPECT_FALSE(CFxAntiFlicker::Active());
}

TEST_F(AntiFlickerTest, AControlThatIsNotShownKeepsDrawing) {
  panel->Hide();
  form->Show();
  int runs = 0;
  CFxAntiFlicker::Run(panel, [&] { ++runs; }, true, false);
  CFxAntiFlicker::Run(nullptr, [&] { ++runs; }, true, false);
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(redraws.empty());
}

TEST_F(AntiFlickerTest, ARefusedRedrawSwitchRaisesAndLeavesTheControlFree) {
  form->Show();
  refuseRedraw = true;
  int runs = 0;
  EXPECT_EQ(MessageOf<EKCLSetRedraw>([&] { CFxAntiFlicker::Run(panel, [&] { ++runs; }, true, false); }),
            u"Windows správa WM_SETREDRAW nie je podporovaná.");
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(CFxAntiFlicker::Active());
}

TEST_F(AntiFlickerTest, TheProceduresErrorPassesAndTheControlIsResumed) {
  form->Show();
  EXPECT_EQ(MessageOf<EConvertError>([&] {
              CFxAntiFlicker::Run(panel, [] { throw EConvertError(u"bad"); }, true, false);
            }),
            u"bad");
  EXPECT_EQ(redraws, (std::vector<int>{0, 1}));
  EXPECT_FALSE(CFxAntiFlicker::Active());
}

}  // namespace
}  // namespace kx::test
