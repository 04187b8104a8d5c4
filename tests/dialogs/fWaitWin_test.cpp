/*
 * Tests the wait window board and its form through what they do to a real form object. The fixture
 * makes a board, and each Show copies the caption, text and progress of an item onto the form,
 * which exists only between Show and Hide. Debug output is redirected into a shared list so that
 * the form's creation, showing and destruction can be compared in order. Other tests check the
 * form's message pump, the thread's default board and the wait objects that forward to a manager.
 */
#include "dialogs/fWaitWin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "DialogsTestSupport.h"
#include "app/iWaitWinObjectFactory.h"
#include "controls/uKCLLabel.h"
#include "controls/uKCLMemo.h"
#include "platform/ui/MessageQueue.h"
#include "platform/win/DebugOutput.h"

namespace kx::test {
namespace {

// The hook installed in SetUp captures nothing, so it reaches its lines through this static. The
// list outlives a test and has to be cleared before the next one.
std::vector<String>& DebugLines() {
  static std::vector<String> lines;
  return lines;
}

class WaitFormTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    DebugLines().clear();
    SetDebugOutputProc([](StringView AText) { DebugLines().emplace_back(AText); });
    fBoard = MakeRef<TKxFormWaitWinBoard>();
  }
  void TearDown() override {
    // The board goes while the hook is still installed, so what a form writes as it is freed still
    // lands in the list.
    Dispose<IKxWaitWinBoard>::Now(fBoard);
    SetDebugOutputProc(nullptr);
    DialogsTest::TearDown();
  }
  // The downcast holds because SetUp puts no other kind of board into fBoard.
  TKxFormWaitWinBoard& Board() { return *static_cast<TKxFormWaitWinBoard*>(fBoard.get()); }
  Ref<IKxWaitWinBoard> fBoard;
};

TEST_F(WaitFormTest, FormMadeOnShowFreedOnHide) {
  TKxWaitWinItem item;
  item.Caption = u"Export";
  item.Text = u"Zapisujem";
  fBoard->Show(&item);
  TWaitWinForm* form = Board().Form();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(form->Caption(), u"Export");
  EXPECT_EQ(form->lblText->Caption(), u"Zapisujem");
  EXPECT_EQ(form->ClientWidth(), 337);
  // Read before Hide, since the form is freed there and the expected log lines still need its
  // handle.
  const HWND handle = form->Handle();
  fBoard->Hide();
  EXPECT_EQ(Board().Form(), nullptr);
  EXPECT_EQ(DebugLines(), (std::vector<String>{Format(u"WaitWinForm.FormCreate: %d", {static_cast<std::int64_t>(handle)}),
                                               Format(u"WaitWinForm.Show: %d", {static_cast<std::int64_t>(handle)}),
                                               u"WaitWinForm.FormDestroy"}));
  fBoard->Hide();  // nothing to hide
}

TEST_F(WaitFormTest, TheBarChangesTheHeightByTwentyFour) {
  TKxWaitWinItem item;
  item.Max = 10;
  fBoard->Show(&item);
  const int withBar = Board().Form()->Height();
  EXPECT_TRUE(Board().Form()->barProgress->Visible());
  item.Max = -1;
  fBoard->Show(&item);
  EXPECT_EQ(Board().Form()->Height(), withBar - 24);
  EXPECT_FALSE(Board().Form()->barProgress->Visible());
  // A second Show without a bar must not take another 24 off: the height changes when the bar
  // comes or goes, not on each Show.
  fBoard->Show(&item);
  EXPECT_EQ(Board().Form()->Height(), withBar - 24);
  item.Max = 4;
  item.Position = 3;
  fBoard->Show(&item);
  EXPECT_EQ(Board().Form()->Height(), withBar);
  EXPECT_EQ(Board().Form()->barProgress->Max(), 4);
  EXPECT_EQ(Board().Form()->barProgress->Position(), 3);
}

TEST_F(WaitFormTest, TheRepaintPumpTakesOnlyPaintingOfItsOwnWindow) {
  TKxWaitWinItem item;
  fBoard->Show(&item);
  TWaitWinForm* form = Board().Form();
  TForm other(nullptr);
  PostMessage(form->Handle(), WM_KEYDOWN, 'A', 0);
  PostMessage(form->Handle(), WM_PAINT, 0, 0);
  // A message for another window has to survive the pump. The form's own key message, posted
  // above, must be gone afterwards as well.
  PostMessage(other.Handle(), WM_USER + 7, 0, 0);
  form->ProcessMessages();
  TWindowMsg msg;
  EXPECT_FALSE(PeekMessage(msg, form->Handle(), 0, 0, false));
  EXPECT_TRUE(PeekMessage(msg, other.Handle(), 0, 0, true));
  EXPECT_EQ(msg.message, WM_USER + 7);
}

TEST_F(WaitFormTest, CloseMessageFreesTheFormAndTheNextShowMakesANewOne) {
  TKxWaitWinItem item;
  fBoard->Show(&item);
  PostMessage(Board().Form()->Handle(), WM_USER + 1, 0, 0);
  ProcessMessages();
  ProcessMessages();
  EXPECT_EQ(Board().Form(), nullptr);
  fBoard->Show(&item);
  EXPECT_NE(Board().Form(), nullptr);
}

TEST_F(WaitFormTest, TheStartingThreadsDefaultBoardIsTheFormBoard) {
  auto board = WaitWinManager()->GetActiveBoard();
  ASSERT_TRUE(board);
  Ref<IKxFormWaitWinBoard> formBoard;
  EXPECT_TRUE(Supports<IKxFormWaitWinBoard>(board, formBoard));
}

TEST_F(WaitFormTest, WaitWinObjectsForwardOrDoNothing) {
  // Without a manager each call is accepted and StepIt answers false.
  auto silent = CFxWaitWinObjectFactory::New(nullptr);
  silent->Start(u"c", u"t", 3, 0);
  silent->SetText(u"x");
  silent->Stop(0);
  EXPECT_FALSE(silent->StepIt());

  TKxWaitWinManager manager(nullptr);
  auto object = CFxWaitWinObjectFactory::New(&manager);
  object->Start(u"c", u"t", 2, 0);
  EXPECT_EQ(manager.Count(), 1);
  EXPECT_TRUE(object->StepIt());
  object->SetText(u"u");
  EXPECT_EQ(manager.CurrentItem()->Text, u"u");
  object->SetMax(0);
  EXPECT_EQ(manager.CurrentItem()->Position, 0);
  object->Break();
  EXPECT_EQ(manager.CurrentItem()->BreakCount, 1);
  object->UnBreak();
  object->Stop(0);
  EXPECT_EQ(manager.Count(), 0);
}

TEST_F(WaitFormTest, Render) {
  TKxWaitWinItem item;
  item.Caption = u"Import výpisu";
  item.Text = u"Načítavam pohyby z výpisu 2026-12-12, čakajte prosím…";
  item.Max = 120;
  item.Position = 45;
  fBoard->Show(&item);
  const char* keep = std::getenv("KX_RENDER_KEEP");
  // KX_RENDER_KEEP, when set, names the directory that receives the picture; otherwise it goes to
  // the test's temporary directory.
  const std::string file =
      (keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) /
      "kx-dialogs-waitwin.png";
  RenderFormToPng(*Board().Form(), String(file.begin(), file.end()));
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace kx::test
