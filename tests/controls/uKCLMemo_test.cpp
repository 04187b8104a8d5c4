#include "controls/uKCLMemo.h"

#include <gtest/gtest.h>

#include <memory>

#include "ControlsTestSupport.h"
#include "ProtectedDataSet.h"
#include "platform/db/DB.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "platform/ui/SystemServices.h"

namespace kx::test {
namespace {

class MemoTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    ClearRecordedBeeps();
    ResetClipboard();
    data.FieldDefs().Add(u"Note", ftMemo);
    data.FieldDefs().Add(u"Name", ftString, 20);
    data.Open();
    data.AppendRecord({String(u"first note"), String(u"Alice")});
    data.First();
    data.FieldByName(u"Note")->SetDisplayLabel(u"Poznamka");
    source.SetDataSet(&data);
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 300, 200);
    memo = new TKxMemo(form.get());
    memo->SetParent(form.get());
    memo->SetBounds(10, 10, 200, 80);
    form->Show();
  }
  void TearDown() override {
    form.reset();
    ControlsTest::TearDown();
  }
  void Bind(const String& AField) {
    memo->SetDataSource(&source);
    memo->SetDataField(AField);
  }
  TProtectedDataSet data;
  TDataSource source{nullptr};
  std::unique_ptr<TForm> form;
  TKxMemo* memo = nullptr;
};

TEST_F(MemoTest, ABlobShowsItsLabelUntilADoubleClickLoadsIt) {
  memo->SetAutoDisplay(false);
  Bind(u"Note");
  EXPECT_EQ(memo->Text(), u"(Poznamka)");
  memo->SetFocus();
  TKeyInjector::TypeText(u"x");
  EXPECT_EQ(memo->Text(), u"(Poznamka)");
  memo->DblClick();
  EXPECT_EQ(memo->Text(), u"first note");
  EXPECT_TRUE(memo->MemoLoaded());
}

TEST_F(MemoTest, EnterLoadsABlobThatIsNotShownYet) {
  memo->SetAutoDisplay(false);
  Bind(u"Note");
  memo->SetFocus();
  TKeyInjector::KeyStroke(VK_RETURN);
  EXPECT_EQ(memo->Text(), u"first note");
}

TEST_F(MemoTest, AHiddenFieldShowsStarsAndIsReadOnly) {
  data.Hidden = {u"Name"};
  Bind(u"Name");
  memo->SetReadOnly(false);
  EXPECT_EQ(memo->Text(), u"*****");
  EXPECT_TRUE(memo->TCustomMemo::ReadOnly());
}

TEST_F(MemoTest, PasteIntoAReadOnlyMemoChangesNothing) {
  TClipboard().SetAsText(u"pasted");
  memo->SetText(u"keep");
  memo->SetReadOnly(true);
  EXPECT_NO_THROW(memo->Perform(WM_PASTE));
  EXPECT_EQ(memo->Text(), u"keep");
}

TEST_F(MemoTest, APasteTheDataSetRefusesLeavesTheText) {
  data.ReadOnlySet = true;
  Bind(u"Name");
  TClipboard().SetAsText(u"pasted");
  memo->Perform(WM_PASTE);
  EXPECT_EQ(memo->Text(), u"Alice");
}

TEST_F(MemoTest, AFailingPastePutsTheTextBack) {
  struct TFailingMemo : TKxMemo {
    using TKxMemo::TKxMemo;
    int failures = 0;
    void AfterPaste() override { throw EDatabaseError(u"refused"); }
    void ClipboardEditFailed() override { ++failures; }
  };
  auto* failing = new TFailingMemo(form.get());
  failing->SetParent(form.get());
  failing->SetDataSource(&source);
  failing->SetDataField(u"Name");
  TClipboard().SetAsText(u"pasted");
  failing->Perform(WM_PASTE);
  EXPECT_EQ(failing->Text(), u"Alice");
  EXPECT_EQ(failing->failures, 1);
}

TEST_F(MemoTest, EscapeIsLeftForTheForm) {
  char16_t key = 27;
  memo->Perform(WM_CHAR, key, 0);
  EXPECT_TRUE(memo->Text().empty());
}

TEST_F(MemoTest, PasteTextReplacesTheSelectionAndPutsTheCaretAfterIt) {
  memo->SetText(u"Hello world");
  memo->SetSel(6, 11);
  memo->PasteText(u"there");
  EXPECT_EQ(memo->Text(), u"Hello there");
  EXPECT_EQ(memo->SelStart(), 11);
  EXPECT_EQ(memo->SelLength(), 0);
}

TEST_F(MemoTest, AProgressBarIsSeventeenPixelsHigh) {
  TKCLProgressBar bar(nullptr);
  EXPECT_EQ(bar.Height(), 17);
}

}  // namespace
}  // namespace kx::test
