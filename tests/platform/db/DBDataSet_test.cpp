/*
 * Tests the data set's behaviour through an array-backed implementation. The first fixture records
 * event handlers and link notices in one log, so their relative order can be compared while
 * records are edited, posted, cancelled and scrolled. The second attaches two links of different
 * sizes to 50 records and follows the window of buffered records as it moves, grows and shrinks.
 * The remaining tests build their own data sets for calculated, lookup and nested fields, filters
 * and searches, unidirectional use, component lifetime, and properties and events reached by name.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/db/DBTestSupport.h"

namespace kx::test {
namespace {

using Log = std::vector<std::string>;

// Three records seen through one source and one link. Link and recorder write to the same log,
// which SetUp empties last so that the notices of opening and attaching do not count in a test.
class DataSetNotices : public ::testing::Test {
 protected:
  void SetUp() override {
    data.SetName(u"Data");
    FillDataSet(data, 3);
    source.SetDataSet(&data);
    link.SetDataSource(&source);
    recorder.Attach(data);
    log.clear();
  }

  // Declared first because link and recorder are constructed with it; members are destroyed in
  // reverse order, so it also outlives them.
  Log log;
  TArrayDataSet data;
  TDataSource source{nullptr};
  TRecordingLink link{log};
  TEventRecorder recorder{log};
};

// One row of the table: setup runs before the log is cleared, so expected lists just what action
// causes, and state is the data set's state right after it.
struct NoticeCase {
  const char* name;
  std::function<void(TDataSet&)> setup;
  std::function<void(TDataSet&)> action;
  Log expected;
  TDataSetState state;
};

TEST_F(DataSetNotices, EachOperationReachesTheLinkInOrder) {
  auto none = [](TDataSet&) {};
  auto edit = [](TDataSet& d) {
    d.Edit();
    d.FieldByName(u"Name")->SetAsString(u"changed");
  };
  // Entries starting with Before, After or On come from the data set's events, the others from the
  // link. The rows share one data set and run in order: after "delete" two of the three records
  // remain, which still leaves one for the later Next to move to.
  const NoticeCase cases[] = {
      {"next",
       none,
       [](TDataSet& d) { d.Next(); },
       {"CheckBrowseMode", "BeforeScroll", "DataSetScrolled(1)", "AfterScroll"},
       dsBrowse},
      {"edit",
       none,
       [](TDataSet& d) { d.Edit(); },
       {"CheckBrowseMode", "BeforeEdit", "EditingChanged(on)", "RecordChanged", "AfterEdit"},
       dsEdit},
      {"field change",
       [](TDataSet& d) { d.Edit(); },
       [](TDataSet& d) { d.FieldByName(u"Name")->SetAsString(u"x"); },
       {"RecordChanged(Name)"},
       dsEdit},
      {"post",
       edit,
       [](TDataSet& d) { d.Post(); },
       {"UpdateData", "CheckBrowseMode", "BeforePost", "EditingChanged(off)", "DataSetChanged", "AfterPost"},
       dsBrowse},
      {"cancel",
       edit,
       [](TDataSet& d) { d.Cancel(); },
       {"CheckBrowseMode", "BeforeCancel", "EditingChanged(off)", "DataSetChanged", "AfterCancel"},
       dsBrowse},
      {"insert",
       none,
       [](TDataSet& d) { d.Insert(); },
       {"CheckBrowseMode", "BeforeInsert", "BeforeScroll", "EditingChanged(on)", "OnNewRecord", "DataSetChanged",
        "AfterInsert", "AfterScroll"},
       dsInsert},
      {"append",
       none,
       [](TDataSet& d) { d.Append(); },
       {"CheckBrowseMode", "BeforeInsert", "BeforeScroll", "EditingChanged(on)", "OnNewRecord", "DataSetChanged",
        "AfterInsert", "AfterScroll"},
       dsInsert},
      {"delete",
       none,
       [](TDataSet& d) { d.Delete(); },
       {"CheckBrowseMode", "BeforeDelete", "BeforeScroll", "DataSetChanged", "AfterDelete", "AfterScroll"},
       dsBrowse},
      {"scroll while editing posts first",
       edit,
       [](TDataSet& d) { d.Next(); },
       {"CheckBrowseMode", "UpdateData", "UpdateData", "CheckBrowseMode", "BeforePost", "EditingChanged(off)",
        "DataSetChanged", "AfterPost", "BeforeScroll", "DataSetScrolled(1)", "AfterScroll"},
       dsBrowse},
      {"close", none, [](TDataSet& d) { d.Close(); }, {"BeforeClose", "ActiveChanged(off)", "AfterClose"}, dsInactive},
      {"open",
       [](TDataSet& d) { d.Close(); },
       [](TDataSet& d) { d.Open(); },
       {"BeforeOpen", "ActiveChanged(on)", "AfterOpen", "AfterScroll"},
       dsBrowse},
  };
  for (const NoticeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The "close" row leaves the data set inactive, and First would throw on a closed one.
    if (!data.Active()) data.Open();
    data.First();
    c.setup(data);
    log.clear();
    c.action(data);
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(data.State(), c.state);
    // A record still being edited would be posted by the next row's First, since moving away posts
    // pending changes; cancelling keeps the rows apart.
    if (data.State() == dsEdit || data.State() == dsInsert) data.Cancel();
  }
}

// The IDs go from 1, 2, 3 to 1, 10, 2, 3 by the insert; the appended 20 is cancelled, so the count
// is 4; deleting the last record removes 3 and leaves 1, 10, 2.
TEST_F(DataSetNotices, EditsPostCancelAndDeleteChangeTheRows) {
  data.Edit();
  data.FieldByName(u"Name")->SetAsString(u"First");
  EXPECT_TRUE(data.Modified());
  data.Post();
  data.Next();
  data.Insert();
  data.FieldByName(u"ID")->SetAsInteger(10);
  data.Post();
  EXPECT_EQ(data.RecNo(), 2);  // inserted before the record that was current
  data.Append();
  data.FieldByName(u"ID")->SetAsInteger(20);
  data.Cancel();
  EXPECT_EQ(data.RecordCount(), 4);
  data.Last();
  data.Delete();
  std::vector<int> ids;
  for (data.First(); !data.Eof(); data.Next()) ids.push_back(data.FieldByName(u"ID")->AsInteger());
  EXPECT_EQ(ids, (std::vector<int>{1, 10, 2}));
  data.First();
  EXPECT_EQ(data.FieldByName(u"Name")->AsString(), u"First");
}

TEST_F(DataSetNotices, EditingFailuresNameTheDataSet) {
  EXPECT_EQ(ExceptionText([&] { data.Post(); }), u"EDatabaseError: Data: Dataset not in edit or insert mode");
  EXPECT_EQ(ExceptionText([&] { data.FieldByName(u"Name")->SetAsString(u"x"); }),
            u"EDatabaseError: Data: Dataset not in edit or insert mode");
  EXPECT_EQ(ExceptionText([&] { data.FieldByName(u"Missing"); }), u"EDatabaseError: Data: Field 'Missing' not found");
  data.ReadOnlySet = true;
  EXPECT_EQ(ExceptionText([&] { data.Edit(); }), u"EDatabaseError: Data: Cannot modify a read-only dataset");
  data.ReadOnlySet = false;
  // Being read-only is a matter of the single field here: the data set still enters edit mode, and
  // the error comes from the assignment and names the field instead of the data set.
  data.FieldByName(u"Name")->SetReadOnly(true);
  data.Edit();
  EXPECT_EQ(ExceptionText([&] { data.FieldByName(u"Name")->SetAsString(u"x"); }),
            u"EDatabaseError: Field 'Name' cannot be modified");
  data.FieldByName(u"Name")->SetReadOnly(false);
  data.FieldByName(u"ID")->SetRequired(true);
  // Clearing a required field is accepted; the check waits until Post. When it fails, the link is
  // asked to focus that field and the record stays in edit mode, so the value can still be
  // supplied.
  data.FieldByName(u"ID")->Clear();
  EXPECT_EQ(ExceptionText([&] { data.Post(); }), u"EDatabaseError: Field 'ID' must have a value");
  EXPECT_EQ(log.back(), "FocusControl(ID)");
  EXPECT_EQ(data.State(), dsEdit);
  data.Cancel();
  EXPECT_EQ(ExceptionText([&] { data.FieldDefs().Add(u"Extra", ftInteger), data.SetObjectView(true); }),
            u"EDatabaseError: Data: Cannot perform this operation on an open dataset");
  data.Close();
  EXPECT_EQ(ExceptionText([&] { data.First(); }),
            u"EDatabaseError: Data: Cannot perform this operation on a closed dataset");
}

// The handler throws when the data set is already in insert mode. Insert has to undo that before
// passing the exception on, so the data set is browsing again on record 1, where it started.
TEST_F(DataSetNotices, OnNewRecordFailureLeavesInsertMode) {
  struct Failing {
    void Fail(TDataSet*) { throw EDatabaseError(u"no"); }
  } failing;
  data.OnNewRecord = TDataSetNotifyEvent::Of<&Failing::Fail>(&failing);
  EXPECT_THROW(data.Insert(), EDatabaseError);
  EXPECT_EQ(data.State(), dsBrowse);
  EXPECT_EQ(data.FieldByName(u"ID")->AsInteger(), 1);
}

TEST_F(DataSetNotices, ErrorEventsCanRetryOrAbort) {
  // Stands in for an error handler whose answer the test can change between two posts. It writes a
  // valid ID on both calls, whatever the answer.
  struct Handler {
    int calls = 0;
    TDataAction answer = daAbort;
    void OnError(TDataSet* AData, EDatabaseError&, TDataAction& AAction) {
      ++calls;
      AAction = answer;
      AData->FieldByName(u"ID")->SetAsInteger(99);  // makes the retry succeed
    }
  } handler;
  data.FieldByName(u"ID")->SetRequired(true);
  data.OnPostError = TDataSetErrorEvent::Of<&Handler::OnError>(&handler);
  data.Edit();
  data.FieldByName(u"ID")->Clear();
  // The abort answer turns the database error into EAbort and leaves the record in edit mode, so
  // the second attempt below needs no new Edit.
  EXPECT_THROW(data.Post(), EAbort);
  handler.answer = daRetry;
  // The aborted attempt already wrote 99 into the field. Without clearing it again the second Post
  // would succeed at once and the handler would be called once, not twice.
  data.FieldByName(u"ID")->Clear();
  data.Post();
  EXPECT_EQ(handler.calls, 2);
  EXPECT_EQ(data.FieldByName(u"ID")->AsInteger(), 99);
}

// Disabling nests: the link hears of the first DisableControls and of the last EnableControls, not
// of those in between.
TEST_F(DataSetNotices, DisableControlsHoldsNoticesUntilTheLastEnable) {
  data.DisableControls();
  data.DisableControls();
  EXPECT_TRUE(data.ControlsDisabled());
  data.Next();
  data.Edit();
  data.FieldByName(u"Name")->SetAsString(u"quiet");
  data.Post();
  data.EnableControls();
  // The data set's own events still fire while controls are disabled. What is held back are the
  // link's notices, such as CheckBrowseMode, DataSetScrolled and EditingChanged.
  EXPECT_EQ(log, Log({"DisabledStateChange(1)", "BeforeScroll", "AfterScroll", "BeforeEdit", "AfterEdit", "BeforePost",
                      "AfterPost"}));
  log.clear();
  data.EnableControls();
  // All the moves and edits made meanwhile reach the link as a single DataSetChanged.
  EXPECT_EQ(log, Log({"DisabledStateChange(0)", "DataSetChanged"}));
  log.clear();
  data.DisableControls();
  data.FieldByName(u"Name")->SetVisible(false);
  data.EnableControls();
  // A change to a field's visibility affects the layout, so the last enable reports LayoutChanged
  // in place of DataSetChanged.
  EXPECT_EQ(log, Log({"DisabledStateChange(1)", "DisabledStateChange(0)", "LayoutChanged"}));
  log.clear();
  data.DisableControls();
  data.Edit();
  data.EnableControls();
  // The state went from browse to edit while notices were held, so the link is told of editing
  // before it is told to refresh.
  EXPECT_EQ(log, Log({"DisabledStateChange(1)", "BeforeEdit", "AfterEdit", "DisabledStateChange(0)",
                      "EditingChanged(on)", "DataSetChanged"}));
}

// Two links share one window of buffered records, whose length is the larger of their buffer
// counts, here 10. The link with 3 rows shows a part of it. SetUp ends with IDs 1 to 10 buffered,
// record 1 active, and the logs and fetch counter empty.
class DataSetWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    FillDataSet(data, 50);
    source.SetDataSet(&data);
    grid.SetDataSource(&source);
    grid.SetBufferCount(10);
    small.SetDataSource(&source);
    small.SetBufferCount(3);
    data.First();
    log.clear();
    smallLog.clear();
    data.FetchCount = 0;
  }
  int CurrentId() { return data.FieldByName(u"ID")->AsInteger(); }

  Log log, smallLog;
  TArrayDataSet data;
  TDataSource source{nullptr};
  TRecordingLink grid{log};
  TRecordingLink small{smallLog};
};

TEST_F(DataSetWindow, MovesInsideTheWindowFetchNothing) {
  EXPECT_EQ(data.BufferCount(), 10);
  EXPECT_EQ(grid.RecordCount(), 10);
  EXPECT_EQ(small.RecordCount(), 3);
  EXPECT_EQ(data.MoveBy(3), 3);
  EXPECT_EQ(data.FetchCount, 0);
  EXPECT_EQ(log, Log({"CheckBrowseMode", "DataSetScrolled(0)"}));
  EXPECT_EQ(grid.ActiveRecord(), 3);
  // The smaller link's part of the window follows the active record.
  EXPECT_EQ(smallLog, Log({"CheckBrowseMode", "DataSetScrolled(1)"}));
  // The small link showed rows 0 to 2 of the window and now shows rows 1 to 3, so active row 3 is
  // its last row, number 2.
  EXPECT_EQ(small.ActiveRecord(), 2);
  EXPECT_EQ(CurrentId(), 4);
}

TEST_F(DataSetWindow, MovesPastTheWindowFetchAndScrollByTheDistance) {
  struct Step {
    int distance, moved, fetched, scrolled, activeRecord, id;
  };
  // The steps build on each other. The window starts as 1 to 10. After 8 the active record is 9; a
  // further 3 uses the one row left and fetches two records, giving 3 to 12. Going back 9 stays
  // inside. The next step fetches record 2, and -5 finds just one record more. From record 1, 60
  // is cut to 49: nine rows are buffered and 40 are fetched.
  const Step steps[] = {
      {8, 8, 0, 0, 8, 9},    {3, 3, 2, 2, 9, 12},   {-9, -9, 0, 0, 0, 3},
      {-1, -1, 1, -1, 0, 2}, {-5, -1, 1, -1, 0, 1}, {60, 49, 40, 40, 9, 50},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.distance);
    data.FetchCount = 0;
    EXPECT_EQ(data.MoveBy(s.distance), s.moved);
    EXPECT_EQ(data.FetchCount, s.fetched);
    EXPECT_EQ(grid.ScrolledBy, s.scrolled);
    EXPECT_EQ(grid.ActiveRecord(), s.activeRecord);
    EXPECT_EQ(CurrentId(), s.id);
    EXPECT_EQ(data.RecNo(), s.id);
  }
  // The step of 60 ran into the end and set Eof, so a further move forward returns 0; the same
  // holds backwards once First has set Bof.
  EXPECT_TRUE(data.Eof());
  EXPECT_EQ(data.MoveBy(1), 0);
  data.First();
  EXPECT_TRUE(data.Bof());
  EXPECT_EQ(data.MoveBy(-1), 0);
}

TEST_F(DataSetWindow, LastFillsTheWindowFromTheEnd) {
  data.Last();
  EXPECT_EQ(log, Log({"CheckBrowseMode", "DataSetChanged"}));
  EXPECT_TRUE(data.Eof());
  EXPECT_EQ(grid.ActiveRecord(), 9);
  EXPECT_EQ(grid.RecordCount(), 10);
  // A link's active record selects the buffered row that fields read from. The window holds 41 to
  // 50, so row 0 reads 41.
  grid.SetActiveRecord(0);
  EXPECT_EQ(CurrentId(), 41);
}

// Record 7 is on row 6, which a window of 3 rows does not have. Once the grid is detached the
// window has to shift so that the record stays inside it, and Next must go on from there.
TEST_F(DataSetWindow, ShrinkingKeepsTheActiveRecord) {
  data.MoveBy(6);
  grid.SetDataSource(nullptr);
  EXPECT_EQ(data.BufferCount(), 3);
  EXPECT_EQ(CurrentId(), 7);
  EXPECT_EQ(small.ActiveRecord(), data.ActiveRecord());
  data.Next();
  EXPECT_EQ(CurrentId(), 8);
}

// A window made larger takes the records after its last; where too few follow (at or near the
// end) those before its first fill it. The current record, Eof and each link's view of the
// active record stay; in the middle the first record stays.
TEST_F(DataSetWindow, AGrownWindowFillsFromBeforeWhereTooFewRecordsFollow) {
  // At the last record, and two before it, the window is 41 to 50; with nothing after 50 it grows
  // by five records in front, to 36 to 50. Twenty forward from record 1 is record 21 in the window
  // 12 to 21, which grows to 12 to 26.
  const struct {
    const char* name;
    int back;  // records back from the last; -1: 20 forward from the first
    int first;
  } cases[] = {{"at the last record", 0, 36}, {"two before the last", 2, 36}, {"in the middle", -1, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case left the grid at 15 rows, so each case first shrinks it to have something
    // to grow.
    grid.SetBufferCount(10);
    if (c.back < 0) {
      data.First();
      data.MoveBy(20);
    } else {
      data.Last();
      data.MoveBy(-c.back);
    }
    const int id = CurrentId();
    const bool eof = data.Eof();
    grid.SetBufferCount(15);
    EXPECT_EQ(grid.RecordCount(), 15);
    EXPECT_EQ(CurrentId(), id);
    EXPECT_EQ(data.Eof(), eof);
    const int active = grid.ActiveRecord();
    grid.SetActiveRecord(0);
    EXPECT_EQ(CurrentId(), c.first) << "the window's first record";
    // Fields read the row selected for the link, so it has to go back to the active row before the
    // current record is checked again.
    grid.SetActiveRecord(active);
    EXPECT_EQ(CurrentId(), id);
    const int smallActive = small.ActiveRecord();
    EXPECT_TRUE(smallActive >= 0 && smallActive < 3);
  }
}

// The window placed so that the current record is its given row, where the records before and
// after it allow; the current record, Eof and the window's fill stay.
TEST_F(DataSetWindow, PlacingTheActiveRecordMovesTheWindowAroundIt) {
  // Record 21 on row 2 means a window from 19. Where the wish cannot be met, the nearest row is
  // taken: record 4 has three records before it and lands on row 3, not 7; record 50 has none
  // after it and stays on row 9; row 14 lies beyond ten rows and becomes 9.
  const struct {
    const char* name;
    int forward;  // from the first; -1: at the last
    int row;
    int first;   // the window's first record after
    int active;  // the current record's row after
  } cases[] = {{"up the window", 20, 2, 19, 2},        {"where it is", 20, 9, 12, 9},
               {"to the top", 25, 0, 26, 0},          {"too few before", 3, 7, 1, 3},
               {"too few after, at the end", -1, 2, 41, 9}, {"beyond the window", 20, 14, 12, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    data.First();
    if (c.forward < 0)
      data.Last();
    else
      data.MoveBy(c.forward);
    const int id = CurrentId();
    const bool eof = data.Eof();
    data.PlaceActiveRecord(c.row);
    EXPECT_EQ(CurrentId(), id);
    EXPECT_EQ(data.Eof(), eof);
    EXPECT_EQ(grid.RecordCount(), 10);
    EXPECT_EQ(grid.ActiveRecord(), c.active);
    grid.SetActiveRecord(0);
    EXPECT_EQ(CurrentId(), c.first) << "the window's first record";
    // Undoes the look at row 0, so that the check below reads the current record again.
    grid.SetActiveRecord(c.active);
    EXPECT_EQ(CurrentId(), id);
    const int smallActive = small.ActiveRecord();
    EXPECT_TRUE(smallActive >= 0 && smallActive < 3);
  }
}

TEST_F(DataSetWindow, RecNoAndResyncCentreTheWindow) {
  data.SetRecNo(25);
  EXPECT_EQ(CurrentId(), 25);
  EXPECT_EQ(data.ActiveRecord(), 4);  // (10 - 1) / 2 records before it
  // Record 25 is on row 4, so row 0 must hold record 21.
  grid.SetActiveRecord(0);
  EXPECT_EQ(CurrentId(), 21);
  grid.SetActiveRecord(4);
  EXPECT_EQ(data.RecordCount(), 50);
  EXPECT_TRUE(data.IsSequenced());
}

// Bookmarks are taken for IDs 5, 20 and 10, then a record is inserted in front, another is edited
// and ID 10 is deleted. The bookmarks have to follow their records, not their positions: ID 5 is
// now the sixth record.
TEST_F(DataSetWindow, BookmarksSurviveEditsAndCompareInOrder) {
  data.MoveBy(4);
  const TBookmark fifth = data.GetBookmark();
  data.MoveBy(15);
  const TBookmark twentieth = data.GetBookmark();
  data.SetRecNo(10);
  const TBookmark tenth = data.GetBookmark();
  data.First();
  data.InsertRecord({100, u"new"});
  data.SetRecNo(30);
  data.Edit();
  data.FieldByName(u"Name")->SetAsString(u"edited");
  data.Post();
  data.GotoBookmark(tenth);
  data.Delete();
  data.GotoBookmark(fifth);
  EXPECT_EQ(CurrentId(), 5);
  EXPECT_EQ(data.RecNo(), 6);
  data.GotoBookmark(twentieth);
  EXPECT_EQ(CurrentId(), 20);
  EXPECT_FALSE(data.BookmarkValid(tenth));
  EXPECT_TRUE(data.BookmarkValid(fifth));
  EXPECT_EQ(ExceptionText([&] { data.GotoBookmark(tenth); }), u"EDatabaseError: Record not found");

  // An empty bookmark sorts before a filled one, and two empty ones are equal.
  struct Order {
    const TBookmark *a, *b;
    int sign;
  };
  const TBookmark none;
  const Order orders[] = {{&fifth, &twentieth, -1}, {&twentieth, &fifth, 1}, {&fifth, &fifth, 0},
                          {&none, &fifth, -1},      {&fifth, &none, 1},      {&none, &none, 0}};
  for (const Order& o : orders) {
    const int c = data.CompareBookmarks(*o.a, *o.b);
    // Reduces the result to -1, 0 or 1, because just the sign of a comparison is relied on.
    EXPECT_EQ((c > 0) - (c < 0), o.sign);
  }
  data.Insert();
  EXPECT_TRUE(data.GetBookmark().empty());  // no bookmark for a record not yet posted
  data.Cancel();
}

TEST(DataSetBuffers, AWindowThatCannotBeBuiltClosesTheDataSet) {
  struct Limited : TArrayDataSet {
    int left = 4;
    TRecordBuffer AllocRecordBuffer() override {
      // Four calls succeed and the fifth throws. The counter then drops below zero, so a later
      // call would get a buffer again.
      if (left-- == 0) throw EOutOfMemory(SOutOfMemory);
      return TArrayDataSet::AllocRecordBuffer();
    }
  } data;
  FillDataSet(data, 20);
  TDataSource source(nullptr);
  source.SetDataSet(&data);
  Log log;
  TRecordingLink link(log);
  link.SetDataSource(&source);
  log.clear();
  // The window cannot reach ten rows with the buffers allowed. The exception reaches the caller,
  // and the data set closes instead of staying open with a partly built window; the link hears of
  // the closing alone.
  EXPECT_THROW(link.SetBufferCount(10), EOutOfMemory);
  EXPECT_FALSE(data.Active());
  EXPECT_EQ(log, Log({"ActiveChanged(off)"}));
}

TEST(DataSetFields, CalculatedAndLookupFieldsAreFilledPerRecord) {
  // Held by a pointer so that it can be freed below while the field that looks into it still
  // exists.
  auto countries = std::make_unique<TArrayDataSet>();
  countries->FieldDefs().Add(u"Code", ftString, 2);
  countries->FieldDefs().Add(u"Country", ftString, 30);
  countries->Open();
  countries->AppendRecord({u"SK", u"Slovakia"});
  countries->AppendRecord({u"CZ", u"Czechia"});

  TArrayDataSet data;
  auto* id = new TIntegerField(&data);
  id->SetFieldName(u"ID");
  id->SetDataSet(&data);
  auto* code = new TStringField(&data);
  code->SetFieldName(u"Code");
  code->SetSize(2);
  code->SetDataSet(&data);
  auto* twice = new TIntegerField(&data);
  twice->SetFieldName(u"Twice");
  twice->SetFieldKind(fkCalculated);
  twice->SetDataSet(&data);
  auto* country = new TStringField(&data);
  country->SetFieldName(u"Country");
  country->SetSize(30);
  country->SetFieldKind(fkLookup);
  country->SetKeyFields(u"Code");
  country->SetLookupDataSet(countries.get());
  country->SetLookupKeyFields(u"Code");
  country->SetLookupResultField(u"Country");
  country->SetDataSet(&data);
  // Computes Twice from ID; the data set calls it for the record whose calculated fields it is
  // filling.
  struct Calc {
    void OnCalc(TDataSet* AData) {
      AData->FieldByName(u"Twice")->SetAsInteger(AData->FieldByName(u"ID")->AsInteger() * 2);
    }
  } calc;
  data.OnCalcFields = TDataSetNotifyEvent::Of<&Calc::OnCalc>(&calc);
  data.Open();

  EXPECT_FALSE(data.DefaultFields());
  EXPECT_EQ(twice->Offset(), 0u);
  EXPECT_EQ(country->Offset(), 5u);  // one flag byte and four bytes before it
  // Twice takes a flag byte and four bytes, Country a flag byte and 31 bytes for a string of size
  // 30, which makes 5 + 32 = 37.
  EXPECT_EQ(data.CalcFieldsSize(), 5u + 32u);
  // FieldNo counts the fields that hold stored data, so Code is number 2 and a calculated field
  // has -1.
  EXPECT_EQ(twice->FieldNo(), -1);
  EXPECT_EQ(code->FieldNo(), 2);
  EXPECT_FALSE(twice->CanModify());

  data.AppendRecord({7, u"CZ"});
  data.AppendRecord({4, u"SK"});
  // No country has the code AT, so the lookup field of this record must come out null.
  data.AppendRecord({5, u"AT"});
  data.First();
  EXPECT_EQ(twice->AsInteger(), 14);
  EXPECT_EQ(country->AsString(), u"Czechia");
  data.Next();
  EXPECT_EQ(country->DisplayText(), u"Slovakia");
  data.Edit();
  id->SetAsInteger(21);
  code->SetAsString(u"CZ");
  EXPECT_EQ(twice->AsInteger(), 42);  // recalculated on every field change
  EXPECT_EQ(country->AsString(), u"Czechia");
  data.Cancel();
  // Cancel restores ID 4, and the calculated value has to follow it back from 42 to 8.
  EXPECT_EQ(twice->AsInteger(), 8);
  data.Next();
  EXPECT_TRUE(country->IsNull());
  EXPECT_EQ(ExceptionText([&] { twice->SetAsInteger(1); }), u"EDatabaseError: Dataset not in edit or insert mode");
  data.Close();
  countries.reset();  // a freed lookup data set is forgotten, not read
  EXPECT_EQ(country->LookupDataSet(), nullptr);
}

TEST(DataSetFields, DefaultFieldsComeAndGoWithTheCursor) {
  TArrayDataSet data;
  data.FieldDefs().Add(u"ID", ftInteger);
  TFieldDef* address = data.FieldDefs().Add(u"Address", ftADT);
  address->ChildDefs().Add(u"Street", ftString, 30);
  address->ChildDefs().Add(u"City", ftString, 20);
  data.FieldDefs().Add(u"Note", ftMemo);
  // Field names are compared without regard to case, so "id" clashes with "ID".
  EXPECT_EQ(ExceptionText([&] { data.FieldDefs().Add(u"id", ftString); }),
            u"EDatabaseError: Duplicate field name 'id'");

  std::vector<String> names;
  for (const TFieldDefListEntry& e : data.FieldDefList()) names.push_back(e.FullName);
  EXPECT_EQ(names, (std::vector<String>{u"ID", u"Address", u"Address.Street", u"Address.City", u"Note"}));

  data.Open();
  EXPECT_TRUE(data.DefaultFields());
  // FieldCount counts the three top-level fields, while FieldList also holds the two children of
  // Address, five in all.
  EXPECT_EQ(data.FieldCount(), 3);
  EXPECT_EQ(data.FieldList().size(), 5u);
  TField* city = data.FieldByName(u"Address.City");
  EXPECT_EQ(city->FullName(), u"Address.City");
  EXPECT_EQ(city->Lifecycle(), lcAutomatic);
  EXPECT_EQ(data.BlobFieldCount(), 1);
  EXPECT_EQ(data.FieldByName(u"Note")->BlobIndex(), 0);
  data.AppendRecord({1});
  data.Edit();
  city->SetAsString(u"Nitra");
  data.Post();
  // The value of the Address field is an array of its children's values counted from 0, so index 1
  // is the city.
  EXPECT_EQ(VarToStr(VarArrayGet(data.FieldByName(u"Address")->Value(), {1})), u"Nitra");
  // Several names separated by semicolons return an array. The type also carries the element type,
  // so the array bit is masked out before comparing.
  EXPECT_EQ(data.FieldValues(u"ID;Address.City").VType() & varArray, varArray);
  data.Close();
  // Fields created by opening disappear on closing; the definitions stay, so the data set can be
  // opened again.
  EXPECT_EQ(data.FieldCount(), 0);
  EXPECT_EQ(data.FieldDefs().Count(), 3);
}

TEST(DataSetFields, PersistentFieldsMustMatchTheirDefinitions) {
  TArrayDataSet data;
  data.SetName(u"Data");
  data.FieldDefs().Add(u"ID", ftInteger);
  auto* id = new TStringField(&data);
  id->SetFieldName(u"ID");
  id->SetDataSet(&data);
  // The field class says String and the definition Integer; the check happens while opening, and a
  // mismatch leaves the data set closed.
  EXPECT_EQ(ExceptionText([&] { data.Open(); }),
            u"EDatabaseError: Data: Type mismatch for field 'ID', expecting: String actual: Integer");
  EXPECT_FALSE(data.Active());
  delete id;

  // Without definitions they are made from the fields.
  TArrayDataSet fromFields;
  auto* amount = new TCurrencyField(&fromFields);
  amount->SetFieldName(u"Amount");
  amount->SetRequired(true);
  amount->SetDataSet(&fromFields);
  fromFields.Open();
  ASSERT_EQ(fromFields.FieldDefs().Count(), 1);
  EXPECT_EQ(fromFields.FieldDefs().Items(0)->DataType(), ftCurrency);
  EXPECT_TRUE(fromFields.FieldDefs().Items(0)->Required());
  // A field cannot be detached while its data set is open. The text has no name in front because
  // this data set was given none.
  EXPECT_EQ(ExceptionText([&] { amount->SetDataSet(nullptr); }),
            u"EDatabaseError: Cannot perform this operation on an open dataset");
}

TEST(DataSetNavigation, FilterLocateAndLookup) {
  TArrayDataSet data;
  FillDataSet(data, 10);
  struct EvenOnly {
    void Filter(TDataSet* AData, bool& AAccept) { AAccept = AData->FieldByName(u"ID")->AsInteger() % 2 == 0; }
  } even;
  data.OnFilterRecord = TFilterRecordEvent::Of<&EvenOnly::Filter>(&even);
  data.SetFiltered(true);
  data.First();
  std::vector<int> ids;
  for (; !data.Eof(); data.Next()) ids.push_back(data.FieldByName(u"ID")->AsInteger());
  EXPECT_EQ(ids, (std::vector<int>{2, 4, 6, 8, 10}));
  // With a filter on, record numbers no longer match positions, so the data set does not report
  // itself as sequenced.
  EXPECT_FALSE(data.IsSequenced());
  data.SetFiltered(false);

  // The stored text is "Row 7", so the lower-case key matches because of the option.
  EXPECT_TRUE(data.Locate(u"Name", Variant(u"row 7"), LocateOptions({loCaseInsensitive})));
  EXPECT_EQ(data.FieldByName(u"ID")->AsInteger(), 7);
  EXPECT_TRUE(data.Locate(u"ID;Name", VarArrayOf({3, u"Row 3"}), 0));
  EXPECT_EQ(data.RecNo(), 3);
  // "Row 1" is also the beginning of "Row 10"; the search settles on the earlier record.
  EXPECT_TRUE(data.Locate(u"Name", Variant(u"Row 1"), LocateOptions({loPartialKey})));
  EXPECT_EQ(data.RecNo(), 1);
  // Without the partial option the whole text must match. The failed search leaves the position on
  // record 1, as the check after the lookup shows.
  EXPECT_FALSE(data.Locate(u"Name", Variant(u"Row 77"), 0));
  EXPECT_EQ(VarToStr(data.Lookup(u"ID", 9, u"Name")), u"Row 9");
  EXPECT_EQ(data.RecNo(), 1);  // a lookup does not move
  EXPECT_TRUE(VarIsNull(data.Lookup(u"ID", 99, u"Name")));
}

// Next still works on such a data set; Last, which would fill the window from the end, is refused.
TEST(DataSetNavigation, UnidirectionalRefusesGoingBack) {
  TArrayDataSet data;
  data.SetName(u"Data");
  FillDataSet(data, 3);
  data.SetUniDirectional(true);
  data.Next();
  EXPECT_EQ(ExceptionText([&] { data.Last(); }),
            u"EDatabaseError: Data: Operation not allowed on a unidirectional dataset");
}

TEST(DataSetComponent, InterfaceQueriesAreNotCounted) {
  auto* data = new TArrayDataSet;
  {
    // Leaving the block drops this reference, and the pointer returned by QueryInterface is not
    // released at all. Both work because the component's lifetime is decided by delete and not by
    // a count.
    Ref<IInterface> held(static_cast<IInterface*>(data));
    void* same = nullptr;
    EXPECT_EQ(held->QueryInterface(IInterface::IID, &same), S_OK);
    EXPECT_EQ(same, static_cast<IInterface*>(data));
    EXPECT_EQ(held->QueryInterface(TGUID::FromLiteral("{11111111-2222-3333-4444-555555555555}"), &same), E_NOINTERFACE);
  }
  data->SetName(u"StillHere");  // dropping the reference freed nothing
  delete data;
}

TEST(DataSetComponent, ActiveWhileReadingWaitsForLoaded) {
  TArrayDataSet data;
  data.FieldDefs().Add(u"ID", ftInteger);
  // Between Loading and Loaded, setting Active to true is remembered and not acted on; Loaded then
  // opens the data set.
  data.Loading();
  SetPropValue(&data, u"Active", true);
  EXPECT_FALSE(data.Active());
  data.Loaded();
  EXPECT_TRUE(data.Active());
}

TEST(DataSetNavigation, PublishedEventsAreReachedByName) {
  TArrayDataSet data;
  Log log;
  TEventRecorder recorder(log);
  recorder.Attach(data);
  // A method value pairs code with the object it is called on, so Data must point at the recorder.
  const TMethod afterPost = GetMethodProp(&data, GetPropInfo(&data, u"AfterPost"));
  EXPECT_EQ(afterPost.Data, &recorder);
  TArrayDataSet copy;
  // The handler read from one data set's AfterPost is installed as the other's BeforePost. It
  // still logs its own name, so a single "AfterPost" entry proves that the copied handler ran.
  SetMethodProp(&copy, GetPropInfo(&copy, u"BeforePost"), afterPost);
  FillDataSet(copy, 1);
  // Filling the data set may already have posted through the handler, so the log is emptied before
  // the post that counts.
  log.clear();
  copy.Edit();
  copy.Post();
  EXPECT_EQ(log, Log({"AfterPost"}));
}

}  // namespace
}  // namespace kx::test
