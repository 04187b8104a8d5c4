#include "dialogs/uKxCustRollComboEdit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DialogsTestSupport.h"
#include "app/KxScriptedDialogs.h"
#include "app/uSimpleIOC.h"
#include "bo/iDataSet.h"
#include "controls/iDPIScaling.h"
#include "controls/uKCLImageList.h"
#include "core/uKRLScripting.h"
#include "core/uKxError.h"
#include "dialogs/fRolForm.h"
#include "dialogs/uKxLabel.h"
#include "dialogs/uKxRollComboEditPopup.h"
#include "bo/uFrameworkHelpers.h"
#include "controls/ProtectedDataSet.h"
#include "platform/ui/SystemServices.h"
#include "dialogs/uRollComboEditSettingsWalk.h"
#include "fakes/FakeBusinessLayer.h"
#include "platform/rtl/Exceptions.h"
#include "platform/gfx/Graphics.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

namespace kx::test::roll_edit {
namespace {

using TCalls = std::vector<String>;
constexpr TGUID cRollClass = TGUID::FromLiteral("{6A1E1B52-0D0C-4E83-9B1F-2C7A4D3E5F60}");

struct TEntry {
  String Code;
  String Name;
};

// A roll over a fixed table of entries keyed by identifier, recording every look-up call.
class FakeRoll : public TKRLInterfacedObject, public IKxRoll {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxRoll)
 public:
  String ClassName() const override { return u"FakeRoll"; }
  Ref<IKxSite> GetRollSite() override { return nullptr; }
  void SetRollSite(const Ref<IKxSite>&) override {}
  TGUID SiteClassID() override { return TGUID{}; }
  std::int32_t GetMask() override { return 0; }
  bool HasSiteCaching() override { return false; }

  String GetNullID() override { return u"0000000000"; }
  bool DeprecatedValidate(TKxValidate AType, TKxParameters* AParams, TKxPrefillingMethod) override {
    // Logged before Raise is looked at, so a denied request appears in Calls too. An exact search
    // goes by _Text and fills _ID; other kinds succeed when each identifier in _ID is known.
    Calls.push_back(u"Validate " + IntToStr(static_cast<int>(AType)) + u" " + AParams->ParamAsString(u"_ID", u""));
    if (Raise) throw EDataProtection(u"denied");
    if (AType == vkFindExact) return FindExact(AParams);
    return !Texts(AParams->ParamAsString(u"_ID", u""), u"Code").empty();
  }
  // The texts of a list of identifiers joined with ";", joined with ","; empty when any is unknown.
  String Texts(const String& AIDs, const String& AField) {
    String texts;
    std::size_t from = 0;
    // The condition is <= so that the part after the last semicolon is handled even when empty; an
    // empty part is unknown and empties the result. Example: 0000000001;0000000002 with Code gives
    // EUR,USD.
    while (from <= AIDs.size()) {
      const std::size_t end = std::min(AIDs.find(u';', from), AIDs.size());
      auto it = Entries.find(AIDs.substr(from, end - from));
      if (it == Entries.end()) return String();
      texts += (texts.empty() ? u"" : u",") + (AField == u"Name" ? it->second.Name : it->second.Code);
      from = end + 1;
    }
    return texts;
  }
  void LookUp(TKxParameters* AParams) override {
    // Like FindPart, this leaves no line in Calls. An empty Calls therefore speaks for validation,
    // exact search and suggestions alone.
    const String field = AParams->ParamAsString(u"_TextField", u"Code");
    AParams->GetOrCreateParam(dtString, u"_Text")->SetAsString(Texts(AParams->ParamAsString(u"_ID", u""), field));
  }
  bool FindExact(TKxParameters* AParams) override {
    Calls.push_back(u"FindExact " + AParams->ParamAsString(u"_Text", u""));
    for (const auto& [id, entry] : Entries) {
      // Exact and case-sensitive; a miss leaves _ID as it came.
      if (entry.Code == AParams->ParamAsString(u"_Text", u"")) {
        AParams->GetOrCreateParam(dtString, u"_ID")->SetAsString(id);
        return true;
      }
    }
    return false;
  }
  bool FindPart(TKxParameters* AParams) override {
    const String text = UpperCase(AParams->ParamAsString(u"_Text", u""));
    for (const auto& [id, entry] : Entries) {
      // A prefix match without regard to case, in the order of the identifiers. US finds
      // 0000000002 and completes _Text to USD; an empty text matches the first entry.
      if (UpperCase(entry.Code).compare(0, text.size(), text) == 0) {
        AParams->GetOrCreateParam(dtString, u"_ID")->SetAsString(id);
        AParams->GetOrCreateParam(dtString, u"_Text")->SetAsString(entry.Code);
        return true;
      }
    }
    return false;
  }
  void EditableFields(TStrings* AList) override {
    if (Editable) {
      AList->Add(u"Code");
      AList->Add(u"Name");
    }
  }
  bool HasWhisperer() override { return Whisper; }
  void ConfigWhisperer(const String& ATextField, TKxParameters* AParams) override {
    // Without a Filter parameter the line ends with the blank, as in the expected texts.
    Calls.push_back(u"Config " + ATextField + u" " + AParams->ParamAsString(u"Filter", u""));
  }
  // The entries whose code starts with the text, the first only when asked so; an error row
  // first when ErrorFirst.
  Ref<IKxWhispererItems> GetWhispererItems(const String& AText, bool AOnlyFirst, IKxBusinessObject*) override {
    // AOnlyFirst shows only in the log; the returned rows are the same either way.
    Calls.push_back(u"Items " + AText + (AOnlyFirst ? u" first" : u""));
    auto items = MakeRef<TKxWhispererItems>();
    if (ErrorFirst) {
      auto error = TKxWhispererItemAutoComplete::CreateError(u"Nenašlo sa");
      items->Add(Ref<IKxWhispererItem>(static_cast<IKxWhispererItem*>(error.get())));
    }
    for (const auto& [id, entry] : Entries) {
      if (UpperCase(entry.Code).compare(0, AText.size(), UpperCase(AText)) != 0) continue;
      auto item = MakeRef<TKxWhispererItemAutoComplete>(id, entry.Code, u"");
      items->Add(Ref<IKxWhispererItem>(static_cast<IKxWhispererItem*>(item.get())));
    }
    return items;
  }
  TCalls WhisperCalls() const {
    TCalls calls;
    // Keeps the suggestion calls alone, so validations in between do not disturb the comparison.
    for (const String& call : Calls)
      if (call.rfind(u"Items", 0) == 0 || call.rfind(u"Config", 0) == 0) calls.push_back(call);
    return calls;
  }
  bool Whisper = false;
  bool ErrorFirst = false;
  // The map is ordered by identifier, so the searches meet EUR first, then USD, then CZK.
  std::map<String, TEntry> Entries{{u"0000000001", {u"EUR", u"Euro"}}, {u"0000000002", {u"USD", u"Dolár"}},
                                   {u"0000000003", {u"CZK", u"Koruna"}}};
  TCalls Calls;
  bool Raise = false;
  bool Editable = true;
};

// The display-settings service, recording whom it was asked to show.
class DisplaySettings : public TKRLInterfacedObject, public IKxGridFindDialog {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxGridFindDialog)
 public:
  String ClassName() const override { return u"DisplaySettings"; }
  void ExecuteDBGridFindDialog(const Ref<IKxContext>& AContext, TObject* AEdit, const String& AAddFields) override {
    EXPECT_EQ(AAddFields, u"");
    Shown.push_back({AContext.get(), AEdit});
  }
  void ExecuteMultiGridFindDialog(TObject*) override { ADD_FAILURE() << "the multi-column grid's find dialog"; }
  std::vector<std::pair<IKxContext*, TObject*>> Shown;
};

