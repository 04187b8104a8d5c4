/*
 * Checks how data sets, data sources and data links are wired together and what each end hears. A
 * data set notifies its sources and a source passes the event to its links, which write it to a
 * log that the tests compare whole, so both the order and the absence of further events count.
 * Other tests cover refused cycles, edit state seen through a link, and what happens when one end
 * is destroyed before the other.
 */
#include <gtest/gtest.h>

#include "platform/db/DBTestSupport.h"

namespace kx::test {
namespace {

using Log = std::vector<std::string>;

// A detail data set: its master source is what GetDataSource answers.
class TDetailDataSet : public TArrayDataSet {
 public:
  TDataSource* Master = nullptr;
  TDataSource* GetDataSource() const override { return Master; }
};

// Writes only DataSetChanged to the shared log, under its own name. The other notifications go to
// fOwn, which keeps them out of the order being compared.
class NamedLink : public TRecordingLink {
 public:
  // The base is constructed before fOwn, so its constructor may bind the reference but must not
  // use the log yet.
  NamedLink(Log& ALog, std::string AName) : TRecordingLink(fOwn), fShared(ALog), fName(std::move(AName)) {}

 protected:
  void DataSetChanged() override { fShared.push_back(fName); }

 private:
  Log fOwn;
  Log& fShared;
  std::string fName;
};

// Attached as visual A, detail A, visual B, detail B, the links are called with both non-visual
// ones first and, within each group, the last attached first.
TEST(DataLinks, NonVisualLinksHearFirstThenVisualOnesNewestFirst) {
  TArrayDataSet data;
  FillDataSet(data, 3);
  TDataSource source(nullptr);
  source.SetDataSet(&data);
  Log order;
  NamedLink visualA(order, "visual A"), detailA(order, "detail A"), visualB(order, "visual B"),
      detailB(order, "detail B");
  visualA.SetVisualControl(true);
  visualB.SetVisualControl(true);
  for (TDataLink* link : std::initializer_list<TDataLink*>{&visualA, &detailA, &visualB, &detailB}) {
    link->SetDataSource(&source);
  }
  data.First();
  EXPECT_EQ(order, Log({"detail B", "detail A", "visual B", "visual A"}));
}

TEST(DataLinks, CircularLinksAreRefused) {
  TDetailDataSet master, detail, third;
  TDataSource masterSource(nullptr), detailSource(nullptr);
  masterSource.SetName(u"MasterSource");
  masterSource.SetDataSet(&master);
  // Builds the chain master, masterSource, detail, detailSource, third, in which each data set
  // takes its master from the source before it.
  detail.Master = &masterSource;
  detailSource.SetDataSet(&detail);
  third.Master = &detailSource;
  // A data set is linked to every source downstream of it: it would be its own master.
  EXPECT_TRUE(master.IsLinkedTo(&detailSource));
  EXPECT_TRUE(master.IsLinkedTo(&masterSource));
  EXPECT_FALSE(detail.IsLinkedTo(&masterSource));
  // The first attempt would make detail its own master directly. The second closes the loop
  // through third, detailSource and detail, so the check has to follow the whole chain.
  EXPECT_EQ(ExceptionText([&] { masterSource.SetDataSet(&detail); }),
            u"EDatabaseError: MasterSource: Circular datalinks are not allowed");
  EXPECT_EQ(ExceptionText([&] { masterSource.SetDataSet(&third); }),
            u"EDatabaseError: MasterSource: Circular datalinks are not allowed");
  // The refusal comes before any change, so the source keeps its old data set.
  EXPECT_EQ(masterSource.DataSet(), &master);
  // Owned by detail, which frees it. A lookup into the field's own data set is the shortest
  // possible cycle.
  auto* lookup = new TStringField(&detail);
  lookup->SetDataSet(&detail);
  EXPECT_EQ(ExceptionText([&] { lookup->SetLookupDataSet(&detail); }),
            u"EDatabaseError: Circular datalinks are not allowed");
}

TEST(DataLinks, StateEditingAndReadOnlyFollowTheSource) {
  TArrayDataSet data;
  FillDataSet(data, 2);
  TDataSource source(nullptr);
  Log log;
  TRecordingLink link(log);
  link.SetDataSource(&source);
  EXPECT_FALSE(link.Active());
  source.SetDataSet(&data);
  EXPECT_TRUE(link.Active());
  EXPECT_EQ(link.DataSet(), &data);

  EXPECT_TRUE(link.Edit());  // AutoEdit puts the data set into edit mode
  EXPECT_EQ(data.State(), dsEdit);
  data.Cancel();
  source.SetAutoEdit(false);
  EXPECT_FALSE(link.Edit());
  EXPECT_EQ(data.State(), dsBrowse);

  data.Edit();
  // A read-only link reports that it isn't editing although the data set stays in edit mode;
  // taking the flag away brings the state back.
  link.SetReadOnly(true);
  EXPECT_FALSE(link.Editing());
  link.SetReadOnly(false);
  EXPECT_TRUE(link.Editing());
  data.Cancel();

  log.clear();
  // To its links a disabled source looks like a closed data set, although the data set stays open.
  source.SetEnabled(false);
  EXPECT_EQ(log, Log({"ActiveChanged(off)"}));
  source.SetEnabled(true);
  // Counts the records in the link's window, which holds one by default, not the two in the data
  // set.
  EXPECT_EQ(link.RecordCount(), 1);

  link.SetDataSourceFixed(true);
  EXPECT_EQ(ExceptionText([&] { link.SetDataSource(nullptr); }), u"EDatabaseError: DataSource cannot be changed");
}

TEST(DataLinks, SourceEventsReportStateAndChangedFields) {
  TArrayDataSet data;
  FillDataSet(data, 2);
  TDataSource source(nullptr);
  struct Handlers {
    Log log;
    void State(void* ASender) { log.push_back("state " + std::to_string(static_cast<TDataSource*>(ASender)->State())); }
    // A null field means that the whole record may have changed; otherwise only the named field
    // did.
    void Data(TObject*, TField* AField) {
      log.push_back(AField == nullptr ? "data" : "data " + StringToUtf8(AField->FieldName()));
    }
    void Update(void*) { log.push_back("update"); }
  } h;
  source.OnStateChange = TNotifyEvent::Of<&Handlers::State>(&h);
  source.OnDataChange = TDataChangeEvent::Of<&Handlers::Data>(&h);
  source.OnUpdateData = TNotifyEvent::Of<&Handlers::Update>(&h);
  source.SetDataSet(&data);
  data.Edit();
  data.FieldByName(u"Name")->SetAsString(u"n");
  data.Post();
  // Attaching gives the first "state 1" and "data" (1 is browsing, 2 editing), and Edit the next
  // pair. The assignment reports its field. Post asks for pending input with "update" before it
  // returns to browsing.
  EXPECT_EQ(h.log, Log({"state 1", "data", "state 2", "data", "data Name", "update", "state 1", "data"}));
}

TEST(DataLinks, FreeingEitherEndDetachesTheOther) {
  Log log;
  TRecordingLink link(log);
  // Created with new so that it can be deleted while the link still exists.
  auto* source = new TDataSource(nullptr);
  {
    TArrayDataSet data;
    FillDataSet(data, 2);
    source->SetDataSet(&data);
    link.SetDataSource(source);
    // Drops the entries from attaching, leaving only what the data set's destruction causes at the
    // end of this block.
    log.clear();
  }
  EXPECT_EQ(source->DataSet(), nullptr);
  EXPECT_EQ(log, Log({"ActiveChanged(off)"}));
  delete source;
  EXPECT_EQ(link.DataSource(), nullptr);

  TArrayDataSet data;
  FillDataSet(data, 2);
  {
    TDataSource scoped(nullptr);
    scoped.SetDataSet(&data);
    auto* grid = new TRecordingLink(log);
    grid->SetDataSource(&scoped);
    // The data set keeps as many buffers as its links ask for, so the count goes to 5 and falls
    // back to 1 when the link is deleted.
    grid->SetBufferCount(5);
    EXPECT_EQ(data.BufferCount(), 5);
    delete grid;
    EXPECT_EQ(data.BufferCount(), 1);
  }
  data.Next();  // no source left to notify
  EXPECT_EQ(data.FieldByName(u"ID")->AsInteger(), 2);
}

TEST(DataLinks, AnOwnerFreesASetAfterItsSource) {
  // The owner frees its newest component first, and tells every other one before it does.
  auto* owner = new TComponent(nullptr);
  auto* source = new TDataSource(owner);
  // Created after the source and therefore freed before it, while the source still refers to it.
  // The test passes if the delete below comes back.
  auto* data = new TArrayDataSet(owner);
  FillDataSet(*data, 2);
  source->SetDataSet(data);
  delete owner;  // returns
  SUCCEED();
}

}  // namespace
}  // namespace kx::test
