/*
 * Checks grid columns that store the ID of a roll entry and show its text. A fake context hands
 * out rolls that record their calls, a fake list window answers for the user, and the tests
 * compare the recorded calls literally, so their order and number matter as much as the results.
 * The first fixture sets the roll's class and mask on the column; the second lets the column take
 * them, and extra parameters, from the rules of a business object's field. Both switch ARC
 * scripting off in SetUp and restore the saved value in TearDown.
 */
#include "bizgrids/uKxMultiGridRollColumns.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "BizGridsTestSupport.h"
#include "bo/iDataSet.h"
#include "bo/uKxBOFieldRollParams.h"
#include "data/uKxObjectDataSet.h"
#include "controls/ControlsTestSupport.h"
#include "controls/iCmplKestrel.h"
#include "core/iKRLBuffers.h"
#include "core/uKRLScripting.h"
#include "core/uKxError.h"
#include "dialogs/fRolForm.h"
#include "app/uSimpleIOC.h"
#include "fakes/ArrayDataSet.h"
#include "fakes/FakeBusinessLayer.h"
#include "platform/db/DB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Forms.h"
#include "fakes/SeededObjectDataSet.h"

namespace kx::test::mg_roll {
namespace {

using TCalls = std::vector<String>;
constexpr TGUID cRollClass = TGUID::FromLiteral("{6A1E1B52-0D0C-4E83-9B1F-2C7A4D3E5F60}");
constexpr TGUID cOtherClass = TGUID::FromLiteral("{0B3F2A11-5C6D-4E7F-8091-A2B3C4D5E6F7}");

// A roll over three currencies, recording every call.
class FakeRoll : public TKRLInterfacedObject, public IKxRoll {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxRoll)
 public:
  String ClassName() const override { return u"FakeRoll"; }
  Ref<IKxSite> GetRollSite() override { return nullptr; }
  void SetRollSite(const Ref<IKxSite>&) override {}
  TGUID SiteClassID() override { return TGUID{}; }
  std::int32_t GetMask() override { return 0; }
  bool HasSiteCaching() override { return false; }

  // The ID a column falls back to when a text is not found.
  String GetNullID() override { return u"0000000000"; }
  // Records the call before it can throw, so a denied call is listed too. Type 0 with the text USD
  // and prefilling by a single match reads "Validate 0 USD one".
  bool DeprecatedValidate(TKxValidate AType, TKxParameters* AParams, TKxPrefillingMethod APrefill) override {
    Calls.push_back(u"Validate " + IntToStr(static_cast<int>(AType)) + u" " + AParams->ParamAsString(u"_Text", u"") +
                    (APrefill == TKxPrefillingMethod::pmOnlyIfOne ? u" one" : u""));
    if (Denied) throw EDataProtection(u"denied");
    return Find(AParams);
  }
  // Goes from ID to text, the reverse of Find. An unknown ID gives an empty text, not an error.
  void LookUp(TKxParameters* AParams) override {
    Calls.push_back(u"LookUp " + AParams->ParamAsString(u"_ID", u"") + u" " +
                    AParams->ParamAsString(u"_TextField", u""));
    if (Denied) throw EDataProtection(u"denied");
    auto it = Entries.find(AParams->ParamAsString(u"_ID", u""));
    AParams->GetOrCreateParam(dtString, u"_Text")->SetAsString(it != Entries.end() ? it->second : String());
  }
  // Has a denial flag of its own, so a test can let the plain validation miss normally and have
  // just the exact search that follows it refused.
  bool FindExact(TKxParameters* AParams) override {
    Calls.push_back(u"FindExact " + AParams->ParamAsString(u"_Text", u""));
    if (DeniedExact) throw EDataProtection(u"denied");
    return Find(AParams);
  }
  // Matches by prefix and takes the first hit in ID order: "EU" gives EUR with ID 0000000001. Both
  // the ID and the completed text are written back.
  bool FindPart(TKxParameters* AParams) override {
    const String text = AParams->ParamAsString(u"_Text", u"");
    Calls.push_back(u"FindPart " + text);
    for (const auto& [id, code] : Entries) {
      if (code.compare(0, text.size(), text) == 0) {
        AParams->GetOrCreateParam(dtString, u"_ID")->SetAsString(id);
        AParams->GetOrCreateParam(dtString, u"_Text")->SetAsString(code);
        return true;
      }
    }
    return false;
  }
  String GetDefaultTextKey() override { return DefaultKey; }
  // The Roll parameter is a marker: finding it in a validation's parameters shows that the roll
  // was asked to add its own.
  void InitParams(TKxParameters* AParams) override {
    Calls.push_back(u"InitParams");
    AParams->GetOrCreateParam(dtString, u"Roll")->SetAsString(u"own");
  }
  // Compares the whole text, case included. A hit writes the ID; a miss leaves the parameters as
  // they were, including an older ID.
  bool Find(TKxParameters* AParams) {
    for (const auto& [id, code] : Entries) {
      if (code == AParams->ParamAsString(u"_Text", u"")) {
        AParams->GetOrCreateParam(dtString, u"_ID")->SetAsString(id);
        return true;
      }
    }
    return false;
  }

