/*
 * Checks how the control box stacks its children, in which order it takes them, and how it hands
 * those that do not fit to a drop-down opened by its more button. The fixture puts one 100 by 200
 * box on a form, and the tests compare bounds, parents and pixels of the children they add. A
 * child is laid out as soon as it gets its parent, so layout settings come before children.
 */
#include "controls/uKCLControlBox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "ControlsTestSupport.h"
#include "controls/iKCLFunc.h"
#include "controls/uKCLLabel.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/ui/Forms.h"

namespace kx::test {
namespace KCLControlBox_test {

using TBox = TKCLCustControlBox;

class ControlBoxTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 400, 300);
    box = new TKCLControlBox(form.get());
    box->SetParent(form.get());
    // Without a bevel the full 100 by 200 is free for children, so expected positions need no
    // border added.
    box->SetBevelOuter(bvNone);
    box->SetBounds(0, 0, 100, 200);
  }
  void TearDown() override {
    form.reset();
    ControlsTest::TearDown();
  }
  // Bounds and caption are set before SetParent, because joining the box triggers a layout that
  // works with them. The left of 0 is only a start value for the children the box lays out.
  TKCLButton* AddButton(int ATop, int AWidth = 40, int AHeight = 25, const String& ACaption = u"") {
    auto* button = new TKCLButton(form.get());
    button->SetBounds(0, ATop, AWidth, AHeight);
    button->SetCaption(ACaption);
    button->SetParent(box);
    return button;
  }
  std::unique_ptr<TForm> form;
  TKCLControlBox* box = nullptr;
};