class RollContext : public fakes::TFakeBusinessContext, public IKxRollFactory, public IKxServiceContainer {
  KX_IMPLEMENTS(fakes::TFakeBusinessContext, IKxRollFactory, IKxServiceContainer)
 public:
  Ref<IInterface> GetService(const TGUID& AServiceID) override {
    // Only the display-settings service exists here; other identifiers get null.
    if (AServiceID != SID_KxRollEditDisplaySettings) return nullptr;
    return Ref<IInterface>(static_cast<IKxGridFindDialog*>(Settings.get()));
  }
  Ref<IInterface> GetClassRegistryObject(const TGUID&) override { return nullptr; }
  Ref<DisplaySettings> Settings = MakeRef<DisplaySettings>();
  explicit RollContext(Ref<FakeRoll> ARoll) : TFakeBusinessContext(nullptr, nullptr, u"roll"), roll(std::move(ARoll)) {}
  Ref<IKxRoll> GetRoll(const TGUID& AClassID, std::int32_t AMask) override {
    // Logs each request with its mask, which shows when the edit reuses the roll it holds.
    Factory.push_back(AClassID.ToString() + u" " + IntToStr(AMask));
    return Ref<IKxRoll>(static_cast<IKxRoll*>(roll.get()));
  }
  Ref<FakeRoll> roll;
  TCalls Factory;
};

class TRollEdit : public TKxCustRollComboEdit {
 public:
  using TKxCustRollComboEdit::TKxCustRollComboEdit;
  using TKxCustRollComboEdit::Dispatch;
  using TKxCustRollComboEdit::UpdateFieldFromDataText;
  String TextFirst() const { return fTextFirst; }
  String IDFirst() const { return fIDFirst; }
  Ref<IKxContext> GetContext() override { return Context; }
  Ref<IKxContext> Context;
};

// An owner that takes asynchronous roll answers.
class TAnswerForm : public TForm, public IKxSiteFormOwner {
  KX_DIALOGS_TEST_UNCOUNTED(IKxSiteFormOwner)
 public:
  using TForm::TForm;
};

// The roll window stand-in: records what it was asked and answers as scripted.
struct ShownRoll {
  String Command;
  String ID;
  bool Detailed = false;
};

class RollEditTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    // Objects travel in the parameters as plain references, not as scripting variants.
    fSavedARC = ARCScriptingSwitch();
    SetARCScriptingSwitch(false);
    fRoll = MakeRef<FakeRoll>();
    fContext = MakeRef<RollContext>(fRoll);
    fDialogs = MakeRef<TKxScriptedDialogs>();
    SetDialogs(fDialogs);
    fForm = std::make_unique<TAnswerForm>(nullptr);
    fForm->SetBounds(0, 0, 360, 120);
    fEdit = MakeEdit(fForm.get());
    fForm->Show();
    // The registered function captures this fixture and makes a new window for each request, so it
    // must not be called once the test is over.
    ShowRollContainer()->Exchange(u"ShowRoll", [this] {
      struct Window : TKxInterfacedObject, IKxShowRoll {
        KX_IMPLEMENTS(TKxInterfacedObject, IKxShowRoll)
       public:
        bool Execute(const Ref<IKxContext>&, TCustomForm*, const Ref<IKxRoll>&, TKxParameters* AParams,
                     StringView ASiteCommand) override {
          // Recorded before Answer runs, so the entry holds what the edit passed in and not what
          // the answer writes into the parameters.
          test->fShown.push_back({String(ASiteCommand), AParams->ParamAsString(u"_ID", u""),
                                  AParams->ParamAsBoolean(u"_Detailed", false)});
          return test->Answer(AParams);
        }
        RollEditTest* test = nullptr;
      };
      Ref<Window> window = MakeRef<Window>();
      window->test = this;
      return Ref<IInterface>(static_cast<IKxShowRoll*>(window.get()));
    });
  }
  void TearDown() override {
    fForm.reset();
    FinalizeRolForm();
    InitializeRolForm();
    SetDialogs(nullptr);
    // The switch outlives the fixture, so it gets back the value SetUp found.
    SetARCScriptingSwitch(fSavedARC);
    DialogsTest::TearDown();
  }
  TRollEdit* MakeEdit(TWinControl* AParent, StringView AName = u"edRoll") {
    auto* edit = new TRollEdit(AParent);
    edit->SetName(String(AName));
    edit->SetParent(AParent);
    edit->SetBounds(16, 16, 120, 22);
    // Set before the class and the mask, so the context is there when the edit first asks for its
    // roll.
    edit->Context = Ref<IKxContext>(static_cast<IKxContext*>(fContext.get()));
    edit->SetClassID(cRollClass);
    edit->SetSecurityMask(5);
    return edit;
  }
  std::vector<TKxDialogCall> Messages() { return fDialogs->Calls(); }

  // By default the window closes without a choice. Answer is read at the time of the click, so a
  // test may replace it at any point before.
  std::function<bool(TKxParameters*)> Answer = [](TKxParameters*) { return false; };
  Ref<FakeRoll> fRoll;
  Ref<RollContext> fContext;
  Ref<TKxScriptedDialogs> fDialogs;
  std::unique_ptr<TAnswerForm> fForm;
  TRollEdit* fEdit = nullptr;
  std::vector<ShownRoll> fShown;
  bool fSavedARC = false;
};

// ---- Binding and the value

