/*
 * Checks which style colour name stands behind each highlight colour, and in which cases the style
 * manager is not asked at all. The fixture registers a recording manager in the context, the
 * colour functions are called as plain statics, and the tests compare the colours returned and the
 * names written down. Each name has its own small number, so a mixed-up name shows as a wrong
 * value.
 */
#include "controls/uKCLHighlightColors.h"

#include <gtest/gtest.h>

#include <vector>

#include "StyledControlsTest.h"

namespace kx::test {
namespace {

// The style manager of the fixture that also writes down every name it is asked for.
class TAskedStyleManager : public TFakeStyleManager {
 public:
  // Records the name before the base class answers, so a name that fColors lacks is written down
  // too.
  TColor GetTOLLANColor(StringView AColorName) override {
    asked.emplace_back(AColorName);
    return TFakeStyleManager::GetTOLLANColor(AColorName);
  }
  std::vector<String> asked;
};

class HighlightColorsTest : public StyledControlsTest {
 protected:
  void SetUp() override {
    StyledControlsTest::SetUp();
    manager = MakeRef<TAskedStyleManager>();
    manager->fColors = {{u"acl_ActiveEditedComponentBackgroundColor", 0x000001},
                        {u"acl_ActiveRecordHavingFocusBack", 0x000002},
                        {u"acl_GridGroupingColor", 0x000003},
                        {u"acl_GridDynamicGroupingColor", 0x000004},
                        {u"acl_SignalColor_Green", 0x000005},
                        {u"acl_SignalColor_Yellow", 0x000006},
                        {u"acl_SignalColor_Red", 0x000007}};
    // The fixture keeps its own reference in manager, because the tests read asked after the
    // calls.
    fContext->RegisterExtension(IKxTollanStyleManagerACe::IID,
                                Ref<IInterface>(static_cast<IKxTollanStyleManagerACe*>(manager.get())));
  }
  Ref<TAskedStyleManager> manager;
};

TEST_F(HighlightColorsTest, EachColourIsItsNamedColour) {
  struct Case {
    TColor (*Get)();
    TColor Expected;
  };
  // Lambdas without captures convert to plain function pointers, so calls with an argument fit the
  // same table.
  const Case cases[] = {{&CFxHighlightColors::Highlight, 0x000001},
                        {&CFxHighlightColors::GroupingColor, 0x000003},
                        {&CFxHighlightColors::GridDynamicGroupingColor, 0x000004},
                        {[] { return CFxHighlightColors::SCMSuppliersColors(0); }, 0x000005},
                        {[] { return CFxHighlightColors::SCMSuppliersColors(1); }, 0x000006},
                        {[] { return CFxHighlightColors::SCMSuppliersColors(2); }, 0x000007}};
  for (const Case& c : cases) EXPECT_EQ(c.Get(), c.Expected);
}

TEST_F(HighlightColorsTest, AnUnknownSignalIsWhiteWithoutAskingTheManager) {
  // The signals run from 0 to 2, so 3 is the first value above them and -1 the first below.
  for (std::int32_t type : {3, -1, 100}) EXPECT_EQ(CFxHighlightColors::SCMSuppliersColors(type), 0xFFFFFFu);
  EXPECT_TRUE(manager->asked.empty());
}

TEST_F(HighlightColorsTest, ValidationTakesTheStyleHighlightWhileAStyleIsEnabled) {
  // The system look, enabled: its own highlight colour.
  EXPECT_EQ(CFxHighlightColors::Validation(), clHighlight);
  UseCustomStyle();
  EXPECT_EQ(CFxHighlightColors::Validation(), fStyle.GetSystemColor(clHighlight));
  EXPECT_TRUE(manager->asked.empty());

  UseSystemStyle();
  // The system style is shared by the whole process. The checks up to the line that enables it
  // again are EXPECTs, which go on after a failure, so later tests do not inherit a disabled
  // style.
  TStyleManager::SystemStyle().SetEnabled(false);
  EXPECT_EQ(CFxHighlightColors::Validation(), 0x000002u);
  TStyleManager::SystemStyle().SetEnabled(true);
  EXPECT_EQ(manager->asked, std::vector<String>{u"acl_ActiveRecordHavingFocusBack"});
}

}  // namespace
}  // namespace kx::test
