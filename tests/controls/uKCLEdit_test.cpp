/*
 * Drives the styled edit through its popup, keyboard, focus, clipboard and data link and checks
 * both the outcome and the hooks that ran on the way. Most tests use a spy subclass that logs
 * hooks and can change their answers; the fixture shows it focused on a form, beside a plain edit
 * to move the focus to. A two-record data set stands ready but is connected only when a test binds
 * it. The log grows from the start, so a test that compares it whole clears it just before the
 * step in question. The last tests render a date edit with its calendar and click in it.
 */
#include "controls/uKCLEdit.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "controls/uHelperTControl.h"
#include "fakes/ArrayDataSet.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Variants.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/SystemServices.h"

namespace kx::test {
namespace {

// An edit that records every hook it runs, with switches for the hooks' answers.
class TSpyEdit : public TKCLCustEdit {
 public:
  using TKCLCustEdit::TKCLCustEdit;
  // Entries stand in call order. An override that logs does so before it calls the base class, so
  // an outer hook comes before those it triggers, and a hook whose base version raises still
  // leaves its entry.
  std::vector<std::string> log;
  bool makePopup = true;
  int popupsMade = 0;
  bool canExit = true;
  bool changePending = false;
  bool selectAllAfterCloseUp = false;
  bool defaultAccept = false;
  bool valid = true;
  std::function<void()> validate;  // run by UpdateDataValidate before the mask check

  void Log(const std::string& AText) { log.push_back(AText); }
  int Count(const std::string& AText) const {
    return static_cast<int>(std::count(log.begin(), log.end(), AText));
  }
  bool Has(const std::string& AText) const { return Count(AText) > 0; }

  void DataFieldChanged() override { Log("DataFieldChanged"); }
  void DataSourceChanged() override { Log("DataSourceChanged"); }
  // The injected function runs between the log entry and the base check. If it throws, the base
  // class's validation is skipped and the exception travels on through the edit's own write-back.
  void UpdateDataValidate() override {
    Log("UpdateDataValidate");
    if (validate) validate();
    TKCLCustEdit::UpdateDataValidate();
  }
  void UpdateData() override {
    Log("UpdateData");
    TKCLCustEdit::UpdateData();
  }
  void BeforeActiveChange() override { Log("BeforeActiveChange"); }
  void ActiveChange() override { Log("ActiveChange"); }
  void BeforeDataChange() override { Log("BeforeDataChange"); }
  void DataChange() override {
    Log("DataChange");
    TKCLCustEdit::DataChange();
  }
  void BeforeEditingChange() override { Log("BeforeEditingChange"); }
  void EditingChange() override {
    Log("EditingChange");
    TKCLCustEdit::EditingChange();
  }
  // A refused request counts as well, since the counter goes up before the null return. The popup
  // is owned by the edit, and its width of 100 differs from the edit's 120, so a test can tell
  // whose size is used.
  TKCLPopupWindow* CreatePopup() override {
    Log("CreatePopup");
    ++popupsMade;
    if (!makePopup) return nullptr;
    auto* popup = new TKCLPopupWindow(this);
    popup->SetBounds(0, 0, 100, 80);
    return popup;
  }
  void BeforeDropDown() override { Log("BeforeDropDown"); }
  void BeforeCloseUp() override { Log(IsPopupVisible() ? "BeforeCloseUp shown" : "BeforeCloseUp hidden"); }
  bool SelectAllAfterCloseUp() override { return selectAllAfterCloseUp; }
  // The word quiet records that the whisperer flag was up at this moment. It is down again when
  // CloseUp returns, so a check after the call could not see it.
  void BeforeSelectAll() override {
    Log(DisableWhispererWindowUpdate() ? "BeforeSelectAll quiet" : "BeforeSelectAll");
  }
  void CloseUp(bool AAccept) override {
    Log(AAccept ? "CloseUp accept" : "CloseUp reject");
    TKCLCustEdit::CloseUp(AAccept);
  }
  bool DefaultCloseUpAccept() override { return defaultAccept; }
  bool IsChangePending() override { return changePending; }
  bool IsValidChar(char16_t AKey) override { return valid && TKCLCustEdit::IsValidChar(AKey); }
  bool CanExit() override {
    Log("CanExit");
    return canExit;
  }
  void UpdateAppearance() override { Log("UpdateAppearance"); }
  void CheckCursor() override { Log("CheckCursor"); }
  void ClipboardEditFailed() override { Log("ClipboardEditFailed"); }
  void AfterPaste() override { Log("AfterPaste"); }
  void AfterCut() override { Log("AfterCut"); }
  void AfterUndo() override { Log("AfterUndo"); }
  void AfterClear() override { Log("AfterClear"); }
  void BeforePaste() override {
    Log("BeforePaste");
    TKCLCustEdit::BeforePaste();
  }
  void BeforeCut() override {
    Log("BeforeCut");
    TKCLCustEdit::BeforeCut();
  }
  void BeforeUndo() override {
    Log("BeforeUndo");
    TKCLCustEdit::BeforeUndo();
  }
  void BeforeClear() override {
    Log("BeforeClear");
    TKCLCustEdit::BeforeClear();
  }
  void AfterTextChangedByClipboard() override { Log("AfterTextChangedByClipboard"); }
  void BeforeExitUpdate() override { Log("BeforeExitUpdate"); }
};

// A data set whose protection hides the fields named in Hidden.
class TEditDataSet : public test::TArrayDataSet, public IKxDatasetDataProtection {
 public:
  // Its own protection interface is tried first, everything else falls to the array data set. The
  // two counting functions below return -1 and count nothing, because the fixture holds the object
  // as a member and its life must not depend on references.
  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override {
    if (FindInterface<TEditDataSet, IKxDatasetDataProtection>(this, AIID, AObj)) return S_OK;
    return TArrayDataSet::QueryInterface(AIID, AObj);
  }
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }
  bool Accessible(const String& AFieldName, const String&) override { return Hidden.count(AFieldName) == 0; }
  bool AccessibleByField(TField* AField) override { return Hidden.count(AField->FieldName()) == 0; }
  std::set<String> Hidden;
};

// TearDown frees the form before the data source and the data set, which are members, go away. The
// edit can therefore let go of its link while both still exist.
class EditTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // Beeps and clipboard are kept outside the fixture object, so what an earlier test left there
    // has to be cleared.
    ClearRecordedBeeps();
    ResetClipboard();
    // The fields differ on purpose: the integer aligns right and refuses letters, the size 10 of
    // Name becomes the edit's maximum length, and Secret is the one the protection tests hide.
    data.FieldDefs().Add(u"ID", ftInteger);
    data.FieldDefs().Add(u"Name", ftString, 10);
    data.FieldDefs().Add(u"Secret", ftString, 20);
    data.Open();
    data.AppendRecord({1, String(u"One"), String(u"s1")});
    data.AppendRecord({2, String(u"Two"), String(u"s2")});
    data.First();
    source.SetDataSet(&data);
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 320, 200);
    edit = new TSpyEdit(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(20, 20, 120, 21);
    other = new TEdit(form.get());
    other->SetParent(form.get());
    other->SetBounds(20, 60, 120, 21);
    // The dialog keys the form receives.
    auto original = form->WindowProc;
    // Wraps the form's window procedure: dialog keys are noted, and each message still goes on to
    // the old procedure. That one is captured by value, because the local variable ends with
    // SetUp.
    form->WindowProc = [this, original](TMessage& AMessage) {
      if (AMessage.Msg == CM_DIALOGKEY) dialogKeys.push_back({AMessage.WParam, AMessage.LParam});
      original(AMessage);
    };
    form->Show();
    edit->SetFocus();
  }
  void TearDown() override {
    form.reset();
    ControlsTest::TearDown();
  }
  void Bind(const String& AField) {
    edit->SetDataSource(&source);
    edit->SetDataField(AField);
  }
  TKCLPopupWindow* DropDown(bool ADisableEdit = false) {
    edit->DropDown(ADisableEdit);
    return edit->GetPopup();
  }
  TEditDataSet data;
  TDataSource source{nullptr};
  std::unique_ptr<TForm> form;
  TSpyEdit* edit = nullptr;
  TEdit* other = nullptr;
  std::vector<std::pair<WPARAM, LPARAM>> dialogKeys;
};

