/*
 * Tests how a custom modal dialog loads and saves its settings, finds its context and frame
 * controller, and shows messages, with fakes in place of the caches and the business context. A
 * test names the dialog and gives it a context, then DialogLoadProperties reads the settings under
 * a key built from that name and applies them. SaveStoredProperties gathers them again and writes
 * them back if they changed. The fixture's cache is shared by all dialogs of a test, so a second
 * dialog with the same name reads what the first one wrote. Failures are injected through small
 * subclasses or flags, and messages are recorded by scripted dialogs.
 */
#include "dialogs/fCustomModalDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <stdexcept>
#include <utility>

#include "DialogsTestSupport.h"
#include "app/KxScriptedDialogs.h"
#include "backend/Backend.Db.h"
#include "backend/iTCPComm.h"
#include "controls/uHelperTControl.h"
#include "core/uKxError.h"
#include "data/iKCLDialogs.h"
#include "dialogs/iKxRollComboEditSettings.h"
#include "dialogs/uFrameController.h"
#include "fakes/FakeBusinessLayer.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test::custom_modal_dialog {
namespace {

// A company cache that really keeps what it is given, one set per sub-key, and can fail reads.
class StoringCache : public fakes::TFakeCompanyCache {
 public:
  void LoadProperties(const String& ASubKey, TKxParameters* AParams) override {
    // Recorded before anything can fail, so a read that throws is still counted. When the key
    // differs from the stored one, AParams is left as it came.
    Record(u"LoadProperties " + ASubKey);
    if (failLoad) throw Exception(u"cache unreadable");
    if (stored && storedKey == ASubKey) AParams->Assign(stored.get());
  }
  void SaveProperties(const String& ASubKey, TKxParameters* AParams) override {
    Record(u"SaveProperties " + ASubKey);
    // A single set is held at a time: saving under another key replaces it, and a load of the
    // earlier key then finds nothing.
    storedKey = ASubKey;
    // A copy is kept because the parameters belong to the caller and may be gone when the test
    // looks at them.
    stored.reset(AParams->Clone());
  }
  bool failLoad = false;
  String storedKey;
  std::unique_ptr<TKxParameters> stored;
};

class ModalDialogFixture : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    // The context is built on the fixture's own cache objects, so what a dialog does through its
    // context shows up in their recorded calls.
    context = MakeRef<fakes::TFakeBusinessContext>(central, cache, u"user");
    dialog = std::make_unique<TKxCustomModalDialog>(Application());
    dialog->SetName(u"Dlg");
  }
  void TearDown() override {
    // The dialog is a member and would otherwise live on past the base TearDown, which ends the
    // surroundings it was made in.
    dialog.reset();
    DialogsTest::TearDown();
  }
  // Records every dialog from here on instead of showing it.
  Ref<TKxScriptedDialogs> ScriptDialogs() {
    auto scripted = MakeRef<TKxScriptedDialogs>();
    SetDialogs(scripted);
    return scripted;
  }
  std::vector<String> CacheCalls() {
    std::vector<String> calls;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Other calls that the fake cache records are left out and cannot upset the counts.
    for (const String& c : cache->Calls())
      if (c.rfind(u"LoadProperties", 0) == 0 || c.rfind(u"SaveProperties", 0) == 0) calls.push_back(c);
    return calls;
  }

  Ref<fakes::TFakeCentralCache> central = MakeRef<fakes::TFakeCentralCache>();
  Ref<StoringCache> cache = MakeRef<StoringCache>();
  Ref<fakes::TFakeBusinessContext> context;
  std::unique_ptr<TKxCustomModalDialog> dialog;
};

TEST_F(ModalDialogFixture, SettingsAreLoadedOnceUnderTheDialogsKeyAndSavedOnlyWhenChanged) {
  dialog->InitContext(context);
  EXPECT_EQ(dialog->GetPropertiesKey(), u"CustModalDlg\\Dlg\\");
  dialog->DialogLoadProperties();
  // The second call must not read again; the list below holds a single load.
  dialog->DialogLoadProperties();
  // The key is the fixed part followed by the dialog's name, so the name has to be set before the
  // first load.
  EXPECT_EQ(CacheCalls(), (std::vector<String>{u"LoadProperties CustModalDlg\\Dlg\\"}));

  // Nothing stored yet: the first close writes the empty roll combo edit list once.
  dialog->SaveStoredProperties();
  ASSERT_NE(cache->stored, nullptr);
  TKxParameter* edits = cache->stored->ParamByName(SRollComboEdits);
  ASSERT_NE(edits, nullptr);
  EXPECT_EQ(edits->DataType(), dtList);

  // A new dialog reading that back has nothing to write on close.
  auto second = std::make_unique<TKxCustomModalDialog>(nullptr);
  // The same name gives the same key, which is how this dialog comes to read what the first one
  // saved.
  second->SetName(u"Dlg");
  second->InitContext(context);
  second->DialogLoadProperties();
  // The load has already been recorded at this point, so any growth after it would be a write on
  // close.
  const std::size_t before = CacheCalls().size();
  second->SaveStoredProperties();
  EXPECT_EQ(CacheCalls().size(), before);
}

