// The grid's columns and layouts manager (the dummy and its replacement by the host's), column
// operations by field name, and the host's find and sort-order dialogs.
#include <gtest/gtest.h>

#include <vector>

#include "bizgrids/BizGridsTestSupport.h"
#include "bizgrids/iGridFindDialog.h"
#include "bizgrids/iOrderByDialog.h"
#include "bizgrids/oDummyGridColumnsManager.h"
#include "fakes/FakeBackend.h"
#include "platform/ui/ExtCtrls.h"

namespace kx::test {
namespace {

// A host manager: the dummy's answers, but not a dummy, and its calls counted.
class TRecordingManager : public TKxDummyGridColumnsManager {
 public:
  // The grid pointer is only compared with the expected grid, never followed, so a plain pointer
  // will do. The count shows whether the grid initialises its manager once or on every lookup.
  void Init(IKxGrid* AGrid) override {
    ++inits;
    grid = AGrid;
  }
  void ColumnsChanged() override { ++changes; }
  void Reset() override { ++resets; }
  bool IsDummy() override { return false; }
  void Dispose() override { ++disposals; }
  int inits = 0;
  int changes = 0;
  int resets = 0;
  int disposals = 0;
  IKxGrid* grid = nullptr;
};

// One object stands behind both dialog services and writes down what it was given, so a test can
// check that arguments arrive unchanged. It is reference counted, and the fixture keeps its own
// Ref to read the records afterwards.
class TFakeDialogs : public TInterfacedObject, public IKxGridFindDialog, public IKxOrderByDialog {
  KX_IMPLEMENTS(TInterfacedObject, IKxGridFindDialog, IKxOrderByDialog)

 public:
  void ExecuteDBGridFindDialog(const Ref<IKxContext>& AContext, TObject* AGrid, const String& AAddFields) override {
    findContext = AContext;
    findGrid = AGrid;
    findFields = AAddFields;
    ++finds;
  }
  // Leaves finds alone, so that count covers single-grid searches only.
  void ExecuteMultiGridFindDialog(TObject* AGrid) override { findGrid = AGrid; }
  // The only one of the three sort dialogs that records the parent control; after the other two,
  // parent still holds the value from an earlier call.
  bool ExecuteDynSQL(const Ref<IKxDynamicSQL>&, TCustomForm*, TWinControl* AParentControl, TStrings*,
                     const String& ASortKeysSource) override {
    parent = AParentControl;
    sortKeys = ASortKeysSource;
    return answer;
  }
  bool ExecuteProvider(const Ref<IKxDatasetProvider>&, const Ref<IKxObjectSpace>&, TCustomForm*, TWinControl*,
                       TStrings*, const String& ASortKeysSource) override {
    sortKeys = ASortKeysSource;
    return answer;
  }
  // The sorted columns go in and out through the same reference, so the incoming text has to be
  // saved before it is overwritten: a caller passing "A;B" finds "A;B" in sortKeys and "B;A" in
  // its own variable. Both outputs are written even when answer is false.
  bool ExecuteMemoryDialog(const Ref<IKxContext>&, String& ASortedColumns, bool& ADescending, TStringList*,
                           TWinControl*) override {
    sortKeys = ASortedColumns;
    ASortedColumns = u"B;A";
    ADescending = true;
    return answer;
  }
  Ref<IKxContext> findContext;
  TObject* findGrid = nullptr;
  String findFields;
  int finds = 0;
  TWinControl* parent = nullptr;
  String sortKeys;
  // What the sort dialogs return; a test sets it to false to act as a user who cancels.
  bool answer = true;
};

// Starts with an empty choice of host services. Each test calls OfferManager() or OfferDialogs()
// when it wants the service to exist, which may also be after the grid was made.
class ColumnsMgrTest : public BizGridTest {
 protected:
  void SetUp() override {
    BizGridTest::SetUp();
    // The same container goes into the application context of the object space and into the
    // services' context, so a lookup that starts from either one ends in fFactory.
    const Ref<IInterface> container(static_cast<IKxServiceContainer*>(fFactory.get()));
    fSpace->appContext->RegisterExtension(IKxServiceContainer::IID, container);
    fServices->context->RegisterExtension(IKxServiceContainer::IID, container);
  }
  // Services are found by the text of their class ID. The cast to the interface comes first so
  // that the stored pointer is that of the interface.
  void OfferManager() {
    fFactory->objects[CLSID_KxGridManager.ToString()] = Ref<IInterface>(static_cast<IKxGridManager*>(fManager.get()));
  }
  void OfferDialogs() {
    // Both class IDs lead to the same object; the cast decides which of its two interfaces is
    // stored under each.
    fFactory->objects[CLSID_KxGridFindDialog.ToString()] =
        Ref<IInterface>(static_cast<IKxGridFindDialog*>(fDialogs.get()));
    fFactory->objects[CLSID_KxOrderByDialog.ToString()] =
        Ref<IInterface>(static_cast<IKxOrderByDialog*>(fDialogs.get()));
  }
 public:
  // Public because tests write &ColumnsMgrTest::ColumnsChangedNow, and C++ does not let a derived
  // test class form a pointer to a protected member through the name of its base. GiveSpace is
  // made public below for the same use.
  void ColumnsChangedNow(void*) { ++fEvents; }
  using BizGridTest::GiveSpace;

