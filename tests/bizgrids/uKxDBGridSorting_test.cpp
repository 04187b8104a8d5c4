// Sorting by title click, the title sort markers and the sorting companions of the grid.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/KxDialogs.h"
#include "bizgrids/BizGridsTestSupport.h"
#include "bo/uKRLDataSetSorter.h"
#include "fakes/ArrayDataSet.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Messages.h"

namespace kx::test {
namespace {

std::string Text(const String& AText) { return StringToUtf8(AText); }

class TSortItem : public TInterfacedObject, public IKRLFldSortProps {
  KX_IMPLEMENTS(TInterfacedObject, IKRLFldSortProps)

 public:
  TSortItem(String AName, TKRLDatasetSorting AType) : fName(std::move(AName)), fType(AType) {}
  String GetName() override { return fName; }
  TKRLDatasetSorting GetSortingType() override { return fType; }
  String GetTitle() override { return String(); }

 private:
  String fName;
  TKRLDatasetSorting fType;
};

// A data set that sorts by what it is asked, keeping the request as its sort in force.
class TSortableDataSet : public testing::TArrayDataSet, public IKRLDataSetSort {
 public:
  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override {
    if (FindInterface<TSortableDataSet, IKRLDataSetSort>(this, AIID, AObj)) return S_OK;
    return TArrayDataSet::QueryInterface(AIID, AObj);
  }
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }

  bool SortData(const Ref<IKRLFieldsSortCrate>& ACrate) override {
    if (fail) fail->Raise();
    const Ref<IKRLFldSortProps> first = ACrate->GetItems(0);
    requests.push_back(Text(first->GetName()) + (first->GetSortingType() == dssAscending ? " asc " : " desc ") +
                       Text(first->GetTitle()));
    if (refuse) return false;
    items = {MakeRef<TSortItem>(first->GetName(), first->GetSortingType())};
    return true;
  }
  bool SortByField(const String&, TKRLDatasetSorting) override { return false; }
  bool CanSortField(const String& AFieldName) override { return AFieldName != u"NAME"; }
  int GetSortingItemsCount() override { return static_cast<int>(items.size()); }
  Ref<IKRLFldSortProps> GetSortingItems(int AIndex) override {
    return Ref<IKRLFldSortProps>(items.at(static_cast<std::size_t>(AIndex)).get());
  }
  TNotifyEvent GetOnAfterSort() override { return nullptr; }
  void SetOnAfterSort(TNotifyEvent) override {}

  std::vector<Ref<TSortItem>> items;
  std::vector<std::string> requests;
  bool refuse = false;
  std::unique_ptr<Exception> fail;
};

class TRecordingDialogs : public TKxHeadlessDialogs {
 public:
  std::int32_t MessageBox(const String& ACaption, const String& AText, TMsgDlgType AType, TMsgDlgButtons,
                          std::int32_t, TMsgDlgParams, bool, TCustomForm*, std::int32_t) override {
    messages.push_back(Text(ACaption) + " | " + Text(AText) + (AType == mdInformation ? " (info)" : ""));
    return mrOk;
  }
  std::vector<std::string> messages;
};

class KxDBGridSorting : public BizGridTest {
 protected:
  void SetUp() override {
    BizGridTest::SetUp();
    SetDialogs(fDialogs);
  }
  void TearDown() override {
    SetDialogs(nullptr);
    if (fSource) fSource->SetDataSet(nullptr);
    BizGridTest::TearDown();
  }
  template <class D>
  TTestKxDBGrid& GridOver(D& AData) {
    AData.FieldDefs().Add(u"ID", ftInteger);
    AData.FieldDefs().Add(u"NAME", ftString, 20);
    AData.FieldDefs().Add(u"AMOUNT", ftFloat);
    AData.Open();
    for (int i = 1; i <= 3; ++i) AData.AppendRecord({i, String(u"Row ") + IntToStr(i), i * 2.5});
    fSource->SetDataSet(&AData);
    TTestKxDBGrid& grid = MakeGrid();
    grid.SetTitleButtons(true);
    AddColumn(u"ID", u"Číslo");
    AddColumn(u"NAME", u"Názov");
    AddColumn(u"AMOUNT", u"Suma");
    grid.OnTitleClick = [this](TColumn* AColumn) { fClicks.push_back(Text(AColumn->FieldName())); };
    return grid;
  }
  // The marker the title of data column ACol shows.
  TSortMarker MarkerOf(TTestKxDBGrid& AGrid, int ACol) {
    auto& cell = static_cast<TKxDBGrid::TKxCell&>(AGrid.Cell());
    bool show = false;
    TKxSortState state;
    TSortMarker marker = smNone;
    TGridDrawState draw{gdFixed};
    TColumn* column = AGrid.Columns()[ACol];
    cell.GetSortProperties(column, false, show, state, marker, column->Field(), draw, ACol + AGrid.IndicatorOffset(), 0);
    EXPECT_EQ(show, draw.Contains(gdSortMarker));
    EXPECT_EQ(show, marker != smNA);
    return marker;
  }
  void Click(TTestKxDBGrid& AGrid, int AIndex) { AGrid.Perform(KX_DBGRID_TITLECLICK, AIndex); }