TEST_F(RollEditTest, TheRollComesFromTheFactoryOnceAndAgainAfterTheMaskChanges) {
  // Two calls share one request, and setting the same mask of 5 again does not drop the roll. The
  // 9 leads to a second request, so the log has two lines.
  EXPECT_TRUE(fEdit->Roll());
  EXPECT_TRUE(fEdit->Roll());
  fEdit->SetSecurityMask(5);
  EXPECT_TRUE(fEdit->Roll());
  fEdit->SetSecurityMask(9);
  EXPECT_TRUE(fEdit->Roll());
  EXPECT_EQ(fContext->Factory, (TCalls{cRollClass.ToString() + u" 5", cRollClass.ToString() + u" 9"}));
}

TEST_F(RollEditTest, AMissingClassIsAFatalErrorNamingTheControl) {
  fEdit->SetClassID(TGUID{});
  // Lets go of a roll already held, so the next request has to use the empty class identifier.
  fEdit->DropRoll();
  EXPECT_FALSE(fEdit->Roll());
  try {
    // Roll itself just answers false for the bad class, but setting a value cannot go on without a
    // roll and raises.
    fEdit->SetDataText(u"0000000001");
    FAIL() << "no error";
  } catch (const KxError& E) {
    EXPECT_EQ(E.ErrorCode(), 2500);
    EXPECT_EQ(E.Severity(), esFatal);
    EXPECT_EQ(E.Message(), u"Nesprávna trieda číselníka (Control=edRoll)");
  }
}

TEST_F(RollEditTest, TheDataTextShowsTheEntryAndTheSameValueAsksTheRollOnlyWhenForced) {
  fEdit->SetDataText(u"0000000002");
  EXPECT_EQ(fEdit->Text(), u"USD");
  EXPECT_EQ(fEdit->DataText(), u"0000000002");
  EXPECT_FALSE(fEdit->IsEmpty());
  fRoll->Calls.clear();
  // The value is unchanged, so the edit keeps its text without validating. The force flag of
  // LookUpID below brings one new Validate request.
  fEdit->SetDataText(u"0000000002");
  EXPECT_TRUE(fRoll->Calls.empty());
  EXPECT_TRUE(fEdit->LookUpID(u"0000000002", true));
  EXPECT_EQ(fRoll->Calls, (TCalls{u"Validate 2 0000000002"}));
}

TEST_F(RollEditTest, AnUnknownIdentifierEmptiesTheTextAndFallsBackToTheNullIdentifier) {
  fEdit->SetDataText(u"0000000001");
  // No entry has this identifier. The EUR shown before must go, and the value becomes the roll's
  // null identifier rather than the unknown one.
  fEdit->SetDataText(u"0000000099");
  EXPECT_EQ(fEdit->Text(), u"");
  EXPECT_EQ(fEdit->DataText(), u"0000000000");
  EXPECT_TRUE(fEdit->IsEmpty());
}

TEST_F(RollEditTest, ADisabledEditIsValidWithoutAskingTheRoll) {
  fEdit->SetEnabled(false);
  // The edit is empty, so the fake's exact search would fail; the true comes from the disabled
  // state.
  EXPECT_TRUE(fEdit->RollValidate(vkFindExact));
  EXPECT_TRUE(fRoll->Calls.empty());
}

TEST_F(RollEditTest, AProtectedEntryShowsStarsAndCountsAsFound) {
  // The roll now throws EDataProtection. RollValidate handles it and answers true rather than
  // passing it on to the caller.
  fRoll->Raise = true;
  EXPECT_TRUE(fEdit->RollValidate(vkLookUp));
  fRoll->Raise = false;
  EXPECT_EQ(fEdit->Text(), u"");  // the look-up of the shown field found no entry
}

TEST_F(RollEditTest, EveryRequestCarriesTheEditsParameters) {
  TStringList extra;
  extra.Add(u"Filter=Active");
  fEdit->SetParameters(&extra);
  fEdit->SetMultiChoice(true);
  fEdit->SetForcedField(true);
  TKxParameters params;
  fEdit->SetRollParams(&params, u"0000000001", u"EU", vkFindExact);
  struct Case {
    StringView Name;
    String Value;
  };
  // A true flag reads as A when taken as text. _TextField is the default field Code, and Filter
  // comes from the extra list, split at its equals sign.
  const Case cases[] = {{u"_ID", u"0000000001"}, {u"_Text", u"EU"},       {u"_ForcedField", u"A"},
                        {u"_MultiChoice", u"A"}, {u"_TextField", u"Code"}, {u"Filter", u"Active"}};
  for (const Case& c : cases) EXPECT_EQ(params.ParamAsString(c.Name, u"?"), c.Value) << std::string(c.Name.begin(), c.Name.end());
  ASSERT_NE(params.ParamByName(u"_Rect"), nullptr);
  // Four coordinates of 4 bytes each.
  EXPECT_EQ(params.ParamByName(u"_Rect")->DataSize(), 16);
  // The form takes asynchronous answers, so the edit offers itself for them.
  EXPECT_EQ(params.ParamAsObject(u"_AsyncRequestObject", nullptr), fEdit);
}

// ---- The button and the roll window

TEST_F(RollEditTest, TheButtonOpensTheRollOnTheFirstMatchOfTheTypedText) {
  fEdit->SetDataText(u"0000000001");
  // The text no longer fits the value. The click searches for the typed text first, FindPart turns
  // US into 0000000002, and the window opens on that entry, not on the old 0000000001.
  fEdit->SetText(u"US");
  Answer = [](TKxParameters* AParams) {
    AParams->GetOrCreateParam(dtString, u"_ID")->SetAsString(u"0000000002");
    return true;
  };
  int admits = 0;
  fEdit->OnAdmit = [&admits](TObject*, bool AResult) {
    EXPECT_TRUE(AResult);
    ++admits;
  };
  fEdit->DoButtonClick();
  ASSERT_EQ(fShown.size(), 1u);
  EXPECT_EQ(fShown[0].ID, u"0000000002");
  EXPECT_EQ(fEdit->DataText(), u"0000000002");
  EXPECT_EQ(fEdit->Text(), u"USD");
  EXPECT_EQ(admits, 1);
}

TEST_F(RollEditTest, ClosingTheRollWithoutAChoiceAbortsSilently) {
  // The default Answer returns false, and the click ends in EAbort, which stops the caller's
  // action without a message box.
  EXPECT_THROW(fEdit->DoButtonClick(), EAbort);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(RollEditTest, OtherErrorsUnderTheButtonAreShownAsChyba) {
  // An ordinary exception is caught inside DoButtonClick and turned into a message box, whereas
  // EAbort passes through.
  Answer = [](TKxParameters*) -> bool { throw Exception(u"Spojenie zlyhalo"); };
  fEdit->DoButtonClick();
  const auto calls = Messages();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Caption, u"Chyba");
  EXPECT_EQ(calls[0].Text, u"Spojenie zlyhalo");
  EXPECT_EQ(calls[0].Type, mdExclamation);
}