TEST_F(ModalDialogFixture, WithoutContextNothingIsReadOrWritten) {
  // InitContext was not called, so there is no cache to reach, and both calls must return quietly.
  dialog->DialogLoadProperties();
  dialog->SaveStoredProperties();
  EXPECT_TRUE(CacheCalls().empty());
}

TEST_F(ModalDialogFixture, UnreadableSettingsOpenTheDialogAsDesigned) {
  // Needed for the test to mean something: with a fixed border the stored size would be ignored
  // even if the read had worked.
  dialog->SetBorderStyle(bsSizeable);
  const TRect designed = dialog->Placement().NormalBounds;
  cache->storedKey = dialog->GetPropertiesKey();
  cache->stored = std::make_unique<TKxParameters>();
  // A height 40 above the design would be visible if it were applied, so unchanged bounds prove
  // that the failed read had no effect.
  cache->stored->GetOrCreateParam(dtInteger, SDlgHeight)->SetAsInteger(designed.Height() + 40);
  cache->failLoad = true;
  dialog->InitContext(context);
  dialog->DialogLoadProperties();
  EXPECT_EQ(dialog->Placement().NormalBounds, designed);
}

struct SizeCase {
  const char* name;
  TFormBorderStyle border;
  int storedHeightOverScreen;  // stored "FH" as screen height plus this
  int storedWidthOverDesign;   // stored "FW" as the designed width plus this
  // Height and width are judged separately: a height that is refused does not keep the stored
  // width from being applied.
  bool heightApplied;
  bool widthApplied;
  // Whether the size keys are put into the saved settings, which depends on the border and not on
  // what was loaded.
  bool sizeWritten;
};

TEST_F(ModalDialogFixture, StoredSizeIsAppliedOnlyToSizeableDialogsAndWithinTheScreen) {
  // A height equal to the screen is refused, while one 100 below it is taken. Both the normal
  // sizeable border and the sizeable tool window take part, but the dialog border neither applies
  // nor writes a size.
  const SizeCase cases[] = {
      {"fits", bsSizeable, -100, 60, true, true, true},
      {"height equal to the screen", bsSizeable, 0, 60, false, true, true},
      {"tool window", bsSizeToolWin, -100, 60, true, true, true},
      {"dialog border", bsDialog, -100, 60, false, false, false},
      // Held to its least size, the design less the rounding of another density's size.
      {"narrower than designed", bsSizeable, -100, -150, true, true, true},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TKxCustomModalDialog form(Application());
    form.SetName(u"Sized");
    form.SetBorderStyle(c.border);
    const TRect designed = form.Placement().NormalBounds;
    const int storedHeight = Screen()->Height() + c.storedHeightOverScreen;
    // Written out by hand to match the name Sized given above; with another key the cache would
    // hand over nothing.
    cache->storedKey = u"CustModalDlg\\Sized\\";
    cache->stored = std::make_unique<TKxParameters>();
    cache->stored->GetOrCreateParam(dtInteger, SDlgHeight)->SetAsInteger(storedHeight);
    const int storedWidth = designed.Width() + c.storedWidthOverDesign;
    cache->stored->GetOrCreateParam(dtInteger, SDlgWidth)->SetAsInteger(storedWidth);
    form.InitContext(context);
    form.DialogLoadProperties();
    const TRect now = form.Placement().NormalBounds;
    EXPECT_EQ(now.Height(), c.heightApplied ? storedHeight : designed.Height());
    // A stored width 60 above the design is taken as it is. One 150 below it is raised to the
    // design less 2, the least width the form allows here.
    EXPECT_EQ(now.Width(), c.widthApplied ? std::max(storedWidth, designed.Width() - 2) : designed.Width());

    TKxParameters saved;
    // Called directly with an empty set, so that the size keys can be checked without a save to
    // the cache.
    form.SavingProperties(&saved);
    EXPECT_EQ(saved.ParamExist(SDlgHeight), c.sizeWritten);
    EXPECT_EQ(saved.ParamExist(SDlgWidth), c.sizeWritten);
    if (c.sizeWritten) {
      // The size in force is saved, not the one that was loaded. Where the stored height was
      // refused, the designed height is written.
      EXPECT_EQ(saved.ParamAsInteger(SDlgHeight, 0), now.Height());
      EXPECT_EQ(saved.ParamAsInteger(SDlgWidth, 0), now.Width());
    }
  }
}

