// The dataset navigator bar: its buttons and texts, the layout with the "Viac" overflow, enabling
// from the data set, the actions and their events, delete, grid links, moving selected rows of a
// multi-column grid, the keyboard mark and the auto-repeat; rendered for the eye.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bizgrids/BizGridsTestSupport.h"
#include "app/KxScriptedDialogs.h"
#include "bizgrids/iGridFindDialog.h"
#include "bizgrids/iOrderByDialog.h"
#include "bizgrids/uKxDBNavigator.h"
#include "bizgrids/uKxMultiGrid.h"
#include "controls/StyledControlsTest.h"
#include "controls/uImageListACe.h"
#include "data/iKALDataSet.h"
#include "data/uKxObjectDataSet.h"
#include "dialogs/uKxPopupMenu.h"
#include "fakes/FakeBackend.h"
#include "platform/rtl/Clock.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test::dbnavigator {
namespace {

using fakes::TFakeBusinessObject;
using fakes::TFakeMoniker;

std::string Text(const String& AText) { return StringToUtf8(AText); }

// The folder named by the environment variable KX_RENDER_KEEP receives the picture when it is set,
// otherwise the temp folder of googletest does. The folder is not created here, so a kept folder
// has to exist before the run.
std::string PngPath(const char* AName) {
  const char* keep = std::getenv("KX_RENDER_KEEP");
  return keep != nullptr ? (std::filesystem::path(keep) / AName).string()
                         : (std::filesystem::path(::testing::TempDir()) / AName).string();
}

// Fixture with three one-field records (Alfa, Beta, Gama), the first one current, behind the
// inherited data source. A test calls Bar() first, because fBar is null until then and Enabled()
// reads through it.
class NavigatorTest : public BizGridTest {
 protected:
  void SetUp() override {
    BizGridTest::SetUp();
    // The fake style manager has to hold this colour before the styles are installed and a bar is
    // laid out; ButtonsTextsAndMeasures expects exactly this value as the disabled link colour of
    // Insert.
    fManager->fColors[u"acl_LabelLinkDisabled"] = 0xA0A0A0;
    fRegistry = MakeRef<TKxImageListACe>();
    InstallImageListsAndStyles(fRegistry, fManager.get());
    SetDialogs(fDialogs);
    fData.FieldDefs().Add(u"NAME", ftString, 20);
    fData.Open();
    for (const char* name : {"Alfa", "Beta", "Gama"}) fData.AppendRecord({Utf8ToString(name)});
    fData.First();
    fSource->SetDataSet(&fData);
  }
  // The source lets go of the data set before the form is destroyed. The bar is created with the
  // form as owner and is not deleted anywhere in the fixture, so fBar must not be used after the
  // form is reset.
  void TearDown() override {
    SetDialogs(nullptr);
    fSource->SetDataSet(nullptr);
    fForm.reset();
    fRegistry->Dispose();
    BizGridTest::TearDown();
  }
  // A bar of that width on the shown form, bound to the source.
  TKxDBNavigator& Bar(int AWidth = 241) {
    fBar = new TKxDBNavigator(fForm.get());
    fBar->SetParent(fForm.get());
    fForm->Show();
    fForm->HandleNeeded();
    fBar->SetBounds(10, 10, AWidth, 25);
    fBar->SetDataSource(fSource.get());
    // As after reading a form: the fonts are final, the bar lays itself out.
    fBar->Loaded();
    return *fBar;
  }
  // Collects the enabled buttons in enum order, from First to Delete, so expected lists must
  // follow that order and not the order on screen. The names are the default captions, because the
  // move buttons show no caption and a caption may have been changed. User buttons and the "Viac"
  // button are not covered.
  std::vector<std::string> Enabled() {
    std::vector<std::string> names;
    for (int i = kxnbFirst; i <= kxnbDelete; ++i) {
      TKxNavButton* button = fBar->GetButton(static_cast<TKxNavigateBtn>(i));
      if (button->Enabled()) names.push_back(Text(KxNavDefaultCaption(button->Index())));
    }
    return names;
  }
  // Sends a full press and release at the client point (3, 3), which lies inside even the 24 pixel
  // wide move buttons. The release carries no MK_LBUTTON, as the button is no longer held by then.
  void Click(TControl* AControl) {
    AControl->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(3, 3));
    AControl->Perform(WM_LBUTTONUP, 0, MakeLParam(3, 3));
  }

  Ref<TKxImageListACe> fRegistry;
  Ref<TFakeStyleManager> fManager = MakeRef<TFakeStyleManager>();
  Ref<TKxScriptedDialogs> fDialogs = MakeRef<TKxScriptedDialogs>();
  // A plain member, so it outlives the form and the bar that TearDown destroys.
  test::TArrayDataSet fData;
  TKxDBNavigator* fBar = nullptr;
};