TEST_F(RollEditTest, AnAsynchronousAnswerIsAppliedByItsMessageAndAdmittedOnce) {
  Answer = [](TKxParameters* AParams) {
    // False together with _AsyncRequest means that the answer is still to come, not that the user
    // gave up, so no EAbort follows and OnAdmit waits.
    AParams->GetOrCreateParam(dtBoolean, u"_AsyncRequest")->SetAsBoolean(true);
    return false;
  };
  int admits = 0;
  fEdit->OnAdmit = [&admits](TObject*, bool) { ++admits; };
  fEdit->DoButtonClick();
  EXPECT_TRUE(fEdit->InAsyncRequest());
  EXPECT_EQ(admits, 0);
  // A second click while the answer is pending is refused.
  fEdit->DoButtonClick();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].Text, u"Validate is in async request");

  // A request already answered with success; its parameters carry the chosen identifier.
  struct Request : TKxInterfacedObject, IKxValidateRequest {
    KX_IMPLEMENTS(TKxInterfacedObject, IKxValidateRequest)
   public:
    TKxSiteRequestStatus GetStatus() override { return srsAnswered; }
    void Answer() override {}
    void Cancel() override {}
    TKxParameters* GetParams() override { return &params; }
    void SetParams(TKxParameters*) override {}
    bool GetResult() override { return true; }
    void SetResult(bool) override {}
    TKxParameters params;
  };
  Ref<Request> request = MakeRef<Request>();
  request->params.GetOrCreateParam(dtString, u"_ID")->SetAsString(u"0000000003");
  // The answer arrives as a window message that carries the request as a plain pointer, so the
  // local reference must live until Dispatch returns. Result is set to 1, and the 0 afterwards
  // shows that the edit handled the message.
  TKxSiteRequestMessage record;
  record.Msg = WM_KX_ROLLANSWER;
  record.Request = static_cast<IKxValidateRequest*>(request.get());
  record.Result = 1;
  TMessage message = record.ToMessage();
  fEdit->Dispatch(message);
  EXPECT_EQ(message.Result, 0);
  EXPECT_FALSE(fEdit->InAsyncRequest());
  EXPECT_EQ(fEdit->Text(), u"CZK");
  EXPECT_EQ(admits, 1);
}

TEST_F(RollEditTest, AReadOnlyEditsButtonOpensTheDetailsOfItsEntry) {
  fEdit->SetDataText(u"0000000001");
  fEdit->SetReadOnly(true);
  Answer = [](TKxParameters*) { return true; };
  fEdit->DoButtonClick();
  // With Shift held the window opens without a command, while the plain click passes DoShow and
  // the identifier. The key is released again so that later input is not read as shifted.
  TKeyInjector::KeyDown(VK_SHIFT);
  fEdit->OpenRollDetails();
  TKeyInjector::KeyUp(VK_SHIFT);
  ASSERT_EQ(fShown.size(), 2u);
  EXPECT_TRUE(fShown[0].Detailed);
  EXPECT_EQ(fShown[0].Command, u"DoShow;0000000001");
  EXPECT_EQ(fShown[0].ID, u"0000000001");
  EXPECT_EQ(fShown[1].Command, u"");
}

TEST_F(RollEditTest, ValidationWithAlertNamesTheMissingItem) {
  struct Case {
    String Whole;
    String Expected;
  };
  const Case cases[] = {{u"", u"Je nutné vyplniť údaj Mena."}, {u"Vyberte menu.", u"Vyberte menu."}};
  for (const Case& c : cases) {
    // No entry has this code, so the validation fails. With an empty second argument the message
    // is built from the item name Mena; a given one replaces the whole message.
    fEdit->SetText(u"XXX");
    EXPECT_FALSE(fEdit->ValidateWithAlert(u"Mena", c.Whole));
  }
  const auto calls = Messages();
  ASSERT_EQ(calls.size(), 2u);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].Caption, u"Nevyplnený údaj");
    EXPECT_EQ(calls[i].Text, cases[i].Expected);
    EXPECT_EQ(calls[i].Type, mdWarning);
  }
}

TEST_F(RollEditTest, LeavingTheEditCorrectsTheTypedTextToAnEntry) {
  struct Case {
    String Typed;
    String DataText;
    String Text;
  };
  const Case cases[] = {{u"USD", u"0000000002", u"USD"}, {u"XYZ", u"0000000000", u""}, {u"", u"0000000000", u""}};
  for (const Case& c : cases) {
    fEdit->SetText(c.Typed);
    // Called directly in place of leaving the edit. USD matches exactly and sets its identifier;
    // XYZ and the empty text match nothing, and both value and text are cleared.
    fEdit->UserChanged();
    EXPECT_EQ(fEdit->DataText(), c.DataText) << std::string(c.Typed.begin(), c.Typed.end());
    EXPECT_EQ(fEdit->Text(), c.Text);
  }
}

// ---- Menu, connected control, display settings

TEST_F(RollEditTest, TheMenuOffersClearingOnlyWhileTheEditIsWritable) {
  // Asking for the roll is what builds the menu, so this must come before PopupMenu is read.
  ASSERT_TRUE(fEdit->Roll());
  TPopupMenu* menu = fEdit->PopupMenu();
  ASSERT_NE(menu, nullptr);
  TCalls captions;
  for (int i = 0; i < menu->Items()->Count(); ++i) captions.push_back(menu->Items()->Items(i)->Caption());
  EXPECT_EQ(captions, (TCalls{u"Kopírovať do schránky", u"Vybrať všetko", u"-", u"Nastaviť zobrazenie",
                              u"Východiskové nastavenie zobrazenia", u"Otvoriť agendu na vyhľadanie detailov", u"-",
                              u"Vyčistiť"}));
  TMenuItem* clear = menu->Items()->Items(7);
  EXPECT_EQ(clear->GetTag(), 100);
  for (bool readOnly : {true, false}) {
    fEdit->SetReadOnly(readOnly);
    // Visibility is worked out when the menu opens, so the event is raised by hand after each
    // change of the read-only state.
    menu->OnPopup(menu);
    EXPECT_EQ(clear->Visible(), !readOnly);
  }
}