  Ref<TRecordingDialogs> fDialogs = MakeRef<TRecordingDialogs>();
  std::vector<std::string> fClicks;
};

TEST_F(KxDBGridSorting, ClicksAlternateTheOrderAndMarkersFollow) {
  TSortableDataSet data;
  TTestKxDBGrid& grid = GridOver(data);
  EXPECT_EQ(smNone, MarkerOf(grid, 0));
  EXPECT_EQ(smNA, MarkerOf(grid, 1));  // the data set cannot sort by NAME

  Click(grid, 0);
  EXPECT_EQ(smUp, MarkerOf(grid, 0));
  Click(grid, 0);
  EXPECT_EQ(smDown, MarkerOf(grid, 0));
  Click(grid, 0);
  Click(grid, 2);
  EXPECT_EQ(data.requests,
            (std::vector<std::string>{"ID asc Číslo", "ID desc Číslo", "ID asc Číslo", "AMOUNT asc Suma"}));
  EXPECT_EQ(smNone, MarkerOf(grid, 0));
  EXPECT_EQ(smUp, MarkerOf(grid, 2));
  EXPECT_EQ(fClicks, (std::vector<std::string>{"ID", "ID", "ID", "AMOUNT"}));
  EXPECT_EQ(0, grid.PaintCounter());
}

TEST_F(KxDBGridSorting, ClicksThatOnlyFireTheEvent) {
  TSortableDataSet data;
  TTestKxDBGrid& grid = GridOver(data);
  // Released over a title other than the pressed one.
  grid.TitleClick(grid.Columns()[0]);
  EXPECT_TRUE(data.requests.empty());
  EXPECT_EQ(fClicks, (std::vector<std::string>{"ID"}));

  // A field the data set cannot sort: no sort and no event either.
  Click(grid, 1);
  EXPECT_TRUE(data.requests.empty());
  EXPECT_EQ(fClicks.size(), 1u);

  TDBGridOptions options = grid.Options();
  grid.SetOptions(options.Include(dgDisableSorting));
  Click(grid, 0);
  EXPECT_TRUE(data.requests.empty());
  EXPECT_EQ(fClicks.size(), 2u);
  EXPECT_EQ(smNA, MarkerOf(grid, 0));
}

TEST_F(KxDBGridSorting, WithoutASortInterfaceNoMarkersAndOnlyEvents) {
  testing::TArrayDataSet data;
  TTestKxDBGrid& grid = GridOver(data);
  Click(grid, 0);
  EXPECT_EQ(fClicks, (std::vector<std::string>{"ID"}));
  EXPECT_EQ(smNA, MarkerOf(grid, 0));
  bool enabled = true;
  grid.CheckTitleButton(0, enabled);
  EXPECT_FALSE(enabled);
}

TEST_F(KxDBGridSorting, CheckTitleButtonAsksTheSorter) {
  TSortableDataSet data;
  TTestKxDBGrid& grid = GridOver(data);
  bool enabled = false;
  grid.CheckTitleButton(0, enabled);
  EXPECT_TRUE(enabled);
  grid.CheckTitleButton(1, enabled);
  EXPECT_FALSE(enabled);
}

TEST_F(KxDBGridSorting, ARefusedSortTellsTheUser) {
  TSortableDataSet data;
  TTestKxDBGrid& grid = GridOver(data);
  data.refuse = true;
  Click(grid, 2);
  EXPECT_EQ(fDialogs->messages,
            (std::vector<std::string>{"Informačný oznam | Za \"Suma\" nie je momentálne triediť. (info)"}));
  EXPECT_EQ(fClicks, (std::vector<std::string>{"AMOUNT"}));
  EXPECT_EQ(smNone, MarkerOf(grid, 2));
}

TEST_F(KxDBGridSorting, AFailingSortResumesPaintingAndFiresNoEvent) {
  TSortableDataSet data;
  TTestKxDBGrid& grid = GridOver(data);
  data.fail = std::make_unique<Exception>(u"sort failed");
  EXPECT_THROW(Click(grid, 0), Exception);
  EXPECT_EQ(0, grid.PaintCounter());
  EXPECT_TRUE(fClicks.empty());
}

TEST_F(KxDBGridSorting, TitleCellsThatNeverShowAMarker) {
  TSortableDataSet data;
  TTestKxDBGrid& grid = GridOver(data);
  auto& cell = static_cast<TKxDBGrid::TKxCell&>(grid.Cell());
  bool show = true;
  TKxSortState state;
  TSortMarker marker = smUp;
  TGridDrawState draw{gdFixed};
  // The indicator column's title.
  cell.GetSortProperties(grid.Columns()[0], false, show, state, marker, nullptr, draw, 0, 0);
  EXPECT_FALSE(show);
  EXPECT_EQ(smNA, marker);
  EXPECT_EQ(TKxSortState{sstKxNone}, state);
  // A data cell.
  draw = TGridDrawState{};
  cell.GetSortProperties(grid.Columns()[0], false, show, state, marker, nullptr, draw, 1, 1);
  EXPECT_FALSE(show);

  grid.SetTitleButtons(false);
  EXPECT_EQ(smNA, MarkerOf(grid, 0));
}

TEST_F(KxDBGridSorting, TheMarkerEventHasTheLastWord) {
  TSortableDataSet data;
  TTestKxDBGrid& grid = GridOver(data);
  grid.OnGetBtnParams = [](TObject*, TField*, TFont*, TColor&, TSortMarker& AMarker, bool) { AMarker = smDown; };
  EXPECT_EQ(smDown, MarkerOf(grid, 1));
}

TEST_F(KxDBGridSorting, SortFieldOfAColumn) {
  TSortableDataSet data;
  GridOver(data);
  TKxColumn& expression = AddColumn(u"");
  EXPECT_EQ(u"", TKxDBGrid::TKxSorterManager::GetFieldFromColumn(&expression));
  expression.ColExtender()->SetColumnType(udtExpression);
  expression.ColExtender()->SetExpression(u"AMOUNT*2");
  expression.ColExtender()->SetActive(true);
  EXPECT_EQ(u"AMOUNT*2", TKxDBGrid::TKxSorterManager::GetFieldFromColumn(&expression));
  expression.ColExtender()->SetDisplayType(uddtRol);
  expression.ColExtender()->SetDisplayLinkedField(u"Name");
  EXPECT_EQ(u"AMOUNT*2.Name", TKxDBGrid::TKxSorterManager::GetFieldFromColumn(&expression));
  EXPECT_EQ(u"ID", TKxDBGrid::TKxSorterManager::GetFieldFromColumn(fGrid->Columns()[0]));
}

TEST(KxTypedStringList, SortsByItsDataType) {
  const struct {
    TKxKeyDataType type;
    std::vector<String> input;
    std::vector<String> sorted;
  } cases[] = {
      {ktInteger, {u"10", u"9", u"x", u"-1"}, {u"-1", u"x", u"9", u"10"}},
      {ktString, {u"b", u"A", u"a"}, {u"a", u"A", u"b"}},
  };
  for (const auto& c : cases) {
    TKxDBGrid::TKxTypedStringList list;
    list.SetDataType(c.type);
    for (const String& s : c.input) list.Add(s);
    list.Sort();
    std::vector<String> got;
    for (int i = 0; i < list.Count(); ++i) got.push_back(list[i]);
    EXPECT_EQ(c.sorted, got) << int(c.type);
  }
}

}  // namespace
}  // namespace kx::test
