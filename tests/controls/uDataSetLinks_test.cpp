/*
 * Drives field and record data links against a two-row data set and checks which notices they pass
 * on, how they answer interface queries and where a field's focus request ends up. Handlers append
 * names to a log, and the tests compare the whole log, so order and repeats count as well as
 * presence. The tests share the fixture's data set and source, and each one that attaches a link
 * to the source detaches it again before it returns. Bookmark sorting is tested apart from this,
 * without a data set.
 */
#include "controls/uDataSetLinks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlsTestClasses.h"
#include "TwoRowDataTest.h"

namespace kx::test {
namespace {

// Both handlers ignore the sender they get; only the name of the event and its place in the order
// are kept.
struct TLog {
  std::vector<std::string> entries;
  void Data(void*) { entries.push_back("Data"); }
  void Editing(void*) { entries.push_back("Editing"); }
  // Moves the entries out and leaves an empty list, so each expectation sees just the events since
  // the previous call.
  std::vector<std::string> Take() { return std::exchange(entries, {}); }
};

using DataSetLinksTest = TwoRowDataTest;

TEST_F(DataSetLinksTest, ADisabledFieldLinkIsSilentAndReplaysTheRecordWhenEnabled) {
  TKxFieldDataLink link;
  TLog log;
  link.OnDataChange = TNotifyEvent::Of<&TLog::Data>(&log);
  link.OnEditingChange = TNotifyEvent::Of<&TLog::Editing>(&log);
  link.SetDataSource(&source);
  link.SetFieldName(u"Name");
  // Drops whatever attaching and naming the field have raised, so the checks below start from an
  // empty log.
  log.Take();
  EXPECT_TRUE(link.GetEnabled());

  // While disabled, the link goes through a scroll, a change to edit mode and a field change, and
  // none of them may reach the handlers.
  link.SetEnabled(false);
  data.Next();
  data.Edit();
  data.FieldByName(u"Name")->SetAsString(u"Dva");
  EXPECT_TRUE(log.Take().empty());
  EXPECT_TRUE(link.Editing());  // the link itself keeps track

  link.SetEnabled(true);  // the record once; the editing state was seen already
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Data"}));
  link.SetEnabled(true);  // unchanged: nothing
  EXPECT_TRUE(log.Take().empty());
  // Leaving edit mode is reported before the data, so a handler for the data already finds the
  // link out of editing.
  data.Cancel();
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Editing", "Data"}));
  link.SetDataSource(nullptr);
}

TEST_F(DataSetLinksTest, TheLinksAnswerTheirInterfaceWithoutCounting) {
  // The unique_ptr is the sole owner. A link that freed itself when its last reference went would
  // be deleted twice here.
  auto link = std::make_unique<TKxFieldDataLink>();
  {
    Ref<IKxDataSetDataLink> intf;
    ASSERT_TRUE(Supports<IKxDataSetDataLink>(link.get(), intf));
    EXPECT_EQ(intf->_AddRef(), -1);
    EXPECT_EQ(intf->_Release(), -1);
    Ref<IInterface> unknown;
    EXPECT_TRUE(Supports<IInterface>(intf.get(), unknown));
    // Set through the interface and read back on the object after the scope has dropped both
    // references.
    intf->SetEnabled(false);
  }
  EXPECT_FALSE(link->GetEnabled());  // still alive after every reference went: the owner frees it
  TKxDataLink recordLink;
  // Declared after the link on the stack, so the reference goes first and never outlives the
  // object it points to.
  Ref<IKxDataSetDataLink> intf;
  ASSERT_TRUE(Supports<IKxDataSetDataLink>(&recordLink, intf));
  EXPECT_EQ(intf->_Release(), -1);
  TDataLink plain;
  EXPECT_FALSE(Supports<IKxDataSetDataLink>(&plain));
}

TEST_F(DataSetLinksTest, AFocusRequestRevealsTheControlOnAnInactiveSheetAndIsTakenOnlyWhenFocused) {
  TTestSiteForm form(nullptr);
  auto* pages = new TTestPageControl(&form);
  pages->SetName(u"Pages");
  pages->TWinControl::SetParent(&form);
  TTestTabSheet* sheet1 = pages->AddSheet(&form, u"Sheet1");
  TTestTabSheet* sheet2 = pages->AddSheet(&form, u"Sheet2");
  // Sheet1 is in front, so the edit on Sheet2 cannot be reached until the request itself has
  // switched the page.
  pages->SetActivePage(Ref<IKCLTabSheet>(sheet1));
  auto* edit = new TWinControl(&form);
  edit->SetParent(sheet2);
  auto* other = new TWinControl(&form);
  other->SetParent(sheet1);
  form.Show();

  // Asked from the most recently added link back: "first" before "second".
  TKxFieldDataLink second;
  second.SetControl(other);
  second.SetDataSource(&source);
  second.SetFieldName(u"Name");
  TKxFieldDataLink first;
  first.SetControl(edit);
  first.SetDataSource(&source);
  first.SetFieldName(u"Name");

  // The link of the edit is asked first. It brings Sheet2 to the front and focuses the edit, and
  // the request ends there, so the other control stays unfocused.
  data.FieldByName(u"Name")->FocusControl();
  EXPECT_EQ(pages->GetActivePage().get(), static_cast<IKCLTabSheet*>(sheet2));
  EXPECT_TRUE(edit->Focused());
  EXPECT_FALSE(other->Focused());  // the request was taken

  // A control that cannot take the focus leaves the request to the next link.
  auto* third = new TWinControl(&form);
  third->SetParent(sheet1);
  pages->SetActivePage(Ref<IKCLTabSheet>(sheet1));
  // Gives the focus to a control that belongs to no link; if the other control is focused
  // afterwards, the request must have done it.
  third->SetFocus();
  edit->SetEnabled(false);
  data.FieldByName(u"Name")->FocusControl();
  EXPECT_TRUE(other->Focused());
  first.SetDataSource(nullptr);
  second.SetDataSource(nullptr);
}

TEST_F(DataSetLinksTest, TheRecordLinkRaisesOneEventPerNoticeWhileEnabled) {
  TKxDataLink link;
  std::vector<std::string> log;
  // One object per event, because the bound method gets no hint of which event called it; the
  // stored name tells them apart.
  struct TNotify {
    std::vector<std::string>* log;
    std::string name;
    void Call(void*) { log->push_back(name); }
  } changed{&log, "DataSetChanged"}, active{&log, "ActiveChanged"}, editing{&log, "EditingChanged"},
      update{&log, "UpdateData"};
  link.OnDataSetChanged = TNotifyEvent::Of<&TNotify::Call>(&changed);
  link.OnActiveChanged = TNotifyEvent::Of<&TNotify::Call>(&active);
  link.OnEditingChanged = TNotifyEvent::Of<&TNotify::Call>(&editing);
  link.OnUpdateData = TNotifyEvent::Of<&TNotify::Call>(&update);
  // A null field means the record as a whole, so the two forms are logged differently.
  link.OnRecordChanged = [&](TField* AField) {
    log.push_back(AField == nullptr ? "RecordChanged" : "RecordChanged(" + StringToUtf8(AField->FieldName()) + ")");
  };
  link.OnDataSetScrolled = [&](int ADistance) { log.push_back("Scrolled(" + std::to_string(ADistance) + ")"); };
  link.OnFocusControl = [&](TField** AField) { log.push_back("Focus(" + StringToUtf8((*AField)->FieldName()) + ")"); };

  link.SetDataSource(&source);
  EXPECT_EQ(log, (std::vector<std::string>{"ActiveChanged"}));
  log.clear();
  data.Next();
  data.Edit();
  data.FieldByName(u"ID")->SetAsInteger(7);
  data.FieldByName(u"ID")->FocusControl();
  // The pending input is asked for with UpdateData before the editing state changes, so a control
  // can still write its value into the record.
  data.Post();
  // Each notice runs the platform's handling first (a scroll is a change of the data set there),
  // then its own event.
  EXPECT_EQ(log, (std::vector<std::string>{"RecordChanged", "DataSetChanged", "Scrolled(1)",  // Next
                                           "EditingChanged", "RecordChanged",                 // Edit
                                           "RecordChanged(ID)", "Focus(ID)",                  // a field
                                           "UpdateData", "EditingChanged", "RecordChanged",   // Post
                                           "DataSetChanged"}));

  link.SetEnabled(false);
  log.clear();
  // Edit and Cancel leave the data set in the state it had before, yet enabling the link below
  // still replays one EditingChanged. The move back to the first row returns as a change of the
  // data set, not as a scroll.
  data.First();
  data.Edit();
  data.Cancel();
  EXPECT_TRUE(log.empty());
  link.SetEnabled(true);  // the data set and the editing state replayed
  EXPECT_EQ(log, (std::vector<std::string>{"RecordChanged", "DataSetChanged", "EditingChanged"}));
  link.SetDataSource(nullptr);
}

TEST_F(DataSetLinksTest, BookmarksSortByTheComparisonGiven) {
  TKxBookmarks bookmarks;
  // The bookmarks differ in length as well as in their first byte, so the checks after sorting
  // show that whole values moved and not just their keys.
  bookmarks.Add(TBookmark{3, 0});
  bookmarks.Add(TBookmark{1});
  bookmarks.Add(TBookmark{2, 9, 9});
  // A negative result puts the left one first: for 1 and 3 it is 1 - 3 = -2. The order 3, 1, 2
  // becomes 1, 2, 3.
  bookmarks.Sort([](const TBookmark& ALeft, const TBookmark& ARight) { return int(ALeft[0]) - int(ARight[0]); });
  ASSERT_EQ(bookmarks.Count(), 3);
  EXPECT_EQ(bookmarks[0], (TBookmark{1}));
  EXPECT_EQ(bookmarks[1], (TBookmark{2, 9, 9}));
  EXPECT_EQ(bookmarks[2], (TBookmark{3, 0}));
  // With three entries the last valid index is 2, so 3 is already out of range.
  EXPECT_THROW(bookmarks[3], EListError);
  bookmarks.Delete(0);
  EXPECT_EQ(bookmarks[0], (TBookmark{2, 9, 9}));
  EXPECT_THROW(bookmarks.Delete(-1), EListError);
}

}  // namespace
}  // namespace kx::test
