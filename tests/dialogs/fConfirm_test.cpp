/*
 * Plays the user against the confirmation form, the master that remembers answers, and the result
 * form that lists collected errors. Modal shows go to a scripted dialogs object that counts them
 * and hands the form to a callback, so a test can tell a question that was asked from one answered
 * out of memory. The fixture installs the context, text metrics and dialogs before each test and
 * takes them away afterwards. Tests either pass their own record to ShowConfirmation or let a
 * TKxAutoConfirmationMaster keep the records. Checks on a form sit inside the callback, while the
 * form is being shown.
 */
#include "dialogs/fConfirm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "DialogsTestSupport.h"
#include "app/KxScriptedDialogs.h"
#include "controls/uKCLMemo.h"
#include "controls/uKCLPanel.h"
#include "controls/uKxCheckBox.h"
#include "controls/uKxPanel.h"
#include "core/uKxError.h"
#include "dialogs/uKxLabel.h"
#include "dialogs/uWaitWin.h"
#include "platform/gfx/TextLayout.h"
#include "platform/ui/ModalResults.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {
namespace {

// Scripted dialogs whose modal show is handed to the test: it sees the form as it would be shown
// and plays the user (ticks boxes, answers, or fails).
class PlayedDialogs : public TKxScriptedDialogs {
 public:
  // With no callback set, a modal show answers mrCancel, an answer that is not remembered.
  std::function<std::int32_t(TCustomForm*)> OnShowModal;
  // Counts modal shows alone. Wait windows and simple messages appear in Calls() and leave this
  // number as it is.
  int Shown = 0;
  std::int32_t ShowModal(TCustomForm* AForm, TCustomForm* AParentForm) override {
    // The base call does its own scripted handling, but its answer is dropped in favour of the
    // callback's. Shown goes up before the callback runs, so a show that throws is counted too.
    TKxScriptedDialogs::ShowModal(AForm, AParentForm);
    ++Shown;
    return OnShowModal ? OnShowModal(AForm) : mrCancel;
  }
};

class ConfirmTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    fInteractive = MakeRef<FakeInteractive>();
    SetApplicationContext(MakeRef<FakeContext>(fInteractive));
    SetTextMetricProvider(std::make_shared<TFixedTextMetrics>());
    fDialogs = MakeRef<PlayedDialogs>();
    SetDialogs(fDialogs);
  }
  // What SetUp installed is reached through global setters and would leak into the next test if
  // left in place. The wait window manager is finalized while the application context is still
  // set, and the base class, set up first, is torn down last.
  void TearDown() override {
    SetDialogs(nullptr);
    SetTextMetricProvider(nullptr);
    FinalizeThreadWaitWin();
    SetApplicationContext(nullptr);
    DialogsTest::TearDown();
  }
  // The user answers AResult with the apply-to-all and warn-at-end boxes as given.
  void Play(std::int32_t AResult, bool AApplyToAll, bool AWarnAtEnd = false) {
    // The values are captured by copy because the callback runs long after Play has returned. It
    // stays in force until the next Play or assignment, so one call can answer several questions.
    fDialogs->OnShowModal = [=](TCustomForm* AForm) {
      auto* form = dynamic_cast<TKxConfirmationMessageForm*>(AForm);
      EXPECT_NE(form, nullptr);
      // An ASSERT cannot be used here, since it returns without a value and the lambda must give
      // an answer. A wrong form is therefore reported by EXPECT and then answered with mrCancel.
      if (form == nullptr) return mrCancel;
      // The boxes are set whether or not they are enabled or visible, which lets a test tick a box
      // that the user was not shown.
      form->CheckBoxAllInOne()->SetChecked(AApplyToAll);
      form->CheckBoxWarnAtEnd()->SetChecked(AWarnAtEnd);
      return AResult;
    };
  }
  void Render(TCustomForm& AForm, const char* AName) {
    // Set this variable to a directory to keep the pictures for viewing; otherwise they go to the
    // test's temporary directory. The name question gives kx-confirm-question.png.
    const char* keep = std::getenv("KX_RENDER_KEEP");
    const std::filesystem::path file =
        (keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) /
        (std::string("kx-confirm-") + AName + ".png");
    AForm.Show();
    RenderFormToPng(AForm, Utf8ToString(file.string()));
    EXPECT_TRUE(std::filesystem::exists(file));
  }
  Ref<FakeInteractive> fInteractive;
  Ref<PlayedDialogs> fDialogs;
};