// ---- Construction and the hooks ----

// The slot a virtual member function has in the table: the Itanium ABI stores 1 + its byte
// offset in the member pointer's first word.
template <typename M>
std::ptrdiff_t TableSlot(M AMember) {
  // The two words are the function word and the adjustment of the object pointer; with any other
  // size the first word could not be read this way. A non-virtual function has its address there
  // instead of an odd number.
  static_assert(sizeof(M) == 2 * sizeof(std::ptrdiff_t));
  std::ptrdiff_t raw[2];
  std::memcpy(raw, &AMember, sizeof raw);
  return raw[0];
}

TEST(KCLCustEditHooks, TheThirtySevenHooksAreVirtualInTheirFixedOrder) {
  using E = TKCLCustEdit;
  const std::ptrdiff_t slots[] = {
      TableSlot(&E::DataFieldChanged),     TableSlot(&E::DataSourceChanged),     TableSlot(&E::ReservedFlag),
      TableSlot(&E::UpdateDataValidate),   TableSlot(&E::UpdateData),            TableSlot(&E::BeforeActiveChange),
      TableSlot(&E::ActiveChange),         TableSlot(&E::BeforeDataChange),      TableSlot(&E::DataChange),
      TableSlot(&E::BeforeEditingChange),  TableSlot(&E::EditingChange),         TableSlot(&E::SetEditReadOnly),
      TableSlot(&E::CreatePopup),          TableSlot(&E::BeforeDropDown),        TableSlot(&E::BeforeCloseUp),
      TableSlot(&E::SelectAllAfterCloseUp), TableSlot(&E::BeforeSelectAll),      TableSlot(&E::IsPopupVisible),
      TableSlot(&E::DropDown),             TableSlot(&E::CloseUp),               TableSlot(&E::DefaultCloseUpAccept),
      TableSlot(&E::IsChangePending),      TableSlot(&E::IsValidChar),           TableSlot(&E::CanExit),
      TableSlot(&E::UpdateAppearance),     TableSlot(&E::CheckCursor),           TableSlot(&E::ClipboardEditFailed),
      TableSlot(&E::AfterPaste),           TableSlot(&E::AfterCut),              TableSlot(&E::AfterUndo),
      TableSlot(&E::AfterClear),           TableSlot(&E::BeforePaste),           TableSlot(&E::BeforeCut),
      TableSlot(&E::BeforeUndo),           TableSlot(&E::BeforeClear),           TableSlot(&E::AfterTextChangedByClipboard),
      TableSlot(&E::BeforeExitUpdate),
  };
  ASSERT_EQ(std::size(slots), 37u);
  // Odd means virtual. Neighbours must lie one pointer apart: with 8-byte pointers, offsets 80 and
  // 88 read as 81 and 89, a difference of 8. Moving a hook, or declaring another virtual function
  // between two of them, changes a difference and fails here.
  for (std::size_t i = 0; i < std::size(slots); ++i) {
    EXPECT_EQ(slots[i] % 2, 1) << "hook " << i << " is virtual";
    if (i > 0) {
      EXPECT_EQ(slots[i] - slots[i - 1], static_cast<std::ptrdiff_t>(sizeof(void*))) << "hook " << i;
    }
  }
}

TEST_F(EditTest, ANewEditHasNoLinkAndNoPopupAndSelectsNothingOnEnter) {
  // Uses the class itself and not the spy, whose overrides would hide the defaults. GetPopup gives
  // null because the plain class makes no popup.
  TKCLCustEdit plain(nullptr);
  EXPECT_TRUE(plain.ControlStyle().Contains(csReplicatable));
  EXPECT_FALSE(plain.AutoSelectOnEnter());
  EXPECT_TRUE(plain.ShowFrameOnFocus());
  EXPECT_TRUE(plain.ForcedFocusOnPopupClose());
  EXPECT_FALSE(plain.DisableWhispererWindowUpdate());
  EXPECT_EQ(plain.DataLink(), nullptr);
  EXPECT_EQ(plain.GetPopup(), nullptr);
  EXPECT_FALSE(plain.PopupVisible());
  EXPECT_FALSE(plain.ReservedFlag());
  EXPECT_EQ(plain.Perform(WM_GETDLGCODE), 0x85);
}

// ---- Popup life ----

TEST_F(EditTest, ThePopupIsMadeOnceAndItsCloseUpRunsTheEditsVirtualCloseUp) {
  // GetPopup makes the popup on first use and keeps it. FreePopup drops it, so the next call asks
  // CreatePopup again and the counter goes from 1 to 2. The popup's own DoCloseUp comes back to
  // the edit's virtual CloseUp, so overrides see it.
  TKCLPopupWindow* popup = edit->GetPopup();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(edit->GetPopup(), popup);
  EXPECT_EQ(edit->popupsMade, 1);
  EXPECT_TRUE(edit->IsParentOf(popup));
  popup->DoCloseUp(true);
  EXPECT_TRUE(edit->Has("CloseUp accept"));
  edit->FreePopup();
  EXPECT_NE(edit->GetPopup(), nullptr);
  EXPECT_EQ(edit->popupsMade, 2);
  // Without a popup from CreatePopup nothing drops down, and it is asked again next time.
  edit->FreePopup();
  edit->makePopup = false;
  edit->DropDown(false);
  EXPECT_EQ(edit->GetPopup(), nullptr);
  EXPECT_FALSE(edit->Has("BeforeDropDown"));
}