  std::map<String, String> Entries{{u"0000000001", u"EUR"}, {u"0000000002", u"USD"}, {u"0000000003", u"CZK"}};
  TCalls Calls;
  bool Denied = false;
  bool DeniedExact = false;
  String DefaultKey;
};

// Makes a new roll for each request and notes class and mask, so the length of Factory shows
// whether a column kept its roll or asked again. Rolls holds references, which keeps replaced
// rolls readable.
class RollContext : public fakes::TFakeBusinessContext, public IKxRollFactory {
  KX_IMPLEMENTS(fakes::TFakeBusinessContext, IKxRollFactory)
 public:
  RollContext() : TFakeBusinessContext(nullptr, nullptr, u"roll") {}
  Ref<IKxRoll> GetRoll(const TGUID& AClassID, std::int32_t AMask) override {
    Factory.push_back(KRLGuid::Pack(AClassID) + u" " + IntToStr(AMask));
    Ref<FakeRoll> roll = MakeRef<FakeRoll>();
    Rolls.push_back(roll);
    return Ref<IKxRoll>(static_cast<IKxRoll*>(roll.get()));
  }
  std::vector<Ref<FakeRoll>> Rolls;
  TCalls Factory;
};

// Takes the context from a field the test fills, so the column needs no surroundings that would
// supply one.
class TRollColumn : public TKxMultiGridRollColumn {
 public:
  using TKxMultiGridRollColumn::TKxMultiGridRollColumn;
  Ref<IKxContext> GetContext() override { return Context; }
  Ref<IKxContext> Context;
};

// Adds nothing to a form but the interface that marks it as a site form; on such a form the column
// offers itself for asynchronous answers.
class SiteForm : public TForm, public IKxSiteFormOwner {
  KX_TEST_UNCOUNTED(IKxSiteFormOwner)
 public:
  using TForm::TForm;
};

// The request a roll window answers an asynchronous validation with.
class ValidateRequest : public TKxInterfacedObject, public IKxValidateRequest {
  KX_IMPLEMENTS(TKxInterfacedObject, IKxValidateRequest)
 public:
  String ClassName() const override { return u"ValidateRequest"; }
  TKxSiteRequestStatus GetStatus() override { return srsAnswered; }
  void Answer() override {}
  void Cancel() override {}
  TKxParameters* GetParams() override { return &Params; }
  void SetParams(TKxParameters*) override {}
  bool GetResult() override { return Result; }
  void SetResult(bool AValue) override { Result = AValue; }
  // Filled by the test before the message is dispatched: _ID and _Text carry the chosen item, and
  // Result tells whether there was a choice.
  TKxParameters Params;
  bool Result = false;
};

// Sets up one roll column bound to CurID in a grid over three records. The column asks fContext
// for its roll when it first needs it, and requests for the list window end in fAnswer.
class MultiGridRollColumn : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    fSavedARC = ARCScriptingSwitch();
    SetARCScriptingSwitch(false);
    InitializeRolForm();
    // Replaces the list window's registration: opening the list calls fAnswer with the roll
    // parameters and counts in fShown, so a test plays the user by changing fAnswer. The lambda
    // and each window hold a plain pointer to the fixture.
    ShowRollContainer()->Exchange(u"ShowRoll", [this] {
      struct Window : TKxInterfacedObject, IKxShowRoll {
        KX_IMPLEMENTS(TKxInterfacedObject, IKxShowRoll)
       public:
        bool Execute(const Ref<IKxContext>&, TCustomForm*, const Ref<IKxRoll>&, TKxParameters* AParams,
                     StringView) override {
          ++test->fShown;
          return test->fAnswer(AParams);
        }
        MultiGridRollColumn* test = nullptr;
      };
      Ref<Window> window = MakeRef<Window>();
      window->test = this;
      return Ref<IInterface>(static_cast<IKxShowRoll*>(window.get()));
    });
    fContext = MakeRef<RollContext>();
    fData.FieldDefs().Add(u"CurID", ftString, 10);
    fData.Open();
    // A known ID, the roll's null ID and blanks: the three kinds of stored value whose display is
    // tested.
    fData.AppendRecord({String(u"0000000002")});
    fData.AppendRecord({String(u"0000000000")});
    fData.AppendRecord({String(u"   ")});
    fData.First();
    fSource.SetDataSet(&fData);
    MakeGrid(nullptr);
  }
  void TearDown() override {
    // The grid has to go before the form. When the form is its owner, destroying the form first
    // would destroy the grid, and fGrid would then delete it a second time.
    fGrid.reset();
    fForm.reset();
    FinalizeRolForm();
    FinalizeKxMultiGrid();
    SetARCScriptingSwitch(fSavedARC);
    ControlsTest::TearDown();
  }
  // Builds the grid and its column afresh and points fColumn at the new one, so settings made on
  // an earlier column are gone. The grid gets a parent only if fForm already exists.
  void MakeGrid(TComponent* AOwner) {
    fGrid = std::make_unique<TKxMultiGrid>(AOwner);
    if (fForm) fGrid->SetParent(fForm.get());
    fGrid->SetDataSource(&fSource);
    fColumn = new TRollColumn(fGrid.get());
    fColumn->Context = Ref<IKxContext>(static_cast<IKxContext*>(fContext.get()));
    fColumn->SetFieldName(u"CurID");
    fColumn->SetParentComponent(fGrid.get());
    // Binds the column to the field named above; a later change of the field name is followed by
    // the same call.
    fColumn->UpdateDataLink();
    fColumn->SetClassID(KRLGuid::Pack(cRollClass));
    fColumn->SetSecurityMask(7);
  }
  // Asks the column first, so that a roll has been made, and returns the newest one from the
  // context. The column must have a class, otherwise there may be no roll to return.
  FakeRoll& Roll() {
    EXPECT_TRUE(fColumn->Roll());
    return *fContext->Rolls.back();
  }
  // The parameters a validation of AType hands to its roll.
  std::unique_ptr<TKxParameters> ParamsOf(TKxValidate AType) {
    // The before handler runs after the roll has added its parameters and before the roll is
    // searched, so the copy shows what the search will receive. A hidden column does not fire the
    // handler and would leave the copy empty.
    auto captured = std::make_unique<TKxParameters>();
    fColumn->OnBeforeValidate = [&](TObject*, bool, TKxParameters* AParams, TKxValidate) {
      captured->Assign(AParams);
    };
    (void)fColumn->Validate(AType);
    // The handler refers to a local variable, so it must not stay attached after the return.
    fColumn->OnBeforeValidate = nullptr;
    return captured;
  }

  Ref<RollContext> fContext;
  test::TArrayDataSet fData;
  TDataSource fSource{nullptr};
  std::unique_ptr<TForm> fForm;
  std::unique_ptr<TKxMultiGrid> fGrid;
  TRollColumn* fColumn = nullptr;
  // The default answer is a list closed without a choice.
  std::function<bool(TKxParameters*)> fAnswer = [](TKxParameters*) { return false; };
  int fShown = 0;
  bool fSavedARC = false;
};