// Reads the constructor's values from a second bar without owner or parent, then the texts, flags
// and positions from the laid-out bar of 600 pixels, where every standard button has room.
TEST_F(NavigatorTest, ButtonsTextsAndMeasures) {
  TKxDBNavigator& bar = Bar(600);
  TKxDBNavigator fresh(nullptr);
  EXPECT_EQ(fresh.Width(), 241);
  EXPECT_EQ(fresh.Height(), 25);
  // 1023 is 2^10 - 1: the ten standard buttons, First to Delete, have the bits 0 to 9 set, and the
  // user buttons start hidden.
  EXPECT_EQ(fresh.VisibleButtons().Bits(), 1023u);
  EXPECT_EQ(fresh.MinBtnSize(), (TPoint{25, 18}));
  EXPECT_EQ(fresh.BtnWidth(), 50);
  EXPECT_EQ(Text(fresh.ConfirmText()), "Vymazať riadok?");
  EXPECT_FALSE(fresh.ControlStyle().Contains(csAcceptsControls));
  EXPECT_FALSE(fresh.ControlStyle().Contains(csSetCaption));

  const struct {
    TKxNavigateBtn button;
    const char* caption;
    const char* hint;
    int image;
  } table[] = {
      {kxnbFirst, "Prvý", "Prvý", 2},
      {kxnbPrior, "Predchádzajúci", "Predchádzajúci", 0},
      {kxnbNext, "Ďalší", "Ďalší", 1},
      {kxnbLast, "Posledný", "Posledný", 3},
      {kxnbUp, "Nahor", "Nahor", 5},
      {kxnbDown, "Dole", "Dole", 6},
      {kxnbFind, "Hľadať", "Hľadať (Ctrl+F)", 4},
      {kxnbInsert, "Vložiť", "Vložiť (Alt+Ins)", -1},
      {kxnbAppend, "Pridať", "Pridať (Ctrl+Alt+Ins)", -1},
      {kxnbDelete, "Vymazať", "Vymazať (Alt+Del)", -1},
      {kxnbUser1, "User1", "User1", -1},
      {kxnbUser9, "User9", "User9", -1},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.caption);
    TKxNavButton* button = bar.GetButton(row.button);
    EXPECT_EQ(Text(bar.ButtonCaption(row.button)), row.caption);
    EXPECT_EQ(Text(button->Hint()), row.hint);
    EXPECT_EQ(button->ImageIndex(), row.image);
    EXPECT_EQ(Text(button->ImageListName()), "DBNavigatorImages2020");
    // Relies on the enum order: First to Find are the flat glyph buttons, and the values after
    // Find are drawn as links with a caption.
    const bool move = row.button <= kxnbFind;
    EXPECT_EQ(button->Flat(), move);
    EXPECT_EQ(button->DrawAsLink(), !move);
    // The action buttons show their captions, the move buttons their glyphs.
    EXPECT_EQ(Text(button->Caption()), move ? "" : row.caption);
    EXPECT_FALSE(bar.ButtonCaptionStored(row.button));
  }
  EXPECT_EQ(bar.GetButton(kxnbInsert)->DrawAsLinkEnabledColor(), static_cast<TColor>(0xC04000));
  // The value SetUp put into the style manager under acl_LabelLinkDisabled, so the colour comes
  // from the style and not from a constant of the button.
  EXPECT_EQ(bar.GetButton(kxnbInsert)->DrawAsLinkDisabledColor(), static_cast<TColor>(0xA0A0A0));
  // The timer flag decides which buttons repeat while held. HeldPriorRepeatsAfter400ThenEvery100
  // shows the effect for both of these buttons.
  EXPECT_TRUE(bar.GetButton(kxnbPrior)->NavStyle().Contains(nsAllowTimer));
  EXPECT_FALSE(bar.GetButton(kxnbFirst)->NavStyle().Contains(nsAllowTimer));
  EXPECT_EQ(Text(bar.DropDownButton()->Caption()), "Viac");
  EXPECT_EQ(Text(bar.DropDownButton()->Hint()), "Ďalšie voľby ...");

  // The move buttons in the order Prior, Next, First, Last, Up, Down, Find, 24 wide each.
  const TKxNavigateBtn moves[] = {kxnbPrior, kxnbNext, kxnbFirst, kxnbLast, kxnbUp, kxnbDown, kxnbFind};
  // The screen order differs from the enum order: Prior starts at 0, Next at 24, First at 48, and
  // Find ends at 168. Both the Insert position below and the overflow widths build on that 168.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(bar.GetButton(moves[i])->BoundsRect(), (TRect{i * 24, 0, i * 24 + 24, 25}));
  }
  // The action buttons 35 pixels after them, each as wide as it wants.
  TKxNavButton* insert = bar.GetButton(kxnbInsert);
  // 7 * 24 + 35 = 203. The gap of 35 stands between the two groups, while Insert, Append and
  // Delete follow each other without one.
  EXPECT_EQ(insert->Left(), 7 * 24 + 35);
  EXPECT_EQ(insert->Width(), insert->GetOptimalWidth());
  EXPECT_EQ(bar.GetButton(kxnbAppend)->Left(), insert->Left() + insert->Width());
  EXPECT_FALSE(bar.DropDownButton()->Visible());
  // An invisible button lies beyond the bar's right edge.
  EXPECT_FALSE(bar.GetButton(kxnbUser1)->Visible());
  // The bar is 600 wide, so a hidden button is parked at 601, one pixel past the edge.
  EXPECT_EQ(bar.GetButton(kxnbUser1)->Left(), 601);

  // Without Up and Down the rest close up; the gap stays.
  TKxButtonSet visible = bar.VisibleButtons();
  visible.Exclude(kxnbUp);
  visible.Exclude(kxnbDown);
  bar.SetVisibleButtons(visible);
  // Prior, Next, First and Last take 0 to 96, so Find starts at 96 and Insert at 5 * 24 + 35 =
  // 155.
  EXPECT_EQ(bar.GetButton(kxnbFind)->Left(), 4 * 24);
  EXPECT_EQ(insert->Left(), 5 * 24 + 35);

  bar.SetButtonCaption(kxnbInsert, u"Nový");
  EXPECT_EQ(Text(insert->Caption()), "Nový");
  // A caption counts as stored once it differs from the default; for untouched buttons the loop
  // above found false.
  EXPECT_TRUE(bar.ButtonCaptionStored(kxnbInsert));
}