TEST_F(EditTest, ThePopupDropsDownBelowTheEditOnlyForAWritableEnabledFocusedEditOnce) {
  struct TCase {
    const char* Name;
    std::function<void()> Prepare;
  };
  const TCase refusals[] = {
      {"read-only", [&] { edit->SetReadOnly(true); }},
      {"disabled", [&] { edit->SetEnabled(false); }},
      {"unfocused", [&] { other->SetFocus(); }},
  };
  for (const TCase& c : refusals) {
    SCOPED_TRACE(c.Name);
    c.Prepare();
    edit->log.clear();
    edit->DropDown(false);
    EXPECT_FALSE(edit->PopupVisible());
    EXPECT_FALSE(edit->Has("BeforeDropDown"));
    // Undoes all three preparations, whichever was made, so that each refusal has a single cause.
    edit->SetReadOnly(false);
    edit->SetEnabled(true);
    edit->SetFocus();
  }
  edit->log.clear();
  TKCLPopupWindow* popup = DropDown();
  EXPECT_TRUE(edit->PopupVisible());
  EXPECT_EQ(edit->Count("BeforeDropDown"), 1);
  const TPoint below = edit->ClientToScreen(Point(0, edit->Height()));
  EXPECT_EQ(popup->Left(), edit->ClientToScreen(Point(0, 0)).X);
  EXPECT_EQ(popup->Top(), below.Y);
  EXPECT_EQ(popup->Width(), 100);
  // Not twice.
  edit->DropDown(false);
  EXPECT_EQ(edit->Count("BeforeDropDown"), 1);
  EXPECT_TRUE(edit->Focused());
}

TEST_F(EditTest, WhileAPopupThatDisablesEditingIsOpenTheWindowIsReadOnlyAndTheCaretHidden) {
  edit->SetText(u"abc");
  edit->RecreateCaret();
  EXPECT_TRUE(CaretVisible());
  DropDown(true);
  EXPECT_TRUE(edit->DisableEditOnPopup());
  // Asks the inherited property, which holds the state of the window; the edit's own ReadOnly
  // follows other rules. Closing must take the window state back, leave the base value alone and
  // return the caret to the edit.
  EXPECT_TRUE(edit->TCustomEdit::ReadOnly());
  EXPECT_FALSE(edit->ReadOnly() && !edit->TCustomEdit::ReadOnly());
  EXPECT_FALSE(CaretVisible());
  edit->CloseUp(true);
  EXPECT_FALSE(edit->PopupVisible());
  EXPECT_FALSE(edit->TCustomEdit::ReadOnly());
  EXPECT_FALSE(edit->BaseReadOnly());
  EXPECT_EQ(CaretOwner(), edit->Handle());
  EXPECT_TRUE(CaretVisible());
}

// A control that records WM_CANCELMODE while it holds the capture.
class TCaptureHolder : public TEdit {
 public:
  using TEdit::TEdit;
  int cancels = 0;

 protected:
  void Dispatch(TMessage& AMessage) override {
    if (AMessage.Msg == WM_CANCELMODE) ++cancels;
    TEdit::Dispatch(AMessage);
  }
};

TEST_F(EditTest, CloseUpCancelsTheCaptureHidesThePopupAndSelectsAllOnlyWhenAccepting) {
  auto* holder = new TCaptureHolder(form.get());
  holder->SetParent(form.get());
  edit->SetText(u"abc");
  edit->selectAllAfterCloseUp = true;
  DropDown();
  // With the capture held elsewhere, closing has to send that control WM_CANCELMODE, exactly once.
  SetCaptureControl(holder);
  edit->log.clear();
  edit->CloseUp(true);
  EXPECT_EQ(holder->cancels, 1);
  // The order is part of the check: the hook before closing still finds the popup shown, and
  // selecting comes last, with the whisperer flag raised around it.
  EXPECT_EQ(edit->log, (std::vector<std::string>{"CloseUp accept", "BeforeCloseUp shown", "BeforeSelectAll quiet"}));
  EXPECT_EQ(edit->SelLength(), 3);
  EXPECT_FALSE(edit->DisableWhispererWindowUpdate());
  SetCaptureControl(nullptr);

  // Rejecting selects nothing.
  DropDown();
  edit->SetSel(1, 1);
  edit->CloseUp(false);
  EXPECT_EQ(edit->SelLength(), 0);
  // Without SelectAllAfterCloseUp nothing is selected either.
  edit->selectAllAfterCloseUp = false;
  DropDown();
  edit->CloseUp(true);
  EXPECT_EQ(edit->SelLength(), 0);
}

TEST_F(EditTest, CloseUpWithoutAPopupSelectsAllOnlyWhileAChangeIsPending) {
  edit->SetText(u"abc");
  edit->selectAllAfterCloseUp = true;
  // With no popup shown, selecting needs both an accepting call and a pending change: accepting
  // alone gives 0, pending with a rejecting call gives 0, both together give 3.
  edit->CloseUp(true);
  EXPECT_EQ(edit->SelLength(), 0);
  EXPECT_FALSE(edit->Has("BeforeCloseUp shown"));
  edit->changePending = true;
  edit->CloseUp(false);
  EXPECT_EQ(edit->SelLength(), 0);
  edit->CloseUp(true);
  EXPECT_EQ(edit->SelLength(), 3);
}

TEST_F(EditTest, AFailureWhileGivingTheFocusBackIsSwallowed) {
  // Another styled edit holds the focus with an unfinished mask: leaving it raises.
  auto* masked = new TKCLCustEdit(form.get());
  masked->SetParent(form.get());
  masked->SetTop(100);
  masked->SetEditMask(u"000;1;_");
  masked->SetFocus();
  TKCLPopupWindow* popup = edit->GetPopup();
  // Shown directly, since DropDown refuses an edit without the focus. CloseUp then tries to focus
  // the edit and the masked one raises on being left; even so the popup must be hidden and the
  // focus flag restored.
  popup->Show(Point(10, 10));
  EXPECT_NO_THROW(edit->CloseUp(true));
  EXPECT_FALSE(popup->Visible());
  EXPECT_TRUE(edit->ForcedFocusOnPopupClose());
  EXPECT_TRUE(masked->Focused());
}