TEST_F(MultiGridRollColumn, DefaultsAndTheRollOfTheClass) {
  TKxMultiGridRollColumn plain(nullptr);
  EXPECT_EQ(plain.TextField(), u"Code");
  EXPECT_TRUE(plain.Complete());
  EXPECT_EQ(plain.Kind(), ckUser);
  EXPECT_EQ(plain.GetEditLimit(), 0);
  EXPECT_EQ(plain.ClassID(), KRLGuid::NullPacked());
  EXPECT_FALSE(plain.Roll()) << "no class, no roll";
  EXPECT_TRUE(plain.CheckClassID());

  EXPECT_TRUE(fColumn->Roll());
  EXPECT_TRUE(fColumn->Roll());
  EXPECT_EQ(fContext->Factory, TCalls{KRLGuid::Pack(cRollClass) + u" 7"}) << "obtained once";
  fColumn->SetClassID(KRLGuid::Pack(cRollClass));
  EXPECT_TRUE(fColumn->Roll());
  EXPECT_EQ(fContext->Factory.size(), 1u) << "the same class keeps the roll";
  // Another class drops the roll held so far, and so does another mask below; the next use asks
  // the context again.
  fColumn->SetClassID(KRLGuid::Pack(cOtherClass));
  EXPECT_TRUE(fColumn->Roll());
  EXPECT_EQ(fContext->Factory.back(), KRLGuid::Pack(cOtherClass) + u" 7");
  fColumn->SetSecurityMask(9);
  EXPECT_TRUE(fColumn->Roll());
  EXPECT_EQ(fContext->Factory.back(), KRLGuid::Pack(cOtherClass) + u" 9");
  // A text that is not a packed class ID turns into the null class, and with it the roll is gone.
  fColumn->SetClassID(u"short");
  EXPECT_EQ(fColumn->ClassID(), KRLGuid::NullPacked());
  EXPECT_FALSE(fColumn->Roll());

  fColumn->SetClassID(KRLGuid::Pack(cRollClass));
  fColumn->SetTextField(u"");
  // With an empty text field the column uses the roll's default key, and if that is empty too,
  // Code.
  Roll().DefaultKey = u"Name";
  EXPECT_EQ(fColumn->TextField(), u"Name");
  Roll().DefaultKey = u"";
  EXPECT_EQ(fColumn->TextField(), u"Code");
}

