/*
 * Drives one button on a form by properties, window messages and the injected mouse, then checks
 * its measures, its state and what it paints. Painting is judged from recorded canvas calls, which
 * the fixture's helpers filter into frame colours and text calls. Pressed, hover and default state
 * live in the style hook, so tests that look at them switch to the custom style first. Tests that
 * need focus or run a click show the form before that.
 */
#include "controls/uKCLButton.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "StyledControlsTest.h"
#include "controls/uKCLAction.h"
#include "controls/uHelperTComponent.h"
#include "controls/uKxButton.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menus.h"

namespace kx::test {
namespace {

class KCLButtonTest : public StyledControlsTest {
 protected:
  void SetUp() override {
    StyledControlsTest::SetUp();
    fForm = std::make_unique<TForm>(nullptr);
    fForm->SetBounds(0, 0, 400, 200);
    fButton = new TKCLButton(fForm.get());
    fButton->SetParent(fForm.get());
    fButton->SetBounds(20, 20, 120, 30);
    fButton->SetCaption(u"Save");
    fForm->HandleNeeded();
  }
  void TearDown() override {
    fForm.reset();
    StyledControlsTest::TearDown();
  }
  // Null when the button has no hook of this type, so a custom style must be active before the
  // result is used.
  TKCLButtonStyleHook* Hook() const { return dynamic_cast<TKCLButtonStyleHook*>(fButton->StyleHook()); }
  // Measures through a canvas tied to the button, so expected widths follow its own font and need
  // no fixed numbers.
  int MeasuredWidth(StringView AText) {
    TControlCanvas canvas;
    canvas.SetControl(fButton);
    return canvas.TextWidth(AText);
  }
  // The round frames drawn, by their pen colours.
  static std::vector<TColor> RoundFrames(const std::vector<TCanvasCall>& ACalls) {
    // Empty when no frame was drawn; otherwise one colour for each frame, in drawing order, so
    // comparing with a one-element list also proves that there was only one.
    std::vector<TColor> frames;
    for (const TCanvasCall& call : ACalls)
      if (call.Operation == u"RoundRect") frames.push_back(call.PenColor);
    return frames;
  }
  static std::vector<TCanvasCall> TextRects(const std::vector<TCanvasCall>& ACalls) {
    std::vector<TCanvasCall> texts;
    std::copy_if(ACalls.begin(), ACalls.end(), std::back_inserter(texts),
                 [](const TCanvasCall& ACall) { return ACall.Operation == u"TextRect"; });
    return texts;
  }
  std::unique_ptr<TForm> fForm;
  TKCLButton* fButton = nullptr;
};

TEST_F(KCLButtonTest, TheCaptionStandsTwoOrTwelvePixelsFromTheLeftEdge) {
  EXPECT_EQ(fButton->CaptionAlignment(), taCenter);
  EXPECT_TRUE(fButton->DrawTransparentBorder());
  EXPECT_EQ(fButton->CaptionLeft(), 2);
  // The button is 120 wide: 120 - 2 = 118. Only the left edge moves with the alignment.
  EXPECT_EQ(fButton->CaptionRight(), 118);
  fButton->SetCaptionAlignment(taLeftJustify);
  EXPECT_EQ(fButton->CaptionLeft(), 12);
  fButton->SetCaptionAlignment(taRightJustify);
  EXPECT_EQ(fButton->CaptionLeft(), 2);
  EXPECT_EQ(fButton->CaptionRight(), 118);
}

TEST_F(KCLButtonTest, TheOptimalWidthFollowsTheLook) {
  // Taken before any look is changed; the widths below are this text plus a fixed margin.
  const int text = MeasuredWidth(u"Save");
  TStyleManager::SystemStyle().SetEnabled(false);
  EXPECT_EQ(fButton->GetOptimalWidth(), text + 20);  // no styles
  fButton->SetCaptionAlignment(taLeftJustify);
  EXPECT_EQ(fButton->GetOptimalWidth(), text + 20);  // the offset counts under a custom style only
  TStyleManager::SystemStyle().SetEnabled(true);
  UseCustomStyle();
  // Ten more than centred, the same ten by which the left-justified caption starts further in (12
  // against 2).
  EXPECT_EQ(fButton->GetOptimalWidth(), text + 30);
  fButton->SetCaptionAlignment(taCenter);
  EXPECT_EQ(fButton->GetOptimalWidth(), text + 20);

  // AutoSize takes the optimal width at once and again with every adjustment.
  fButton->SetAutoSize(true);
  EXPECT_EQ(fButton->Width(), text + 20);
  fButton->SetCaption(u"Save all changes");
  fButton->AdjustSize();
  EXPECT_EQ(fButton->Width(), MeasuredWidth(u"Save all changes") + 20);

  // The system look measures the themed text: at least the caption, never the style's margins.
  UseSystemStyle();
  EXPECT_GE(fButton->GetOptimalWidth(), MeasuredWidth(u"Save all changes"));
}

TEST_F(KCLButtonTest, TheHookIsRegisteredForBothButtonClassesWhileTheControlsRun) {
  EXPECT_EQ(TStyleEngine::FindStyleHook(u"TKCLButton"), TKCLButtonStyleHook::Class());
  EXPECT_EQ(TStyleEngine::FindStyleHook(u"TKxButton"), TKCLButtonStyleHook::Class());
  // The count must stay at one although the fixture has already started the controls.
  InitializeKCLButton();  // a second start registers nothing more
  EXPECT_EQ(TStyleEngine::RegistrationCount(u"TKCLButton", TKCLButtonStyleHook::Class()), 1);
  UseCustomStyle();
  ASSERT_NE(Hook(), nullptr);
  // Three states: 1 and 0 are an answer taken from a button style, -1 means that none has decided
  // yet.
  EXPECT_EQ(Hook()->DefaultByStyle(), -1);
}

TEST_F(KCLButtonTest, BMSetStyleDecidesTheDefaultFrame) {
  UseCustomStyle();
  fButton->SetDefault(true);
  const TColor frame = fManager->fColors[u"acl_ControlSecondaryColorFull"];
  EXPECT_EQ(Hook()->DefaultByStyle(), 1);
  EXPECT_EQ(RoundFrames(RecordPaint(*fButton)), std::vector<TColor>{frame});

  // The Default property stays true while the hook turns to 0, and the frame follows the hook.
  // Painting by the property alone would leave two buttons framed.
  fButton->Perform(BM_SETSTYLE, BS_PUSHBUTTON, 1);  // another button took the default role
  EXPECT_TRUE(fButton->Default());
  EXPECT_EQ(Hook()->DefaultByStyle(), 0);
  EXPECT_TRUE(RoundFrames(RecordPaint(*fButton)).empty());

  struct Case {
    std::uint32_t style;
    int expected;
  };
  // The order matters: the group box comes after a 0, so its -1 is a real reset and no leftover.
  // The last entry brings back 1, without which the disabled check below would pass for the wrong
  // reason.
  for (const Case& c : {Case{BS_DEFSPLITBUTTON, 1}, Case{BS_COMMANDLINK, 0}, Case{BS_DEFCOMMANDLINK, 1},
                        Case{BS_SPLITBUTTON, 0}, Case{0x7 /* a group box */, -1}, Case{BS_DEFPUSHBUTTON, 1}}) {
    fButton->Perform(BM_SETSTYLE, c.style, 1);
    EXPECT_EQ(Hook()->DefaultByStyle(), c.expected) << c.style;
  }
  // A disabled default button draws no frame.
  fButton->SetEnabled(false);
  EXPECT_TRUE(RoundFrames(RecordPaint(*fButton)).empty());
}

TEST_F(KCLButtonTest, AFocusedButtonGetsTheFrameWithoutBeingDefault) {
  UseCustomStyle();
  // No frame before the focus arrives, so the one found afterwards can only come from it.
  EXPECT_TRUE(RoundFrames(RecordPaint(*fButton)).empty());
  fForm->Show();
  fButton->SetFocus();
  EXPECT_EQ(RoundFrames(RecordPaint(*fButton)), std::vector<TColor>{fManager->fColors[u"acl_ControlSecondaryColorFull"]});
  fForm->Hide();
}

TEST_F(KCLButtonTest, ALinkButtonDrawsItsCaptionTwiceTwoPixelsApartAndAFrameOnlyWhenItMatters) {
  UseCustomStyle();
  fButton->SetPaintStyle(bpsLinkStyle);
  EXPECT_EQ(fButton->Cursor(), crHandPoint);
  auto calls = RecordPaint(*fButton);
  EXPECT_TRUE(RoundFrames(calls).empty());  // neither focused, default nor hovered
  auto texts = TextRects(calls);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].Text, u"Save");
  // The arguments are left, top, right, bottom and the format bits: the second text has the same
  // height but lies two pixels higher.
  EXPECT_EQ(texts[1].Args[1], texts[0].Args[1] - 2);
  EXPECT_EQ(texts[1].Args[3], texts[0].Args[3] - 2);
  EXPECT_EQ(texts[0].FontColor, fManager->fColors[u"acl_ControlSecondaryColorFull"]);
  // The format is a set with one bit for each enumerator. The first call writes the caption
  // without its underscore, the second draws only the underscore.
  EXPECT_TRUE(texts[0].Args[4] & (1u << tfHidePrefix));
  EXPECT_TRUE(texts[1].Args[4] & (1u << tfPrefixOnly));