TEST_F(EditTest, CancelModeFromTheEditClosesThePopupButFromInsideThePopupItDoesNot) {
  TKCLPopupWindow* popup = DropDown();
  auto* inner = new TEdit(popup);
  inner->SetParent(popup);
  // LParam carries the control the cancel came from, cast to TControl first so that the bare
  // address in the message is that of a TControl. The popup and what lies inside it leave it open.
  // The edit itself and other controls close it, and DefaultCloseUpAccept chooses between
  // accepting and rejecting.
  edit->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(static_cast<TControl*>(popup)));
  edit->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(static_cast<TControl*>(inner)));
  EXPECT_TRUE(edit->PopupVisible());
  edit->defaultAccept = true;
  edit->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(static_cast<TControl*>(edit)));
  EXPECT_FALSE(edit->PopupVisible());
  EXPECT_TRUE(edit->Has("CloseUp accept"));
  DropDown();
  edit->defaultAccept = false;
  edit->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(static_cast<TControl*>(other)));
  EXPECT_FALSE(edit->PopupVisible());
  EXPECT_TRUE(edit->Has("CloseUp reject"));
}

TEST_F(EditTest, LosingTheFocusValidatesTheMaskFirstThenClosesThePopupWithoutTakingTheFocusBack) {
  edit->SetEditMask(u"00;1;_");
  DropDown();
  // The mask is checked before the popup is closed, so a failure leaves the popup as it was. Once
  // both digits are filled in, the popup closes with a rejection and the focus stays where it
  // went, although the flag for taking it back reads true again afterwards.
  EXPECT_THROW(other->SetFocus(), EDBEditError);
  EXPECT_TRUE(edit->PopupVisible()) << "an unfinished mask keeps the popup open";
  edit->SetFocus();
  edit->SetEditText(u"12");
  other->SetFocus();
  EXPECT_FALSE(edit->PopupVisible());
  EXPECT_TRUE(edit->Has("CloseUp reject"));
  EXPECT_TRUE(other->Focused());
  EXPECT_TRUE(edit->ForcedFocusOnPopupClose());
}

// ---- Keyboard ----

TEST_F(EditTest, EnterAndEscReachTheFormAsDialogKeysWithoutAPopup) {
  edit->SetText(u"abc");
  TKeyInjector::KeyStroke(VK_RETURN);
  TKeyInjector::KeyStroke(VK_ESCAPE);
  ProcessMessages();
  EXPECT_EQ(dialogKeys, (std::vector<std::pair<WPARAM, LPARAM>>{{13, 0}, {27, 0}}));
  EXPECT_EQ(edit->Count("CanExit"), 1) << "asked on Enter, its answer unused";
  EXPECT_TRUE(RecordedBeeps().empty());
  EXPECT_EQ(edit->Text(), u"abc");
  // Ctrl+Enter without a popup is an ordinary key.
  edit->Perform(WM_CHAR, 10);
  ProcessMessages();
  EXPECT_EQ(dialogKeys.size(), 2u);
}

TEST_F(EditTest, WithAPopupEnterAndCtrlEnterCloseAcceptingAndEscRejecting) {
  const struct {
    char16_t Key;
    const char* Expected;
  } cases[] = {{13, "CloseUp accept"}, {10, "CloseUp accept"}, {27, "CloseUp reject"}};
  for (const auto& c : cases) {
    DropDown();
    edit->log.clear();
    // Sent straight to the edit as a character. CloseUp has to be the first hook in the log, and
    // the form hears of no dialog key afterwards: closing the popup uses the key up.
    edit->Perform(WM_CHAR, c.Key);
    EXPECT_FALSE(edit->PopupVisible());
    EXPECT_EQ(edit->log.front(), c.Expected);
  }
  ProcessMessages();
  EXPECT_TRUE(dialogKeys.empty());
}

// A popup that records the keys the edit hands it.
class TKeyPopup : public TKCLPopupWindow {
 public:
  using TKCLPopupWindow::TKCLPopupWindow;
  std::vector<std::uint16_t> keys;
  void KeyDown(std::uint16_t& AKey, TShiftState) override { keys.push_back(AKey); }
};
class TKeyPopupEdit : public TKCLCustEdit {
 public:
  using TKCLCustEdit::TKCLCustEdit;
  TKCLPopupWindow* CreatePopup() override {
    auto* popup = new TKeyPopup(this);
    popup->SetBounds(0, 0, 50, 50);
    return popup;
  }
};

TEST_F(EditTest, AnOpenPopupTakesTheKeyDownsInsteadOfTheEdit) {
  auto* keyed = new TKeyPopupEdit(form.get());
  keyed->SetParent(form.get());
  keyed->SetText(u"abc");
  keyed->SetFocus();
  // With the caret at the end of abc, Left and then Delete would leave ab with the caret at 2 if
  // the edit handled them. Text and caret staying as they are shows that only the popup got the
  // keys.
  keyed->SetSel(3, 3);
  keyed->DropDown(false);
  TKeyInjector::KeyDown(VK_LEFT);
  TKeyInjector::KeyDown(VK_DELETE);
  EXPECT_EQ(static_cast<TKeyPopup*>(keyed->GetPopup())->keys, (std::vector<std::uint16_t>{VK_LEFT, VK_DELETE}));
  EXPECT_EQ(keyed->CaretPos(), 3);
  EXPECT_EQ(keyed->Text(), u"abc");
}

TEST_F(EditTest, EnterWritesThePendingRecordChange) {
  Bind(u"Name");
  TKeyInjector::TypeText(u"X");
  ASSERT_EQ(data.State(), dsEdit);
  TKeyInjector::KeyStroke(VK_RETURN);
  EXPECT_EQ(data.FieldByName(u"Name")->AsString(), edit->Text());
  // Rules out that both sides match merely because nothing was typed.
  EXPECT_NE(edit->Text(), u"One");
  EXPECT_EQ(data.State(), dsEdit) << "written into the record, not posted";
  EXPECT_TRUE(RecordedBeeps().empty());
}

// ---- Focus ----

TEST_F(EditTest, EnteringMarksTheEditFocusedAndAutoSelectOnEnterSelectsAfterTheFocusChange) {
  // Switches off the inherited selecting on entry, so a selection can come from AutoSelectOnEnter
  // only. That one works through a posted message: the length is 0 until the queue has been worked
  // off, then 3.
  edit->AutoSelect = false;
  edit->SetText(u"abc");
  other->SetFocus();
  EXPECT_FALSE(edit->IsFocused());
  edit->log.clear();
  edit->SetAutoSelectOnEnter(true);
  edit->SetFocus();
  EXPECT_TRUE(edit->IsFocused());
  EXPECT_TRUE(edit->Has("UpdateAppearance"));
  EXPECT_EQ(edit->SelLength(), 0) << "posted, not done at once";
  ProcessMessages();
  EXPECT_EQ(edit->SelLength(), 3);
  other->SetFocus();
  edit->SetSel(0, 0);
  edit->SetAutoSelectOnEnter(false);
  edit->SetFocus();
  ProcessMessages();
  EXPECT_EQ(edit->SelLength(), 0);
}

