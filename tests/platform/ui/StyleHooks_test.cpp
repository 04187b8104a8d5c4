#include "platform/ui/StyleHooks.h"

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/ui/Input.h"
#include "platform/ui/SystemServices.h"

namespace kx::test {
namespace {

class TScrolled : public TWinControl {
 public:
  using TWinControl::TWinControl;
  String ClassName() const override { return u"TScrolled"; }
};

class TStyleForTests : public TSystemStyleServices {
 public:
  String Name() const override { return u"Tests"; }
  bool IsSystemStyle() const override { return false; }
};

class StyleHooksTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    TStyleManager::SetStyle(&style);
    TStyleEngine::RegisterStyleHook(u"TScrolled", TScrollingStyleHook::Class());
    root.SetBounds(0, 0, 300, 300);
    control = new TScrolled(nullptr);
    control->SetParent(&root);
    control->SetBounds(0, 0, 100, 117);  // a vertical track of 117 - 2 * 17 = 83 pixels
    root.HandleNeeded();
    hook = dynamic_cast<TScrollingStyleHook*>(control->StyleHook());
  }
  TStyleForTests style;
  TWinControl root{nullptr};
  TScrolled* control = nullptr;
  TScrollingStyleHook* hook = nullptr;
};

TEST_F(StyleHooksTest, TheScrollingHookPlacesButtonsTrackAndThumbFromTheScrollInfo) {
  ASSERT_NE(hook, nullptr);
  EXPECT_TRUE(hook->VertScrollRect().IsEmpty());
  ShowScrollBar(control->Handle(), SB_VERT, true);
  EXPECT_EQ(hook->VertScrollRect(), Rect(83, 0, 100, 117));
  EXPECT_EQ(hook->VertUpButtonRect(), Rect(83, 0, 100, 17));
  EXPECT_EQ(hook->VertDownButtonRect(), Rect(83, 100, 100, 117));
  EXPECT_EQ(hook->VertTrackRect(), Rect(83, 17, 100, 100));

  struct TCase {
    int Min, Max;
    std::uint32_t Page;
    int Pos;
    TRect Slider;
  };
  // The thumb is as long as the page is of the range; its place follows the position.
  const TCase cases[] = {
      {0, 99, 50, 0, Rect(83, 17, 100, 58)},
      {0, 99, 50, 50, Rect(83, 59, 100, 100)},
      {0, 99, 50, 99, Rect(83, 59, 100, 100)},  // kept where a whole page fits
      // Never shorter than the kernel's least thumb (half the system's), which the kernel's
      // press on the bar hits: the style draws the thumb where a press takes it.
      {0, 999, 10, 0, Rect(83, 17, 100, 25)},
      {0, 9, 0, 9, Rect(83, 83, 100, 100)},
      {0, 9, 20, 0, TRect{}},  // a page larger than the range: no thumb
  };
  for (const TCase& c : cases) {
    TScrollInfo info;
    info.fMask = SIF_ALL;
    info.nMin = c.Min;
    info.nMax = c.Max;
    info.nPage = c.Page;
    info.nPos = c.Pos;
    SetScrollInfo(control->Handle(), SB_VERT, info, true);
    EXPECT_EQ(hook->VertSliderRect(), c.Slider) << c.Max << " " << c.Page << " " << c.Pos;
  }

  // A page larger than the range hides the bar, as the platform's own bars do.
  EXPECT_TRUE(hook->VertScrollRect().IsEmpty());
  ShowScrollBar(control->Handle(), SB_BOTH, true);
  EXPECT_EQ(hook->VertScrollRect(), Rect(83, 0, 100, 100));
  EXPECT_EQ(hook->HorzScrollRect(), Rect(0, 100, 83, 117));
}

TEST_F(StyleHooksTest, TheScrollBarStatesFollowTheMouse) {
  ShowScrollBar(control->Handle(), SB_VERT, true);
  TScrollInfo info;
  info.fMask = SIF_ALL;
  info.nMax = 99;
  info.nPage = 50;
  SetScrollInfo(control->Handle(), SB_VERT, info, true);
  TMouseInjector::Move(Point(90, 5));
  EXPECT_TRUE(hook->MouseInControl());
  EXPECT_EQ(hook->VertUpState(), tsArrowBtnUpHot);
  EXPECT_EQ(hook->VertSliderState(), tsThumbBtnVertNormal);
  TMouseInjector::Down(mbLeft, Point(90, 20));
  EXPECT_EQ(hook->VertSliderState(), tsThumbBtnVertPressed);
  EXPECT_EQ(hook->VertUpState(), tsArrowBtnUpNormal);
  TMouseInjector::Up(mbLeft, Point(90, 20));
  TMouseInjector::Move(Point(250, 250));
  EXPECT_FALSE(hook->MouseInControl());
  EXPECT_EQ(hook->VertSliderState(), tsThumbBtnVertNormal);
  control->SetEnabled(false);
  EXPECT_EQ(hook->VertDownState(), tsArrowBtnDownDisabled);
}

}  // namespace
}  // namespace kx::test
