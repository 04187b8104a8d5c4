/*
 * Exercises a report-style list view on an offscreen backend, with a fresh form and list built for
 * each test. In owner-data mode the list is given only a row count, and an event handler fills in
 * a row's text from its index. Header clicks arrive either as messages sent straight to the list
 * or as injected screen clicks, and are recorded by column tag. Painting is checked by reading a
 * pixel back from a memory context.
 */
#include "platform/ui/ListViews.h"

#include <gtest/gtest.h>

#include <vector>

#include "UiTestSupport.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {
namespace {

class ListViewOwnerDataTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    SetDisplayBackend(&fBackend);
    fForm = new TForm(Application());
    fForm->SetBounds(0, 0, 400, 200);
    fList = new TListView(fForm);
    fList->SetParent(fForm);
    fList->SetBounds(0, 0, 300, 150);
    fList->SetViewStyle(vsReport);
    // The tags identify the columns in the click logs. With these widths Name covers x 0 to 119
    // and Size 120 to 199, which the click positions in the tests rely on.
    fList->AddColumn(u"Name", 120).Tag = 1;
    TListColumn& size = fList->AddColumn(u"Size", 80);
    size.Alignment = taRightJustify;
    size.Tag = 2;
  }
  TOffscreenBackend fBackend;
  TCustomForm* fForm = nullptr;
  TListView* fList = nullptr;
};

TEST_F(ListViewOwnerDataTest, RowsComeFromTheDataEventAndHeadersReportClicks) {
  std::vector<int> asked;
  fList->SetOwnerData(true);
  // Text is derived from the index so that a mixed-up row shows: row 999 must read "row 999" with
  // the sub-item "9990".
  fList->OnData = [&](TObject*, TListItem& AItem, int AIndex) {
    asked.push_back(AIndex);
    AItem.SetCaption(u"row " + IntToStr(AIndex));
    AItem.SubItems().push_back(IntToStr(AIndex * 10));
  };
  fList->SetItemCount(1000);
  EXPECT_EQ(fList->Count(), 1000);
  EXPECT_EQ(fList->Item(999)->Caption(), u"row 999");
  EXPECT_EQ(fList->Item(999)->SubItems(), std::vector<String>{u"9990"});
  // Valid indexes run from 0 to 999, so the count itself is the first one refused.
  EXPECT_THROW(fList->Item(1000), EListError);
  fList->SetItemIndex(500);
  EXPECT_EQ(fList->Selected()->Caption(), u"row 500");
  EXPECT_EQ(fList->Selected()->Index(), 500);
  EXPECT_TRUE(fList->Selected()->Selected());
  EXPECT_FALSE(fList->Item(499)->Selected());
  fList->SetItemCount(100);  // the selection is beyond the rows left
  EXPECT_EQ(fList->ItemIndex(), -1);
  // In owner-data mode the count comes from SetItemCount, so AddItem still returns an item but
  // adds no row.
  EXPECT_EQ(fList->AddItem(u"ignored") != nullptr, true);
  EXPECT_EQ(fList->Count(), 100);

  std::vector<int> clicked;
  fList->OnColumnClick = [&](TObject*, TListColumn& AColumn) { clicked.push_back(AColumn.Tag); };
  // At y 2 all three presses are at header height: x 130 hits Size, x 10 hits Name, and x 250 lies
  // past the last column at 200 and reports nothing, hence {2, 1}.
  fList->Perform(WM_LBUTTONDOWN, 0, MakeLParam(130, 2));
  fList->Perform(WM_LBUTTONDOWN, 0, MakeLParam(10, 2));
  fList->Perform(WM_LBUTTONDOWN, 0, MakeLParam(250, 2));
  EXPECT_EQ(clicked, (std::vector<int>{2, 1}));
  // Header presses must not select a row.
  EXPECT_EQ(fList->ItemIndex(), -1);

  fList->SetOwnerData(false);
  EXPECT_EQ(fList->Count(), 0);
}

TEST_F(ListViewOwnerDataTest, ARowTakesTheColoursItsDrawEventSets) {
  fList->SetOwnerData(true);
  fList->OnData = [](TObject*, TListItem& AItem, int AIndex) { AItem.SetCaption(IntToStr(AIndex)); };
  // Pure green has the same value in RGB and BGR order, so swapped channels cannot affect the
  // check.
  fList->OnCustomDrawItem = [](TObject*, TListItem&, TCanvas& ACanvas) { ACanvas.Brush().SetColor(0x00FF00); };
  fList->SetItemCount(2);
  fForm->Show();
  auto context = TDeviceContext::Create(300, 150);
  fList->PaintTo(context.get(), 0, 0);
  const TRect row = fList->ItemRect(1);
  // Sampled near the row's right end, away from the short caption, to read background and not
  // text.
  EXPECT_EQ(PixelToColor(context->Surface().RawPixel(row.Right - 20, row.Top + 4)), static_cast<TColor>(0x00FF00));
}

// Columns wider than the list scroll sideways under the window's own bar: its range is their
// width and its page the client width; the header scrolls with the rows, and a bar no longer
// needed goes and takes the scrolling back.
TEST_F(ListViewOwnerDataTest, ColumnsWiderThanTheListScrollUnderItsHorizontalBar) {
  std::vector<int> clicked;
  fList->OnColumnClick = [&](TObject*, TListColumn& AColumn) { clicked.push_back(AColumn.Tag); };
  fList->AddColumn(u"Date", 200).Tag = 3;  // 400 in all
  fForm->Show();
  ASSERT_TRUE(IsScrollBarVisible(fList->Handle(), SB_HORZ));
  TScrollInfo info;
  info.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(fList->Handle(), SB_HORZ, info));
  // The maximum is inclusive: 120 + 80 + 200 = 400 pixels gives positions 0 to 399.
  EXPECT_EQ(info.nMax, 399);
  EXPECT_EQ(static_cast<int>(info.nPage), fList->ClientWidth());

  // The bar's right arrow, then a click on the header where "Size" began before.
  const TPoint arrow = fList->ClientToScreen(Point(fList->ClientWidth() - 5, fList->ClientHeight() + 5));
  TMouseInjector::Click(arrow);
  const int scrolled = fList->ScrollLeft();
  EXPECT_GT(scrolled, 0);
  GetScrollInfo(fList->Handle(), SB_HORZ, info);
  EXPECT_EQ(info.nPos, scrolled);
  // The Name/Size border is now at 120 - scrolled. If the list had scrolled 16, it would be at
  // 104, and the clicks at 106 and 102 would fall on either side.
  TMouseInjector::Click(fList->ClientToScreen(Point(120 - scrolled + 2, 2)));
  TMouseInjector::Click(fList->ClientToScreen(Point(120 - scrolled - 2, 2)));
  EXPECT_EQ(clicked, (std::vector<int>{2, 1}));

  // Narrower columns fit: no bar, nothing scrolled.
  fList->Columns().back().Width = 50;
  // The columns now total 120 + 80 + 50 = 250, less than the list's width of 300.
  fList->Invalidate();
  EXPECT_FALSE(IsScrollBarVisible(fList->Handle(), SB_HORZ));
  EXPECT_EQ(fList->ScrollLeft(), 0);
}

}  // namespace
}  // namespace kx::test