TEST_F(MultiGridRollColumn, ParametersOfARollCall) {
  TStringList extra;
  extra.Add(u"Branch=01");
  extra.Add(u"=x");
  fColumn->SetParameters(&extra);
  // Passing null keeps the parameters set before: Branch is still found below.
  fColumn->SetParameters(nullptr);
  // Sets just the ID. No text is looked up for it, which is why _Text is expected to be empty.
  fColumn->SetDataText(u"0000000002");
  fColumn->SetTextField(u"Name");
  std::unique_ptr<TKxParameters> params = ParamsOf(vkFindExact);
  EXPECT_EQ(params->ParamAsString(u"_ID", u"?"), u"0000000002");
  EXPECT_EQ(params->ParamAsString(u"_Text", u"?"), u"");
  ASSERT_NE(params->ParamByName(u"_ForcedField"), nullptr);
  EXPECT_FALSE(params->ParamByName(u"_ForcedField")->GetAsBoolean());
  ASSERT_NE(params->ParamByName(u"_Rect"), nullptr);
  // The rectangle travels as raw data: four coordinates of 4 bytes make 16.
  EXPECT_EQ(params->ParamByName(u"_Rect")->DataSize(), 16);
  EXPECT_EQ(params->ParamAsString(u"_TextField", u"?"), u"Name");
  EXPECT_EQ(params->ParamAsString(u"Branch", u"?"), u"01");
  EXPECT_EQ(params->ParamByName(u""), nullptr) << "a line starting with = adds nothing";
  EXPECT_EQ(params->ParamByName(u"_AsyncRequestObject"), nullptr) << "not on a site form";
  EXPECT_EQ(params->ParamAsString(u"Roll", u"?"), u"own") << "the roll's own parameters inside Validate";

  fColumn->SetForcedField(true);
  params = ParamsOf(vkFindExact);
  EXPECT_EQ(params->ParamByName(u"_ForcedField"), nullptr) << "only when not forced";

  // Outside Validate the roll adds nothing.
  Roll().Calls.clear();
  String text = u"U";
  EXPECT_TRUE(fColumn->CompleteText(text));
  // Had the roll been asked for its own parameters, InitParams would stand ahead of FindPart.
  EXPECT_EQ(Roll().Calls, TCalls{u"FindPart U"});

  // On a site form the column offers itself for the asynchronous answer.
  fGrid.reset();
  // The form must exist before MakeGrid, which takes it as the parent as well as the owner.
  fForm = std::make_unique<SiteForm>(nullptr);
  MakeGrid(fForm.get());
  params = ParamsOf(vkFindExact);
  ASSERT_NE(params->ParamByName(u"_AsyncRequestObject"), nullptr);
  // The parameter carries the column itself, as the object that will receive the answer.
  EXPECT_EQ(params->ParamByName(u"_AsyncRequestObject")->GetAsObject(), fColumn);
}