TEST_F(RollEditTest, ARollWithoutEditableFieldsGetsNoMenu) {
  // EditableFields now adds nothing, and without fields to choose from no menu is built, although
  // the roll itself is found.
  fRoll->Editable = false;
  ASSERT_TRUE(fEdit->Roll());
  EXPECT_EQ(fEdit->PopupMenu(), nullptr);
}

TEST_F(RollEditTest, ClearingSetsTheEmptyIdentifierUnlessReadOnly) {
  fEdit->SetDataText(u"0000000001");
  fEdit->SetReadOnly(true);
  fEdit->SetFocus();
  // Ctrl+Delete clears the value. The first stroke meets a read-only edit and must leave EUR in
  // place; the same stroke works once the edit is writable.
  TKeyInjector::KeyStroke(VK_DELETE, TShiftState{ssCtrl});
  EXPECT_EQ(fEdit->DataText(), u"0000000001");
  fEdit->SetReadOnly(false);
  TKeyInjector::KeyStroke(VK_DELETE, TShiftState{ssCtrl});
  EXPECT_EQ(fEdit->DataText(), u"0000000000");
  EXPECT_EQ(fEdit->Text(), u"");
}

TEST_F(RollEditTest, ProgrammingErrorsNameTheUnitBySourcePath) {
  struct Case {
    const char* what;
    std::function<void()> run;
    StringView message;
  };
  // Both calls break a rule of the edit: RollValidate does not take vkList, and UpdateData needs a
  // bound field. A call that raises nothing is recorded as a failure and the loop goes on.
  const Case cases[] = {
      {"a list validation", [this] { fEdit->RollValidate(vkList); },
       u"Assertion failure (base/lib/cmpl/uKxCustRollComboEdit, line 1028)"},
      {"writing back without a field", [this] { fEdit->UpdateData(); },
       u"Assertion failure (base/lib/cmpl/uKxCustRollComboEdit, line 1561)"},
  };
  for (const Case& c : cases) {
    try {
      c.run();
      ADD_FAILURE() << c.what << ": no assertion";
    } catch (const EAssertionFailed& e) {
      EXPECT_EQ(e.Message(), c.message) << c.what;
    }
  }
}

TEST_F(RollEditTest, TheConnectedControlShowsTheSecondField) {
  auto* label = new TKxLabel(fForm.get());
  label->SetParent(fForm.get());
  label->SetBounds(150, 20, 120, 16);
  fEdit->SetConnectedControl(label);
  fEdit->SetConnectedControlField(u"Name");
  // One value feeds two texts: the edit shows the Code of the entry, the label its Name.
  fEdit->SetDataText(u"0000000002");
  EXPECT_EQ(label->Caption(), u"Dolár");
  fEdit->ClearValue();
  EXPECT_EQ(label->Caption(), u"");

  EXPECT_EQ(fEdit->ConnectedControl(), label);

  // An edit publishes no Caption, as on the platform: it is refused and the label stays connected.
  auto* edit = new TEdit(fForm.get());
  edit->SetName(u"edName");
  edit->SetParent(fForm.get());
  try {
    // The refusal comes as an exception and leaves the former connection in place, so the value
    // set below still reaches the label and not this edit.
    fEdit->SetConnectedControl(edit);
    ADD_FAILURE() << "an edit was connected";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Prvok TEdit.edName nie je možné použiť, pretože nemá zverejnenú vlastnosť caption");
  }
  EXPECT_EQ(fEdit->ConnectedControl(), label);
  fEdit->SetDataText(u"0000000002");
  EXPECT_EQ(label->Caption(), u"Dolár");
  EXPECT_EQ(edit->Caption(), u"");
}

TEST_F(RollEditTest, PackedSettingsApplyFallBackAndRevert) {
  struct Case {
    int PPI;
    String Packed;
    String TextField;
    int Width;
  };
  // The parts are text field, connected field, width of the edit, then left edge and width of the
  // connected control. A width of 0, or one that is no number, becomes 30 at 96 PPI; at 144 PPI
  // that is 30 * 144 / 96 = 45.
  const Case cases[] = {{96, u"Name;;0;0;0", u"Name", 30},
                        {96, u"Name;;abc", u"Name", 30},
                        {96, u"Code;Name;200;150;90", u"Code", 200},
                        {144, u"Name;;0;0;0", u"Name", 45}};
  for (const Case& c : cases) {
    SetPixelsPerInch(c.PPI);
    auto* edit = MakeEdit(fForm.get(), u"edSized");
    // Taken after creation at the row's own PPI, since reverting must return to exactly this
    // width.
    const int width = edit->Width();
    edit->SetPackedExtraProperties(c.Packed);
    EXPECT_EQ(edit->TextField(), c.TextField);
    EXPECT_EQ(edit->Width(), c.Width) << c.PPI;
    EXPECT_TRUE(edit->IsExtraPropertiesSet());
    edit->RevertToDefaultExtraProperties();
    EXPECT_EQ(edit->TextField(), u"Code");
    EXPECT_EQ(edit->Width(), width);
    EXPECT_FALSE(edit->IsExtraPropertiesSet()) << c.PPI;
    delete edit;
  }
  // The PPI holds beyond this edit, so it is set back for the tests that follow.
  SetPixelsPerInch(96);
}

TEST_F(RollEditTest, ThePackedTextCarriesTheConnectedControlIn96PPIUnits) {
  auto* label = new TKxLabel(fForm.get());
  label->SetParent(fForm.get());
  label->SetBounds(150, 20, 120, 16);
  fEdit->SetConnectedControl(label);
  fEdit->SetConnectedControlField(u"Name");
  EXPECT_EQ(fEdit->GetPackedExtraProperties(), u"Code;Name;120;150;120");
  // Reading the packed text does not mark the settings as changed; applying one, as below, also
  // moves and resizes the connected label.
  EXPECT_FALSE(fEdit->IsExtraPropertiesSet());
  fEdit->SetPackedExtraProperties(u"Name;Code;100;140;60");
  EXPECT_EQ(label->Left(), 140);
  EXPECT_EQ(label->Width(), 60);
  EXPECT_EQ(fEdit->GetPackedExtraProperties(), u"Name;Code;100;140;60");
}