// IsFocused is the edit's own mark, not the window focus, and it takes an accepted exit to clear
// it. Leaving a read-only edit skips the exit handling, so the mark stays although the focus has
// moved on; the writable run clears it.
TEST_F(EditTest, LeavingAReadOnlyEditRunsNoExitHandling) {
  int exits = 0;
  struct TCounter {
    void Hit(void*) { ++*Count; }
    int* Count;
  } counter{&exits};
  edit->OnExit = TNotifyEvent::Of<&TCounter::Hit>(&counter);
  edit->SetReadOnly(true);
  edit->log.clear();
  other->SetFocus();
  EXPECT_TRUE(other->Focused());
  EXPECT_FALSE(edit->Has("CanExit"));
  EXPECT_FALSE(edit->Has("CheckCursor"));
  EXPECT_EQ(exits, 0);
  EXPECT_TRUE(edit->IsFocused()) << "no accepted exit";
  // A writable edit runs it all.
  edit->SetReadOnly(false);
  edit->SetFocus();
  edit->log.clear();
  other->SetFocus();
  // Losing the window focus closes up first (nothing is open), then the exit runs.
  EXPECT_EQ(edit->log, (std::vector<std::string>{"CloseUp reject", "CanExit", "BeforeExitUpdate", "CheckCursor",
                                                 "UpdateAppearance"}));
  EXPECT_EQ(exits, 1);
  EXPECT_FALSE(edit->IsFocused());
}

TEST_F(EditTest, WhenCanExitRefusesTheEditKeepsTheFocusWithItsTextSelected) {
  edit->SetText(u"abc");
  edit->canExit = false;
  // The call returns normally, but the focus has bounced back to the edit. The form's active
  // control and its focused control are both checked, since one could be restored without the
  // other.
  other->SetFocus();
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(form->ActiveControl(), edit);
  EXPECT_EQ(form->FocusedControl(), edit);
  EXPECT_EQ(edit->SelLength(), 3);
  EXPECT_TRUE(edit->IsFocused());
  edit->canExit = true;
  other->SetFocus();
  EXPECT_TRUE(other->Focused());
  EXPECT_EQ(form->ActiveControl(), other);
}

TEST_F(EditTest, TheRecordUpdateOnExitSwallowsASilentAbortAndRaisesOtherErrorsAfterRefocusing) {
  Bind(u"Name");
  TKeyInjector::TypeText(u"X");
  // Runs inside the record update made on leaving. A silent abort lets the focus move on, while a
  // database error reaches the caller, after the edit has taken the focus back and selected its
  // text.
  edit->validate = [] { throw EAbort(SOperationAborted); };
  other->SetFocus();
  EXPECT_TRUE(other->Focused());

  edit->SetFocus();
  TKeyInjector::TypeText(u"Y");
  edit->validate = [] { throw EDatabaseError(u"broken"); };
  EXPECT_THROW(other->SetFocus(), EDatabaseError);
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(edit->SelLength(), static_cast<int>(edit->Text().size()));
}

// ---- Clipboard ----

TEST_F(EditTest, ClipboardMessagesOfAnUnboundEditTellTheChange) {
  struct TCase {
    std::uint32_t Msg;
    const char* Before;
    String Expected;
  };
  const TCase cases[] = {
      {WM_PASTE, "BeforePaste", u"aPASTEc"},
      {WM_CUT, "BeforeCut", u"ac"},
      {WM_CLEAR, "BeforeClear", u"ac"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Before);
    Clipboard().SetAsText(u"PASTE");
    edit->SetText(u"abc");
    // The arguments are start and end: 1 to 2 covers only the b, so pasting gives aPASTEc and
    // cutting gives ac.
    edit->SetSel(1, 2);
    edit->log.clear();
    edit->Perform(c.Msg);
    EXPECT_EQ(edit->Text(), c.Expected);
    // The exact list also shows that AfterPaste, AfterCut and AfterClear do not run here: an
    // unbound edit reports through AfterTextChangedByClipboard. For pasting, a bound edit does the
    // reverse, as a test further down shows.
    EXPECT_EQ(edit->log, (std::vector<std::string>{c.Before, "AfterTextChangedByClipboard", "UpdateAppearance"}));
  }
  edit->log.clear();
  edit->Perform(WM_UNDO);
  EXPECT_EQ(edit->Text(), u"abc");
  EXPECT_EQ(edit->log, (std::vector<std::string>{"BeforeUndo", "AfterTextChangedByClipboard", "UpdateAppearance"}));
}

TEST_F(EditTest, PasteIntoAReadOnlyEditDoesNothing) {
  Clipboard().SetAsText(u"PASTE");
  edit->SetText(u"abc");
  edit->SetReadOnly(true);
  // The refusal comes as a silent exception and not as a plain return, so a caller that sends one
  // of these messages has to expect it.
  for (std::uint32_t msg : {WM_PASTE, WM_CUT, WM_UNDO, WM_CLEAR}) EXPECT_THROW(edit->Perform(msg), EAbort);
  EXPECT_EQ(edit->Text(), u"abc");
  EXPECT_FALSE(edit->Has("AfterTextChangedByClipboard"));
  EXPECT_TRUE(RecordedBeeps().empty());
}

TEST_F(EditTest, AFailingPasteLeavesTheOldTextSelectedAndCallsClipboardEditFailed) {
  Clipboard().SetAsText(u"PASTE");
  edit->SetText(u"abc");
  edit->SetSel(3, 3);
  other->SetFocus();
  // Makes the next opening of the clipboard fail. The edit deals with it alone: nothing is thrown,
  // the old text is selected where the selection had been empty, and the focus comes over from the
  // other edit.
  FailClipboardOpens(1);
  EXPECT_NO_THROW(edit->Perform(WM_PASTE));
  EXPECT_EQ(edit->Text(), u"abc");
  EXPECT_EQ(edit->SelLength(), 3);
  EXPECT_TRUE(edit->Focused());
  EXPECT_TRUE(edit->Has("ClipboardEditFailed"));
  EXPECT_FALSE(edit->Has("AfterTextChangedByClipboard"));
}