// Narrows the bar until Append and Delete no longer fit, checks the menu that takes them over,
// then widens the bar and finally aligns it left, where the width follows the buttons instead of
// the other way round.
TEST_F(NavigatorTest, OverflowGoesIntoTheMoreMenu) {
  TKxDBNavigator& wide = Bar(600);
  const int start = 7 * 24 + 35;
  const int insertWidth = wide.GetButton(kxnbInsert)->GetOptimalWidth();
  TKxNavButton* more = wide.DropDownButton();
  // At 600 pixels the button is hidden. It is shown just to be measured; the width changes further
  // down decide its visibility again.
  more->SetVisible(true);
  const int moreWidth = more->GetOptimalWidth();
  // Room for Insert and the "Viac" button, not for Append.
  wide.SetWidth(start + insertWidth + moreWidth + 1);
  EXPECT_TRUE(wide.GetButton(kxnbInsert)->Visible());
  EXPECT_FALSE(wide.GetButton(kxnbAppend)->Visible());
  EXPECT_FALSE(wide.GetButton(kxnbDelete)->Visible());
  ASSERT_TRUE(more->Visible());
  // "Viac" takes the place where Append would have started, directly after the last action button
  // that still fits.
  EXPECT_EQ(more->Left(), start + insertWidth);
  TPopupMenu* menu = more->DropDownMenu();
  ASSERT_NE(menu, nullptr);
  // Append and Delete, in button order. Insert still has its place on the bar and therefore has no
  // item.
  ASSERT_EQ(menu->Items()->Count(), 2);
  EXPECT_EQ(Text(menu->Items()->Items(0)->Caption()), "Pridať");
  EXPECT_EQ(Text(menu->Items()->Items(1)->Caption()), "Vymazať");
  // The items follow their buttons' enabled state and click them.
  EXPECT_TRUE(menu->Items()->Items(1)->Enabled());
  // The menu fetched above is kept across both changes, so the items must follow the bar's state
  // without the menu being fetched again.
  wide.SetReadOnly(true);
  EXPECT_FALSE(menu->Items()->Items(1)->Enabled());
  wide.SetReadOnly(false);
  EXPECT_TRUE(menu->Items()->Items(1)->Enabled());
  std::vector<TKxNavigateBtn> clicked;
  wide.OnClick = [&](TObject*, TKxNavigateBtn AButton) { clicked.push_back(AButton); };
  // The answer is queued before the click, because the click on the Delete item runs into the
  // confirmation at once. OnClick is expected although the answer is Cancel: a refused question
  // does not suppress the event.
  fDialogs->AnswerModal(mrCancel);
  menu->Items()->Items(1)->Click();
  EXPECT_EQ(clicked, (std::vector<TKxNavigateBtn>{kxnbDelete}));

  // Wide enough again: no menu.
  wide.SetWidth(600);
  EXPECT_TRUE(wide.GetButton(kxnbDelete)->Visible());
  EXPECT_FALSE(more->Visible());

  // Aligned left, the bar grows instead.
  wide.SetAlign(alLeft);
  // The action buttons start at 203, so 250 leaves 47 pixels for three captions. A left-aligned
  // bar makes room by widening until its right edge meets the right edge of Delete, and "Viac"
  // stays hidden.
  wide.SetWidth(250);
  wide.AdjustButtonLayout();
  EXPECT_GT(wide.Width(), 250);
  EXPECT_FALSE(more->Visible());
  EXPECT_TRUE(wide.GetButton(kxnbDelete)->Visible());
  EXPECT_EQ(wide.Width(), wide.GetButton(kxnbDelete)->Left() + wide.GetButton(kxnbDelete)->Width());
}

// Stands in for the host's find dialog. Its methods do nothing, since the tests ask whether such a
// dialog can be obtained and do not open one.
class TFindDialog : public TInterfacedObject, public IKxGridFindDialog {
  KX_IMPLEMENTS(TInterfacedObject, IKxGridFindDialog)