TEST_F(RollEditTest, TheDialogsSettingsWalkStoresOnlyAChangedEditAndAppliesItAgain) {
  fForm->SetName(u"Dlg");
  auto* unchanged = MakeEdit(fForm.get(), u"edOther");
  (void)unchanged;
  fEdit->SetPackedExtraProperties(u"Name;;90;0;0");
  TKxParameters list;
  // Only an edit with changed settings is written, so edOther adds nothing. The key is made of the
  // form's name and the edit's name.
  SaveRollComboEdits(&list, fForm.get(), String());
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Params(0)->Name(), u"\\Dlg\\edRoll");
  EXPECT_EQ(list.Params(0)->GetAsString(), u"Name;;90;0;0");

  // A second form with the same names stands for the dialog opened again, so the stored key fits
  // its edit as well.
  TAnswerForm other(nullptr);
  other.SetName(u"Dlg");
  TRollEdit* fresh = MakeEdit(&other);
  LoadRollComboEdits(&list, &other, String());
  EXPECT_EQ(fresh->TextField(), u"Name");
  EXPECT_EQ(fresh->Width(), 90);
}

TEST_F(RollEditTest, RendersWithItsConnectedCaption) {
  auto* label = new TKxLabel(fForm.get());
  label->SetParent(fForm.get());
  label->SetBounds(150, 20, 120, 16);
  fEdit->SetConnectedControl(label);
  fEdit->SetConnectedControlField(u"Name");
  fEdit->SetDataText(u"0000000003");
  // The drop-down glyph, as the application's image list would give it.
  auto images = std::make_unique<TKCLImageList>(nullptr);
  images->SetSize(12, 12);
  for (int i = 0; i < 6; ++i) {
    TBitmap image;
    image.SetPixelFormat(pf32bit);
    image.SetSize(12, 12);
    image.Canvas().Brush().SetColor(clWhite);
    image.Canvas().FillRect(Rect(0, 0, 12, 12));
    image.Canvas().Brush().SetColor(clBlack);
    image.Canvas().Pen().SetColor(clBlack);
    image.Canvas().Polygon({Point(2, 4), Point(9, 4), Point(5, 8)});
    images->Add(&image, nullptr);
  }
  fEdit->SetImages(images.get());
  Application()->ProcessMessages();
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::string file =
      (keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) /
      "kx-roll-combo-edit.png";
  RenderFormToPng(*fForm, String(file.begin(), file.end()));
  EXPECT_TRUE(std::filesystem::exists(file));
  // The image list is local and is destroyed before TearDown frees the form, so the edit lets go
  // of it here.
  fEdit->SetImages(nullptr);
}

// ---- Typing and suggestions

class RollTypingTest : public RollEditTest {
 protected:
  void SetUp() override {
    RollEditTest::SetUp();
    // The pause before the suggestions (600 ms) is the client configuration's.
    SetApplicationContext(MakeRef<FakeContext>(MakeRef<FakeInteractive>()));
    fRoll->Whisper = true;
    fOther = new TEdit(fForm.get());
    fOther->SetParent(fForm.get());
    fOther->SetBounds(16, 60, 120, 22);
    fEdit->SetFocus();
    // Requests made while the form was set up do not count.
    fRoll->Calls.clear();
  }
  void TearDown() override {
    // The base destroys the form and its edits, so this runs before the application context is
    // taken away.
    RollEditTest::TearDown();
    SetApplicationContext(nullptr);
  }
  // Null until the edit has made its popup. One that exists may still be hidden, so PopupShown
  // asks for both.
  TKxRollComboEditPopup* Popup() { return dynamic_cast<TKxRollComboEditPopup*>(fEdit->Popup()); }
  bool PopupShown() { return Popup() != nullptr && Popup()->Visible(); }
  void Pause(std::uint64_t AMilliseconds) {
    // Time moves first and the message loop runs after it, so that a timer that has become due can
    // fire.
    Advance(AMilliseconds);
    Application()->ProcessMessages();
  }
  TEdit* fOther = nullptr;
};

TEST_F(RollTypingTest, NothingOpensUntilThePauseThenTheRollsSuggestionsShow) {
  // The first key makes the popup, configures the roll and starts the timer, while the popup stays
  // hidden and is marked as loading. Suggestions are asked for once the full 600 ms have passed:
  // not after 599, but after one more.
  TKeyInjector::TypeText(u"U");
  ASSERT_NE(Popup(), nullptr);
  EXPECT_FALSE(PopupShown());
  EXPECT_TRUE(fEdit->IsChangePending());
  EXPECT_TRUE(Popup()->Control()->IsLoading());
  EXPECT_EQ(fRoll->WhisperCalls(), (TCalls{u"Config Code "}));
  Pause(599);
  EXPECT_FALSE(PopupShown());
  Pause(1);
  EXPECT_EQ(fRoll->WhisperCalls(), (TCalls{u"Config Code ", u"Items U"}));
  ASSERT_TRUE(PopupShown());
  EXPECT_EQ(Popup()->ItemCount(), 1);
  EXPECT_FALSE(Popup()->Control()->IsLoading());
  EXPECT_EQ(fEdit->ChangeTimer(), nullptr);
  // Typing on refreshes the open list after the next pause only.
  TKeyInjector::TypeText(u"S");
  EXPECT_TRUE(fEdit->IsChangePending());
  EXPECT_EQ(fRoll->WhisperCalls().size(), 2u);
  Pause(600);
  EXPECT_EQ(fRoll->WhisperCalls().back(), u"Items US");
  // A text without proposals closes the list.
  TKeyInjector::TypeText(u"Q");
  Pause(600);
  EXPECT_FALSE(PopupShown());
}

TEST_F(RollTypingTest, ErasingTheTextToBlanksClosesAtOnce) {
  TKeyInjector::TypeText(u"U");
  Pause(600);
  ASSERT_TRUE(PopupShown());
  // Blanks count as no text: the popup closes and the timer goes without waiting for a pause.
  fEdit->SetText(u"  ");
  EXPECT_FALSE(PopupShown());
  EXPECT_EQ(fEdit->ChangeTimer(), nullptr);
  EXPECT_EQ(fEdit->DataText(), u"");
}

TEST_F(RollTypingTest, LeavingWhileTheTimerRunsTakesTheRollsFirstSuggestion) {
  int admits = 0;
  fEdit->OnAdmit = [&admits](TObject*, bool) { ++admits; };
  TKeyInjector::TypeText(u"us");
  // Leaving does not wait for the rest of the pause. The edit asks the roll at once for the first
  // suggestion, and us finds USD regardless of case.
  fOther->SetFocus();
  EXPECT_EQ(fRoll->WhisperCalls().back(), u"Items us first");
  EXPECT_EQ(fEdit->DataText(), u"0000000002");
  EXPECT_EQ(fEdit->Text(), u"USD");
  EXPECT_GE(admits, 1);
  EXPECT_EQ(fEdit->ChangeTimer(), nullptr);
}