TEST_F(MultiGridRollColumn, ValidationAgainstTheRoll) {
  TCalls events;
  fColumn->OnBeforeValidate = [&](TObject*, bool AResult, TKxParameters*, TKxValidate AType) {
    events.push_back(u"before " + IntToStr(AType) + (AResult ? u" T" : u" F"));
  };
  fColumn->OnAfterValidate = [&](TObject*, bool AResult, TKxParameters*, TKxValidate AType) {
    events.push_back(u"after " + IntToStr(AType) + (AResult ? u" T" : u" F"));
  };
  // Setting a text validates it at once: the roll finds USD and the column takes over its ID.
  fColumn->SetText(u"USD");
  EXPECT_EQ(fColumn->DataText(), u"0000000002");
  EXPECT_EQ(fColumn->Text(), u"USD");
  // Before the search the result is still false, so the before event reports F even for a text
  // that is then found. The 0 is the validation type, vkFindExact.
  EXPECT_EQ(events, (TCalls{u"before 0 F", u"after 0 T"}));
  EXPECT_EQ(Roll().Calls, (TCalls{u"InitParams", u"Validate 0 USD one"}));

  // A text the roll does not know: the exact search runs and the ID becomes the roll's null one.
  events.clear();
  Roll().Calls.clear();
  fColumn->SetText(u"XYZ");
  EXPECT_EQ(fColumn->DataText(), u"0000000000");
  // The plain validation misses first, and that miss sets off the exact search with the same text.
  EXPECT_EQ(Roll().Calls, (TCalls{u"InitParams", u"Validate 0 XYZ one", u"FindExact XYZ"}));
  EXPECT_EQ(events, (TCalls{u"before 0 F", u"after 0 F"}));

  // A protected roll answers "*****" and counts as valid.
  Roll().Denied = true;
  EXPECT_TRUE(fColumn->Validate(vkFindExact));
  EXPECT_EQ(fColumn->Text(), u"*****");
  // A protected exact search resets the ID.
  Roll().Denied = false;
  // Here Validate misses XYZ without an error and FindExact then throws. Both denials show the
  // same stars, but this one also sets the ID to the null one.
  Roll().DeniedExact = true;
  fColumn->SetText(u"XYZ");
  EXPECT_EQ(fColumn->Text(), u"*****");
  EXPECT_EQ(fColumn->DataText(), u"0000000000");
}

TEST_F(MultiGridRollColumn, HiddenOrRolllessColumnsAndTheCompletion) {
  fColumn->SetVisible(false);
  bool fired = false;
  fColumn->OnBeforeValidate = [&](TObject*, bool, TKxParameters*, TKxValidate) { fired = true; };
  // A hidden column passes as valid without a search: the roll sees no call, not even InitParams,
  // and no event fires.
  EXPECT_TRUE(fColumn->Validate(vkFindExact));
  EXPECT_TRUE(Roll().Calls.empty());
  EXPECT_FALSE(fired);
  fColumn->SetClassID(KRLGuid::NullPacked());
  // The column is still hidden, so a missing roll counts for more than being hidden and the
  // validation fails.
  EXPECT_FALSE(fColumn->Validate(vkFindExact));
  String text = u"EU";
  EXPECT_FALSE(fColumn->CompleteText(text));
  EXPECT_EQ(text, u"EU");

  fColumn->SetVisible(true);
  fColumn->SetClassID(KRLGuid::Pack(cRollClass));
  // The text is completed in place, and the ID of the entry found is taken over with it.
  EXPECT_TRUE(fColumn->CompleteText(text));
  EXPECT_EQ(text, u"EUR");
  EXPECT_EQ(fColumn->DataText(), u"0000000001");
  Roll().Denied = true;
  text = u"ZZ";
  EXPECT_FALSE(fColumn->CompleteText(text));
}

TEST_F(MultiGridRollColumn, TheListWindowPickAndItsConfirmation) {
  // The record is put into edit state so that a confirmed pick can be written to its field.
  fData.Edit();
  // Closing the list without a choice aborts silently.
  EXPECT_THROW(fColumn->UserAction(), EAbort);
  EXPECT_EQ(fShown, 1);

  fAnswer = [](TKxParameters* AParams) {
    AParams->GetOrCreateParam(dtString, u"_ID")->SetAsString(u"0000000003");
    AParams->GetOrCreateParam(dtString, u"_Text")->SetAsString(u"CZK");
    return true;
  };
  // Validating with vkList opens the list but leaves the record alone; the pick stays in the
  // column until it is confirmed.
  EXPECT_TRUE(fColumn->Validate(vkList));
  EXPECT_TRUE(fColumn->IDSelectedFromRoll());
  EXPECT_EQ(fColumn->DataText(), u"0000000003");
  Roll().Calls.clear();
  EXPECT_TRUE(fColumn->Validate(vkLookUp)) << "a picked ID is not checked again";
  EXPECT_TRUE(fColumn->Validate(vkFindExact));
  // One InitParams for each of the two validations: the parameters are still prepared, but neither
  // LookUp nor Validate reaches the roll.
  EXPECT_EQ(Roll().Calls, (TCalls{u"InitParams", u"InitParams"}));
  // Writes the picked ID into the record and ends the exemption, so the next validation searches
  // for CZK in the roll again.
  fColumn->ConfirmRollSelection();
  EXPECT_FALSE(fColumn->IDSelectedFromRoll());
  EXPECT_EQ(fData.FieldByName(u"CurID")->AsString(), u"0000000003");
  Roll().Calls.clear();
  EXPECT_TRUE(fColumn->Validate(vkFindExact));
  EXPECT_EQ(Roll().Calls, (TCalls{u"InitParams", u"Validate 0 CZK one"}));

  // The editor button runs the list and writes the pick into the record.
  fAnswer = [](TKxParameters* AParams) {
    AParams->GetOrCreateParam(dtString, u"_ID")->SetAsString(u"0000000001");
    AParams->GetOrCreateParam(dtString, u"_Text")->SetAsString(u"EUR");
    return true;
  };
  fColumn->UserAction();
  EXPECT_EQ(fData.FieldByName(u"CurID")->AsString(), u"0000000001");
  EXPECT_EQ(fColumn->Text(), u"EUR");
  fColumn->SetReadOnly(true);
  fColumn->UserAction();
  // The three openings are the aborted action, the vkList validation and the button just above;
  // the read-only call adds none.
  EXPECT_EQ(fShown, 3) << "a read-only column opens no list";
}

