// The selection dialogs' grid scrolled by its horizontal scroll bar's thumb, dragged through the
// mouse injector as a user drags it: the thumb follows the pointer, and the grid goes where the
// thumb is let go.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BizGridsTestSupport.h"
#include "bizgrids/KxBizGridsStartup.h"
#include "bizgrids/uKxDBGridSelectionList.h"
#include "controls/StyledControlsTest.h"
#include "controls/uImageListACe.h"
#include "data/uKxMemoryData.h"
#include "dialogs/KxDialogsStartup.h"
#include "dialogs/fMemorySelectionDialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Input.h"

namespace kx::test {
namespace {

class SelectionGridThumb : public BizDialogsTest {
 protected:
  void TearDown() override {
    fDialog.reset();
    BizDialogsTest::TearDown();
  }
  // The dialog shown with ARows statements in columns far wider than the grid.
  TKxDBGrid* Open(int ARows) {
    fDialog = std::make_unique<TKxMemorySelectionDialog>(nullptr);
    auto* list = dynamic_cast<TKxDBGridSelectionList*>(fDialog->List());
    if (list == nullptr) return nullptr;
    for (const char16_t* name : {u"FileName", u"Description", u"Size", u"Date"})
      fDialog->dtMain->FieldDefs().Add(name, ftWideString, 100);
    fDialog->dtMain->Open();
    for (int i = 0; i < ARows; ++i)
      fDialog->dtMain->AppendRecord({String(u"vypis") + IntToStr(i) + u".xml", String(u"Výpis"), String(u"1"), String(u"2")});
    fDialog->dtMain->First();
    for (int c = 0; c < list->ColumnCount(); ++c) list->SetColumnWidth(c, 260);
    fDialog->Show();
    return list->Grid();
  }
  std::unique_ptr<TKxMemorySelectionDialog> fDialog;
};

TEST_F(SelectionGridThumb, TheHorizontalThumbDraggedScrollsTheColumns) {
  TKxDBGrid* grid = Open(3);
  ASSERT_NE(grid, nullptr);
  TScrollBarLayout layout;
  ASSERT_TRUE(GetScrollBarLayout(grid->Handle(), SB_HORZ, layout));
  ASSERT_FALSE(layout.Thumb.IsEmpty());
  const TPoint origin = grid->ClientToScreen(Point(0, 0));
  const TRect edges = grid->NonClientEdges();
  const auto screen = [&](int X, int Y) { return Point(origin.X - edges.Left + X, origin.Y - edges.Top + Y); };
  const int y = (layout.Thumb.Top + layout.Thumb.Bottom) / 2;
  const int from = (layout.Thumb.Left + layout.Thumb.Right) / 2;
  const int before = grid->LeftCol();
  TMouseInjector::Down(mbLeft, screen(from, y));
  for (int x = from; x <= layout.LineDown.Left; x += 10) TMouseInjector::Move(screen(x, y), {ssLeft});
  TMouseInjector::Move(screen(layout.LineDown.Left - 1, y), {ssLeft});
  // Held, the thumb stands where the pointer took it: at the track's end.
  TScrollBarLayout held;
  ASSERT_TRUE(GetScrollBarLayout(grid->Handle(), SB_HORZ, held));
  EXPECT_EQ(held.Thumb.Right, layout.LineDown.Left);
  TMouseInjector::Up(mbLeft, screen(layout.LineDown.Left - 1, y));
  Application()->ProcessMessages();
  // Let go, the grid shows its last columns, and the thumb stays at the end.
  EXPECT_GT(grid->LeftCol(), before);
  TScrollBarLayout after;
  ASSERT_TRUE(GetScrollBarLayout(grid->Handle(), SB_HORZ, after));
  EXPECT_EQ(after.Thumb, held.Thumb);
}

// The vertical thumb goes by record number: let go half way down, the current record is about
// the middle one, and the thumb stays where it was let go.
TEST_F(SelectionGridThumb, TheVerticalThumbDraggedMovesToTheRecordWhereItIsLetGo) {
  TKxDBGrid* grid = Open(60);
  ASSERT_NE(grid, nullptr);
  TScrollBarLayout layout;
  ASSERT_TRUE(GetScrollBarLayout(grid->Handle(), SB_VERT, layout));
  ASSERT_FALSE(layout.Thumb.IsEmpty());
  const TPoint origin = grid->ClientToScreen(Point(0, 0));
  const TRect edges = grid->NonClientEdges();
  const auto screen = [&](int X, int Y) { return Point(origin.X - edges.Left + X, origin.Y - edges.Top + Y); };
  const int x = (layout.Thumb.Left + layout.Thumb.Right) / 2;
  const int from = (layout.Thumb.Top + layout.Thumb.Bottom) / 2;
  // The thumb's middle to the track's middle.
  const int to = (layout.LineUp.Bottom + layout.LineDown.Top) / 2;
  TMouseInjector::Down(mbLeft, screen(x, from));
  for (int y = from; y < to; y += 6) TMouseInjector::Move(screen(x, y), {ssLeft});
  TMouseInjector::Move(screen(x, to), {ssLeft});
  TScrollBarLayout held;
  ASSERT_TRUE(GetScrollBarLayout(grid->Handle(), SB_VERT, held));
  EXPECT_NEAR((held.Thumb.Top + held.Thumb.Bottom) / 2, to, 2) << "the thumb under the pointer";
  TMouseInjector::Up(mbLeft, screen(x, to));
  Application()->ProcessMessages();
  const int record = fDialog->dtMain->RecNo();
  EXPECT_GT(record, 20);
  EXPECT_LT(record, 40);
  TScrollBarLayout after;
  ASSERT_TRUE(GetScrollBarLayout(grid->Handle(), SB_VERT, after));
  EXPECT_NEAR(after.Thumb.Top, held.Thumb.Top, 4);
}

}  // namespace
}  // namespace kx::test