TEST_F(RollTypingTest, TheChosenRowIsTakenButNeverOneWithoutAnObject) {
  struct Case {
    bool ErrorFirst;
    String DataText;
  };
  // With ErrorFirst, row 0 is the error row, which has no entry behind it: Enter closes the list
  // and the value stays at the 0000000003 set before. Otherwise row 0 is USD and its identifier is
  // taken.
  const Case cases[] = {{false, u"0000000002"}, {true, u"0000000003"}};
  for (const Case& c : cases) {
    fEdit->SetDataText(u"0000000003");
    fRoll->ErrorFirst = c.ErrorFirst;
    // The whole text is selected so that the typed U replaces CZK and does not join it.
    fEdit->SetSelStart(0);
    fEdit->SetSelLength(static_cast<int>(fEdit->Text().size()));
    TKeyInjector::TypeText(u"U");
    Pause(600);
    ASSERT_TRUE(PopupShown());
    EXPECT_EQ(Popup()->Control()->ItemIndex(), 0);
    TKeyInjector::KeyStroke(VK_RETURN);
    EXPECT_FALSE(PopupShown());
    EXPECT_EQ(fEdit->DataText(), c.DataText) << c.ErrorFirst;
  }
}

TEST_F(RollTypingTest, SwitchingSuggestionsOffClosesTheListWithoutTakingIt) {
  fEdit->SetDataText(u"0000000003");
  // Setting the text from code starts the pause as well. The value does not follow the text until
  // a row is taken, so 0000000003 is still there after closing.
  fEdit->SetText(u"U");
  Pause(600);
  ASSERT_TRUE(PopupShown());
  fEdit->SetWhisperer(false);
  EXPECT_FALSE(PopupShown());
  EXPECT_EQ(fEdit->DataText(), u"0000000003");
  fEdit->SetWhisperer(true);
  EXPECT_FALSE(PopupShown());
  // Off, typing asks nothing.
  fEdit->SetWhisperer(false);
  fRoll->Calls.clear();
  TKeyInjector::TypeText(u"S");
  Pause(600);
  EXPECT_TRUE(fRoll->WhisperCalls().empty());
}

TEST_F(RollTypingTest, AKeyStrokeSentByTheFrameworkReachesTheFocusedEdit) {
  fEdit->SetText(u"ABC");
  fEdit->SetSelStart(0);
  SendKeyStroke(VK_END, TShiftState{}, false);
  EXPECT_EQ(fEdit->SelStart(), 3);
}

class MultiChoiceTest : public RollTypingTest {
 protected:
  void SetUp() override {
    RollTypingTest::SetUp();
    fEdit->SetMultiChoice(true);
  }
};

TEST_F(MultiChoiceTest, RightTakesOneCharacterAndCtrlRightTheWholeCompletion) {
  // The e is completed to EUR with UR selected. Right takes the U, so one character stays selected
  // and TempText is eU: the typed letter as typed, then the accepted one. Ctrl+Right takes the
  // rest, puts a comma behind it and the caret at 4, and TempText takes the entry's own spelling.
  TKeyInjector::TypeText(u"e");
  EXPECT_EQ(fEdit->Text(), u"EUR");
  EXPECT_EQ(fEdit->SelStart(), 1);
  EXPECT_EQ(fEdit->SelLength(), 2);
  EXPECT_EQ(Popup(), nullptr);  // a multi-choice edit completes inline
  TKeyInjector::KeyStroke(VK_RIGHT);
  EXPECT_EQ(fEdit->SelStart(), 2);
  EXPECT_EQ(fEdit->SelLength(), 1);
  EXPECT_EQ(fEdit->TempText(), u"eU");
  TKeyInjector::KeyStroke(VK_RIGHT, TShiftState{ssCtrl});
  EXPECT_EQ(fEdit->Text(), u"EUR,");
  EXPECT_EQ(fEdit->SelStart(), 4);
  EXPECT_EQ(fEdit->TempText(), u"EUR");
  // The next item completes from its second character on: the first one is still tried after
  // the finished item.
  TKeyInjector::TypeText(u"c");
  EXPECT_EQ(fEdit->Text(), u"EUR,c");
  TKeyInjector::TypeText(u"z");
  EXPECT_EQ(fEdit->Text(), u"EUR,CZK");
}

TEST_F(MultiChoiceTest, ACommaAcceptsTheCompletionAndStartsTheNextItem) {
  TKeyInjector::TypeText(u"u");
  ASSERT_EQ(fEdit->Text(), u"USD");
  // SD is still selected here, so an ordinary key would overwrite it. The comma instead keeps the
  // completed USD and goes behind it.
  TKeyInjector::TypeText(u",");
  EXPECT_EQ(fEdit->Text(), u"USD,");
  EXPECT_EQ(fEdit->SelStart(), 4);
  EXPECT_EQ(fEdit->SelLength(), 0);
}

TEST_F(MultiChoiceTest, AFinishedItemIsRewrittenInTheEntrysOwnQuotedForm) {
  fRoll->Entries[u"0000000004"] = {u"O'NEIL", u"Írsko"};
  TKeyInjector::TypeText(u"o");
  ASSERT_EQ(fEdit->Text(), u"O'NEIL");
  // End drops the selection and so keeps the completed text. The comma then finishes the item: its
  // apostrophe is doubled and the whole put in quotes, which makes 9 characters, and with the
  // comma the caret stands at 10.
  TKeyInjector::KeyStroke(VK_END);
  TKeyInjector::TypeText(u",");
  EXPECT_EQ(fEdit->Text(), u"'O''NEIL',");
  EXPECT_EQ(fEdit->SelStart(), 10);
}

TEST_F(MultiChoiceTest, TheItemsAreFoundOneByOneAndJoined) {
  struct Case {
    String Text;
    bool Found;
    String Texts;
    String IDs;
  };
  // The unknown XYZ is left out, the quotes around CZK are taken off, and the search succeeds as
  // long as one item is found. Texts are joined with a comma, identifiers with a semicolon.
  const Case cases[] = {{u"USD,XYZ,'CZK'", true, u"USD,CZK", u"0000000002;0000000003"},
                        {u"EUR", true, u"EUR", u"0000000001"},
                        {u"XYZ", false, u"", u""}};
  for (const Case& c : cases) {
    EXPECT_EQ(fEdit->FindFirst(c.Text), c.Found) << std::string(c.Text.begin(), c.Text.end());
    if (!c.Found) continue;
    EXPECT_EQ(fEdit->TextFirst(), c.Texts);
    EXPECT_EQ(fEdit->IDFirst(), c.IDs);
  }
}

// ---- Data binding, protection, menu