TEST_F(EditTest, ABoundEditPastesOnlyWhenTheDataSetEntersEditMode) {
  Bind(u"Name");
  Clipboard().SetAsText(u"P");
  edit->SetSel(0, 0);
  edit->Perform(WM_PASTE);
  EXPECT_EQ(data.State(), dsEdit);
  EXPECT_EQ(edit->Text(), u"POne");
  EXPECT_TRUE(edit->Has("AfterPaste"));
  EXPECT_FALSE(edit->Has("AfterTextChangedByClipboard"));
  data.Cancel();
  // A data set that cannot enter edit mode stops the paste before the text changes. The Cancel
  // before it has brought back One.
  data.ReadOnlySet = true;
  edit->log.clear();
  edit->Perform(WM_PASTE);
  EXPECT_EQ(edit->Text(), u"One");
  EXPECT_FALSE(edit->Has("AfterPaste"));
}

// ---- Data binding ----

TEST_F(EditTest, TheLinkIsMadeOnTheFirstBindingAndItsNoticesReachTheMainHooksOnlyWhenDataAware) {
  EXPECT_EQ(edit->DataLink(), nullptr);
  edit->SetDataField(u"Name");
  ASSERT_NE(edit->DataLink(), nullptr);
  EXPECT_EQ(edit->DataLink()->Control(), edit);
  EXPECT_TRUE(edit->Has("DataFieldChanged"));
  // A field name without a source does not count as linked yet. The link object, however, exists
  // from the first of the two calls on.
  EXPECT_FALSE(edit->IsDataLinked());
  edit->log.clear();
  edit->SetDataSource(&source);
  EXPECT_TRUE(edit->Has("DataSourceChanged"));
  EXPECT_TRUE(edit->Has("BeforeActiveChange"));
  EXPECT_TRUE(edit->Has("ActiveChange"));
  EXPECT_TRUE(edit->Has("DataChange"));
  EXPECT_TRUE(edit->IsDataLinked());
  EXPECT_EQ(edit->Text(), u"One");
  EXPECT_EQ(edit->Perform(CM_GETDATALINK), reinterpret_cast<LRESULT>(static_cast<TDataLink*>(edit->DataLink())));
  // Unbound by field name: the Before hooks still hear every notice.
  edit->SetDataField(String());
  edit->log.clear();
  data.Next();
  EXPECT_TRUE(edit->Has("BeforeDataChange"));
  // Without a field name the link still hears that the record moved, so the Before hook runs, but
  // the main hook is held back and the edit no longer gives out its link.
  EXPECT_FALSE(edit->Has("DataChange"));
  EXPECT_EQ(edit->Perform(CM_GETDATALINK), 0);
  Ref<IKxDataLinkControl> control;
  ASSERT_TRUE(Supports<IKxDataLinkControl>(static_cast<TObject*>(edit), control));
  EXPECT_FALSE(control->IsDataLinked());
  Ref<IKxCorrectDataProtectionAccessible> protection;
  EXPECT_TRUE(Supports<IKxCorrectDataProtectionAccessible>(static_cast<TObject*>(edit), protection));
}

TEST_F(EditTest, LoadingShowsTheEditTextWithFocusAndTheDisplayTextOtherwise) {
  struct TTexts {
    // The prefix shows which text the edit asked for: the edit text while it has the focus, the
    // display text when the focus is elsewhere.
    void GetText(TField* AField, String& AText, bool ADisplayText) {
      AText = (ADisplayText ? u"display " : u"edit ") + AField->AsString();
    }
  } texts;
  data.FieldByName(u"Name")->OnGetText = TFieldGetTextEvent::Of<&TTexts::GetText>(&texts);
  Bind(u"Name");
  EXPECT_EQ(edit->Text(), u"edit One");
  other->SetFocus();
  data.Next();
  EXPECT_EQ(edit->Text(), u"display Two");
  EXPECT_FALSE(edit->Modified());
  // While the link edits, the shown text counts as modified.
  data.Edit();
  EXPECT_EQ(edit->Text(), u"display Two");
  EXPECT_TRUE(edit->Modified());
}

TEST_F(EditTest, LoadingTakesAlignmentMaskAndLengthFromTheField) {
  edit->SetMaxLength(0);
  Bind(u"Name");
  EXPECT_EQ(edit->MaxLength(), 10);
  EXPECT_EQ(edit->Alignment(), taLeftJustify);
  // A change of alignment empties the text before the field's value comes in.
  struct TTexts {
    void Changed(void*) { Seen.push_back(Edit->Text()); }
    TKCLCustEdit* Edit;
    std::vector<String> Seen;
  } texts{edit, {}};
  // Attached only after Name was loaded, so it records just the switch to ID: the emptying that
  // goes with the new alignment, then the value.
  edit->OnChange = TNotifyEvent::Of<&TTexts::Changed>(&texts);
  edit->SetDataField(u"ID");
  EXPECT_EQ(edit->Alignment(), taRightJustify);
  EXPECT_EQ(edit->Text(), u"1");
  EXPECT_EQ(texts.Seen, (std::vector<String>{u"", u"1"}));
  // The recorder is a local that ends before the edit does, so the event has to let go of it.
  edit->OnChange = nullptr;
  EXPECT_EQ(edit->MaxLength(), 10) << "a length once set stays";
  data.FieldByName(u"ID")->SetEditMask(u"00;1;_");
  data.Next();
  EXPECT_EQ(edit->EditMask(), u"00;1;_");

  // Another edit keeps the length it had.
  auto* limited = new TKCLCustEdit(form.get());
  limited->SetParent(form.get());
  // A limit above 0 is kept over the field's 10. The first edit had its limit set to 0, which let
  // the field decide.
  limited->SetMaxLength(4);
  limited->SetDataSource(&source);
  limited->SetDataField(u"Name");
  EXPECT_EQ(limited->MaxLength(), 4);
}

TEST_F(EditTest, AHiddenFieldShowsStarsAndCanBeNeitherEnabledNorWritable) {
  data.Hidden = {u"Secret"};
  Bind(u"Secret");
  EXPECT_EQ(edit->Text(), u"*****");
  edit->SetEnabled(true);
  EXPECT_FALSE(edit->Enabled());
  // The request is stored as the base value, yet ReadOnly goes on answering true while the field
  // is hidden. Because the base value was kept, lifting the protection and calling
  // CorrectDataProtectionAccessible is enough to make the edit writable again.
  edit->SetReadOnly(false);
  EXPECT_TRUE(edit->ReadOnly());
  EXPECT_TRUE(edit->DataLink()->ReadOnly());
  EXPECT_FALSE(edit->BaseReadOnly());
  // The protection lifts: re-applying gives the base value back.
  data.Hidden.clear();
  Ref<IKxCorrectDataProtectionAccessible> protection;
  ASSERT_TRUE(Supports<IKxCorrectDataProtectionAccessible>(static_cast<TObject*>(edit), protection));
  protection->CorrectDataProtectionAccessible();
  EXPECT_FALSE(edit->ReadOnly());
  edit->SetEnabled(true);
  EXPECT_TRUE(edit->Enabled());
}

