/*
 * Runs the suggestion list that a grid's in-place editor offers over a roll cell, from typed
 * characters through a delayed search to the ID written into the field. A fake roll logs each
 * configuration and search it receives, and the tests compare that log with the list, the field
 * and the record position. The clock is pinned, so a waiting search fires when a test advances the
 * ticks and pumps messages. The fixture installs the application context before it builds the grid
 * and clears it after the form is gone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MultiGridTestSupport.h"
#include "bizgrids/uKxMultiGridEditor.h"
#include "bizgrids/uKxMultiGridRollColumns.h"
#include "controls/ControlsTestSupport.h"
#include "core/KxAppServices.h"
#include "dialogs/fRolForm.h"
#include "dialogs/uKxRollComboEditPopup.h"
#include "fakes/ArrayDataSet.h"
#include "fakes/FakeAppServices.h"
#include "fakes/FakeBusinessLayer.h"
#include "fakes/FakeProfiler.h"
#include "platform/db/DB.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test::mg_whisper {
namespace {

using TCalls = std::vector<String>;

// A roll of currencies offering suggestions: every entry whose code starts with the text.
class WhisperRoll : public TKRLInterfacedObject, public IKxRoll {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxRoll)
 public:
  String ClassName() const override { return u"WhisperRoll"; }
  Ref<IKxSite> GetRollSite() override { return nullptr; }
  void SetRollSite(const Ref<IKxSite>&) override {}
  TGUID SiteClassID() override { return TGUID{}; }
  std::int32_t GetMask() override { return 0; }
  bool HasSiteCaching() override { return false; }
  String GetNullID() override { return u"0000000000"; }
  // The exact check a written text goes through.
  bool DeprecatedValidate(TKxValidate, TKxParameters* AParams, TKxPrefillingMethod) override {
    // Entries is keyed by ID, so a text is found by walking it. "USD" puts 0000000002 into _ID and
    // returns true; "US" equals no code, so _ID is not touched and the result is false. The null
    // ID is skipped, which keeps "XXX" from validating.
    for (const auto& [id, code] : Entries) {
      if (id != u"0000000000" && code == AParams->ParamAsString(u"_Text", u"")) {
        AParams->GetOrCreateParam(dtString, u"_ID")->SetAsString(id);
        return true;
      }
    }
    return false;
  }
  void LookUp(TKxParameters* AParams) override {
    // An unknown ID writes an empty _Text instead of leaving the parameter alone, so a text from
    // an earlier lookup cannot remain in it.
    auto it = Entries.find(AParams->ParamAsString(u"_ID", u""));
    AParams->GetOrCreateParam(dtString, u"_Text")->SetAsString(it != Entries.end() ? it->second : String());
  }
  bool FindExact(TKxParameters*) override { return false; }
  bool FindPart(TKxParameters*) override { return false; }
  String GetDefaultTextKey() override { return u"Code"; }
  void InitParams(TKxParameters*) override {}
  bool HasWhisperer() override { return Whisper; }
  std::int32_t GetWhispererMinWidth() override { return 180; }
  bool HasOnlyAutoCompleteDataSource() override { return OnlyAutoComplete; }
  void ConfigWhisperer(const String& ATextField, TKxParameters* AParams) override {
    // Without a Filter parameter the entry ends in a blank, which is why a test expects "Config
    // Code " with the space.
    Calls.push_back(u"Config " + ATextField + u" " + AParams->ParamAsString(u"Filter", u""));
    // The size check guards the copy below: Rect is four 32-bit integers, 16 bytes. A missing
    // parameter or one of another size leaves the previous rectangle in place.
    if (TKxParameter* rect = AParams->ParamByName(u"_Rect"); rect != nullptr && rect->DataSize() == 16)
      rect->GetData(Rect, 16);
  }
  Ref<IKxWhispererItems> GetWhispererItems(const String& AText, bool AOnlyFirst, IKxBusinessObject*) override {
    // Logged before the possible exception, so a failing search still leaves its entry. AOnlyFirst
    // merely adds " first" to the entry; the matches returned are the same either way.
    Calls.push_back(u"Items " + AText + (AOnlyFirst ? u" first" : u""));
    if (Raise) throw Exception(u"roll failed");
    auto items = MakeRef<TKxWhispererItems>();
    for (const auto& [id, code] : Entries) {
      // An empty text must be refused explicitly, since comparing zero characters would match each
      // entry. "US" yields USD and then USN, because the map runs in ID order.
      if (AText.empty() || code.compare(0, AText.size(), AText) != 0) continue;
      auto item = MakeRef<TKxWhispererItemAutoComplete>(id, code, u"");
      items->Add(Ref<IKxWhispererItem>(static_cast<IKxWhispererItem*>(item.get())));
    }
    return items;
  }
  // "0000000000" stands for a row without an object; it must never reach the field.
  std::map<String, String> Entries{
      {u"0000000001", u"EUR"}, {u"0000000002", u"USD"}, {u"0000000003", u"USN"}, {u"0000000000", u"XXX"}};
  // One log for both kinds of call, in the order they arrive. Tests clear it when they want to see
  // just what follows a certain step.
  TCalls Calls;
  bool Whisper = true;
  bool OnlyAutoComplete = false;
  bool Raise = false;
  // The screen rectangle the last configuration named (left, top, right, bottom).
  std::int32_t Rect[4] = {0, 0, 0, 0};
};

// A context that is its own roll factory. It hands out the same roll whatever class ID is asked
// for, so a test can steer and inspect through Roll the very object the editor talks to.
class RollContext : public fakes::TFakeBusinessContext, public IKxRollFactory {
  KX_IMPLEMENTS(fakes::TFakeBusinessContext, IKxRollFactory)
 public:
  RollContext() : TFakeBusinessContext(nullptr, nullptr, u"roll") {}
  Ref<IKxRoll> GetRoll(const TGUID&, std::int32_t) override { return Ref<IKxRoll>(static_cast<IKxRoll*>(Roll.get())); }
  Ref<WhisperRoll> Roll = MakeRef<WhisperRoll>();
};

class TRollColumn : public TKxMultiGridRollColumn {
 public:
  using TKxMultiGridRollColumn::TKxMultiGridRollColumn;
  // Replaces the base class's way of finding a context. The result is null until the fixture
  // assigns Context, which it does right after adding the column.
  Ref<IKxContext> GetContext() override { return Context; }
  Ref<IKxContext> Context;
};

class ConfiguredClient : public fakes::TFakeKestrelClientACe {
 public:
  // Milliseconds between the last key and the search. It can be changed in the middle of a test:
  // the first test lowers it from 600 to 250 and the next typed text already waits the shorter
  // time.
  std::int32_t GetDelayToShowWhisperer() override { return Delay; }
  std::int32_t Delay = 600;
};

// RollContext ignores the class ID, so the column just needs some well-formed value here.
constexpr TGUID cRollClass = TGUID::FromLiteral("{3C5D7E9F-1A2B-4C3D-8E4F-5A6B7C8D9E0F}");

// Two records of a currency ID (a roll column) and a name, in a grid on a shown form, editing
// the roll cell of the first record, with the client configuration and a recording profiler.
class MultiGridWhisperer : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // The clock is pinned before any control exists, so no timer can run on real time; from here
    // on time passes only through Pause.
    PinTickCount(fTicks);
    fAppContext = MakeRef<fakes::TFakeApplicationContext>();
    fClient = MakeRef<ConfiguredClient>();
    fAppContext->RegisterExtension(IKxKestrelClientACe::IID,
                                   Ref<IInterface>(static_cast<IKxKestrelClientACe*>(fClient.get())));
    fProfiler = MakeRef<fakes::TRecordingProfiler>(u"CPNT");
    fProfilers = MakeRef<fakes::TFakeProfilerService>(Ref<IKxProfiler>(static_cast<IKxProfiler*>(fProfiler.get())));
    fAppContext->RegisterExtension(IKxProfilerACe::IID, Ref<IInterface>(static_cast<IKxProfilerACe*>(fProfilers.get())));
    // Both extensions are registered before the context is installed, and the context is installed
    // before the grid and its editor are made.
    SetApplicationContext(Ref<IKxApplicationContext>(static_cast<IKxApplicationContext*>(fAppContext.get())));
    fContext = MakeRef<RollContext>();

    fCountries.FieldDefs().Add(u"CODE", ftString, 2);
    fCountries.FieldDefs().Add(u"NAME", ftString, 30);
    fCountries.Open();
    fCountries.AppendRecord({String(u"SK"), String(u"Slovakia")});
    fCountries.AppendRecord({String(u"AT"), String(u"Austria")});
    AddField(new TStringField(&fData), u"CurID", 10);
    AddField(new TStringField(&fData), u"NAME", 20);
    AddField(new TStringField(&fData), u"CODE", 2);
    // A lookup field stores nothing itself: the record's CODE finds a row of fCountries and that
    // row's NAME is the value, so SK reads Slovakia. Hence the records below are appended with
    // three values for four fields.
    auto* country = new TStringField(&fData);
    country->SetFieldKind(fkLookup);
    country->SetKeyFields(u"CODE");
    country->SetLookupDataSet(&fCountries);
    country->SetLookupKeyFields(u"CODE");
    country->SetLookupResultField(u"NAME");
    AddField(country, u"COUNTRY", 30);
    fData.Open();
    fData.AppendRecord({String(u"0000000001"), String(u"Rent"), String(u"SK")});
    fData.AppendRecord({String(u"0000000002"), String(u"Fees"), String(u"AT")});
    // Appending leaves the second record current, while the tests start from the first one, whose
    // CurID is 0000000001.
    fData.First();
    fSource = std::make_unique<TDataSource>(nullptr);
    fSource->SetDataSet(&fData);
    fForm = std::make_unique<TForm>(nullptr);
    fForm->SetBounds(0, 0, 420, 220);
    // The form owns the grid, so fGrid is a plain pointer that becomes invalid once fForm is
    // reset.
    fGrid = new TKxMultiGrid(fForm.get());
    fGrid->SetBounds(0, 0, 400, 180);
    fGrid->SetParent(fForm.get());
    fGrid->SetDataSource(fSource.get());
    fRoll = &AddMultiGridColumn<TRollColumn>(fGrid, fColumns, u"CurID", 0, 120);
    fRoll->Context = Ref<IKxContext>(static_cast<IKxContext*>(fContext.get()));
    fRoll->SetClassID(KRLGuid::Pack(cRollClass));
    fName = &AddMultiGridColumn<TKxMultiGridColumn>(fGrid, fColumns, u"NAME", 1, 140);
    fForm->Show();
    // Focus needs a visible window, which is why the form is shown first. Edit mode then brings up
    // the editor, and the focus moves on from the grid to it.
    fGrid->SetFocus();
    ASSERT_TRUE(fGrid->Focused());
    fGrid->SetEditMode(true);
    ASSERT_TRUE(fGrid->InplaceEdit()->Visible());
    fGrid->InplaceEdit()->SetFocus();
    ASSERT_EQ(fGrid->SelectedColumn(), fRoll);
    ASSERT_TRUE(Editor().IsRollCell());
    ASSERT_TRUE(Editor().Focused());
    // Placing the editor may already have called the roll. With a cleared log a test can compare
    // the whole log and not just its tail.
    Roll().Calls.clear();
  }
  void TearDown() override {
    // The columns are dealt with first, while the grid that the form owns is still alive.
    HandColumnsToTheirGrid(fColumns);
    fForm.reset();
    fSource.reset();
    // Cleared once the form, and with it the grid and the editor, is gone.
    SetApplicationContext(nullptr);
    FinalizeKxMultiGrid();
    UnpinTickCount();
    ControlsTest::TearDown();
  }
  void AddField(TField* AField, const char16_t* AName, int ASize) {
    // Name and size are set before the field joins fData, and the fields join before fData is
    // opened. The field was constructed with fData as its owner, so nobody frees it here.
    AField->SetFieldName(AName);
    AField->SetSize(ASize);
    AField->SetDataSet(&fData);
  }
  TKxInplaceEdit& Editor() { return *fGrid->InplaceEdit(); }
  WhisperRoll& Roll() { return *fContext->Roll; }
  // Null when the editor has no popup or one of another type, so ListShown checks the pointer
  // before it asks for visibility.
  TKxRollComboEditPopup* List() { return dynamic_cast<TKxRollComboEditPopup*>(Editor().Popup()); }
  bool ListShown() { return List() != nullptr && List()->Visible(); }
  // The user replaces the cell's text by typing AText.
  void Type(StringView AText) {
    // With the whole text selected the first character replaces it and the others are appended:
    // typing US over EUR gives U, then US. Each character is a change of its own, so the pause
    // runs from the last one.
    Editor().SelectAll();
    for (char16_t c : AText) Editor().Perform(WM_CHAR, c, 0);
  }
  // A key pressed on the focused editor, as the user types it.
  void Key(std::uint16_t AKey) {
    // The injected key goes to whatever window has the focus. A failed assertion here returns from
    // this helper alone; the calling test goes on.
    ASSERT_TRUE(Editor().Focused());
    TKeyInjector::KeyStroke(AKey);
  }
  void Pause(std::uint64_t AMilliseconds) {
    // Moves the pinned clock and then lets due timers fire from the message loop, without real
    // waiting. After a key, Pause(599) followed by Pause(1) separates "not yet" from "now" at a
    // delay of 600.
    fTicks += AMilliseconds;
    PinTickCount(fTicks);
    Application()->ProcessMessages();
  }
  TCalls ItemCalls() const {
    TCalls calls;
    // "Items " with no text is the list emptied when the editor is placed again.
    for (const String& call : fContext->Roll->Calls)
      if (call.rfind(u"Items", 0) == 0 && call != u"Items ") calls.push_back(call);
    return calls;
  }
  // The editor's own profiler brackets (the list brackets its work too).
  std::vector<std::string> EditorBrackets() const {
    std::vector<std::string> lines;
    for (const std::string& line : fProfiler->calls)
      if (line.find("TKxInplaceEdit.") != std::string::npos) lines.push_back(line);
    return lines;
  }
  // Reads the current record, so a test whose key moved the grid goes back with fData.First()
  // before it looks at the first record's value.
  String CurID() { return fData.FieldByName(u"CurID")->AsString(); }

  std::uint64_t fTicks = 5000000;
  Ref<fakes::TFakeApplicationContext> fAppContext;
  Ref<ConfiguredClient> fClient;
  Ref<fakes::TRecordingProfiler> fProfiler;
  Ref<fakes::TFakeProfilerService> fProfilers;
  Ref<RollContext> fContext;
  test::TArrayDataSet fCountries;
  test::TArrayDataSet fData;
  std::unique_ptr<TDataSource> fSource;
  std::unique_ptr<TForm> fForm;
  TKxMultiGrid* fGrid = nullptr;
  std::vector<std::unique_ptr<TKxMultiGridCustomColumn>> fColumns;
  TRollColumn* fRoll = nullptr;
  TKxMultiGridColumn* fName = nullptr;
};

// U is typed at 0 ms and S at 400. At 999 ms the first key is long past its 600, yet nothing has
// been searched; at 1000 ms, 600 after S, a single search for US runs.
TEST_F(MultiGridWhisperer, SuggestionsShowAfterTheConfiguredPauseRestartedByEachKey) {
  Type(u"U");
  ASSERT_NE(List(), nullptr);
  EXPECT_EQ(Roll().Calls, (TCalls{u"Config Code "})) << "the roll is configured before the first search";
  Pause(400);
  Editor().Perform(WM_CHAR, u'S', 0);
  Pause(599);
  EXPECT_FALSE(ListShown()) << "each key restarts the pause";
  EXPECT_TRUE(ItemCalls().empty());
  Pause(1);
  EXPECT_EQ(ItemCalls(), (TCalls{u"Items US"}));
  ASSERT_TRUE(ListShown());
  EXPECT_EQ(Editor().WhispererItemCount(), 2);
  // The timer is gone after it fired, so one pause leads to one search.
  EXPECT_EQ(Editor().ChangeTimer(), nullptr);
  EXPECT_EQ(EditorBrackets(), (std::vector<std::string>{"Enter TKxInplaceEdit.ProcessChangeTimer",
                                                         "Exit TKxInplaceEdit.ProcessChangeTimer"}));

  // A text the roll finds nothing for closes the list and writes nothing.
  Editor().Perform(WM_CHAR, u'Q', 0);
  Pause(600);
  EXPECT_FALSE(ListShown());
  EXPECT_EQ(CurID(), u"0000000001");

  // The new delay holds for the next typed text without placing the editor again.
  fClient->Delay = 250;
  Type(u"E");
  Pause(250);
  EXPECT_TRUE(ListShown()) << "the pause is the client configuration's";
}

TEST_F(MultiGridWhisperer, TheRollHearsWhereTheEditorIs) {
  Type(u"U");
  // The editor's window rectangle on the screen.
  const TPoint topLeft = fGrid->ClientToScreen(Editor().BoundsRect().TopLeft());
  EXPECT_EQ(Roll().Rect[0], topLeft.X);
  EXPECT_EQ(Roll().Rect[1], topLeft.Y);
  // Rect holds edges, not sizes, so right minus left is the width and bottom minus top the height.
  EXPECT_EQ(Roll().Rect[2] - Roll().Rect[0], Editor().Width());
  EXPECT_EQ(Roll().Rect[3] - Roll().Rect[1], Editor().Height());
}

TEST_F(MultiGridWhisperer, ARefusedConfirmationSelectsTheCellsText) {
  struct TRefuse {
    void Validate(TField*) { throw EDatabaseError(u"refused"); }
  } refuse;
  fData.Edit();
  fData.FieldByName(u"CurID")->OnValidate = TFieldNotifyEvent::Of<&TRefuse::Validate>(&refuse);
  // The column holds another ID than its field, which refuses it.
  EXPECT_THROW(fRoll->SetText(u"USD"), EDatabaseError);
  // The column keeps the ID it found for USD although the field refused it. That difference is
  // what ConfirmRollSelection tries to write again below.
  ASSERT_EQ(fRoll->DataText(), u"0000000002");
  // Starting with no selection, a fully selected text afterwards can come only from the failed
  // confirmation.
  Editor().Deselect();
  EXPECT_THROW(fRoll->ConfirmRollSelection(), EDatabaseError);
  EXPECT_EQ(Editor().SelLength(), static_cast<int>(Editor().Text().size()));
  // The handler points to an object local to this test, so it is removed before the test ends and
  // before the tear-down touches the data set.
  fData.FieldByName(u"CurID")->OnValidate = TFieldNotifyEvent();
  fData.Cancel();
}

TEST_F(MultiGridWhisperer, BlankTextClosesAtOnceAndSearchesNothing) {
  Type(u"U");
  Pause(600);
  ASSERT_TRUE(ListShown());
  Roll().Calls.clear();
  // A blank counts as no text: the list closes with the key itself rather than after the pause,
  // and no timer is left behind.
  Type(u" ");
  EXPECT_FALSE(ListShown());
  EXPECT_EQ(Editor().ChangeTimer(), nullptr);
  Pause(600);
  EXPECT_TRUE(ItemCalls().empty());
}

TEST_F(MultiGridWhisperer, AnArrowWhileTheSearchWaitsRunsItAtOnce) {
  struct Case {
    const char16_t* Text;
    std::uint16_t Key;
    int RecNo;        // where the grid stands afterwards
    String CurID;     // what the first record's field holds
    bool ListOpen;
  };
  // One suggestion is taken and the key goes on to the grid, which moves; several keep the key
  // in the list.
  const Case cases[] = {
      {u"E", VK_DOWN, 2, u"0000000001", false},
      {u"USD", VK_DOWN, 2, u"0000000002", false},
      {u"US", VK_DOWN, 1, u"0000000001", true},
      {u"US", VK_UP, 1, u"0000000001", true},
  };
  // Each round restores the first record and leaves and enters edit mode, so the editor starts
  // from the field's value and not from the text of the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Text));
    fData.First();
    fData.Edit();
    fData.FieldByName(u"CurID")->SetAsString(u"0000000001");
    fData.Post();
    fGrid->SetEditMode(false);
    fGrid->SetEditMode(true);
    ASSERT_TRUE(Editor().Focused());
    Type(c.Text);
    // Makes sure the search is still waiting; with an open list the key would take another path
    // than the one tested here.
    ASSERT_NE(Editor().ChangeTimer(), nullptr);
    Key(c.Key);
    EXPECT_EQ(Editor().ChangeTimer(), nullptr);
    EXPECT_EQ(fData.RecNo(), c.RecNo);
    EXPECT_EQ(ListShown(), c.ListOpen);
    // With the list open the record is still being edited, so the edit is cancelled for the next
    // case. Otherwise the grid stands on record 2 and must go back before the first record's field
    // can be read.
    if (ListShown()) {
      EXPECT_EQ(CurID(), c.CurID);
      Editor().CloseUp(false);
      fData.Cancel();
    } else {
      fData.First();
      EXPECT_EQ(CurID(), c.CurID);
    }
  }
}

TEST_F(MultiGridWhisperer, ArrowsMoveWithinAnOpenListAndReturnTakesTheChoice) {
  Type(u"US");
  Pause(600);
  ASSERT_TRUE(ListShown());
  // The first suggestion is preselected. For US that is USD at 0, so one Down reaches USN at 1 and
  // Return writes 0000000003.
  EXPECT_EQ(List()->Control()->ItemIndex(), 0);
  Key(VK_DOWN);
  EXPECT_EQ(List()->Control()->ItemIndex(), 1) << "Down moves within the list";
  EXPECT_EQ(fData.RecNo(), 1) << "and does not reach the grid";
  Key(VK_RETURN);
  EXPECT_FALSE(ListShown());
  EXPECT_EQ(CurID(), u"0000000003");
  EXPECT_EQ(Editor().Text(), u"USN");
  EXPECT_EQ(fData.RecNo(), 1);

  // With a single suggestion left, an arrow takes it and the grid moves on.
  Type(u"EU");
  Pause(600);
  ASSERT_TRUE(ListShown());
  ASSERT_EQ(Editor().WhispererItemCount(), 1);
  Key(VK_DOWN);
  EXPECT_FALSE(ListShown());
  EXPECT_EQ(fData.RecNo(), 2);
  fData.First();
  EXPECT_EQ(CurID(), u"0000000001");
}

TEST_F(MultiGridWhisperer, ReturnAndEscapeAreClaimedWhileTheListIsOpen) {
  Type(u"US");
  Pause(600);
  ASSERT_TRUE(ListShown());
  // Called directly rather than through a key stroke, because the result, whether the key was
  // claimed, is what matters.
  EXPECT_TRUE(Editor().RollChildKey(VK_RETURN)) << "Return with the list open is claimed";
  EXPECT_EQ(CurID(), u"0000000002");

  Type(u"US");
  Pause(600);
  ASSERT_TRUE(ListShown());
  EXPECT_TRUE(fGrid->ChildKey(&Editor(), VK_ESCAPE));
  EXPECT_FALSE(ListShown()) << "Esc closes without choosing";
  EXPECT_EQ(CurID(), u"0000000002");

  // Return while a search waits takes the roll's first suggestion and is not claimed.
  Type(u"EU");
  EXPECT_FALSE(Editor().RollChildKey(VK_RETURN));
  // The suffix shows that the roll was asked with AOnlyFirst, unlike the search the timer runs.
  EXPECT_EQ(ItemCalls().back(), u"Items EU first");
  EXPECT_EQ(CurID(), u"0000000001");
  EXPECT_EQ(Editor().ChangeTimer(), nullptr);
  Pause(600);
  EXPECT_FALSE(ListShown()) << "the choice ends the waiting search";
}

TEST_F(MultiGridWhisperer, TheGridCountsAnOpenSuggestionListAsAnOpenList) {
  Type(u"US");
  Pause(600);
  ASSERT_TRUE(ListShown());
  // The wheel distance sits in the high word as a signed 16-bit number. Casting -120 to 16 bits
  // first keeps its sign from filling the bits above.
  const WPARAM down = static_cast<WPARAM>(static_cast<std::uint16_t>(-120)) << 16;
  fGrid->Perform(WM_MOUSEWHEEL, down, 0);
  EXPECT_EQ(fData.RecNo(), 1) << "the wheel does not move the grid under an open list";
  EXPECT_FALSE(fGrid->ChildKey(&Editor(), VK_END));

  // Tab takes the chosen suggestion before it moves on.
  EXPECT_TRUE(fGrid->ChildKey(&Editor(), VK_TAB));
  EXPECT_FALSE(ListShown());
  EXPECT_EQ(fGrid->SelectedColumn(), fName);
  EXPECT_EQ(CurID(), u"0000000002");
}

TEST_F(MultiGridWhisperer, MovingToAnotherCellCancelsTheSearchAndEmptiesTheList) {
  Type(u"US");
  Pause(600);
  ASSERT_TRUE(ListShown());
  // Closes without choosing, so the two suggestions for US are still in the hidden list. Without
  // them the later check for an emptied list would prove nothing.
  Editor().CloseUp(false);
  Type(u"E");
  ASSERT_NE(Editor().ChangeTimer(), nullptr);
  Roll().Calls.clear();
  fGrid->GridAction(3);
  EXPECT_EQ(fGrid->SelectedColumn(), fName);
  EXPECT_EQ(Editor().ChangeTimer(), nullptr);
  EXPECT_EQ(List()->ItemCount(), 0);
  Pause(600);
  EXPECT_FALSE(ListShown());
  EXPECT_TRUE(ItemCalls().empty());
}

TEST_F(MultiGridWhisperer, NoObjectRowAndEmptyIDsAreNeverWritten) {
  for (const char16_t* id : {u"0000000000", u"", u"  "}) {
    // Hands the item straight to the editor, past the list, so the refusal checked here is the
    // editor's own.
    Editor().ApplyWhispererItem(Ref<IKxWhispererItem>(
        static_cast<IKxWhispererItem*>(MakeRef<TKxWhispererItemAutoComplete>(id, u"XXX", u"").get())));
    EXPECT_EQ(CurID(), u"0000000001") << StringToUtf8(id);
  }
  Editor().ApplyWhispererItem(nullptr);
  // The roll's "no object" row offered as the only suggestion is not taken either.
  Type(u"X");
  EXPECT_FALSE(Editor().RollChildKey(VK_DOWN));
  EXPECT_EQ(ItemCalls().back(), u"Items X first");
  EXPECT_EQ(CurID(), u"0000000001");
}

TEST_F(MultiGridWhisperer, AChoiceIsWrittenAfterTheEditorServedALookupList) {
  // The editor is shared: a lookup column makes it drop its lookup list before the roll cell again.
  AddMultiGridColumn<TKxMultiGridColumn>(fGrid, fColumns, u"COUNTRY", 2, 100);
  // Two steps lead from the roll column over NAME to COUNTRY; the two GridAction(2) calls further
  // down lead back.
  fGrid->GridAction(3);
  fGrid->GridAction(3);
  ASSERT_EQ(Editor().EditStyle(), TKxEditStyle::esDataList);
  Editor().DropDownList();
  ASSERT_TRUE(Editor().ListVisible());
  Editor().CloseUpList(false);
  fGrid->GridAction(2);
  fGrid->GridAction(2);
  ASSERT_TRUE(Editor().IsRollCell());
  Type(u"USD");
  Pause(600);
  ASSERT_TRUE(ListShown());
  Key(VK_RETURN);
  EXPECT_EQ(CurID(), u"0000000002");
}

TEST_F(MultiGridWhisperer, AFailingSearchStillReportsItsEndAndPassesOn) {
  Type(u"U");
  Roll().Raise = true;
  fProfiler->calls.clear();
  // Called directly so that the roll's exception reaches the test instead of passing through the
  // message loop.
  EXPECT_THROW(Editor().ProcessChangeTimer(Editor().ChangeTimer()), Exception);
  EXPECT_EQ(EditorBrackets(), (std::vector<std::string>{"Enter TKxInplaceEdit.ProcessChangeTimer",
                                                         "Exit TKxInplaceEdit.ProcessChangeTimer"}));
  EXPECT_EQ(Editor().ChangeTimer(), nullptr);
}

TEST_F(MultiGridWhisperer, ARollWithoutSuggestionsIsAPlainButtonCell) {
  // Suggestions are switched off while the editor already stands on the cell, so edit mode is left
  // and entered again to set the editor up anew.
  Roll().Whisper = false;
  fGrid->SetEditMode(false);
  fGrid->SetEditMode(true);
  Type(u"US");
  EXPECT_EQ(Editor().Popup(), nullptr);
  EXPECT_EQ(Editor().ChangeTimer(), nullptr);
  Pause(600);
  EXPECT_TRUE(ItemCalls().empty());
  Key(VK_DOWN);
  EXPECT_EQ(fData.RecNo(), 2) << "the arrow is the grid's";
}

TEST_F(MultiGridWhisperer, LeavingTheEditorStopsTheSearch) {
  Type(u"U");
  ASSERT_NE(Editor().ChangeTimer(), nullptr);
  // The message is delivered by hand; no other control has to take the focus for the search to be
  // dropped.
  Editor().Perform(WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(Editor().ChangeTimer(), nullptr);
  Pause(600);
  EXPECT_TRUE(ItemCalls().empty());
}

TEST_F(MultiGridWhisperer, RendersTheOpenSuggestionList) {
  Type(u"US");
  Pause(600);
  ASSERT_TRUE(ListShown());
  // Setting KX_RENDER_KEEP to a folder keeps the pictures there; without it they go to the test's
  // temporary folder.
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::filesystem::path folder = keep != nullptr ? keep : ::testing::TempDir();
  // The list is a window of its own, floating under the cell.
  const std::string file = (folder / "kx-multigrid-roll-suggestions.png").string();
  RenderFormToPng(*fForm, String(file.begin(), file.end()));
  EXPECT_TRUE(std::filesystem::exists(file));
  const std::string list = (folder / "kx-multigrid-roll-suggestions-list.png").string();
  RenderFormToPng(*List(), String(list.begin(), list.end()));
  EXPECT_TRUE(std::filesystem::exists(list));
  const TPoint cell = Editor().ClientToScreen(Point(0, Editor().Height()));
  EXPECT_EQ(List()->BoundsRect().TopLeft(), cell) << "the list opens under the cell";
}

}  // namespace
}  // namespace kx::test::mg_whisper