 public:
  void ExecuteDBGridFindDialog(const Ref<IKxContext>&, TObject*, const String&) override {}
  void ExecuteMultiGridFindDialog(TObject*) override {}
};

// Walks one bar through the states that decide about its buttons: first and last record, a linked
// grid with and without a find dialog, read-only, closed data set and disabled bar. The steps
// build on each other, so the record position carries over from one to the next.
TEST_F(NavigatorTest, EnablingFollowsTheDataSet) {
  TKxDBNavigator& bar = Bar(600);
  int notices = 0;
  bar.OnChangeEnabled = [&](TObject*) { ++notices; };
  fData.First();
  // On the first record everything that leads backwards is off: First, Prior and Up. Find is
  // missing in this and the next list because no grid is linked yet.
  EXPECT_EQ(Enabled(), (std::vector<std::string>{"Ďalší", "Posledný", "Dole", "Vložiť", "Pridať", "Vymazať"}));
  fData.Last();
  EXPECT_EQ(Enabled(), (std::vector<std::string>{"Prvý", "Predchádzajúci", "Nahor", "Vložiť", "Pridať", "Vymazať"}));
  EXPECT_GT(notices, 0);
  // Find needs a linked grid and the host's find dialog.
  TTestKxDBGrid& grid = MakeGrid();
  bar.SetKxDBGrid(&grid);
  bar.SetDataSource(fSource.get());
  EXPECT_FALSE(bar.GetButton(kxnbFind)->Enabled()) << "no find dialog registered";
  auto factory = MakeRef<fakes::TFakeObjectFactory>();
  // The container is registered while still empty, which separates two cases: no container at all,
  // and a container that does not know the find dialog.
  fServices->context->RegisterExtension(IKxServiceContainer::IID,
                                        Ref<IInterface>(static_cast<IKxServiceContainer*>(factory.get())));
  EXPECT_FALSE(CFxGridFindDialog::IsAvailable()) << "a container without it";
  auto findDialog = MakeRef<TFindDialog>();
  // The factory looks objects up by the text form of the class id, so registering an object means
  // putting it under that key.
  factory->objects[CLSID_KxGridFindDialog.ToString()] = Ref<IInterface>(static_cast<IKxGridFindDialog*>(findDialog.get()));
  // Another object under the key is no find dialog.
  factory->objects[CLSID_KxOrderByDialog.ToString()] = Ref<IInterface>(static_cast<IKxGridFindDialog*>(findDialog.get()));
  EXPECT_FALSE(CFxOrderByDialog::IsAvailable());
  // Taking the source away and giving it back makes the bar work out its states again, now with
  // the find dialog registered.
  bar.SetDataSource(nullptr);
  bar.SetDataSource(fSource.get());
  EXPECT_TRUE(bar.GetButton(kxnbFind)->Enabled());
  // Read-only: no moving of records and no editing; browsing and find stay.
  bar.SetReadOnly(true);
  // The last record is still current from the step above, hence First and Prior. Up was enabled
  // there before and is dropped now, together with Insert, Append and Delete.
  EXPECT_EQ(Enabled(), (std::vector<std::string>{"Prvý", "Predchádzajúci", "Hľadať"}));
  bar.SetReadOnly(false);
  // Closed: all ten standard buttons off; a user button that is always enabled is enabled again.
  bar.SetAllwaysEnabledUser(2, true);
  // Switched off by hand first, so that finding it enabled after Close proves that closing the
  // data set turned it on again.
  bar.GetButton(kxnbUser2)->SetEnabled(false);
  fData.Close();
  EXPECT_EQ(Enabled(), (std::vector<std::string>{}));
  EXPECT_TRUE(bar.GetButton(kxnbUser2)->Enabled());
  EXPECT_TRUE(bar.DropDownButton()->Enabled());
  fData.Open();
  // A disabled bar disables its standard buttons.
  bar.SetEnabled(false);
  EXPECT_EQ(Enabled(), (std::vector<std::string>{}));
  bar.SetEnabled(true);
  EXPECT_TRUE(bar.GetButton(kxnbNext)->Enabled());
  // Drops the link while both the bar and the grid still exist.
  bar.SetKxDBGrid(nullptr);
}