TEST_F(ModalDialogFixture, ApplicationContextMissingIsFatalError1553) {
  // Caught by hand because code, message and severity are all checked; FAIL covers the case that
  // nothing is thrown.
  try {
    dialog->GetAppContext();
    FAIL() << "no error";
  } catch (const KxError& e) {
    EXPECT_EQ(e.ErrorCode(), KxErrNoAppContext);
    EXPECT_NE(e.Message().find(SNoAppContext), String::npos);
    EXPECT_EQ(e.Severity(), esFatal);
  }
}

TEST_F(ModalDialogFixture, ContextIsKeptAsCompanyCloneAndNilClearsIt) {
  dialog->InitContext(context);
  ASSERT_NE(dialog->Context(), nullptr);
  // The dialog works on a clone of its own, so changing the given context later is not a way to
  // reach the one the dialog uses.
  EXPECT_NE(dialog->Context().get(), static_cast<IKxContext*>(context.get()));
  EXPECT_EQ(context->clones.size(), 1u);
  dialog->InitContext(nullptr);
  EXPECT_EQ(dialog->Context(), nullptr);
}

TEST_F(ModalDialogFixture, DesignedFormRendersAtItsClientSize) {
  EXPECT_EQ(dialog->ClientWidth(), 331);
  EXPECT_EQ(dialog->ClientHeight(), 162);
  EXPECT_EQ(dialog->Caption(), u"Filter");
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::string file =
      (keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) /
      "kx-dialogs-custom-modal-dialog.png";
  RenderFormToPng(*dialog, String(file.begin(), file.end()));
  EXPECT_TRUE(std::filesystem::exists(file));
}

// A frame controller that remembers the settings it was handed.
class RecordingController : public TKxFrameController {
 public:
  void LoadProperties(TKxParameters* ACrate) override {
    // The text is taken before the base class sees the set, so it shows the settings just as the
    // dialog handed them over.
    loaded.push_back(ACrate->Text());
    TKxFrameController::LoadProperties(ACrate);
  }
  void SaveProperties(TKxParameters* ACrate) override {
    // The key is added to the dialog's own set, not to a copy, which is how it ends up in the
    // cache. The text noted next also holds whatever the dialog had put in before.
    ACrate->GetOrCreateParam(dtString, u"FromController")->SetAsString(u"yes");
    saved.push_back(ACrate->Text());
  }
  std::vector<String> loaded;
  std::vector<String> saved;
};

TEST_F(ModalDialogFixture, FrameControllerComesFromTheUnitsContainerAndGetsTheWholeSettings) {
  EXPECT_NE(dynamic_cast<TKxFrameController*>(As<IKxFrame>(dialog->FrameController()).get()), nullptr);

  Ref<RecordingController> recording;
  // Replaces the registered factory. The lambda writes to the outer variable, so the test keeps
  // hold of the very object that the dialog receives.
  CustomModalDialogServices().Exchange(String(SFrameControllerFactory), [&recording] {
    recording = MakeRef<RecordingController>();
    return Ref<IInterface>(static_cast<IKxFrameController*>(recording.get()));
  });
  TKxCustomModalDialog form(nullptr);
  // The constructor has already fetched its controller, so the normal factory can come back right
  // away, before later dialogs are made.
  CustomModalDialogServices().RestoreAll();
  ASSERT_NE(recording, nullptr);
  EXPECT_EQ(form.FrameController().get(), static_cast<IKxFrameController*>(recording.get()));

  form.SetName(u"Framed");
  cache->storedKey = u"CustModalDlg\\Framed\\";
  cache->stored = std::make_unique<TKxParameters>();
  cache->stored->GetOrCreateParam(dtString, u"Grid.Columns")->SetAsString(u"3");
  form.InitContext(context);
  form.DialogLoadProperties();
  ASSERT_EQ(recording->loaded.size(), 1u);
  // Grid.Columns is not a key of the dialog itself. Finding it here shows that the controller gets
  // the whole set and not a selection.
  EXPECT_NE(recording->loaded[0].find(u"Grid.Columns=3"), String::npos);
  // What the controller adds travels with the dialog's own keys into the cache.
  form.SaveStoredProperties();
  ASSERT_EQ(recording->saved.size(), 1u);
  // The roll combo edits are already in the set when the controller is asked to save, so the
  // dialog adds them before it.
  EXPECT_NE(recording->saved[0].find(u"RollComboEdits="), String::npos);
  ASSERT_NE(cache->stored, nullptr);
  EXPECT_EQ(cache->stored->ParamAsString(u"FromController", u""), u"yes");
}

