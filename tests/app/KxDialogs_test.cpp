/*
 * Checks the dialog functions in two states: with no dialogs object installed, where questions
 * come back cancelled, and with a TKxScriptedDialogs installed through SetDialogs, which hands out
 * queued answers and records the calls. A scripted test installs the script, queues its answers,
 * calls the functions under test, and then compares Calls() and PendingAnswers() with what it
 * expects. Answers must be queued before the call that takes them. The file selection tests also
 * create real files, so mask matching, order and sizes come from the disk.
 */
#include "app/KxDialogs.h"

#include <gtest/gtest.h>

#include "app/KxScriptedDialogs.h"
#include "fakes/TempFolder.h"

namespace kx {
namespace {

// Gives a distinct non-null pointer to compare by, with no form behind it, so it must never be
// dereferenced. The factor keeps the address a multiple of 16: FakeForm(3) is address 48. An id of
// 0 would give null, which means no form.
TCustomForm* FakeForm(std::uintptr_t AId) { return reinterpret_cast<TCustomForm*>(AId * 16); }

// The installed dialogs outlive a single test object, so the fixture has to take them away again
// itself.
class Dialogs : public TempFolder {
 protected:
  void TearDown() override {
    // Back to headless before the folder goes; a script left installed would answer the next test
    // in the same process.
    SetDialogs(nullptr);
    TempFolder::TearDown();
  }
  // Each call installs a fresh script in place of the former one, so neither recorded calls nor
  // unused answers carry over.
  Ref<TKxScriptedDialogs> Script() {
    auto scripted = MakeRef<TKxScriptedDialogs>();
    SetDialogs(scripted);
    return scripted;
  }
  // Files in the test folder; names ending in "/" are folders.
  void Make(std::initializer_list<const char*> ANames) {
    for (const char* name : ANames) {
      // A file holds as many bytes as its name has characters, so "b.xml" has size 5, which later
      // tests rely on. Names must not be empty, since back() needs a character.
      const std::string n = name;
      if (n.back() == '/')
        std::filesystem::create_directories(dir_ / n);
      else
        WriteFile(name, TBytes(n.size(), 'x'));
    }
  }
  String Folder() const { return Utf8ToString(dir_.string()); }
  // Keeps the order of the list, so comparing the names checks the sorting too.
  static std::vector<String> Names(const std::vector<TSearchRec>& AFiles) {
    std::vector<String> names;
    for (const auto& f : AFiles) names.push_back(f.Name);
    return names;
  }
};

TEST_F(Dialogs, HeadlessAnswersEveryDialogAsCancelled) {
  Make({"a.xml"});
  String value = u"kept";
  EXPECT_EQ(ShowModalForm(FakeForm(1), nullptr), mrCancel);
  EXPECT_EQ(KCLDialog::ShowModal(FakeForm(1), FakeForm(2)), mrCancel);
  EXPECT_FALSE(KxInputDialog(nullptr, u"Parametre výstupu", u"Označenie súboru:", value));
  EXPECT_EQ(value, u"kept");
  // The file exists and matches the mask, so the empty result comes from the cancelling and not
  // from an empty list.
  EXPECT_EQ(KxSelectFile(nullptr, u"c", Folder(), u"*.XML", nullptr, u"a.xml", nullptr), u"");
  EXPECT_NO_THROW(ShowMessageEx(u"c", u"t", mdWarning, nullptr, false, 0));
  EXPECT_NO_THROW(KRLMessageBox::ShowMessage(u"c", u"t", mdStop, false, WithoutPopupParent()));
}

TEST_F(Dialogs, WaitWindowsAreRecordedWithoutTakingAnswers) {
  EXPECT_NO_THROW(StartWaitWin(u"c", u"t", 0));  // headless: nothing shows
  auto script = Script();
  // Queued only to show that it stays: the wait window calls must leave this one answer pending at
  // the end.
  script->AnswerModal(mrYes);
  StartWaitWin(u"Nahrávam", u"Nahrávajú sa dáta", 0);
  SetWaitWinText(u"Nahraných 500 záznamov");
  StopWaitWin(100);
  // Three calls, not four: the first StartWaitWin ran before the script was installed.
  const std::vector<TKxDialogCall> calls = script->Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].Kind, TKxDialogKind::StartWaitWin);
  EXPECT_EQ(calls[0].Caption, u"Nahrávam");
  EXPECT_EQ(calls[0].Text, u"Nahrávajú sa dáta");
  EXPECT_EQ(calls[0].TimeOut, 0);
  EXPECT_EQ(calls[1].Kind, TKxDialogKind::SetWaitWinText);
  EXPECT_EQ(calls[1].Text, u"Nahraných 500 záznamov");
  EXPECT_EQ(calls[2].Kind, TKxDialogKind::StopWaitWin);
  EXPECT_EQ(calls[2].TimeOut, 100);
  EXPECT_EQ(script->PendingAnswers(), 1u);
}