// Logs each event with the enum value of its button, where Next is 2. The order is OnBeforeClick,
// BeforeAction, the action itself, then OnClick; a veto in BeforeAction stops the action and the
// OnClick after it.
TEST_F(NavigatorTest, ClickEventsAndTheVeto) {
  TKxDBNavigator& bar = Bar(600);
  std::vector<std::string> log;
  bool allow = false;
  bar.OnBeforeClick = [&](TObject*, TKxNavigateBtn AButton) { log.push_back("before " + std::to_string(AButton)); };
  bar.BeforeAction = [&](TObject*, TKxNavigateBtn AButton, bool& AAllow) {
    log.push_back("action? " + std::to_string(AButton));
    AAllow = allow;
  };
  bar.OnClick = [&](TObject*, TKxNavigateBtn AButton) { log.push_back("after " + std::to_string(AButton)); };
  fData.First();
  Click(bar.GetButton(kxnbNext));
  EXPECT_EQ(log, (std::vector<std::string>{"before 2", "action? 2"}));
  // The vetoed click left the first record current.
  EXPECT_EQ(fData.RecNo(), 1);
  log.clear();
  allow = true;
  Click(bar.GetButton(kxnbNext));
  EXPECT_EQ(log, (std::vector<std::string>{"before 2", "action? 2", "after 2"}));
  EXPECT_EQ(fData.RecNo(), 2);
  const struct {
    TKxNavigateBtn button;
    int recNo;
  } moves[] = {{kxnbLast, 3}, {kxnbPrior, 2}, {kxnbFirst, 1}};
  // Each move starts where the one before ended: from record 2 to 3 by Last, back to 2 by Prior,
  // to 1 by First. These go straight through BtnClick, without mouse messages.
  for (const auto& move : moves) {
    bar.BtnClick(move.button);
    EXPECT_EQ(fData.RecNo(), move.recNo);
  }
  bar.BtnClick(kxnbAppend);
  EXPECT_EQ(fData.State(), dsInsert);
  // Ends the insert, so that the data set is closed from browse state and keeps its three records.
  fData.Cancel();
  // On an inactive source only the events before and after come.
  fData.Close();
  log.clear();
  bar.BtnClick(kxnbNext);
  // BeforeAction is skipped when there is no active data set to act on, so its veto cannot hold
  // back the OnClick here.
  EXPECT_EQ(log, (std::vector<std::string>{"before 2", "after 2"}));
  fData.Open();
  // A hidden parent keeps the click from reaching the bar.
  log.clear();
  // The bar's own Visible ends up true again, so the form is the one thing hidden when the click
  // arrives.
  bar.Hide();
  fForm->Hide();
  bar.Show();
  Click(bar.GetButton(kxnbNext));
  EXPECT_TRUE(log.empty());
}

// Follows the record count from 3 down to 0 and compares who asked: the bar with its own text and
// OK/Cancel, or a linked grid with its text and Yes/No. Each answer is queued before the click
// that needs it.
TEST_F(NavigatorTest, DeleteAsksUnlessAGridDeletes) {
  TKxDBNavigator& bar = Bar(600);
  fData.First();
  fDialogs->AnswerModal(mrCancel);
  bar.BtnClick(kxnbDelete);
  EXPECT_EQ(fData.RecordCount(), 3);
  fDialogs->AnswerModal(mrOk);
  bar.BtnClick(kxnbDelete);
  EXPECT_EQ(fData.RecordCount(), 2);
  // A copy of the calls made so far. It does not grow with later questions, so it is fetched again
  // before each further check.
  auto calls = fDialogs->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(Text(calls[0].Caption), "Potvrdenie");
  EXPECT_EQ(Text(calls[0].Text), "Vymazať riadok?");
  EXPECT_EQ(calls[0].Type, mdConfirm);
  EXPECT_EQ(calls[0].Buttons, mdbOkCancel);
  // Without confirmation the record goes at once.
  bar.SetConfirmDelete(false);
  // No answer is queued for this click. The number of calls staying at 2 shows that no question
  // came up.
  bar.BtnClick(kxnbDelete);
  EXPECT_EQ(fData.RecordCount(), 1);
  EXPECT_EQ(fDialogs->Calls().size(), 2u);
  // A linked data grid deletes with its own question.
  bar.SetConfirmDelete(true);
  TTestKxDBGrid& grid = MakeGrid();
  bar.SetKxDBGrid(&grid);
  fDialogs->AnswerModal(mrNo);
  bar.BtnClick(kxnbDelete);
  calls = fDialogs->Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(Text(calls[2].Text), "Naozaj chcete vymazať aktuálny záznam?");
  EXPECT_EQ(fData.RecordCount(), 1);
  bar.SetKxDBGrid(nullptr);
  // So does a linked multi-column grid, and its Yes deletes.
  TKxMultiGrid multi(fForm.get());
  // The multi-column grid needs the source itself, because it carries out the deletion in place of
  // the bar.
  multi.SetDataSource(fSource.get());
  bar.SetKxMultiGrid(&multi);
  fDialogs->AnswerModal(mrNo);
  bar.BtnClick(kxnbDelete);
  fDialogs->AnswerModal(mrYes);
  bar.BtnClick(kxnbDelete);
  calls = fDialogs->Calls();
  // (then its wait window)
  ASSERT_GE(calls.size(), 5u);
  // Calls 3 and 4 are the refused and the accepted question. The wait window comes after them and
  // so does not shift these positions.
  EXPECT_EQ(Text(calls[3].Text), "Naozaj chcete vymazať aktuálny záznam?");
  EXPECT_EQ(Text(calls[4].Text), "Naozaj chcete vymazať aktuálny záznam?");
  EXPECT_EQ(fData.RecordCount(), 0);
  // The grid is a local and dies at the end of the test, while the bar lives until TearDown
  // destroys the form, so the link is cleared first.
  bar.SetKxMultiGrid(nullptr);
}