TEST_F(MultiGridRollColumn, AnAsynchronousListEndsWithMessage1690) {
  fData.Edit();
  // The window returns false, as when it is closed without a choice, but the _AsyncRequest
  // parameter says the answer will come later. The column then waits instead of aborting.
  fAnswer = [](TKxParameters* AParams) {
    AParams->GetOrCreateParam(dtBoolean, u"_AsyncRequest")->SetAsBoolean(true);
    return false;
  };
  EXPECT_FALSE(fColumn->Validate(vkList));
  EXPECT_TRUE(fColumn->InAsyncRequest());
  // Caught by hand so that the code, the severity and the message can be checked as well as the
  // type.
  try {
    fColumn->Validate(vkFindExact);
    FAIL() << "validation while the answer is pending";
  } catch (const KxError& e) {
    EXPECT_EQ(e.ErrorCode(), 2501);
    EXPECT_EQ(e.Severity(), esSerious);
    EXPECT_EQ(e.Message(), u"Validate is in async request");
  }
  fColumn->ConfirmRollSelection();
  EXPECT_EQ(fData.FieldByName(u"CurID")->AsString(), u"0000000002") << "nothing confirmed while pending";

  // A list answered without a choice only ends the wait.
  const String idBefore = fColumn->DataText();
  Ref<ValidateRequest> request = MakeRef<ValidateRequest>();
  TKxSiteRequestMessage record;
  record.Msg = KX_ASYNCVALIDATEDONE;
  // The record takes a plain pointer; the local reference keeps the request alive over all the
  // dispatches below.
  record.Request = request.get();
  TMessage message = record.ToMessage();
  Dispatch(fColumn, message);
  // The request's Result is still false, so the message ends the wait and leaves the ID alone.
  EXPECT_FALSE(fColumn->InAsyncRequest());
  EXPECT_EQ(message.Result, 0);
  EXPECT_EQ(fColumn->DataText(), idBefore) << "nothing taken over";

  // A chosen item is taken over and written into the record.
  (void)fColumn->Validate(vkList);
  // The list was started again just above, because an answer is accepted only while a request is
  // pending.
  request->Result = true;
  request->Params.GetOrCreateParam(dtString, u"_ID")->SetAsString(u"0000000003");
  request->Params.GetOrCreateParam(dtString, u"_Text")->SetAsString(u"CZK");
  message = record.ToMessage();
  Dispatch(fColumn, message);
  EXPECT_FALSE(fColumn->InAsyncRequest());
  EXPECT_EQ(fColumn->Text(), u"CZK");
  // No confirmation is called here: the arriving answer writes the ID into the record by itself.
  EXPECT_EQ(fData.FieldByName(u"CurID")->AsString(), u"0000000003");
  // Without a pending request the message changes nothing.
  request->Params.GetOrCreateParam(dtString, u"_Text")->SetAsString(u"EUR");
  // The request now offers EUR, but the previous dispatch ended the wait, so the text stays CZK.
  Dispatch(fColumn, message);
  EXPECT_EQ(fColumn->Text(), u"CZK");
}