TEST_F(ModalDialogFixture, WithoutTheDialogsStartedNoDialogIsMade) {
  FinalizeCustomModalDialog();
  EXPECT_THROW(TKxCustomModalDialog(nullptr), Exception);
  // The start is repeated at once, because code that runs after this test needs dialogs to be
  // creatable again.
  InitializeCustomModalDialog();
}

TEST_F(ModalDialogFixture, AnswersTheModalPathAndThePageControlsLook) {
  Ref<IKxModalDialogLook> look;
  // Asked from the plain component, as a caller would that knows nothing of the dialog's class.
  EXPECT_TRUE(Supports<IKxModalDialogLook>(static_cast<TComponent*>(dialog.get()), look));
  Ref<IKxCutomModalDialog> loader;
  ASSERT_TRUE(Supports<IKxCutomModalDialog>(static_cast<TComponent*>(dialog.get()), loader));
  dialog->InitContext(context);
  loader->DialogLoadProperties();
  // Loading through the interface and then through the class gives one read in all, so both ways
  // share the same load-once state.
  dialog->DialogLoadProperties();
  EXPECT_EQ(CacheCalls(), (std::vector<String>{u"LoadProperties CustModalDlg\\Dlg\\"}));
}

TEST_F(ModalDialogFixture, ObjectSpaceIsTheContextsAndNeedsAContext) {
  try {
    // No context has been given yet, so this must end in an assertion whose message names the unit
    // and a number.
    dialog->ObjectSpace();
    FAIL() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(e.Message().find(u"Base/ObjRepos/fCustomModalDialog"), String::npos);
    EXPECT_NE(e.Message().find(u"444"), String::npos);
  }
  dialog->InitContext(context);
  ASSERT_EQ(context->clones.size(), 1u);
  auto space = MakeRef<fakes::TFakeBusinessObjectSpace>();
  // The object space is put on the clone, because that is the context the dialog asks. Setting it
  // on the original would leave the dialog without it.
  context->clones[0]->objectSpace = Ref<IKxObjectSpace>(space.get());
  EXPECT_EQ(dialog->ObjectSpace().get(), static_cast<IKxObjectSpace*>(space.get()));
}

// A dialog whose settings fail to apply or to be gathered in the chosen way.
class FailingDialog : public TKxCustomModalDialog {
 public:
  using TKxCustomModalDialog::TKxCustomModalDialog;
  void LoadingProperties(TKxParameters* AParams) override {
    // Throws before the base class has applied anything, so no part of the settings takes effect.
    if (failLoading) failLoading();
    TKxCustomModalDialog::LoadingProperties(AParams);
  }
  void SavingProperties(TKxParameters* AParams) override {
    if (failSaving) failSaving();
    TKxCustomModalDialog::SavingProperties(AParams);
    AParams->GetOrCreateParam(dtInteger, u"Changed")->SetAsInteger(1);
  }
  std::function<void()> failLoading;
  std::function<void()> failSaving;
};