TEST_F(Dialogs, ScriptedAnswersInOrderAndRecordsEveryCall) {
  auto script = Script();
  // Taken in this order by the first modal form, the first input dialog and the second input
  // dialog; the two messages in between take none.
  script->AnswerModal(mrOk);
  script->AnswerOk(u"ABC");
  script->AnswerCancel();

  EXPECT_EQ(ShowModalForm(FakeForm(1), FakeForm(2)), mrOk);
  ShowMessageEx(u"Orvano", u"Súbor 'x'\r\nsa nedá vytvoriť.", mdWarning, nullptr, false, 0);  // takes no answer
  String value = u"start";
  EXPECT_TRUE(KxInputDialog(nullptr, u"Parametre výstupu", u"Označenie súboru:", value, 20, u'*', 1, 2, 3));
  EXPECT_EQ(value, u"ABC");
  KRLMessageBox::ShowMessage(u"Title", u"Error", mdStop, true, WithoutPopupParent());
  // Cancelling must leave the text of the previous answer in place.
  EXPECT_FALSE(KxInputDialog(nullptr, u"c", u"d", value));
  EXPECT_EQ(value, u"ABC");
  // Nothing left: cancelled.
  EXPECT_EQ(ShowModalForm(FakeForm(3), nullptr), mrCancel);
  EXPECT_EQ(script->PendingAnswers(), 0u);

  const auto calls = script->Calls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].Kind, TKxDialogKind::ShowModal);
  EXPECT_EQ(calls[0].Form, FakeForm(1));
  EXPECT_EQ(calls[0].ParentForm, FakeForm(2));
  EXPECT_EQ(calls[1].Kind, TKxDialogKind::MessageEx);
  EXPECT_EQ(calls[1].Caption, u"Orvano");
  EXPECT_EQ(calls[1].Text, u"Súbor 'x'\r\nsa nedá vytvoriť.");
  EXPECT_EQ(calls[1].Type, mdWarning);
  EXPECT_EQ(calls[2].Kind, TKxDialogKind::InputDialog);
  EXPECT_EQ(calls[2].Caption, u"Parametre výstupu");
  EXPECT_EQ(calls[2].Text, u"Označenie súboru:");
  // The record holds the text as it was on entry, although the answer has since changed the
  // variable to "ABC".
  EXPECT_EQ(calls[2].Value, u"start");
  EXPECT_EQ(calls[2].EditMaxLength, 20);
  EXPECT_EQ(calls[2].PasswordChar, u'*');
  EXPECT_EQ(calls[2].HelpContext, 3);
  EXPECT_EQ(calls[3].Kind, TKxDialogKind::SystemMessage);
  EXPECT_EQ(calls[3].ParentForm, WithoutPopupParent());
  EXPECT_TRUE(calls[3].WithBeep);
  EXPECT_EQ(calls[3].Type, mdStop);
  EXPECT_EQ(calls[5].Form, FakeForm(3));
}