 protected:

  Ref<fakes::TFakeObjectFactory> fFactory = MakeRef<fakes::TFakeObjectFactory>();
  Ref<TRecordingManager> fManager = MakeRef<TRecordingManager>();
  Ref<TFakeDialogs> fDialogs = MakeRef<TFakeDialogs>();
  int fEvents = 0;
};

TEST(DummyGridColumnsManager, AnswersEmptyAndKeepsWhatItMade) {
  const Ref<TKxDummyGridColumnsManager> dummy = MakeRef<TKxDummyGridColumnsManager>();
  const Ref<IKxGridManager> manager(static_cast<IKxGridManager*>(dummy.get()));
  EXPECT_TRUE(manager->IsDummy());
  EXPECT_FALSE(manager->GetSupportsEdit());
  EXPECT_FALSE(manager->GetDisableActiveLayoutChange());
  EXPECT_EQ(TGUID(), manager->GetGridID());
  EXPECT_EQ(TGUID(), manager->GetSiteCLSID());
  EXPECT_FALSE(manager->GetLayoutStorage());
  EXPECT_FALSE(manager->GetActiveLayout());
  EXPECT_FALSE(manager->GetProcessingLayout());
  EXPECT_FALSE(manager->GetColumn(0));
  EXPECT_EQ(0, manager->GetColumnCount());
  EXPECT_EQ(-1, manager->IndexOfColumn(u"X"));

  // The two lists are separate objects, yet asking again gives the same ones: the dummy keeps what
  // it made, so callers may compare pointers.
  const Ref<IKxGridLayouts> layouts = manager->GetLayouts();
  const Ref<IKxGridLayouts> volatileLayouts = manager->GetVolatileLayouts();
  ASSERT_TRUE(layouts && volatileLayouts);
  EXPECT_NE(layouts.get(), volatileLayouts.get());
  EXPECT_EQ(layouts.get(), manager->GetLayouts().get());
  EXPECT_EQ(volatileLayouts.get(), manager->GetVolatileLayouts().get());
  for (const Ref<IKxGridLayouts>& list : {layouts, volatileLayouts}) {
    EXPECT_EQ(0, list->GetCount());
    EXPECT_FALSE(list->GetItem(0));
    EXPECT_FALSE(list->GetDefaultLayout());
    EXPECT_EQ(-1, list->IndexOf(u"", false));
    // Even a layout made by the list itself is turned down with -1, so the lists stay empty.
    EXPECT_EQ(-1, list->Add(list->New()));
  }

  const Ref<IKxGridLayout> close = manager->GetCloseLayout();
  ASSERT_TRUE(close);
  EXPECT_EQ(close.get(), manager->GetCloseLayout().get());
  EXPECT_NE(close.get(), manager->GetFactoryLayout().get());
  EXPECT_NE(close.get(), manager->GetUnsavedColumnsLayout().get());
  // Setters are accepted and forgotten: the name reads back empty and the global flag false.
  // Callers can therefore write to a layout without asking first whether the manager is a dummy.
  close->SetName(u"Moje");
  close->SetGlobal(true);
  EXPECT_EQ(u"", close->GetName());
  EXPECT_FALSE(close->GetGlobal());
  EXPECT_FALSE(close->GetIsDefault());
  EXPECT_EQ(u"", close->SaveToPackedColumns());
  EXPECT_FALSE(close->New());
  EXPECT_EQ(-1, close->Add(nullptr));
  EXPECT_EQ(-1, close->IndexOf(u"X"));
  EXPECT_EQ(0, close->GetCount());
}

// The manager is offered from the start, so the missing object space is the only thing that holds
// the grid on its dummy.
TEST_F(ColumnsMgrTest, DummyUntilAnObjectSpaceThenTheHostsManager) {
  OfferManager();
  fWithSpace = false;
  TTestKxDBGrid& grid = MakeGrid();
  const Ref<IKxGridManager> first = grid.ColumnsMgr();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->IsDummy());
  EXPECT_EQ(first.get(), grid.ColumnsMgr().get());
  // While there was no object space the host's manager was not initialised, although it was on
  // offer.
  EXPECT_EQ(0, fManager->inits);