TEST_F(ModalDialogFixture, SettingsFailuresShowChybaUnlessTheyComeFromTheConnectionOrAreNoExceptions) {
  enum Phase { Load, Save };
  enum Kind { Plain, Connection, Foreign };
  const struct {
    const char* name;
    Phase phase;
    Kind kind;
  } cases[] = {
      {"applying fails", Load, Plain},       {"applying loses the connection", Load, Connection},
      {"applying throws a non-exception", Load, Foreign}, {"gathering fails", Save, Plain},
      {"gathering loses the connection", Save, Connection}, {"gathering throws a non-exception", Save, Foreign},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // New scripted dialogs for each case, so that the messages counted below belong to this case
    // alone.
    Ref<TKxScriptedDialogs> scripted = ScriptDialogs();
    FailingDialog form(nullptr);
    form.SetName(u"Failing");
    form.InitContext(context);
    // The kind is copied into the function. Plain and Connection throw the framework's own error
    // types, while Foreign throws a standard exception that the dialog has to let through.
    const std::function<void()> fail = [kind = c.kind] {
      if (kind == Plain) throw Exception(u"broken");
      if (kind == Connection) throw ETCPError(u"connection lost");
      throw std::runtime_error("foreign");
    };
    (c.phase == Load ? form.failLoading : form.failSaving) = fail;
    const auto run = [&] {
      if (c.phase == Load)
        form.DialogLoadProperties();
      else
        form.SaveStoredProperties();
    };
    // A lost connection and a foreign exception must reach the caller without a message. A plain
    // error is swallowed and shown once, with a text that tells loading from saving.
    if (c.kind == Connection) {
      EXPECT_THROW(run(), ETCPError);
    } else if (c.kind == Foreign) {
      EXPECT_THROW(run(), std::runtime_error);
    } else {
      EXPECT_NO_THROW(run());
    }
    const std::vector<TKxDialogCall> calls = scripted->Calls();
    if (c.kind != Plain) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Kind, TKxDialogKind::MessageEx);
    EXPECT_EQ(calls[0].Caption, u"Chyba");
    EXPECT_EQ(calls[0].Text, c.phase == Load ? u"Nepodarilo sa načítať parametre nastavenia."
                                             : u"Nepodarilo sa uložiť parametre nastavenia.");
    EXPECT_EQ(calls[0].Type, mdError);
    EXPECT_EQ(calls[0].Buttons, mdbOk);
    EXPECT_FALSE(calls[0].WithBeep);
    EXPECT_EQ(calls[0].ParentForm, &form);
  }
  // A failed save wrote nothing.
  EXPECT_EQ(cache->stored, nullptr);
}

// An owner that stands for a form.
class FormProvidingOwner : public TComponent, public IKxFormProvider {
  // The owner lives on the test's stack, so references taken to it must not be able to end its
  // life.
  KX_DIALOGS_TEST_UNCOUNTED(IKxFormProvider)
 public:
  explicit FormProvidingOwner(TCustomForm* AForm) : TComponent(nullptr), fForm(AForm) {}
  TCustomForm* GetForm(bool AMustExist) override {
    // The flag is noted on each request, so the test can check both how often the owner was asked
    // and how.
    asked.push_back(AMustExist);
    return fForm;
  }
  std::vector<bool> asked;

 private:
  TCustomForm* fForm;
};

// A dialog that shows its own messages.
class TalkingDialog : public TKxCustomModalDialog {
 public:
  using TKxCustomModalDialog::TKxCustomModalDialog;
  using TKxCustomModalDialog::ShowMessage;
  using TKxCustomModalDialog::ShowMessageBox;
};