class RollDataTest : public RollEditTest {
 protected:
  void SetUp() override {
    RollEditTest::SetUp();
    fData.FieldDefs().Add(u"Currency", ftString, 25);
    fData.Open();
    fData.AppendRecord({String(u"0000000001")});
    fData.First();
    fSource.SetDataSet(&fData);
  }
  void TearDown() override {
    // Must come first, as the base TearDown destroys the form and fEdit with it.
    fEdit->SetDataSource(nullptr);
    RollEditTest::TearDown();
  }
  void Bind() {
    // Not part of SetUp, so a test can change the edit before it is bound.
    fEdit->SetDataSource(&fSource);
    fEdit->SetDataField(u"Currency");
  }
  // Declared before fSource, so the data source that refers to it is destroyed first.
  TProtectedDataSet fData;
  TDataSource fSource{nullptr};
};

TEST_F(RollDataTest, TheFieldShowsItsEntryAndTheChoiceGoesBackIntoTheField) {
  Bind();
  EXPECT_EQ(fEdit->DataText(), u"0000000001");
  EXPECT_EQ(fEdit->Text(), u"EUR");
  // The record is put into edit state before UpdateData writes to it. CZK matches an entry
  // exactly, and its identifier, not the text, goes into the field.
  fData.Edit();
  fEdit->SetText(u"CZK");
  fEdit->UpdateData();
  EXPECT_EQ(fData.FieldByName(u"Currency")->AsString(), u"0000000003");
  // A text that no entry matches exactly clears the value.
  fEdit->SetText(u"XY");
  fEdit->UpdateData();
  EXPECT_EQ(fData.FieldByName(u"Currency")->AsString(), u"0000000000");
}

TEST_F(RollDataTest, TooManyReferencesAreCutAfterTheLastWholeIdentifier) {
  Bind();
  fEdit->SetMultiChoice(true);
  fData.Edit();
  // Three identifiers joined with ";" are 32 characters; the field holds 25.
  fEdit->SetDataText(u"0000000001;0000000002;0000000003");
  const auto calls = Messages();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Caption, u"Príliš mnoho odkazov");
  EXPECT_EQ(calls[0].Type, mdInformation);
  EXPECT_EQ(fData.FieldByName(u"Currency")->AsString(), u"0000000001;0000000002");
}

TEST_F(RollDataTest, AProtectedShownFieldMakesTheEditReadOnlyAndClosesTheDetails) {
  ASSERT_TRUE(fEdit->Roll());
  Bind();
  EXPECT_FALSE(fEdit->ReadOnly());
  fData.Hidden = {u"Code"};
  // The data set hides Code, the field the edit shows. ReadOnly then answers true while
  // RollBaseReadOnly stays false, so the read-only state that comes from protection is kept apart
  // from the edit's own.
  fEdit->CorrectDataProtectionAccessible();
  EXPECT_TRUE(fEdit->ReadOnly());
  EXPECT_FALSE(fEdit->RollBaseReadOnly());
  EXPECT_EQ(fEdit->LookUpText(u"Code"), u"*****");
  TMenuItem* details = fEdit->PopupMenu()->Items()->Items(5);
  EXPECT_EQ(details->Caption(), u"Otvoriť agendu na vyhľadanie detailov");
  EXPECT_FALSE(details->Enabled());
  // Another shown field is not protected: the edit is writable again.
  fEdit->SetPackedExtraProperties(u"Name;;120;0;0");
  EXPECT_FALSE(fEdit->ReadOnly());
  EXPECT_TRUE(details->Enabled());
}

TEST_F(RollDataTest, ClearingABoundEditWritesTheEmptyIdentifierIntoTheField) {
  Bind();
  fData.Edit();
  // DoClear writes through to the field itself; no call of UpdateData is needed.
  fEdit->DoClear();
  EXPECT_EQ(fData.FieldByName(u"Currency")->AsString(), u"0000000000");
  EXPECT_EQ(fEdit->Text(), u"");
}

TEST_F(RollEditTest, TheMenuCopiesSelectsAndOpensTheDisplaySettings) {
  fEdit->SetDataText(u"0000000002");
  ASSERT_TRUE(fEdit->Roll());
  TMenuItem* items = fEdit->PopupMenu()->Items();
  // Reset first, so the USD found afterwards must come from the menu item.
  ResetClipboard();
  items->Items(0)->Click();
  EXPECT_EQ(Clipboard().AsText(), u"USD");
  fEdit->SetSelStart(0);
  items->Items(1)->Click();
  EXPECT_EQ(fEdit->SelLength(), 3);
  items->Items(3)->Click();
  ASSERT_EQ(fContext->Settings->Shown.size(), 1u);
  EXPECT_EQ(fContext->Settings->Shown[0].second, fEdit);
  // Reverting goes back to the state before the first change.
  fEdit->SetPackedExtraProperties(u"Name;;90;0;0");
  EXPECT_EQ(fEdit->Text(), u"Dolár");
  // Item 4 restores the default display, so the shown field is Code again and the text goes from
  // Dolár back to USD.
  items->Items(4)->Click();
  EXPECT_EQ(fEdit->TextField(), u"Code");
  EXPECT_EQ(fEdit->Text(), u"USD");
}

TEST_F(RollDataTest, AFieldOfAPlainDataSetIsNoMultiChoiceField) {
  // Switched on before binding, so it is the bound field that turns it off.
  fEdit->SetMultiChoice(true);
  Bind();
  EXPECT_FALSE(fEdit->MultiChoice());
}

TEST_F(RollEditTest, ClipboardAndReadOnlyMessagesKeepTheEditsState) {
  fEdit->SetFocus();
  ResetClipboard();
  Clipboard().SetAsText(u"CZK");
  EXPECT_FALSE(fEdit->ChangedByUser());
  // Pasting by message counts as a change by the user.
  fEdit->Perform(WM_PASTE);
  EXPECT_EQ(fEdit->Text(), u"CZK");
  EXPECT_TRUE(fEdit->ChangedByUser());
  // A read-only edit keeps its button: it opens the details.
  fEdit->Button()->SetEnabled(false);
  fEdit->Perform(EM_SETREADONLY, 1);
  EXPECT_TRUE(fEdit->Button()->Enabled());
  // The context menu needs the roll, which builds it.
  fEdit->DropRoll();
  // With neither roll nor menu left, the menu found afterwards must have been built while handling
  // the message.
  fEdit->SetPopupMenu(nullptr);
  fEdit->Perform(0x007B, reinterpret_cast<WPARAM>(fEdit->Handle()), MakeLParam(20, 20));
  EXPECT_NE(fEdit->PopupMenu(), nullptr);
}

}  // namespace
}  // namespace kx::test::roll_edit