TEST_F(Dialogs, MessageShortcutsReachTheMessageBoxInItsArgumentOrder) {
  auto script = Script();
  // The only answer queued; the first box takes it, and the OK-only messages after it must not
  // need one.
  script->AnswerModal(mrNo);

  // The shortcuts take the parent form before the beep flag; the message box takes it after.
  EXPECT_EQ(MessageBoxShow(u"Upozornenie", u"Uložiť?", mdConfirm, mdbYesNoCancel, 2, {mdpHelp}, FakeForm(4), true, 77),
            mrNo);
  ShowMessageEx(u"Chyba", u"Zlyhalo.", mdError, FakeForm(5), true, 12);
  ShowSimpleMessage(u"Hotovo.", FakeForm(6));
  // A box with only an OK button takes no answer; another set without an answer is cancelled.
  EXPECT_EQ(KCLMessageBox::Show(u"c", u"t", mdInformation, mdbOk, 0, {}, false, nullptr, 0), mrOk);
  EXPECT_EQ(KCLMessageBox::Show(u"c", u"t", mdWarning, mdbOkCancel, 0, {}, false, nullptr, 0), mrCancel);

  const auto calls = script->Calls();
  // The ASSERT guards the indexing below. Only the first three calls are compared field by field;
  // the last two were checked by their results.
  ASSERT_EQ(calls.size(), 5u);
  const struct {
    TKxDialogKind kind;
    const char16_t* caption;
    const char16_t* text;
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    std::int32_t defaultButton;
    TMsgDlgParams params;
    bool withBeep;
    TCustomForm* parent;
    std::int32_t helpContext;
  } expected[] = {
      {TKxDialogKind::MessageEx, u"Upozornenie", u"Uložiť?", mdConfirm, mdbYesNoCancel, 2, {mdpHelp}, true, FakeForm(4),
       77},
      {TKxDialogKind::MessageEx, u"Chyba", u"Zlyhalo.", mdError, mdbOk, 0, {}, true, FakeForm(5), 12},
      {TKxDialogKind::SimpleMessage, u"", u"Hotovo.", mdError, mdbOk, 0, {}, false, FakeForm(6), 0},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const auto& e = expected[i];
    EXPECT_EQ(calls[i].Kind, e.kind);
    EXPECT_EQ(calls[i].Caption, e.caption);
    EXPECT_EQ(calls[i].Text, e.text);
    EXPECT_EQ(calls[i].Type, e.type);
    EXPECT_EQ(calls[i].Buttons, e.buttons);
    EXPECT_EQ(calls[i].DefaultButton, e.defaultButton);
    EXPECT_EQ(calls[i].Params, e.params);
    EXPECT_EQ(calls[i].WithBeep, e.withBeep);
    EXPECT_EQ(calls[i].ParentForm, e.parent);
    EXPECT_EQ(calls[i].HelpContext, e.helpContext);
  }
  EXPECT_EQ(script->PendingAnswers(), 0u);
}

TEST_F(Dialogs, HeadlessMessageBoxAnswersAsCancelled) {
  EXPECT_EQ(MessageBoxShow(u"c", u"t", mdConfirm, mdbYesNo, 1, {}, nullptr, false, 0), mrCancel);
  EXPECT_NO_THROW(ShowSimpleMessage(u"t", nullptr));
}