TEST_F(ModalDialogFixture, MessagesShowOverTheDialogItsFormOrItsOwnersForm) {
  TForm host(nullptr);
  TPanel bare(nullptr);
  TPanel dock(nullptr);
  // The panel sits in the host, so a dialog docked into it has the host as its top form. The bare
  // panel has no form above it at all.
  dock.SetParent(&host);
  FormProvidingOwner provider(&host);
  TComponent plainOwner(nullptr);
  enum Place { Visible, Alone, DockedInAForm, InABareWindow };
  const struct {
    const char* name;
    Place place;
    TComponent* owner;
    TCustomForm* expected;  // nullptr with expectSelf: the dialog itself
    bool expectSelf;
  } cases[] = {
      {"visible", Visible, &provider, nullptr, true},
      {"hidden and alone: its own top form", Alone, &provider, nullptr, true},
      {"docked into a form", DockedInAForm, &provider, &host, false},
      {"in a bare window, the owner stands for a form", InABareWindow, &provider, &host, false},
      {"in a bare window, an owner without a form", InABareWindow, &plainOwner, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<TKxScriptedDialogs> scripted = ScriptDialogs();
    // Scripts the answer in advance, so the message box returns mrYes without anyone pressing a
    // button.
    scripted->AnswerModal(mrYes);
    {
      TalkingDialog form(c.owner);
      if (c.place == DockedInAForm) form.SetParent(&dock);
      if (c.place == InABareWindow) form.SetParent(&bare);
      if (c.place == Visible) form.Show();
      EXPECT_EQ(form.ShowMessageBox(u"Otázka", u"Pokračovať?", mdConfirm, mdbYesNo, 2, TMsgDlgParams{mdpHelp}, true,
                                    77),
                mrYes);
      form.ShowMessage(u"Info", u"Hotovo", mdInformation, false, 5);
      const std::vector<TKxDialogCall> calls = scripted->Calls();
      ASSERT_EQ(calls.size(), 2u);
      // A dialog that is visible or stands alone is the parent of its own messages. Inside another
      // form it is that form, and in a bare window it is the form its owner provides, or none when
      // the owner cannot provide one.
      TCustomForm* expected = c.expectSelf ? &form : c.expected;
      EXPECT_EQ(calls[0].ParentForm, expected);
      EXPECT_EQ(calls[1].ParentForm, expected);
      EXPECT_EQ(calls[0].Caption, u"Otázka");
      EXPECT_EQ(calls[0].Buttons, mdbYesNo);
      EXPECT_EQ(calls[0].DefaultButton, 2);
      EXPECT_TRUE(calls[0].Params.Contains(mdpHelp));
      EXPECT_TRUE(calls[0].WithBeep);
      EXPECT_EQ(calls[0].HelpContext, 77);
      EXPECT_EQ(calls[1].Text, u"Hotovo");
      EXPECT_EQ(calls[1].Buttons, mdbOk);
      EXPECT_EQ(calls[1].HelpContext, 5);
      // Taken out of the panel before it is destroyed, because the panels live on and serve the
      // later cases.
      form.SetParent(nullptr);
    }
  }
  // The provider owns the dialog in four cases but is asked in just one, the bare window. The two
  // entries are the message box and the message, both demanding that a form exists.
  EXPECT_EQ(provider.asked, (std::vector<bool>{true, true}));
}

// A control that answers as a roll combo edit.
class FakeRollEdit : public TWinControl, public IKxRollComboEditSettings {
  KX_DIALOGS_TEST_UNCOUNTED(IKxRollComboEditSettings)
 public:
  using TWinControl::TWinControl;
  // A non-empty packed text stands for extra settings being present, so an edit made with an empty
  // one reports none until they are loaded.
  bool IsExtraPropertiesSet() override { return !packed.empty(); }
  String GetPackedExtraProperties() override { return packed; }
  void SetPackedExtraProperties(const String& AText) override { packed = AText; }
  String packed;
};

TEST_F(ModalDialogFixture, RollComboEditsTravelUnderTheirPathsWithTheDialogsSettings) {
  const auto make = [](TKxCustomModalDialog& AForm, const String& APacked) {
    AForm.SetName(u"Dlg");
    // The form is the owner of the panel and the edit and frees both, so the returned pointer is
    // good as long as the form lives. Their names build the path under which the settings are
    // stored.
    auto* panel = new TPanel(&AForm);
    panel->SetName(u"Pnl");
    panel->SetParent(&AForm);
    auto* edit = new FakeRollEdit(&AForm);
    edit->SetName(u"Ed");
    edit->SetParent(panel);
    edit->packed = APacked;
    return edit;
  };
  TKxCustomModalDialog first(nullptr);
  make(first, u"Name;Code;120;0;80");
  first.InitContext(context);
  first.DialogLoadProperties();
  first.SaveStoredProperties();
  ASSERT_NE(cache->stored, nullptr);
  TKxParameter* edits = cache->stored->ParamByName(SRollComboEdits);
  ASSERT_NE(edits, nullptr);
  // The path runs from the form through the panel to the edit, and the entry is closed by a
  // semicolon. The reader takes that last one off again, so the second edit gets the text just as
  // the first one had it.
  EXPECT_EQ(edits->Text(), u"\\Dlg\\Pnl\\Ed=Name;Code;120;0;80;");

  TKxCustomModalDialog second(nullptr);
  // Starts empty but has the same names, so its path matches the stored entry. It has to exist
  // before the load, or there would be no edit to receive the text.
  FakeRollEdit* edit = make(second, String());
  second.InitContext(context);
  second.DialogLoadProperties();
  EXPECT_EQ(edit->packed, u"Name;Code;120;0;80");
}

TEST(ApplicationHelp, HelpCommandIsRecordedAsHelpContextIs) {
  TApplication& app = *Application();
  // The application object is shared with other tests that may have asked for help, so the count
  // is compared with its value before the call and not with zero.
  const std::size_t before = app.HelpRequests().size();
  app.HelpCommand(HELP_CONTEXT, 42);
  ASSERT_EQ(app.HelpRequests().size(), before + 1);
  EXPECT_NE(app.HelpRequests().back().find(u"42"), String::npos);
}

}  // namespace
}  // namespace kx::test::custom_modal_dialog