  // Hovered: a frame in the blank colour; default: in the secondary colour.
  fButton->Perform(CM_MOUSEENTER);
  EXPECT_EQ(RoundFrames(RecordPaint(*fButton)), std::vector<TColor>{fManager->fColors[u"acl_BlankColor"]});
  // The hover must end first, or the next frame could not be put down to the default state alone.
  fButton->Perform(CM_MOUSELEAVE);
  fButton->SetDefault(true);
  EXPECT_EQ(RoundFrames(RecordPaint(*fButton)),
            std::vector<TColor>{fManager->fColors[u"acl_ControlSecondaryColorFull"]});

  fButton->SetEnabled(false);
  texts = TextRects(RecordPaint(*fButton));
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0].FontColor, fManager->fColors[u"acl_ControlSecondaryColorLight"]);

  fButton->SetPaintStyle(bpsButtonStyle);
  EXPECT_EQ(fButton->Cursor(), crHandPoint);  // switching back keeps the cursor
}

TEST_F(KCLButtonTest, ALinkCaptionIsPlacedByItsAlignment) {
  UseCustomStyle();
  fButton->SetPaintStyle(bpsLinkStyle);
  struct Case {
    TAlignment alignment;
    int left;
    int right;
    int formatBit;
  };
  // These are the edges of the text rectangle and not CaptionLeft and CaptionRight: left-justified
  // text starts at 10 where CaptionLeft gives 12, centred text at 4 where it gives 2, and
  // right-justified text ends at 108 where CaptionRight gives 118.
  for (const Case& c : {Case{taLeftJustify, 10, 118, tfLeft}, Case{taRightJustify, 2, 108, tfRight},
                        Case{taCenter, 4, 118, tfCenter}}) {
    fButton->SetCaptionAlignment(c.alignment);
    const auto texts = TextRects(RecordPaint(*fButton));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].Args[0], c.left) << c.alignment;
    EXPECT_EQ(texts[0].Args[2], c.right) << c.alignment;
    // Left alignment has no bit check; its left edge of 10 stands for it.
    if (c.formatBit != tfLeft) {
      EXPECT_TRUE(texts[0].Args[4] & (1 << c.formatBit)) << c.alignment;
    }
  }
}