// Setting one kind of grid clears the link to the other, in both directions, so an action has a
// single grid to go to.
TEST_F(NavigatorTest, OneGridLinkAtATime) {
  TKxDBNavigator& bar = Bar();
  TTestKxDBGrid& grid = MakeGrid();
  TKxMultiGrid multi(fForm.get());
  bar.SetKxMultiGrid(&multi);
  bar.SetKxDBGrid(&grid);
  EXPECT_EQ(bar.KxDBGrid(), &grid);
  EXPECT_EQ(bar.KxMultiGrid(), nullptr);
  bar.SetKxMultiGrid(&multi);
  EXPECT_EQ(bar.KxMultiGrid(), &multi);
  EXPECT_EQ(bar.KxDBGrid(), nullptr);
  // Find goes to the linked grid: the multi-column grid posts the pending edit, then asks for the
  // host's find dialog, which nothing here offers.
  multi.SetDataSource(fSource.get());
  fData.Edit();
  EXPECT_THROW(bar.BtnClick(kxnbFind), EIntfCastError);
  // Browse state after the exception proves the order: the edit was posted before the dialog was
  // asked for.
  EXPECT_EQ(fData.State(), dsBrowse);
  bar.SetKxMultiGrid(nullptr);
}

TEST_F(NavigatorTest, StyleMessageAndDataLinkSwitch) {
  TKxDBNavigator& bar = Bar(600);
  bar.Perform(WM_KX_NAVIGATORSTYLE, 0, 0);
  // The expected value depends on whether styles are enabled where the test runs, so both outcomes
  // are accepted for their own case.
  EXPECT_EQ(bar.PanelColor(), StyleServices().Enabled() ? TKCLCustPanel::pcDefault : TKCLCustPanel::pcCustomStrict);
  // The framework reaches the bar's data link through its interface.
  Ref<IKxDataLinkControl> control;
  // Queries the interface through the bar's own IInterface base, the way code that knows nothing
  // of the bar's class would reach it.
  ASSERT_TRUE(Supports<IKxDataLinkControl>(static_cast<IInterface*>(static_cast<IKxDataLinkControl*>(&bar)), control));
  EXPECT_TRUE(control->IsDataLinked());
  EXPECT_TRUE(control->GetDataLinkEnabled());
  control->SetDataLinkEnabled(false);
  EXPECT_FALSE(control->GetDataLinkEnabled());
  control->SetDataLinkEnabled(true);
}

// ---- Moving the selected rows of a multi-column grid ----

const TGUID kRowClass = KRLGuid::ToGuid(u"{3B7D91E2-4A60-4C85-A1F3-6E0B2D9C5F71}");

// An object data set that can move records, as far as the bar can tell. Its move methods log the
// direction and the current record number and reorder nothing, so the numbers in the log are the
// original positions.
class TMovableDataSet : public TKxObjectDataSet, public IKxMoveRecord {
 public:
  TMovableDataSet() : TKxObjectDataSet(nullptr) {}
  // A destructor is noexcept by default, so an exception leaving Close here would end the program;
  // it is swallowed instead.
  ~TMovableDataSet() override {
    try {
      Close();
    } catch (...) {
    }
  }
  // Offers IKxMoveRecord first and leaves every other interface to the base class.
  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override {
    if (FindInterface<TMovableDataSet, IKxMoveRecord>(this, AIID, AObj)) return S_OK;
    return TKxObjectDataSet::QueryInterface(AIID, AObj);
  }
  // The reference counts are switched off: the object is a member of the fixture, and an interface
  // reference going away must not delete it.
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }
  // The rows are added after the base class has opened, from seed, so seed has to be filled before
  // Open.
  void DoOpen() override {
    TKxObjectDataSet::DoOpen();
    for (const auto& moniker : seed) AddMoniker(moniker);
  }
  void MoveRecordUp() override { moves.push_back("up " + std::to_string(RecNo())); }
  void MoveRecordDown() override { moves.push_back("down " + std::to_string(RecNo())); }
  std::vector<Ref<IKxBusinessMoniker>> seed;
  std::vector<std::string> moves;
};

class NavigatorMoveTest : public NavigatorTest {
 protected:
  // The base SetUp binds the source to the array data set; the last line rebinds it to fRows. The
  // class, the object space callback and the seed have to be in place before fRows opens.
  void SetUp() override {
    NavigatorTest::SetUp();
    fSpace->Dummy(kRowClass)->AddField(u"S_NAME", 1, dtString);
    fRows.SetOnGetObjectSpace(TKxOnGetObjectSpaceEvent::Of<&NavigatorMoveTest::GiveSpace>(this));
    fRows.SetBusinessObjectCLSID(KRLGuid::Pack(kRowClass));
    for (int i = 1; i <= 5; ++i) {
      Ref<TFakeBusinessObject> row = fSpace->Store(kRowClass, u"000000000" + IntToStr(i));
      row->AddField(u"S_NAME", 1, dtString);
      row->Value(u"S_NAME")->SetAsString(u"Row " + IntToStr(i));
      fRows.seed.push_back(MakeRef<TFakeMoniker>(row));
    }
    fRows.Open();
    fRows.First();
    fSource->SetDataSet(&fRows);
  }
  void TearDown() override {
    fSource->SetDataSet(nullptr);
    NavigatorTest::TearDown();
  }
  // Bookmarks can be taken of the current record only, so the cursor travels and stays on the last
  // row given. Rows are added to what is already selected; a test that wants a fresh selection
  // clears it first.
  void SelectInMulti(TKxMultiGrid& AGrid, std::initializer_list<int> ARows) {
    for (int row : ARows) {
      fRows.SetRecNo(row);
      AGrid.SelectedRows().AddItem(fRows.GetBookmark());
    }
  }
  TMovableDataSet fRows;
};