TEST_F(ConfirmTest, QuestionFormShowsBothBoxesEnabledOnlyWithARecord) {
  struct Case {
    bool WithRec;
    bool ShowWarnAtEnd;
  };
  for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    SCOPED_TRACE(testing::Message() << "rec " << c.WithRec << " warn " << c.ShowWarnAtEnd);
    TKxAutoConfirmationRec rec;
    // The checks live in the callback, so without this flag the test would miss that the form was
    // not shown.
    bool seen = false;
    fDialogs->OnShowModal = [&](TCustomForm* AForm) {
      auto* form = dynamic_cast<TKxConfirmationMessageForm*>(AForm);
      EXPECT_NE(form, nullptr);
      if (form == nullptr) return mrCancel;
      seen = true;
      EXPECT_EQ(form->Caption(), u"Zmazanie");
      EXPECT_EQ(form->CheckBoxAllInOne()->Caption(), u"&Platí pre všetky");
      EXPECT_EQ(form->CheckBoxWarnAtEnd()->Caption(), u"Varovanie vypísať až na &konci operácie");
      EXPECT_EQ(form->CheckBoxAllInOne()->GetName(), u"CheckBoxALLinOne");
      EXPECT_EQ(form->CheckBoxWarnAtEnd()->GetName(), u"CheckBoxWarnAtEnd");
      // Enabling follows the record, while the visibility of the second box follows ShowWarnAtEnd.
      // Without a record the first box is still visible but greyed, because there is nowhere to
      // keep the choice.
      EXPECT_EQ(form->CheckBoxAllInOne()->Enabled(), c.WithRec);
      EXPECT_EQ(form->CheckBoxWarnAtEnd()->Enabled(), c.WithRec);
      EXPECT_TRUE(form->CheckBoxAllInOne()->Visible());
      EXPECT_EQ(form->CheckBoxWarnAtEnd()->Visible(), c.ShowWarnAtEnd);
      // Yes, No, Cancel with the second as default.
      EXPECT_EQ(form->Buttons().size(), 3u);
      EXPECT_EQ(form->DefaultButton(), mbNo);
      // The boxes stand between the text and the buttons.
      EXPECT_EQ(form->BottomControlsPanel()->Top() + form->BottomControlsPanel()->Height(),
                form->BottomPanel()->Top());
      // The lower tab order makes the keyboard reach the boxes before the buttons, in line with
      // their place above them.
      EXPECT_LT(form->BottomControlsPanel()->TabOrder(), form->BottomPanel()->TabOrder());
      return mrYes;
    };
    EXPECT_EQ(ShowConfirmation(nullptr, u"Zmazanie", u"Zmazať?", 2, c.WithRec ? &rec : nullptr, nullptr,
                               c.ShowWarnAtEnd),
              mrYes);
    EXPECT_TRUE(seen);
  }
}

