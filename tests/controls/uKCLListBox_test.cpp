/*
 * Checks how a list box draws its rows: normal, selected with and without focus, and under the
 * mouse. The tests record the canvas calls of a paint and pick out the fill and the text of one
 * row, so they compare the colours really used. Other tests check when the list draws its own
 * rows, when its item height is stored and which style hook it takes.
 */
#include "controls/uKCLListBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "StyledControlsTest.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StyleHooks.h"

namespace kx::test {
namespace {

// Counts the repaint requests and makes MouseMove callable from the tests.
class TCountingListBox : public TKCLListBox {
 public:
  using TKCLListBox::TKCLListBox;
  using TKCLListBox::MouseMove;
  void Invalidate() override {
    ++invalidated;
    TKCLListBox::Invalidate();
  }
  int invalidated = 0;
};

class KCLListBoxTest : public StyledControlsTest {
 protected:
  void SetUp() override {
    StyledControlsTest::SetUp();
    // Each name gets its own value, so a pair of colours shows which two names were read.
    fManager->fColors[u"acl_InactiveSelectedRecordHavingFocusBack"] = 0x111111;
    fManager->fColors[u"acl_InactiveSelectedRecordHavingFocusFont"] = 0x222222;
    fManager->fColors[u"acl_ActiveRecordHavingFocusBack"] = 0x333333;
    fManager->fColors[u"acl_ActiveRecordHavingFocusFont"] = 0x444444;
    fManager->fColors[u"acl_ActiveSelectedRecordWithoutFocusBack"] = 0x555555;
    fForm = std::make_unique<TForm>(nullptr);
    fForm->SetBounds(0, 0, 300, 200);
    fList = new TCountingListBox(fForm.get());
    fList->SetParent(fForm.get());
    fList->SetBounds(10, 10, 150, 100);
    for (const char16_t* row : {u"alpha", u"beta", u"gamma"}) fList->AddItem(row);
    fForm->HandleNeeded();
  }
  void TearDown() override {
    fForm.reset();
    StyledControlsTest::TearDown();
  }
  // The brush and font of the row drawn at AIndex (the recording is in client coordinates).
  std::pair<TColor, TColor> RowColors(int AIndex) {
    const TRect row = fList->ItemRect(AIndex);
    for (const TCanvasCall& call : RecordPaint(*fList)) {
      // The arguments are left, top, right and bottom. A fill belongs to the row if its top and
      // its height match; the first match wins, and without one both colours are clNone.
      if (call.Operation == u"FillRect" && call.Args.size() == 4 && call.Args[1] == row.Top &&
          call.Args[3] - call.Args[1] == row.Height())
        return {call.BrushColor, FontOfText(AIndex)};
    }
    return {clNone, clNone};
  }
  // Finds the row by its text, so the rows of the list need different texts.
  TColor FontOfText(int AIndex) {
    for (const TCanvasCall& call : RecordPaint(*fList))
      if (call.Operation == u"TextOut" && call.Text == fList->Items()[static_cast<std::size_t>(AIndex)]) return call.FontColor;
    return clNone;
  }
  std::unique_ptr<TForm> fForm;
  TCountingListBox* fList = nullptr;
};

TEST_F(KCLListBoxTest, UnderACustomStyleAStandardListBecomesOwnerDrawn) {
  EXPECT_FALSE(fList->OwnerDrawn());
  UseCustomStyle();
  // Whether the list draws its own rows is settled when its window is created, so the window is
  // made anew after each change.
  fList->RecreateWnd();
  fList->HandleNeeded();
  EXPECT_TRUE(fList->OwnerDrawn());
  // A list whose style already asks for owner drawing is left to its owner and does not report
  // OwnerDrawn.
  fList->SetStyle(lbOwnerDrawVariable);
  fList->RecreateWnd();
  fList->HandleNeeded();
  EXPECT_FALSE(fList->OwnerDrawn());
}

TEST_F(KCLListBoxTest, RowColoursUnderACustomStyle) {
  UseCustomStyle();

  fList->SetItemIndex(1);
  const auto normal = RowColors(0);
  EXPECT_EQ(normal.first, StyleServices().GetStyleColor(scListBox));
  EXPECT_EQ(normal.second, StyleServices().GetStyleFontColor(sfListItemTextNormal));
  // The list has no focus: a selected row without focus.
  EXPECT_EQ(RowColors(1), std::make_pair(static_cast<TColor>(0x555555), static_cast<TColor>(0x222222)));
  // A control can take the focus only on a visible form.
  fForm->Show();
  fList->SetFocus();
  EXPECT_EQ(RowColors(1), std::make_pair(static_cast<TColor>(0x333333), static_cast<TColor>(0x444444)));
}

TEST_F(KCLListBoxTest, TheRowUnderTheMouseIsHighlighted) {
  fList->SetHighLightRow(true);
  const TRect row = fList->ItemRect(2);
  // Filling the list and setting the property may have raised the counter, so it starts from 0
  // here.
  fList->invalidated = 0;
  fList->MouseMove(TShiftState{}, 5, row.Top + 1);
  EXPECT_EQ(fList->HighLightIndex(), 2);
  EXPECT_EQ(fList->invalidated, 1);
  // The mouse moved but stayed in the same row, so no further repaint is asked for.
  fList->MouseMove(TShiftState{}, 20, row.Top + 2);
  EXPECT_EQ(fList->invalidated, 1);
  // Without a custom style only the highlighted row changes.
  EXPECT_EQ(RowColors(2), std::make_pair(static_cast<TColor>(0x111111), static_cast<TColor>(0x222222)));
  EXPECT_EQ(RowColors(0).first, fList->Color());
  // Leaving clears the highlight and asks for one more repaint, the second in all.
  fList->Perform(CM_MOUSELEAVE);
  EXPECT_EQ(fList->HighLightIndex(), -1);
  EXPECT_EQ(fList->invalidated, 2);
}

TEST_F(KCLListBoxTest, ItemHeightIsStoredOnlyForOwnerDrawnListsOfOtherHeights) {
  EXPECT_FALSE(fList->IsItemHeightStored());
  fList->SetStyle(lbOwnerDrawFixed);
  EXPECT_FALSE(fList->IsItemHeightStored());
  // Owner drawing alone is not enough for the height to be stored; it must also differ from the
  // default.
  fList->SetItemHeight(20);
  EXPECT_TRUE(fList->IsItemHeightStored());
}

TEST_F(KCLListBoxTest, TheListTakesThePlatformsListHook) {
  UseCustomStyle();
  EXPECT_NE(dynamic_cast<TListBoxStyleHook*>(fList->StyleHook()), nullptr);
}

}  // namespace
}  // namespace kx::test