TEST_F(KCLButtonTest, TheMouseClicksTheButtonOnceThroughItsParent) {
  UseCustomStyle();
  int clicks = 0;
  struct TCount {
    int* count;
    void Run(void*) { ++*count; }
  } counter{&clicks};
  fButton->OnClick = TNotifyEvent::Of<&TCount::Run>(&counter);
  fForm->Show();
  // The points are in the button's client coordinates; (10, 10) lies well inside its 120 x 30.
  fButton->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(10, 10));
  EXPECT_TRUE(Hook()->Pressed());
  fButton->Perform(WM_LBUTTONUP, 0, MakeLParam(10, 10));
  EXPECT_FALSE(Hook()->Pressed());
  // Exactly one: a click reported both by the hook and by the parent's notification would count
  // twice.
  EXPECT_EQ(clicks, 1);

  // Dragged off before the release: no click.
  fButton->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(10, 10));
  // 300 lies beyond the button's width of 120, so the pressed state has to drop while the mouse
  // button is still held.
  fButton->Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(300, 10));
  EXPECT_FALSE(Hook()->Pressed());
  fButton->Perform(WM_LBUTTONUP, 0, MakeLParam(300, 10));
  EXPECT_EQ(clicks, 1);
  fForm->Hide();
}

TEST_F(KCLButtonTest, AClickOnTheSplitPartDoesNotPressTheButton) {
  UseCustomStyle();
  TPopupMenu menu(nullptr);
  fButton->SetStyle(bsSplitButton);
  fButton->SetDropDownMenu(&menu);
  fForm->Show();
  // With a width of 120 this is x = 115, inside the split part; the press further down at x = 100
  // is left of it.
  fButton->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(fButton->Width() - 5, 10));
  EXPECT_FALSE(Hook()->Pressed());
  fButton->Perform(WM_LBUTTONUP, 0, MakeLParam(fButton->Width() - 5, 10));
  fButton->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(fButton->Width() - 20, 10));
  EXPECT_TRUE(Hook()->Pressed());  // left of the split part
  fButton->Perform(WM_LBUTTONUP, 0, MakeLParam(fButton->Width() - 20, 10));

  // Without a drop-down menu the whole button presses.
  fButton->SetDropDownMenu(nullptr);
  fButton->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(fButton->Width() - 5, 10));
  EXPECT_TRUE(Hook()->Pressed());
  fButton->Perform(WM_LBUTTONUP, 0, MakeLParam(fButton->Width() - 5, 10));
  fForm->Hide();
}