  fWithSpace = true;
  // The same call now gives another object, so code must not hold on to a manager it got before
  // the object space was there.
  EXPECT_EQ(static_cast<IKxGridManager*>(fManager.get()), grid.ColumnsMgr().get());
  EXPECT_EQ(1, fManager->inits);
  EXPECT_EQ(static_cast<IKxGrid*>(&grid), fManager->grid);
  // With the host's manager in place, a further lookup must not initialise it again.
  grid.ColumnsMgr();
  EXPECT_EQ(1, fManager->inits);
}

// A failed lookup is not final: the grid asks again while it holds a dummy, so a service offered
// later is taken on the next call.
TEST_F(ColumnsMgrTest, WithoutAManagerServiceTheDummyStays) {
  TTestKxDBGrid& grid = MakeGrid();
  EXPECT_TRUE(grid.ColumnsMgr()->IsDummy());
  OfferManager();
  EXPECT_FALSE(grid.ColumnsMgr()->IsDummy());
}

// Design mode wins over an available manager. The lookup is repeated to show that the second call
// does not slip past the check.
TEST_F(ColumnsMgrTest, DesigningKeepsTheDummyUninitialised) {
  OfferManager();
  TTestKxDBGrid& grid = MakeGrid();
  grid.SetDesigning(true);
  EXPECT_TRUE(grid.ColumnsMgr()->IsDummy());
  EXPECT_TRUE(grid.ColumnsMgr()->IsDummy());
  EXPECT_EQ(0, fManager->inits);
}

TEST_F(ColumnsMgrTest, ColumnResizeReportsUnlessBracketedOrLoading) {
  OfferManager();
  TTestKxDBGrid& grid = MakeGrid();
  AddColumn(u"A");
  AddColumn(u"B");
  grid.OnChangeColumnsDefinition = TNotifyEvent::Of<&ColumnsMgrTest::ColumnsChangedNow>(this);
  // The manager is fetched before the counts are taken, so anything reported while it is being
  // installed stays out of the comparison.
  grid.ColumnsMgr();
  const int changes = fManager->changes;
  fEvents = 0;

  // Each resize uses a new width, 91 and then 92, so a missing report comes from the bracket and
  // not from an unchanged value.
  grid.SetColWidths(1, 91);
  EXPECT_EQ(changes + 1, fManager->changes);
  EXPECT_EQ(1, fEvents);

  grid.DisableCheckColumnsDefinition();
  grid.SetColWidths(1, 92);
  // Closing the bracket does not make up for the suppressed report; both counts stay where they
  // were.
  grid.EnableCheckColumnsDefinition();
  EXPECT_EQ(changes + 1, fManager->changes);
  EXPECT_EQ(1, fEvents);
  // Disable and Enable must come in pairs; an Enable with no open Disable asserts.
  EXPECT_THROW(grid.EnableCheckColumnsDefinition(), EAssertionFailed);
}

TEST_F(ColumnsMgrTest, LoadingOwnerTellsTheManagerButFiresNoEvent) {
  OfferManager();
  // Declared before the grid so that it is destroyed after it: locals go in reverse order, and an
  // owner has to outlive what it owns.
  TPanel panel(nullptr);
  TTestKxDBGrid grid(&panel);
  grid.OnGetObjectSpace = TKxOnGetObjectSpaceEvent::Of<&ColumnsMgrTest::GiveSpace>(this);
  grid.OnChangeColumnsDefinition = TNotifyEvent::Of<&ColumnsMgrTest::ColumnsChangedNow>(this);
  grid.ColumnsMgr();
  const int changes = fManager->changes;
  fEvents = 0;
  // The loading state is set on the owner and not on the grid, so the grid has to look at its
  // owner before it fires the event. The manager is told regardless.
  panel.Loading();
  grid.SetColWidths(0, 33);
  EXPECT_EQ(changes + 1, fManager->changes);
  EXPECT_EQ(0, fEvents);
}

TEST_F(ColumnsMgrTest, ResetOnlyForANewGridIDOrSiteIndependence) {
  OfferManager();
  TTestKxDBGrid& grid = MakeGrid();
  grid.ColumnsMgr();
  TKxGridIdentification id;
  id.GridID = TGUID::FromLiteral("{0B4C1E7A-1F00-4A51-9C2B-3A6D51E0A001}");
  id.Name = u"Faktúry";
  grid.SetGridIdentification(id);
  EXPECT_EQ(1, fManager->resets);
  // The GridID is unchanged, so the whole assignment is ignored: there is no reset and the old
  // name stays. A new name alone does not get through.
  id.Name = u"Iné";
  grid.SetGridIdentification(id);
  EXPECT_EQ(1, fManager->resets);
  EXPECT_EQ(u"Faktúry", grid.GridIdentification().Name);

  // Only the first of the two calls changes the value, so the resets go from 1 to 2 and not to 3.
  grid.SetColDefsAreSiteIndependent(true);
  grid.SetColDefsAreSiteIndependent(true);
  EXPECT_EQ(2, fManager->resets);
  EXPECT_TRUE(grid.GetColDefsAreSiteIndependent());
}

TEST_F(ColumnsMgrTest, TheGridDisposesItsManager) {
  OfferManager();
  TTestKxDBGrid& grid = MakeGrid();
  grid.ColumnsMgr();
  // Destroying the form takes the grid with it, so the grid reference is dead from here on. The
  // fixture's own Ref keeps the manager alive for the last check.
  fForm.reset();
  EXPECT_EQ(1, fManager->disposals);
}

// The columns start as 0 Name, 1 City, 2 an empty field whose extender names Total, and 3 city.
// Two names differ only in letter case, which separates the operations that ignore case from those
// that do not.
TEST_F(ColumnsMgrTest, ColumnsByFieldName) {
  TTestKxDBGrid& grid = MakeGrid();
  grid.SetName(u"gridFaktury");
  AddColumn(u"Name");
  AddColumn(u"City");
  TKxColumn& expr = AddColumn(u"");
  expr.ColExtender()->SetFieldName(u"Total");
  AddColumn(u"city");

  // The lookup ignores case and takes the first match, so CITY gives column 1 and not column 3.
  EXPECT_EQ(grid.Columns()[1], grid.GetColumnByFieldName(u"CITY"));
  try {
    grid.GetColumnByFieldName(u"Zip");
    ADD_FAILURE() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(String::npos, e.Message().find(u"Column Zip not found in grid gridFaktury"));
  }

  // Hiding compares names exactly, unlike the lookup above.
  grid.HideColumnsByFieldNames({u"NAME", u"Total", u"city"});
  EXPECT_TRUE(grid.Columns()[0]->Visible());   // other letter case: kept
  EXPECT_TRUE(grid.Columns()[1]->Visible());
  EXPECT_FALSE(grid.Columns()[2]->Visible());  // by the extender's field
  EXPECT_FALSE(grid.Columns()[3]->Visible());

  grid.DeleteColumnByFieldName(u"CITY");  // the first of the two
  ASSERT_EQ(3, grid.Columns().Count());
  EXPECT_EQ(u"city", grid.Columns()[2]->FieldName());
  // Deleting an unknown field does nothing, whereas GetColumnByFieldName asserts for the same
  // name. DropColumn ignores case, so NAME removes Name.
  grid.DeleteColumnByFieldName(u"Zip");
  grid.DropColumn(u"NAME");
  ASSERT_EQ(2, grid.Columns().Count());
  EXPECT_EQ(u"", grid.Columns()[0]->FieldName());

  // The list form is exact again: Total goes by its extender's field, but CITY does not match
  // city, which is left as the only column.
  grid.DeleteColumnsByFieldNames({u"Total", u"CITY"});
  ASSERT_EQ(1, grid.Columns().Count());
  EXPECT_EQ(u"city", grid.Columns()[0]->FieldName());
}

TEST_F(ColumnsMgrTest, FindDialogThroughTheRootContainer) {
  OfferDialogs();
  TTestKxDBGrid& grid = MakeGrid();
  // The grid asks its event for extra fields and must hand the text to the dialog unchanged.
  grid.OnGetAdditionalFieldsForFindDialog = [](TObject*, String& AFields) { AFields = u"Zip;Street"; };
  grid.FindValueInGrid();
  EXPECT_EQ(1, fDialogs->finds);
  EXPECT_EQ(&grid, fDialogs->findGrid);
  EXPECT_EQ(u"Zip;Street", fDialogs->findFields);
}

TEST_F(ColumnsMgrTest, SortOrderDialogForwardsAndReturns) {
  OfferDialogs();
  TTestKxDBGrid& grid = MakeGrid();
  // The kind of Ref and the number of arguments lead this call to ExecuteDynSQL and the next one
  // to ExecuteProvider. The answer is switched in between to show that the result is passed on and
  // not fixed.
  EXPECT_TRUE(CFxOrderByDialog::Execute(Ref<IKxDynamicSQL>(), nullptr, &grid, nullptr, u"MAIN"));
  EXPECT_EQ(&grid, fDialogs->parent);
  EXPECT_EQ(u"MAIN", fDialogs->sortKeys);
  fDialogs->answer = false;
  EXPECT_FALSE(CFxOrderByDialog::Execute(Ref<IKxDatasetProvider>(), nullptr, nullptr, nullptr, nullptr, u"X"));

  String columns = u"A;B";
  bool descending = false;
  fDialogs->answer = true;
  EXPECT_TRUE(CFxOrderByDialog::ExecuteMemoryDialog(nullptr, columns, descending, nullptr, &grid));
  EXPECT_EQ(u"A;B", fDialogs->sortKeys);
  EXPECT_EQ(u"B;A", columns);
  EXPECT_TRUE(descending);
}

// Without OfferDialogs() the factory has no dialog to give, and each of the three entry points
// fails with the same cast error, whether or not a grid is passed.
TEST_F(ColumnsMgrTest, MissingDialogServiceIsTheCastError) {
  TTestKxDBGrid& grid = MakeGrid();
  EXPECT_THROW(grid.FindValueInGrid(), EIntfCastError);
  EXPECT_THROW(CFxGridFindDialog::ExecuteMultiGridFindDialog(&grid), EIntfCastError);
  String columns;
  bool descending = false;
  EXPECT_THROW(CFxOrderByDialog::ExecuteMemoryDialog(nullptr, columns, descending, nullptr, nullptr), EIntfCastError);
}

}  // namespace
}  // namespace kx::test