TEST_F(EditTest, WritingBackValidatesTheMaskAndSetsTheFieldsText) {
  data.FieldByName(u"Name")->SetEditMask(u"LLL;1;_");
  Bind(u"Name");
  EXPECT_EQ(edit->EditMask(), u"LLL;1;_");
  data.Edit();
  edit->SetEditText(u"Ab");
  // The text was set from code, so the link is told of the change by hand; UpdateRecord then has
  // something to collect. The unfinished Ab raises before the field is touched, and Abc goes
  // through.
  edit->DataLink()->Modified();
  EXPECT_THROW(data.UpdateRecord(), EDBEditError);
  EXPECT_EQ(data.FieldByName(u"Name")->AsString(), u"One");
  edit->SetEditText(u"Abc");
  edit->DataLink()->Modified();
  data.UpdateRecord();
  EXPECT_EQ(data.FieldByName(u"Name")->AsString(), u"Abc");
  EXPECT_TRUE(edit->Has("UpdateDataValidate"));
  EXPECT_TRUE(edit->Has("UpdateData"));
}

TEST_F(EditTest, KeysOfABoundEditPutTheDataSetIntoEditModeAndDropWhatTheFieldRefuses) {
  Bind(u"ID");
  edit->SetSel(1, 1);
  TKeyInjector::Char(u'x');
  EXPECT_EQ(edit->Text(), u"1");
  EXPECT_EQ(RecordedBeeps(), std::vector<std::uint32_t>{0});
  EXPECT_EQ(data.State(), dsBrowse);

  // Ctrl+Insert copies and leaves the record alone; Delete and Shift+Insert edit it.
  struct TCase {
    std::uint16_t Key;
    TShiftState Shift;
    TDataSetState Expected;
  };
  const TCase cases[] = {{VK_INSERT, {ssCtrl}, dsBrowse}, {VK_DELETE, {}, dsEdit}, {VK_INSERT, {ssShift}, dsEdit}};
  for (const TCase& c : cases) {
    // Back to browse mode before each key, or the state left by an earlier one would decide the
    // result.
    data.Cancel();
    TKeyInjector::KeyDown(c.Key, c.Shift);
    TKeyInjector::KeyUp(c.Key, c.Shift);
    EXPECT_EQ(data.State(), c.Expected) << "key " << c.Key;
  }
  // Esc puts the field's value back and selects it.
  data.Cancel();
  edit->SetSel(0, 1);
  TKeyInjector::Char(u'7');
  EXPECT_EQ(edit->Text(), u"7");
  TKeyInjector::KeyStroke(VK_ESCAPE);
  EXPECT_EQ(edit->Text(), u"1");
  EXPECT_EQ(edit->SelLength(), 1);
  // A read-only data set drops typed keys without a beep.
  data.Cancel();
  data.ReadOnlySet = true;
  // The refused x above has already left a beep, which would spoil the check for silence.
  ClearRecordedBeeps();
  TKeyInjector::Char(u'5');
  EXPECT_EQ(edit->Text(), u"1");
  EXPECT_TRUE(RecordedBeeps().empty());
}

TEST_F(EditTest, RemovingTheDataSourceClearsTheEdit) {
  // Made on the heap so that it can be deleted while the edit is still linked. ID serves as the
  // field because its right alignment makes the return to the left visible, along with the emptied
  // text.
  auto* own = new TDataSource(nullptr);
  own->SetDataSet(&data);
  edit->SetDataSource(own);
  edit->SetDataField(u"ID");
  EXPECT_EQ(edit->Text(), u"1");
  EXPECT_EQ(edit->Alignment(), taRightJustify);
  delete own;
  EXPECT_EQ(edit->DataSource(), nullptr);
  EXPECT_EQ(edit->Text(), u"");
  EXPECT_EQ(edit->Alignment(), taLeftJustify);
  EXPECT_FALSE(edit->IsDataLinked());
}

TEST_F(EditTest, ReadOnlyFollowsTheLinkOnceItHasADataSource) {
  edit->SetReadOnly(true);
  EXPECT_TRUE(edit->ReadOnly());
  Bind(u"Name");
  EXPECT_FALSE(edit->ReadOnly()) << "the link's own flag counts now";
  edit->SetReadOnly(true);
  EXPECT_TRUE(edit->DataLink()->ReadOnly());
  EXPECT_TRUE(edit->TCustomEdit::ReadOnly());
  // Entering a bound edit whose field cannot change makes the window read-only.
  edit->SetReadOnly(false);
  // The edit's own flag stays false; the window turns read-only on entry because the data set
  // takes no changes.
  data.ReadOnlySet = true;
  other->SetFocus();
  edit->SetFocus();
  EXPECT_TRUE(edit->TCustomEdit::ReadOnly());
}

TEST_F(EditTest, AFormFileSetsReadOnlyThroughTheEditsOwnRule) {
  data.Hidden = {u"Secret"};
  Bind(u"Secret");
  // Sets the property by name and must end in the same rule as SetReadOnly: false is kept as the
  // base value, while the property still reads true.
  SetPropValue(edit, u"ReadOnly", Variant(false));
  EXPECT_TRUE(VarToBoolean(GetPropValue(edit, u"ReadOnly"))) << "the hidden field keeps it read-only";
  EXPECT_FALSE(edit->BaseReadOnly());
}

TEST_F(EditTest, AtDesignTimeTheNameBecomesTheTextOfAnEmptyEdit) {
  edit->SetDesigning(true, false);
  edit->SetName(u"Edit1");
  EXPECT_EQ(edit->Text(), u"Edit1");
  // A text equal to the name counts as derived and is not stored. Once it differs it is stored,
  // and renaming the edit leaves it alone.
  EXPECT_FALSE(edit->IsTextStored());
  edit->SetEditText(u"typed");
  EXPECT_TRUE(edit->IsTextStored());
  edit->SetName(u"Edit2");
  EXPECT_EQ(edit->Text(), u"typed");
}

// ---- Rendering ----

class TDateEdit : public TKCLCustEdit {
 public:
  using TKCLCustEdit::TKCLCustEdit;
  TKCLPopupWindow* CreatePopup() override { return CreatePopupCalendar(this); }
};