TEST_F(NavigatorMoveTest, SelectedRowsMoveTogetherFromTheFarEnd) {
  TKxDBNavigator& bar = Bar(600);
  auto* multi = new TKxMultiGrid(fForm.get());
  multi->SetParent(fForm.get());
  multi->SetDataSource(fSource.get());
  bar.SetKxMultiGrid(multi);
  // Nothing selected: the current record moves once.
  fRows.SetRecNo(3);
  bar.BtnClick(kxnbDown);
  EXPECT_EQ(fRows.moves, (std::vector<std::string>{"down 3"}));

  fRows.moves.clear();
  SelectInMulti(*multi, {2, 4});
  // Puts the cursor on a row outside the selection, so the check below can tell that it returns to
  // 1 after visiting rows 4 and 2.
  fRows.SetRecNo(1);
  bar.BtnClick(kxnbDown);
  // Moving down starts with the lowest row. With neighbours 2 and 3, moving 2 first would swap it
  // with 3, and moving 3 next would swap them back; from the far end 3 makes way before 2 follows.
  EXPECT_EQ(fRows.moves, (std::vector<std::string>{"down 4", "down 2"}));
  EXPECT_EQ(fRows.RecNo(), 1);
  EXPECT_EQ(multi->SelectedRows().Count(), 2);
  fRows.moves.clear();
  bar.BtnClick(kxnbUp);
  EXPECT_EQ(fRows.moves, (std::vector<std::string>{"up 2", "up 4"}));

  // The last selected row already last: nothing moves down; the first one first: nothing up.
  fRows.moves.clear();
  // The selection is now 2, 4 and 5. Row 5 has nowhere to go, and that holds back 2 and 4 as well,
  // so the rows keep their distance.
  SelectInMulti(*multi, {5});
  bar.BtnClick(kxnbDown);
  EXPECT_TRUE(fRows.moves.empty());
  // Without this, rows 2, 4 and 5 would still belong to the selection of the next check.
  multi->SelectedRows().Clear();
  SelectInMulti(*multi, {1, 3});
  bar.BtnClick(kxnbUp);
  EXPECT_TRUE(fRows.moves.empty());

  // A handler of its own replaces the built-in move.
  int own = 0;
  struct Counter {
    int* count;
    void Moved(void*) { ++*count; }
  } counter{&own};
  bar.OnMoveDown = TNotifyEvent::Of<&Counter::Moved>(&counter);
  // Rows 1 and 3 are selected and neither is last, so the built-in move would have had work to do;
  // the empty log is due to the handler.
  bar.BtnClick(kxnbDown);
  EXPECT_EQ(own, 1);
  EXPECT_TRUE(fRows.moves.empty());
  bar.SetKxMultiGrid(nullptr);
}

// ---- Keyboard and repeat ----