TEST_F(ConfirmTest, AnswersAreRememberedButCancelNever) {
  struct Case {
    std::int32_t Answer;
    bool ApplyToAll;
    bool WarnBox;
    bool ShowWarnAtEnd;
    TKxAutoConfirmationRec Expected;
  };
  // Each row gives the answer, the two ticks, whether the second box was shown, and the record
  // expected afterwards. A Yes without apply-to-all is still written to the record, but it does
  // not stop the next question. The cancel row leaves the record at its starting values although
  // both boxes were ticked.
  const Case cases[] = {
      {mrYes, true, false, false, {mrYes, true, false}},
      {mrNo, true, false, false, {mrNo, true, false}},
      {mrYes, false, false, false, {mrYes, false, false}},
      {mrYes, true, true, true, {mrYes, true, true}},
      // A ticked box that was not shown does not count.
      {mrYes, true, true, false, {mrYes, true, false}},
      {mrCancel, true, true, true, {0, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "answer " << c.Answer << " all " << c.ApplyToAll);
    // A fresh record for each row: an ApplyToAll left from the row before would answer the
    // question without a show.
    TKxAutoConfirmationRec rec;
    Play(c.Answer, c.ApplyToAll, c.WarnBox);
    EXPECT_EQ(ShowConfirmation(nullptr, u"C", u"T", 2, &rec, nullptr, c.ShowWarnAtEnd), c.Answer);
    EXPECT_EQ(rec.Result, c.Expected.Result);
    EXPECT_EQ(rec.ApplyToAll, c.Expected.ApplyToAll);
    EXPECT_EQ(rec.WarnAtEnd, c.Expected.WarnAtEnd);
  }
}

TEST_F(ConfirmTest, ARememberedAnswerIsGivenWithoutShowingAndWithoutTheShowEvent) {
  struct Probe {
    int Calls = 0;
    // Starts as a non-null value, so that the null sender passed by the event can be told from a
    // handler that was not called.
    void* Sender = reinterpret_cast<void*>(1);
    void Handler(void* ASender) {
      ++Calls;
      Sender = ASender;
    }
  } probe;
  const TNotifyEvent onShow = TNotifyEvent::Of<&Probe::Handler>(&probe);
  // ApplyToAll is what makes the stored mrNo count as an answer; the same result without it is
  // asked again further down.
  TKxAutoConfirmationRec rec{mrNo, true, false};
  EXPECT_EQ(ShowConfirmation(nullptr, u"C", u"T", 2, &rec, onShow, false), mrNo);
  EXPECT_EQ(fDialogs->Shown, 0);
  EXPECT_EQ(probe.Calls, 0);

  // Remembered but not for all: asked again, the event first.
  rec = {mrNo, false, false};
  fDialogs->OnShowModal = [&](TCustomForm*) {
    // The handler has already run once when the form reaches the modal show, which fixes the order
    // of event and show.
    EXPECT_EQ(probe.Calls, 1);
    return mrYes;
  };
  EXPECT_EQ(ShowConfirmation(nullptr, u"C", u"T", 2, &rec, onShow, false), mrYes);
  EXPECT_EQ(fDialogs->Shown, 1);
  EXPECT_EQ(probe.Sender, nullptr);
}

TEST_F(ConfirmTest, TheWaitWindowIsBrokenWhileAskingAndUnbrokenAlsoOnFailure) {
  // The test opens the wait window itself, so that there is a current item whose BreakCount can be
  // watched.
  WaitWinManager()->Start(u"Mazanie", u"...", -1, 0);
  fDialogs->OnShowModal = [](TCustomForm*) -> std::int32_t {
    EXPECT_EQ(WaitWinManager()->CurrentItem()->BreakCount, 1);
    throw Exception(u"shown badly");
  };
  TKxAutoConfirmationRec rec;
  EXPECT_THROW(ShowConfirmation(nullptr, u"C", u"T", 2, &rec, nullptr, false), Exception);
  // The count must fall back to 0 although the show threw. If it stayed at 1, the second question
  // below would see 2 instead of 1.
  EXPECT_EQ(WaitWinManager()->CurrentItem()->BreakCount, 0);
  // A failed show leaves the record untouched, so the next question with it is asked in the normal
  // way.
  EXPECT_EQ(rec.Result, 0);
  fDialogs->OnShowModal = [](TCustomForm*) {
    EXPECT_EQ(WaitWinManager()->CurrentItem()->BreakCount, 1);
    return mrYes;
  };
  ShowConfirmation(nullptr, u"C", u"T", 2, &rec, nullptr, false);
  EXPECT_EQ(WaitWinManager()->CurrentItem()->BreakCount, 0);
  WaitWinManager()->StopAll();
}

TEST_F(ConfirmTest, MasterKeysQuestionsByTextWithoutQuotedPartsOrByType) {
  const TGUID typeA = TGUID::FromLiteral("{5B1D3D0A-0C4E-4C56-9C1B-6E1E4C7C0A01}");
  const TGUID typeB = TGUID::FromLiteral("{5B1D3D0A-0C4E-4C56-9C1B-6E1E4C7C0A02}");
  struct Ask {
    String Text;
    // An empty type makes the question untyped, and it is then compared by its text.
    TGUID Type;
    // True when the form must come up, false when the answer has to come from an earlier question
    // of the same case.
    bool Asked;
  };
  struct Case {
    const char* Name;
    std::vector<Ask> Asks;
  };
  // Text is compared without its quoted parts and without regard to case. The questions about A1
  // and B22 both shrink to the same words and a question mark, so the second is answered from
  // memory. A typed question is matched by type alone, so an earlier untyped one with equal text
  // does not help it, while an untyped question does find a typed one by text.
  const Case cases[] = {
      {"quoted names differ",
       {{u"Zmazať objekt \"A1\"?", {}, true}, {u"Zmazať objekt \"B22\"?", {}, false}}},
      {"case differs", {{u"Zmazať \"A\"?", {}, true}, {u"ZMAZAŤ \"B\"?", {}, false}}},
      {"text differs", {{u"Zmazať \"A\"?", {}, true}, {u"Presunúť \"A\"?", {}, true}}},
      {"same type, other text", {{u"Zmazať?", typeA, true}, {u"Iná otázka", typeA, false}}},
      {"other type, same text", {{u"Zmazať?", typeA, true}, {u"Zmazať?", typeB, true}}},
      {"an untyped question finds a typed one by text", {{u"Zmazať?", typeA, true}, {u"Zmazať?", {}, false}}},
      {"a typed question never by text", {{u"Zmazať?", {}, true}, {u"Zmazať?", typeA, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Passing true starts the master at once. A new one for each case begins with no remembered
    // answers.
    TKxAutoConfirmationMaster master(true);
    Play(mrYes, true);
    for (const Ask& ask : c.Asks) {
      // The counter runs on across the cases, so the difference around a single call tells whether
      // that call showed the form.
      const int before = fDialogs->Shown;
      EXPECT_EQ(master.ShowDialog(nullptr, u"C", ask.Text, 2, ask.Type, nullptr), mrYes);
      EXPECT_EQ(fDialogs->Shown - before, ask.Asked ? 1 : 0) << StringToUtf8(ask.Text);
    }
  }
}

TEST_F(ConfirmTest, MasterRemembersOnlyWhileStartedAndNeverACancel) {
  TKxAutoConfirmationMaster master(false);
  // Not started: every question asks, both boxes disabled.
  fDialogs->OnShowModal = [](TCustomForm* AForm) {
    auto* form = dynamic_cast<TKxConfirmationMessageForm*>(AForm);
    EXPECT_FALSE(form->CheckBoxAllInOne()->Enabled());
    EXPECT_FALSE(form->CheckBoxWarnAtEnd()->Enabled());
    EXPECT_FALSE(form->CheckBoxWarnAtEnd()->Visible());
    // The tick is forced onto a disabled box. It must have no effect, so the second identical
    // question is shown again and Shown reaches 2.
    form->CheckBoxAllInOne()->SetChecked(true);
    return mrYes;
  };
  master.ShowDialog(nullptr, u"C", u"Q", 2, nullptr);
  master.ShowDialog(nullptr, u"C", u"Q", 2, nullptr);
  EXPECT_EQ(fDialogs->Shown, 2);

  // Starting with empty texts turns remembering on without opening a wait window.
  master.Start(String(), String());
  Play(mrCancel, true);
  EXPECT_EQ(master.ShowDialog(nullptr, u"C", u"Q", 2, nullptr), mrCancel);
  EXPECT_EQ(master.ShowDialog(nullptr, u"C", u"Q", 2, nullptr), mrCancel);
  // Both cancelled questions were shown, although apply-to-all was ticked: 2 before and 2 now make
  // 4.
  EXPECT_EQ(fDialogs->Shown, 4);
  Play(mrNo, true);
  EXPECT_EQ(master.ShowDialog(nullptr, u"C", u"Q", 2, nullptr), mrNo);
  Play(mrYes, false);
  // The user would now say Yes, but the remembered No wins and no form comes up, so Shown stays at
  // the 5 reached by the call before.
  EXPECT_EQ(master.ShowDialog(nullptr, u"C", u"Q", 2, nullptr), mrNo);
  EXPECT_EQ(fDialogs->Shown, 5);
  // All these questions have the same text and therefore share one item.
  EXPECT_EQ(master.ItemCount(), 1);

  // Stop forgets the answers.
  master.Stop();
  EXPECT_EQ(master.ItemCount(), 0);
  master.Start(String(), String());
  // The callback from the last Play still answers Yes. Getting it instead of the old No shows that
  // the question was really asked again, as the sixth show.
  EXPECT_EQ(master.ShowDialog(nullptr, u"C", u"Q", 2, nullptr), mrYes);
  EXPECT_EQ(fDialogs->Shown, 6);
}

TEST_F(ConfirmTest, WarnAtEndAnswersOkWithoutAsking) {
  TKxAutoConfirmationMaster master(false);
  // This works on a master that was not started: the question is answered with mrOk and noted as
  // an item for later.
  master.SetWarnAtEnd(true);
  EXPECT_EQ(master.ShowDialog(nullptr, u"C", u"Zmazať \"X\"?", 2, nullptr), mrOk);
  EXPECT_EQ(fDialogs->Shown, 0);
  ASSERT_EQ(master.ItemCount(), 1);
  // The quotes go together with what they enclose, while the space before them stays.
  EXPECT_EQ(master.Item(0)->FConfirmationMessage, u"Zmazať ?");
  EXPECT_TRUE(master.Item(0)->FAutoConfirmationRec.ApplyToAll);
  EXPECT_TRUE(master.Item(0)->FAutoConfirmationRec.WarnAtEnd);
  // Neither Start nor Stop resets it.
  master.Start(String(), String());
  master.Stop();
  EXPECT_TRUE(master.WarnAtEnd());
  // The flag that would allow the box is only kept.
  master.SetAllowWarnAtEnd(true);
  // Switched off again so that the next question reaches the form, where the box must stay hidden
  // although it was allowed.
  master.SetWarnAtEnd(false);
  master.Start(String(), String());
  fDialogs->OnShowModal = [](TCustomForm* AForm) {
    EXPECT_FALSE(dynamic_cast<TKxConfirmationMessageForm*>(AForm)->CheckBoxWarnAtEnd()->Visible());
    return mrYes;
  };
  master.ShowDialog(nullptr, u"C", u"Q", 2, nullptr);
  EXPECT_TRUE(master.AllowWarnAtEnd());
  EXPECT_FALSE(master.WarnAtEnd());
}

TEST_F(ConfirmTest, StartAndStopOpenTheWaitWindowOnlyWithBothTexts) {
  struct Case {
    String Caption;
    String Text;
    bool Opens;
  };
  for (const Case& c : {Case{u"Mazanie", u"Mažem...", true}, Case{u"Mazanie", String(), false},
                        Case{String(), u"Mažem...", false}}) {
    // A new dialogs object for each case, so that Calls() holds nothing from the case before.
    fDialogs = MakeRef<PlayedDialogs>();
    SetDialogs(fDialogs);
    {
      // The inner block destroys the master before the calls are read, so a second stop sent by
      // its destructor would be seen as a third call.
      TKxAutoConfirmationMaster master(false);
      master.Start(c.Caption, c.Text);
      EXPECT_TRUE(master.Started());
      master.Stop();
      // A repeated Stop must do nothing: just one start and one stop are expected in the list.
      master.Stop();
      EXPECT_FALSE(master.Started());
    }
    const auto calls = fDialogs->Calls();
    if (!c.Opens) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Kind, TKxDialogKind::StartWaitWin);
    EXPECT_EQ(calls[0].Caption, c.Caption);
    EXPECT_EQ(calls[0].Text, c.Text);
    EXPECT_EQ(calls[0].TimeOut, 0);
    EXPECT_EQ(calls[1].Kind, TKxDialogKind::StopWaitWin);
    EXPECT_EQ(calls[1].TimeOut, 100);
  }
  // The destructor closes a wait window still open.
  fDialogs = MakeRef<PlayedDialogs>();
  SetDialogs(fDialogs);
  { TKxAutoConfirmationMaster(false).Start(u"A", u"B"); }
  // The temporary master dies at the end of its own statement while still started, so the second
  // call can only come from its destructor.
  ASSERT_EQ(fDialogs->Calls().size(), 2u);
  EXPECT_EQ(fDialogs->Calls()[1].Kind, TKxDialogKind::StopWaitWin);
}

TEST_F(ConfirmTest, ConvertedErrorsTakeTheKnownExtendedTextAndTheObjectPrefix) {
  struct Case {
    const char* Name;
    std::function<void(TKxAutoConfirmationMaster&)> Add;
    String Expected;
  };
  // Builds an error whose message is always the same, so the expected text shows whether the
  // message or the extended text was chosen.
  auto known = [](const String& AExtended, bool AKnown) {
    KxError error(2001, u"Správa", esSerious);
    error.SetKnown(AKnown);
    error.SetExtendedText(AExtended);
    return error;
  };
  // The extended text is used when the error is marked known and the text is not blank; otherwise
  // the message is used. Known with Rozšírené gives Doklad 2: Rozšírené, while two spaces fall
  // back to Doklad 3: Správa. The object and its colon are left out when the object is empty or
  // blank.
  const Case cases[] = {
      {"plain exception", [](auto& m) { m.AddConvertedError(Exception(u"Chyba"), u"Doklad 1"); },
       u"Doklad 1: Chyba"},
      {"known with text", [&](auto& m) { m.AddConvertedError(known(u"Rozšírené", true), u"Doklad 2"); },
       u"Doklad 2: Rozšírené"},
      {"known, blank text", [&](auto& m) { m.AddConvertedError(known(u"  ", true), u"Doklad 3"); },
       u"Doklad 3: Správa"},
      {"not known", [&](auto& m) { m.AddConvertedError(known(u"Rozšírené", false), u"Doklad 4"); },
       u"Doklad 4: Správa"},
      {"no object", [](auto& m) { m.AddConvertedError(Exception(u"Chyba"), String()); }, u"Chyba"},
      {"blank object", [](auto& m) { m.AddConvertedError(Exception(u"Chyba"), u" "); }, u"Chyba"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TKxAutoConfirmationMaster master(true);
    c.Add(master);
    ASSERT_EQ(master.ErrorMsgList()->GetCount(), 1);
    EXPECT_EQ(master.ErrorMsgList()->GetItem(0), c.Expected);
  }
}

TEST_F(ConfirmTest, ErrorsLiveUntilTheNextStart) {
  TKxAutoConfirmationMaster master(false);
  master.Start(String(), String());
  master.AddErrorMsg(u"a");
  master.Stop();
  // Stop drops the remembered answers but keeps the errors, so they can still be shown once the
  // operation has ended.
  EXPECT_EQ(master.ErrorMsgList()->GetCount(), 1);
  master.Start(String(), String());
  EXPECT_EQ(master.ErrorMsgList()->GetCount(), 0);
}

TEST_F(ConfirmTest, ResultWithoutErrorsIsASimpleMessage) {
  TKxAutoConfirmationMaster master(true);
  master.ShowResultDialog(nullptr, u"Mazanie", u"Zmazaných 3 záznamov.");
  const auto calls = fDialogs->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Kind, TKxDialogKind::SimpleMessage);
  EXPECT_EQ(calls[0].Text, u"Zmazaných 3 záznamov.");
  // With an empty error list no form is built, and the text goes out as a simple message.
  EXPECT_EQ(fDialogs->Shown, 0);
}

TEST_F(ConfirmTest, ResultWithErrorsListsThemInTheLargeForm) {
  // The fixture's fixed metrics are removed because this form is also rendered to a picture.
  SetTextMetricProvider(nullptr);
  TKxAutoConfirmationMaster master(true);
  master.AddErrorMsg(u"Doklad 1: Chyba");
  master.AddConvertedError(Exception(u"Zamknuté"), u"Doklad 7");
  bool seen = false;
  fDialogs->OnShowModal = [&](TCustomForm* AForm) {
    auto* form = dynamic_cast<TKxConfirmationResultMessageForm*>(AForm);
    EXPECT_NE(form, nullptr);
    if (form == nullptr) return mrOk;
    seen = true;
    EXPECT_EQ(form->Width(), 600);
    EXPECT_EQ(form->Height(), 500);
    EXPECT_EQ(form->Caption(), u"Mazanie");
    EXPECT_EQ(form->ResultLabel()->Caption(), u"Zmazaných 1 z 3 záznamov.");
    EXPECT_EQ(form->ResultLabel()->GetName(), u"lblResult");
    EXPECT_TRUE(form->ResultLabel()->Font().Style().Contains(fsBold));
    EXPECT_EQ(form->WarningsLabel()->Caption(), u"Chyby, ktoré nastali počas operácie:");
    // Each error becomes a line with a dash in front and a line break behind, the last one too, so
    // the text ends in a break.
    EXPECT_EQ(form->WarningsMemo()->Text(), u"- Doklad 1: Chyba\r\n- Doklad 7: Zamknuté\r\n");
    EXPECT_TRUE(form->WarningsMemo()->ReadOnly());
    EXPECT_EQ(form->WarningsMemo()->ScrollBars(), TScrollStyle::ssBoth);
    EXPECT_EQ(form->Buttons().size(), 1u);
    // Rendered inside the callback because the form belongs to the call under test and may be gone
    // when that call returns.
    Render(*form, "result");
    return mrOk;
  };
  master.ShowResultDialog(nullptr, u"Mazanie", u"Zmazaných 1 z 3 záznamov.");
  EXPECT_TRUE(seen);
}

TEST_F(ConfirmTest, QuestionFormRenders) {
  // Real text, to be looked at.
  SetTextMetricProvider(nullptr);
  fDialogs->OnShowModal = [&](TCustomForm* AForm) {
    Render(*AForm, "question");
    return mrNo;
  };
  TKxAutoConfirmationRec rec;
  // A record and the final true make both boxes enabled and visible, so the picture shows the form
  // with all its parts. The answer is not checked; Render itself checks that the file was written.
  ShowConfirmation(nullptr, u"Zmazanie záznamov", u"Naozaj chcete zmazať záznam \"Faktúra 2024/0012\"?", 2, &rec,
                   nullptr, true);
}

}  // namespace
}  // namespace kx::test