TEST_F(MultiGridRollColumn, DisplayAndRefreshedTexts) {
  struct Case {
    int RecNo;
    String Shown;
    bool AsksRoll;
  };
  // A known ID is looked up in the roll; the null ID and a blank one show nothing and cost no call
  // to the roll.
  const Case cases[] = {{1, u"USD", true}, {2, u"", false}, {3, u"", false}};
  for (const Case& c : cases) {
    fData.SetRecNo(c.RecNo);
    Roll().Calls.clear();
    EXPECT_EQ(fColumn->DisplayText(), c.Shown) << c.RecNo;
    EXPECT_EQ(!Roll().Calls.empty(), c.AsksRoll) << c.RecNo;
  }
  fData.First();
  Roll().Denied = true;
  // The refused lookup is shown as stars and does not raise out of DisplayText.
  EXPECT_EQ(fColumn->DisplayText(), u"*****");
  Roll().Denied = false;
  fColumn->SetCallGetTextEvent(true);
  fColumn->OnGetTextEvent = [](TKxMultiGridCustomColumn*, String& AText) { AText += u"!"; };
  EXPECT_EQ(fColumn->DisplayText(), u"USD!");

  // Reads the ID from the record and looks its text up again. The text is plain USD, without the
  // exclamation mark, since the handler changes what is displayed and not the column's own text.
  fColumn->RefreshColumnText();
  EXPECT_EQ(fColumn->DataText(), u"0000000002");
  EXPECT_EQ(fColumn->Text(), u"USD");
  EXPECT_EQ(Roll().Calls.back(), u"LookUp 0000000002 Code");
  // Without a field there is no stored ID to read, so a refresh leaves the null ID and an empty
  // text.
  fColumn->SetFieldName(u"");
  fColumn->UpdateDataLink();
  fColumn->RefreshColumnText();
  EXPECT_EQ(fColumn->Text(), u"");
  EXPECT_EQ(fColumn->DataText(), u"0000000000");
  EXPECT_EQ(fColumn->DisplayText(), u"");
}

// ---- The object roll column

const TGUID kOrderClass = KRLGuid::ToGuid(u"{2E6A0F35-91B4-4C7D-8A12-5F3C6B7D8E90}");

// The business layer's roll rules: "CUR_ID" (code 7) is a roll field of cRollClass, mask 3.
class FakeRollRules : public TKRLInterfacedObject, public IKxBusinessObjectFields {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxBusinessObjectFields)
 public:
  String ClassName() const override { return u"FakeRollRules"; }
  std::int32_t GetFieldCode(const String&) override { return 0; }
  String GetLinkedFieldText(std::int32_t, const String&) override { return String(); }
  bool CheckField(std::int32_t, bool) override { return true; }
  Ref<IKxBusinessObject> ResolveFieldPath(const String&, String&) override { return nullptr; }
  bool GetFieldRoll(std::int32_t ACode, TGUID& AClassID, std::int32_t& AMask) override {
    // Any other code has no roll, and the two output values stay as the caller set them.
    if (ACode != 7) return false;
    AClassID = cRollClass;
    AMask = 3;
    return true;
  }
  bool GetForcedField(std::int32_t ACode) override { return ACode == 7 && Forced; }
  bool PrepareRollParams(std::int32_t ACode, const TKxBOFieldRollParams& ARollParams) override {
    Calls.push_back(u"Prepare " + IntToStr(ACode));
    // Added to the roll's parameters under the name BeforeRollValidate reads back, so its record
    // shows whether preparation came first and reached the same parameters.
    ARollParams.Add(u"Branch", u"02", pkRelated);
    return true;
  }
  void BeforeRollValidate(std::int32_t ACode, const TKxBOFieldRollParams& ARollParams, std::int32_t AType) override {
    Calls.push_back(u"Before " + IntToStr(ACode) + u" " + IntToStr(AType) + u" " +
                    ARollParams.Params()->ParamAsString(u"Branch", u"?"));
  }
  void AfterRollValidate(std::int32_t ACode, std::int32_t AType, const TKxBOFieldRollParams&, bool AResult) override {
    Calls.push_back(u"After " + IntToStr(ACode) + u" " + IntToStr(AType) + (AResult ? u" T" : u" F"));
  }
  TCalls Calls;
  bool Forced = false;
};

// Takes its context from a field, as TRollColumn does; class and mask are left to the object's
// rules.
class TObjectRollColumn : public TKxMultiGridObjectRollColumn {
 public:
  using TKxMultiGridObjectRollColumn::TKxMultiGridObjectRollColumn;
  Ref<IKxContext> GetContext() override { return Context; }
  Ref<IKxContext> Context;
};

using TOrdersDataSet = fakes::TSeededObjectDataSet;