TEST_F(NavigatorTest, KeyboardMarkAndSpace) {
  TKxDBNavigator& bar = Bar(600);
  bar.SetTabStop(true);
  // Asking for the arrows keeps a dialog from using them to move the focus to another control.
  EXPECT_EQ(bar.Perform(WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
  EXPECT_EQ(bar.FocusedButton(), kxnbFirst);
  std::uint16_t key = VK_LEFT;
  bar.Perform(WM_KEYDOWN, key, 0);
  // First is the left end of the way, so the mark stays there.
  EXPECT_EQ(bar.FocusedButton(), kxnbFirst);
  const struct {
    std::uint16_t key;
    TKxNavigateBtn mark;
  } steps[] = {{VK_RIGHT, kxnbPrior}, {VK_RIGHT, kxnbNext}, {VK_LEFT, kxnbPrior}};
  // The mark walks in enum order, First, Prior, Next, and not in screen order, where Prior is
  // leftmost: from First it goes to Prior, Next and back to Prior.
  for (const auto& step : steps) {
    bar.Perform(WM_KEYDOWN, step.key, 0);
    EXPECT_EQ(bar.FocusedButton(), step.mark);
  }
  // The last visible button is the end of the way right.
  for (int i = 0; i < 20; ++i) bar.Perform(WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(bar.FocusedButton(), kxnbDelete);
  bar.Perform(WM_KEYDOWN, VK_LEFT, 0);
  bar.Perform(WM_KEYDOWN, VK_LEFT, 0);
  bar.Perform(WM_KEYDOWN, VK_LEFT, 0);
  bar.Perform(WM_KEYDOWN, VK_LEFT, 0);
  // Four steps from Delete: Append, Insert, Find, Down. Find is disabled without a linked grid and
  // still takes a step.
  EXPECT_EQ(bar.FocusedButton(), kxnbDown);
  // Prior is disabled on the first record, so the data set moves to the last one before Space is
  // to press that button. The four steps are Up, Last, Next, Prior.
  fData.Last();
  bar.Perform(WM_KEYDOWN, VK_LEFT, 0);
  bar.Perform(WM_KEYDOWN, VK_LEFT, 0);
  bar.Perform(WM_KEYDOWN, VK_LEFT, 0);
  bar.Perform(WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(bar.FocusedButton(), kxnbPrior);
  bar.Perform(WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(fData.RecNo(), 2);
  // Pressing a button moves the mark to it.
  Click(bar.GetButton(kxnbLast));
  EXPECT_EQ(bar.FocusedButton(), kxnbLast);
}

// Drives the repeat with a pinned clock instead of waiting. From the last record Prior has two
// records to go, enough for the two clicks expected.
TEST_F(NavigatorTest, HeldPriorRepeatsAfter400ThenEvery100) {
  TKxDBNavigator& bar = Bar(600);
  fData.Last();
  int clicks = 0;
  bar.OnClick = [&](TObject*, TKxNavigateBtn) { ++clicks; };
  TKxNavButton* prior = bar.GetButton(kxnbPrior);
  std::uint64_t now = 1000000;
  // Sets the clock forward and then pumps the messages, which lets a timer that has become due
  // fire.
  auto advance = [&](std::uint64_t AMs) {
    now += AMs;
    PinTickCount(now);
    ProcessMessages();
  };
  prior->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(3, 3));
  prior->SetMouseCapture(true);
  ASSERT_NE(prior->RepeatTimer(), nullptr);
  EXPECT_EQ(prior->RepeatTimer()->Interval(), 400u);
  // 399 ms is one short of the first interval. The next millisecond brings the first click and
  // changes the interval to 100, so the second click comes at 500 ms.
  advance(399);
  EXPECT_EQ(clicks, 0);
  advance(1);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(prior->RepeatTimer()->Interval(), 100u);
  advance(100);
  EXPECT_EQ(clicks, 2);
  prior->Perform(WM_LBUTTONUP, 0, MakeLParam(3, 3));
  EXPECT_FALSE(prior->RepeatTimer()->Enabled());
  // Counted after the release, so the check covers the timer alone and leaves open whether the
  // release itself clicks.
  const int released = clicks;
  advance(500);
  EXPECT_EQ(clicks, released);
  // First has no repeat.
  bar.GetButton(kxnbFirst)->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(3, 3));
  EXPECT_EQ(bar.GetButton(kxnbFirst)->RepeatTimer(), nullptr);
  bar.GetButton(kxnbFirst)->Perform(WM_LBUTTONUP, 0, MakeLParam(3, 3));
}

// Draws two bars, one with overflow and one with a user button, for viewing. The checks cover
// visibility, the width of "Viac" and the existence of the files, not the pixels.
TEST_F(NavigatorTest, Rendered) {
  fForm->SetBounds(0, 0, 420, 160);
  TKxDBNavigator& narrow = Bar(241);
  narrow.SetName(u"Narrow");
  // On the middle record the move buttons are enabled in both directions.
  fData.SetRecNo(2);
  auto* wide = new TKxDBNavigator(fForm.get());
  wide->SetParent(fForm.get());
  wide->SetBounds(10, 60, 400, 25);
  wide->SetDataSource(fSource.get());
  wide->Loaded();
  TKxButtonSet all = wide->VisibleButtons();
  all.Include(kxnbUser1);
  wide->SetVisibleButtons(all);
  wide->SetButtonCaption(kxnbUser1, u"Tlačiť");
  // Gives the picture a link button in its disabled colour beside the enabled ones.
  wide->GetButton(kxnbUser1)->SetEnabled(false);
  ASSERT_TRUE(narrow.DropDownButton()->Visible());
  EXPECT_EQ(narrow.DropDownButton()->Width(), narrow.DropDownButton()->GetOptimalWidth());
  const std::string file = PngPath("kx-navigator.png");
  RenderFormToPng(*fForm, Utf8ToString(file));
  EXPECT_TRUE(std::filesystem::exists(file));

  // The "Viac" menu opened below its button.
  TKxNavButton* more = narrow.DropDownButton();
  Click(more);
  auto* menu = dynamic_cast<TKxPopupMenu*>(more->DropDownMenu());
  ASSERT_NE(menu, nullptr);
  // The popup's form is drawn when the click has created one; otherwise the test ends without a
  // second picture.
  if (menu->PopupMenu() != nullptr) {
    const std::string popup = PngPath("kx-navigator-more.png");
    RenderFormToPng(*menu->PopupMenu(), Utf8ToString(popup));
    EXPECT_TRUE(std::filesystem::exists(popup));
  }
}

}  // namespace
}  // namespace kx::test::dbnavigator