// A date edit on a form with its calendar dropped down below it, painted as a person sees them:
// the form, then the popup window at its place on the screen. KX_RENDER_KEEP names a file to keep
// the picture in.
TEST_F(EditTest, AnEditWithItsCalendarDroppedDownRendersToPng) {
  TClockPin pin;
  // Half a day added to the date gives noon. A fixed clock keeps the calendar and the picture the
  // same whenever the test runs.
  pin.Now(EncodeDate(2026, 12, 12) + 0.5);
  form->SetCaption(u"Payment order");
  form->SetBorderStyle(bsDialog);
  form->SetBounds(200, 150, 320, 290);
  form->SetColor(clBtnFace);
  auto* caption = new TLabel(form.get());
  caption->SetParent(form.get());
  caption->SetBounds(20, 64, 80, 16);
  caption->SetCaption(u"Due date:");
  auto* amountCaption = new TLabel(form.get());
  amountCaption->SetParent(form.get());
  amountCaption->SetBounds(20, 24, 80, 16);
  amountCaption->SetCaption(u"Amount:");
  auto* date = new TDateEdit(form.get());
  date->SetParent(form.get());
  date->SetBounds(100, 60, 120, 21);
  date->SetText(u"12.12.2026");
  edit->SetBounds(100, 20, 120, 21);
  edit->SetText(u"1 250,00");
  edit->SetAlignment(taRightJustify);
  other->SetBounds(100, 100, 120, 21);
  other->SetText(u"below the popup");
  date->SetFocus();
  date->DropDown(false);
  auto* popup = static_cast<TKCLPopupCalendar*>(date->GetPopup());
  ASSERT_TRUE(popup->Visible());
  ASSERT_EQ(popup->Top(), date->ClientToScreen(Point(0, date->Height())).Y);

  const TPoint offset = Point(popup->Left() - form->Left(), popup->Top() - form->Top());
  // Large enough for both windows: the popup may reach past the form's right or bottom edge, and
  // its offset counts from the form's corner.
  auto context = TDeviceContext::Create(std::max(form->Width(), offset.X + popup->Width()),
                                        std::max(form->Height(), offset.Y + popup->Height()));
  form->PaintTo(context.get(), 0, 0);
  popup->PaintTo(context.get(), offset.X, offset.Y);
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::string file =
      keep != nullptr ? std::string(keep) : (std::filesystem::path(::testing::TempDir()) / "kx-date-edit.png").string();
  // Cairo has to finish pending drawing before the pixels are read directly.
  cairo_surface_flush(context->Surface().get());
  ASSERT_EQ(cairo_surface_write_to_png(context->Surface().get(), file.c_str()), CAIRO_STATUS_SUCCESS);

  // Fills the alpha byte, so that only red, green and blue are compared, whatever the surface
  // holds there.
  const auto pixel = [&](int X, int Y) { return context->Surface().RawPixel(X, Y) | 0xFF000000u; };
  // The popup's border, and the selected day (Saturday the 12th: row 1, column 5) highlighted.
  EXPECT_EQ(pixel(offset.X, offset.Y), ColorToPixel(ColorToRGB(clWindowFrame)));
  const TRect day = popup->Calendar()->CellRect(1, 5);
  EXPECT_EQ(popup->Calendar()->CellDate(1, 5), EncodeDate(2026, 12, 12));
  // The 1 steps over the popup's border; the 2 and the 1 after it pick a point near the cell's
  // corner, where the highlight shows and no digit is in the way.
  EXPECT_EQ(pixel(offset.X + 1 + day.Left + 2, offset.Y + 1 + day.Top + 1), ColorToPixel(ColorToRGB(clHighlight)));
  if (keep == nullptr) std::filesystem::remove(file);
}

// The user's path: the calendar dropped below a date edit is a window of its own at its place on
// the screen, over whatever lies there. A click on a day picks it and closes the calendar; a
// click anywhere else closes it and picks nothing. The form's picture shows it as it is seen.
TEST_F(EditTest, TheDroppedCalendarIsAWindowOnTheScreenWhereTheMousePicksADay) {
  TClockPin pin;
  pin.Now(EncodeDate(2026, 12, 12) + 0.5);
  form->SetColor(clBtnFace);
  auto* date = new TDateEdit(form.get());
  date->SetParent(form.get());
  date->SetBounds(20, 100, 120, 21);
  date->SetText(u"12.12.2026");
  date->SetFocus();
  date->DropDown(false);
  auto* popup = static_cast<TKCLPopupCalendar*>(date->GetPopup());
  ASSERT_TRUE(popup->Visible());
  EXPECT_TRUE(popup->IsDisplayWindow());
  popup->Calendar()->SetDate(EncodeDate(2026, 12, 12));
  // The popup lies below the edit and beyond the form's bottom: the picture grows to hold it.
  const char* keep = std::getenv("KX_RENDER_KEEP");
  // Here the variable names a directory and the file name is fixed; in the test above it is the
  // whole file name.
  const std::string file = (keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) /
                           "kx-date-edit-calendar-open.png";
  RenderFormToPng(*form, String(file.begin(), file.end()));
  cairo_surface_t* picture = cairo_image_surface_create_from_png(file.c_str());
  ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_height(picture), popup->Top() + popup->Height() - form->Top());
  // The stride is in bytes, so the row is found on the byte pointer first and only then read as
  // 32-bit pixels.
  const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(picture) +
                                                           (popup->Top() - form->Top()) * cairo_image_surface_get_stride(picture));
  EXPECT_EQ(row[popup->Left() - form->Left()] | 0xFF000000u, ColorToPixel(ColorToRGB(clWindowFrame)));
  cairo_surface_destroy(picture);
  if (keep == nullptr) std::filesystem::remove(file);

  // The 16th: row 2, column 2 (Wednesday).
  const TRect day = popup->Calendar()->CellRect(2, 2);
  // The 12th sits at row 1, column 5. With seven columns to a row, row 2, column 2 is four days
  // later, the 16th.
  const TDateTime picked = popup->Calendar()->CellDate(2, 2);
  const TPoint at = popup->Calendar()->ClientToScreen(Point(day.Left + 3, day.Top + 3));
  EXPECT_EQ(FindControlAtPoint(at), popup->Calendar());
  TMouseInjector::Click(at);
  EXPECT_EQ(popup->Calendar()->Date(), picked);
  EXPECT_FALSE(popup->Visible());
  EXPECT_NE(FindControlAtPoint(at), popup->Calendar());

  // Open again: a press on the other edit closes it, picking nothing.
  date->SetFocus();
  date->DropDown(false);
  ASSERT_TRUE(popup->Visible());
  // The other edit spans 60 to 81 on the form and the calendar starts below 121, so the press does
  // not land on the popup.
  TMouseInjector::Click(other->ClientToScreen(Point(5, 5)));
  EXPECT_FALSE(popup->Visible());
  EXPECT_EQ(popup->Calendar()->Date(), picked);
}

}  // namespace
}  // namespace kx::test