TEST_F(KCLButtonTest, SpaceReleasedWithTheMouseElsewhereLeavesTheHoverOff) {
  UseCustomStyle();
  fForm->Show();
  // The button covers 20 to 140 across and 20 to 50 down, so the mouse is parked far outside it.
  TMouseInjector::Move(Point(390, 190));
  fButton->Perform(WM_KEYDOWN, VK_SPACE);
  EXPECT_TRUE(Hook()->Pressed());
  // While Space is held the hook counts the mouse as inside; the release has to look up where it
  // really is.
  EXPECT_TRUE(Hook()->MouseInControl());
  fButton->Perform(WM_KEYUP, VK_SPACE);
  EXPECT_FALSE(Hook()->Pressed());
  EXPECT_FALSE(Hook()->MouseInControl());
  fForm->Hide();
}

TEST_F(KCLButtonTest, TheBusinessButtonShowsTheShortCutOfItsAction) {
  auto* button = new TKxButton(fForm.get());
  button->SetParent(fForm.get());
  TKCLAction action(nullptr);
  action.SetDefault(true);
  action.SetHint(u"Confirm");
  button->SetAction(&action);
  auto* link = dynamic_cast<TKCLActionLink*>(button->ActionLink());
  ASSERT_NE(link, nullptr);
  // DoShowHint changes the string it is given, so it starts from the button's present hint.
  String hint = button->Hint();
  link->DoShowHint(hint);
  EXPECT_EQ(hint, u"Confirm (Enter)");
  // The action's Enabled decides the button's.
  action.SetEnabled(false);
  EXPECT_FALSE(button->Enabled());
  // The action is a local and the button belongs to the form, which lives until TearDown, so the
  // link is cut before the action goes.
  button->SetAction(nullptr);
}

TEST_F(KCLButtonTest, ADesignedButtonTakesItsNameAsCaption) {
  auto* button = new TKCLButton(fForm.get());
  // Design mode has to be on before the name is set, since only then does the name become the
  // caption.
  HackSetDesigning(button, true);
  button->SetName(u"btnOk");
  EXPECT_EQ(button->Caption(), u"btnOk");
  // A caption that merely repeats the name need not be saved; a text of its own must be.
  EXPECT_FALSE(button->IsCaptionStored());
  button->SetCaption(u"OK");
  EXPECT_TRUE(button->IsCaptionStored());
}

}  // namespace
}  // namespace kx::test