// Seeds an object data set with one order and puts a grid on it. The order has CUR_ID, which has a
// roll, and NOTE, which has none.
class MultiGridObjectRollColumn : public BizGridTest {
 protected:
  void SetUp() override {
    BizGridTest::SetUp();
    fSavedARC = ARCScriptingSwitch();
    SetARCScriptingSwitch(false);
    for (const char16_t* name : {u"CUR_ID", u"NOTE"}) {
      // The codes matter: FakeRollRules knows a roll for 7 alone, so NOTE with 8 is the field
      // without one.
      fSpace->Dummy(kOrderClass)->AddField(name, name == String(u"CUR_ID") ? 7 : 8, dtString);
      fSpace->Dummy(kOrderClass)->Desc(name)->Size = 10;
    }
    // The same rules are attached to the class's dummy object and to the stored row, so either of
    // them gives the same answers. Both hold a plain pointer; fRules keeps the rules alive.
    fSpace->Dummy(kOrderClass)->rollRules = fRules.get();
    Ref<fakes::TFakeBusinessObject> row = fSpace->Store(kOrderClass, u"0000000001");
    row->AddField(u"CUR_ID", 7, dtString);
    row->AddField(u"NOTE", 8, dtString);
    row->Value(u"CUR_ID")->SetAsString(u"0000000002");
    row->rollRules = fRules.get();
    // The seed, the object space and the class are all set before Open, which relies on them to
    // supply the record.
    fOrders.seed.push_back(MakeRef<fakes::TFakeMoniker>(row));
    fOrders.SetOnGetObjectSpace(TKxOnGetObjectSpaceEvent::Of<&MultiGridObjectRollColumn::GiveSpace>(this));
    fOrders.SetBusinessObjectCLSID(KRLGuid::Pack(kOrderClass));
    for (const char16_t* name : {u"CUR_ID", u"NOTE"}) {
      auto* field = new TWideStringField(&fOrders);
      field->SetFieldName(name);
      field->SetSize(10);
      field->SetDataSet(&fOrders);
    }
    fOrders.Open();
    fSource->SetDataSet(&fOrders);
    fGrid = std::make_unique<TKxMultiGrid>(nullptr);
    fGrid->SetDataSource(fSource.get());
  }
  void TearDown() override {
    fGrid.reset();
    // The source belongs to the base fixture and the data set to this one, whose members are
    // destroyed first, so the link has to be cut here.
    fSource->SetDataSet(nullptr);
    FinalizeKxMultiGrid();
    SetARCScriptingSwitch(fSavedARC);
    BizGridTest::TearDown();
  }
  // The context is set before the column is bound, because binding to the current record already
  // reads the text through the roll.
  TObjectRollColumn* MakeColumn(const String& AField) {
    auto* column = new TObjectRollColumn(fGrid.get());
    column->Context = Ref<IKxContext>(static_cast<IKxContext*>(fContext.get()));
    column->SetParentComponent(fGrid.get());
    column->SetFieldName(AField);
    column->UpdateDataLink();
    return column;
  }

  Ref<FakeRollRules> fRules = MakeRef<FakeRollRules>();
  Ref<RollContext> fContext = MakeRef<RollContext>();
  TOrdersDataSet fOrders;
  std::unique_ptr<TKxMultiGrid> fGrid;
  bool fSavedARC = false;
};

TEST_F(MultiGridObjectRollColumn, TheRollAndItsParametersComeFromTheObject) {
  // Without the in-cell editor, which would look the edit cell's text up in the roll again.
  fGrid->SetOptions(fGrid->Options() & ~MgOption(TKxMultiGridOption::goAllowEdit));
  TObjectRollColumn* column = MakeColumn(u"CUR_ID");
  EXPECT_EQ(column->ClassID(), KRLGuid::Pack(cRollClass));
  EXPECT_EQ(column->SecurityMask(), 3);
  EXPECT_FALSE(column->ForcedField());
  // The column asks the rules each time: the changed flag shows without a new binding.
  fRules->Forced = true;
  EXPECT_TRUE(column->ForcedField());
  fRules->Forced = false;

  // Bound to its field on the grid's current row, the column has read its text from the roll;
  // what follows is the writing alone.
  fRules->Calls.clear();
  // Clears every roll made so far, since binding may have asked the context more than once.
  for (auto& roll : fContext->Rolls) roll->Calls.clear();
  column->SetText(u"USD");
  EXPECT_EQ(column->DataText(), u"0000000002");
  // Code 7 with type 0: the object prepares Branch, the before call already reads it as 02, and
  // the after call reports that USD was found.
  EXPECT_EQ(fRules->Calls, (TCalls{u"Prepare 7", u"Before 7 0 02", u"After 7 0 T"}));
  EXPECT_EQ(fContext->Rolls.back()->Calls, (TCalls{u"InitParams", u"Validate 0 USD one"}))
      << "the roll takes the parameters the object prepared";

  // A field without a roll definition: no roll, and validation fails.
  TObjectRollColumn* note = MakeColumn(u"NOTE");
  // NOTE has code 8, for which the rules return false, so the column ends up with the null class
  // and mask 0.
  EXPECT_EQ(note->ClassID(), KRLGuid::NullPacked());
  EXPECT_EQ(note->SecurityMask(), 0);
  EXPECT_FALSE(note->Validate(vkFindExact));
}

}  // namespace
}  // namespace kx::test::mg_roll