// Stacks three 40 by 25 buttons per case, 8 apart: 0 to 25, 33 to 58, 66 to 91. A vertical box
// also keeps 8 free at its left, a horizontal one nothing at its top, and the opposite side is
// flush: 100 - 40 = 60. Filling from the far end keeps the order and moves the whole stack: 3 * 25
// + 2 * 8 = 91, so the first button starts at 200 - 91 = 109.
TEST_F(ControlBoxTest, ControlsStackByDirectionAndLayoutType) {
  struct Case {
    const char* Name;
    TBox::TLayoutDirection Direction;
    TBox::TLayoutType Type;
    int Width, Height;
    std::vector<TRect> Expected;  // in position order
  };
  // The centred vertical case uses the space right of the left distance: 8 + (92 - 40) / 2 = 34.
  // Horizontally the half is rounded down: (60 - 25) / 2 = 17. From the right, 300 - (3 * 40 + 2 *
  // 8) = 164.
  const Case cases[] = {
      {"VerticalAutosize", TBox::ldVertical, TBox::ltAutosize, 100, 200,
       {Rect(8, 0, 92, 25), Rect(8, 33, 92, 58), Rect(8, 66, 92, 91)}},
      {"VerticalFront", TBox::ldVertical, TBox::ltFront, 100, 200,
       {Rect(8, 0, 48, 25), Rect(8, 33, 48, 58), Rect(8, 66, 48, 91)}},
      // Centred within the whole area, not within the area less the distances.
      {"VerticalCenter", TBox::ldVertical, TBox::ltCenter, 100, 200,
       {Rect(34, 0, 74, 25), Rect(34, 33, 74, 58), Rect(34, 66, 74, 91)}},
      {"VerticalOpposite", TBox::ldVertical, TBox::ltOpposite, 100, 200,
       {Rect(60, 0, 100, 25), Rect(60, 33, 100, 58), Rect(60, 66, 100, 91)}},
      {"FromTheBottom", TBox::ldVerticalBottom, TBox::ltFront, 100, 200,
       {Rect(8, 109, 48, 134), Rect(8, 142, 48, 167), Rect(8, 175, 48, 200)}},
      {"HorizontalAutosize", TBox::ldHorizontal, TBox::ltAutosize, 300, 60,
       {Rect(0, 0, 40, 60), Rect(48, 0, 88, 60), Rect(96, 0, 136, 60)}},
      {"HorizontalCenter", TBox::ldHorizontal, TBox::ltCenter, 300, 60,
       {Rect(0, 17, 40, 42), Rect(48, 17, 88, 42), Rect(96, 17, 136, 42)}},
      {"FromTheRight", TBox::ldHorizontalRight, TBox::ltOpposite, 300, 60,
       {Rect(164, 35, 204, 60), Rect(212, 35, 252, 60), Rect(260, 35, 300, 60)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    box->SetBounds(0, 0, c.Width, c.Height);
    // Set first: every child added is laid out at once.
    box->SetLayoutType(c.Type);
    box->SetLayoutDirection(c.Direction);
    std::vector<TKCLButton*> buttons;
    const bool vertical = c.Direction == TBox::ldVertical || c.Direction == TBox::ldVerticalBottom;
    for (int i = 0; i < 3; ++i) {
      TKCLButton* button = AddButton(vertical ? i * 10 : 0);
      if (!vertical) button->SetLeft(i * 10);
      buttons.push_back(button);
    }
    box->Realign();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(buttons[static_cast<std::size_t>(i)]->BoundsRect(), c.Expected[static_cast<std::size_t>(i)]) << i;
    // The cases share one box; buttons left in it would push the next three out of place.
    for (TKCLButton* button : buttons) delete button;
  }
}

// A child with an extra anchor or an alignment takes no slot in the stack. The last button
// therefore lands at 25 + 8 = 33, as if the anchored one were absent, and the aligned panel gets
// the full width at 200 - 20 = 180.
TEST_F(ControlBoxTest, AnchoredAndAlignedControlsAreLeftAlone) {
  TKCLButton* first = AddButton(0);
  TKCLButton* anchored = AddButton(50);
  anchored->SetAnchors(TAnchors{akLeft, akTop, akRight});
  anchored->SetLeft(3);
  TKCLButton* last = AddButton(100);
  auto* bottom = new TKCLPanel(form.get());
  bottom->SetParent(box);
  bottom->SetHeight(20);
  bottom->SetAlign(alBottom);
  box->Realign();
  EXPECT_EQ(first->Top(), 0);
  EXPECT_EQ(last->Top(), 33);
  EXPECT_EQ(anchored->Left(), 3);
  EXPECT_EQ(bottom->Top(), 180);
  EXPECT_EQ(bottom->Width(), 100);
}

// Tab order decides among the buttons, position decides for the labels, which get no tab order
// here. The label at 40 lies between b at 30 and c at 60, so it travels with b to the end; the one
// at -5 has no control above it to follow.
TEST_F(ControlBoxTest, TheOrderFollowsTheTabOrder) {
  TKCLButton* a = AddButton(0);
  TKCLButton* b = AddButton(30);
  TKCLButton* c = AddButton(60);
  auto* label = new TKCLLabel(form.get());
  label->SetBounds(0, 40, 40, 13);
  label->SetParent(box);
  auto* leading = new TKCLLabel(form.get());
  leading->SetBounds(0, -5, 40, 13);
  leading->SetParent(box);
  c->SetTabOrder(0);
  a->SetTabOrder(1);
  b->SetTabOrder(2);
  std::vector<TControl*> list{a, b, c, label, leading};
  box->SortControls(list);
  // The leading label first; each other label stays behind the control it followed.
  EXPECT_EQ(list, (std::vector<TControl*>{leading, c, a, b, label}));
}

TEST_F(ControlBoxTest, TheTopOffsetIsKeptFreeAndPainted) {
  TKCLButton* button = AddButton(0);
  box->SetTopOffset(12);
  box->Realign();
  EXPECT_EQ(button->Top(), 12);
  // A panel colour unlike the window colour, so the pixel in row 5, inside the 12 rows of the
  // offset, cannot pass just because the whole box is painted alike.
  box->SetColor(0x00102030);
  box->SetPanelColor(TKCLCustPanel::pcCustom);
  auto context = TDeviceContext::Create(100, 200);
  box->PaintTo(context.get(), 0, 0);
  EXPECT_EQ(PixelToColor(context->Surface().RawPixel(95, 5)), ColorToRGB(clWindow));
}

// At a height of 80, C would end at 91. Keeping B, which ends at 58, would put the 18 high more
// button at 58 + 10 = 68 and its bottom at 86, so B has to go as well. Behind A the button runs
// from 35 to 53. Controls that go are given MoreCB as their parent.
TEST_F(ControlBoxTest, ControlsThatDoNotFitMoveBehindTheMoreButton) {
  // Too short for C; the button's place left too little room for B as well.
  box->SetBounds(0, 0, 100, 80);
  box->SetMoreButtonCaption(u"Viac");
  TKCLButton* a = AddButton(0, 40, 25, u"A");
  TKCLButton* b = AddButton(30, 40, 25, u"B");
  TKCLButton* c = AddButton(60, 40, 25, u"C");
  box->SetMoreButtonShow(true);
  ASSERT_NE(box->MoreBtn(), nullptr);
  EXPECT_EQ(box->MoreBtn()->Hint(), u"Ďalšie tlačidlá");
  EXPECT_TRUE(box->MoreBtn()->ShowHint());
  EXPECT_EQ(box->MoreBtn()->Caption(), u"Viac");
  EXPECT_EQ(box->MoreBtn()->Height(), 18);
  EXPECT_EQ(a->Parent(), box);
  EXPECT_EQ(b->Parent(), box->MoreCB());
  EXPECT_EQ(c->Parent(), box->MoreCB());
  // The button follows the last control that stayed, on the right half of the box.
  EXPECT_EQ(box->MoreBtn()->Parent(), box);
  EXPECT_TRUE(box->MoreBtn()->Visible());
  EXPECT_EQ(box->MoreBtn()->Top(), 25 + 2 * 5);
  EXPECT_EQ(box->MoreBtn()->Width(), (100 - 8) / 2);
  EXPECT_EQ(box->MoreBtn()->Left(), 100 - 46 - 8);

  // A taller box takes them back.
  box->SetBounds(0, 0, 100, 200);
  EXPECT_EQ(b->Parent(), box);
  EXPECT_EQ(c->Parent(), box);
  EXPECT_EQ(box->MoreCB()->ControlCount(), 0);

  // A short button shows the short caption.
  box->SetMoreButtonSize(12);
  EXPECT_EQ(box->MoreBtn()->Caption(), u">");
}

// Moving into the drop-down also evens out heights: the 40 high button shrinks to 25, the 6 high
// panel to 2. In a box of 60 only the first button stays, as the tall one would reach 33 + 40 =
// 73.
TEST_F(ControlBoxTest, MovedControlsTakeTheirStandardHeights) {
  box->SetBounds(0, 0, 100, 60);
  AddButton(0);
  TKCLButton* tall = AddButton(30, 40, 40);
  auto* line = new TKCLPanel(form.get());
  line->SetBounds(0, 80, 40, 6);
  line->SetParent(box);
  box->SetMoreButtonShow(true);
  ASSERT_EQ(tall->Parent(), box->MoreCB());
  ASSERT_EQ(line->Parent(), box->MoreCB());
  EXPECT_EQ(tall->Height(), 25);
  EXPECT_EQ(line->Height(), 2);
}

TEST_F(ControlBoxTest, TheDropDownOpensBesideTheButtonAndClosesOnEscapeAndDeactivation) {
  form->Show();
  box->SetBounds(0, 0, 100, 80);
  AddButton(0, 40, 25, u"A");
  AddButton(30, 40, 25, u"B");
  AddButton(60, 40, 25, u"C");
  box->SetMoreButtonShow(true);
  box->MoreBtn()->Click();
  TForm* drop = box->MoreFrm();
  ASSERT_TRUE(drop->Visible());
  EXPECT_EQ(drop->BorderStyle(), bsNone);
  // The window follows the drop-down box, which fits its two controls.
  EXPECT_EQ(drop->Height(), box->MoreCB()->Height());
  EXPECT_GE(box->MoreCB()->Height(), 25 + 8 + 25);
  EXPECT_LE(box->MoreCB()->Height(), 25 + 8 + 25 + 2 * box->MoreCB()->BevelWidth());
  const TPoint corner = box->MoreBtn()->ClientToScreen(Point(0, 0));
  const TRect anchor = Bounds(corner.X, corner.Y, box->MoreBtn()->Width(), box->MoreBtn()->Height());
  EXPECT_EQ(Point(drop->Left(), drop->Top()), KCLRect::GetHappyPosition(anchor, drop->Width(), drop->Height(), false));
  std::uint16_t key = VK_ESCAPE;
  drop->OnKeyDown(drop, key, TShiftState{});
  EXPECT_FALSE(drop->Visible());
  box->MoreBtn()->Click();
  ASSERT_TRUE(drop->Visible());
  Application()->Deactivate();
  EXPECT_FALSE(drop->Visible());
}

TEST_F(ControlBoxTest, AToolBoxWithItsMoreButtonDroppedRendersToPng) {
  form->SetBounds(0, 0, 260, 190);
  form->SetCaption(u"Control box");
  box->SetBevelOuter(bvRaised);
  box->SetBounds(10, 10, 120, 130);
  box->SetMoreButtonCaption(u"Viac...");
  const char16_t* captions[] = {u"Nový", u"Otvoriť", u"Uložiť", u"Tlačiť", u"Zavrieť"};
  // Leaving the bevel aside, the third button ends at 91 and the more button below it at 119 of
  // 130. A fourth would end at 124 and leave no room for it, so two of the five move.
  for (int i = 0; i < 5; ++i) AddButton(i * 30, 80, 25, captions[i]);
  box->SetMoreButtonShow(true);
  form->Show();
  box->MoreBtn()->Click();
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::string base = keep != nullptr ? std::string(keep) : (std::filesystem::path(::testing::TempDir()) / "kx-controlbox").string();
  RenderFormToPng(*form, Utf8ToString(base + ".png"));
  RenderFormToPng(*box->MoreFrm(), Utf8ToString(base + "-more.png"));
  // The controls keep their order in the drop-down.
  std::vector<std::pair<int, String>> dropped;
  for (int i = 0; i < box->MoreCB()->ControlCount(); ++i)
    dropped.emplace_back(box->MoreCB()->Controls(i)->Top(), box->MoreCB()->Controls(i)->Caption());
  // The child index need not be the visual order. Top is the first member of the pair, so sorting
  // puts the captions from top to bottom.
  std::sort(dropped.begin(), dropped.end());
  ASSERT_EQ(dropped.size(), 2u);
  EXPECT_EQ(dropped[0].second, u"Tlačiť");
  EXPECT_EQ(dropped[1].second, u"Zavrieť");
}

}  // namespace KCLControlBox_test
}  // namespace kx::test