TEST_F(Dialogs, FileListMatchesTheMasksWithoutCaseAndSortsByName) {
  // The folder "e.xml/" matches by name but must not be listed, and "notxml" has no dot, so even
  // "*.*" leaves it out.
  Make({"b.xml", "A.XML", "c.txt", "d.Xml", "e.xml/", "notxml", "f.xml.bak"});
  const struct {
    const char16_t* mask;
    std::vector<String> expected;
  } cases[] = {
      {u"*.XML", {u"A.XML", u"b.xml", u"d.Xml"}},
      {u"*.txt;*.xml", {u"A.XML", u"b.xml", u"c.txt", u"d.Xml"}},
      {u"*.*", {u"A.XML", u"b.xml", u"c.txt", u"d.Xml", u"f.xml.bak"}},
      {u"*.csv", {}},
  };
  // Several masks give one merged, sorted list: "c.txt" lands between "b.xml" and "d.Xml".
  for (const auto& c : cases) EXPECT_EQ(Names(KxSelectFileList(Folder(), c.mask)), c.expected) << StringToUtf8(c.mask);
  EXPECT_TRUE(KxSelectFileList(Folder() + u"/missing", u"*.*").empty());
  const auto files = KxSelectFileList(Folder(), u"b.xml");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].Size, 5);
  // The separator is added only where the folder lacks one.
  EXPECT_EQ(KxSelectFilePath(u"/in", u"a.xml"), u"/in/a.xml");
  EXPECT_EQ(KxSelectFilePath(u"/in/", u"a.xml"), u"/in/a.xml");
}

TEST_F(Dialogs, ScriptedFileSelectionPicksFromTheListedFiles) {
  Make({"b.xml", "A.XML", "c.XML"});
  // The chosen name has the spelling on disk: the answer "C.xml" yields "c.XML". An empty answer
  // falls back to the default file, then to the first listed. A named file that is not listed
  // yields nothing, without a fallback.
  const struct {
    const char* what;
    TKxDialogAnswer answer;
    const char16_t* defaultFile;
    const char16_t* chosen;
  } cases[] = {
      {"named file, any case", {mrOk, u"C.xml"}, u"", u"c.XML"},
      {"the default file", {mrOk, u""}, u"b.XML", u"b.xml"},
      {"the first file without a default", {mrOk, u""}, u"", u"A.XML"},
      {"a default that is not listed", {mrOk, u""}, u"z.xml", u"A.XML"},
      {"a name that is not listed", {mrOk, u"z.xml"}, u"", u""},
      {"cancel", {mrCancel, u"b.xml"}, u"b.xml", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new script for each case, so that exactly one call is recorded below.
    auto script = Script();
    script->Answer(c.answer);
    const String chosen = KxSelectFile(
        nullptr, u"Vyberte prosím súbor výpisu", Folder(), u"*.xml",
        [](const String& AName, const TSearchRec& AInfo) {
          return AName + u":" + IntToStr(static_cast<int>(AInfo.Size));
        },
        c.defaultFile, nullptr);
    // An empty expectation means no path at all, not the bare folder.
    EXPECT_EQ(chosen, *c.chosen ? KxSelectFilePath(Folder(), c.chosen) : String());
    const auto calls = script->Calls();
    ASSERT_EQ(calls.size(), 1u);
    // The list and its descriptions are recorded whatever the answer, even for the cancelled case.
    EXPECT_EQ(calls[0].Offered, (std::vector<String>{u"A.XML", u"b.xml", u"c.XML"}));
    EXPECT_EQ(calls[0].Descriptions, (std::vector<String>{u"A.XML:5", u"b.xml:5", u"c.XML:5"}));
    EXPECT_EQ(calls[0].Mask, u"*.xml");
  }
}

TEST_F(Dialogs, ScriptedFileSelectionOverAnEmptyListTakesNoAnswer) {
  auto script = Script();
  // With no files to offer, this answer must stay queued, while the call itself is still recorded.
  script->AnswerOk();
  EXPECT_EQ(KxSelectFile(nullptr, u"c", Folder(), u"*.xml", nullptr, u"", nullptr), u"");
  EXPECT_EQ(script->PendingAnswers(), 1u);
  ASSERT_EQ(script->Calls().size(), 1u);
  EXPECT_TRUE(script->Calls()[0].Descriptions.empty());
}

}  // namespace
}  // namespace kx
