/*
 * Checks a data link that binds a control to one field of a data set, mainly by logging the events
 * the link raises and comparing their order. The fixture binds the log before it attaches the
 * source, then empties it, so a test sees what its own steps caused. Other tests cover read-only
 * links, unknown fields, disabled controls, focus requests and the field types whose alignment may
 * be mirrored.
 */
#include "controls/uVclDBCtrls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TwoRowDataTest.h"
#include "platform/ui/Forms.h"

namespace kx::test {
namespace {

// What reaches the control through the link's events, in order.
struct TLinkLog {
  std::vector<std::string> entries;
  void Data(void*) { entries.push_back("Data"); }
  void Editing(void*) { entries.push_back("Editing"); }
  void Update(void*) { entries.push_back("Update"); }
  void Active(void*) { entries.push_back("Active"); }
  // The handlers keep this log's address, so the log must stay alive and in place for as long as
  // the link can raise events.
  void Bind(TFieldDataLink& ALink) {
    ALink.OnDataChange = TNotifyEvent::Of<&TLinkLog::Data>(this);
    ALink.OnEditingChange = TNotifyEvent::Of<&TLinkLog::Editing>(this);
    ALink.OnUpdateData = TNotifyEvent::Of<&TLinkLog::Update>(this);
    ALink.OnActiveChange = TNotifyEvent::Of<&TLinkLog::Active>(this);
  }
  // Hands out the entries and leaves the log empty, so a check compares just the events since the
  // previous Take.
  std::vector<std::string> Take() { return std::exchange(entries, {}); }
};

class FieldDataLinkTest : public TwoRowDataTest {
 protected:
  void SetUp() override {
    TwoRowDataTest::SetUp();
    log.Bind(link);
    link.SetDataSource(&source);
    // Whatever attaching the source logged is dropped here, so tests start from an empty log.
    log.Take();
  }
  void TearDown() override {
    // log is declared after link and is therefore destroyed first. Detaching here means that
    // anything the link raises on leaving the source still finds a live log.
    link.SetDataSource(nullptr);
    TwoRowDataTest::TearDown();
  }
  TFieldDataLink link;
  TLinkLog log;
};

TEST_F(FieldDataLinkTest, BindingAFieldSendsTheRecordAndOtherFieldsDoNotReachTheControl) {
  EXPECT_TRUE(link.VisualControl());
  link.SetFieldName(u"Name");
  EXPECT_EQ(link.Field(), data.FieldByName(u"Name"));
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Data"}));
  link.SetFieldName(u"Name");  // unchanged: nothing
  EXPECT_TRUE(log.Take().empty());

  data.Edit();
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Editing", "Data"}));
  EXPECT_TRUE(link.Editing());
  data.FieldByName(u"ID")->SetAsInteger(5);  // another field of the record
  EXPECT_TRUE(log.Take().empty());
  data.FieldByName(u"Name")->SetAsString(u"Uno");
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Data"}));
  // Cancel leaves edit mode and restores the old value, hence the same pair of events as Edit.
  data.Cancel();
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Editing", "Data"}));
  data.Next();  // the whole record
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Data"}));
}

TEST_F(FieldDataLinkTest, UpdateDataReachesTheControlOnlyAfterAChange) {
  link.SetFieldName(u"Name");
  data.Edit();
  log.Take();
  data.Post();  // no change: no update
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Editing", "Data"}));
  data.Edit();
  // Marks the control's content as changed, which is what makes the next Post ask for it through
  // OnUpdateData.
  link.Modified();
  EXPECT_TRUE(link.IsModified());
  log.Take();
  data.Post();
  const auto entries = log.Take();
  ASSERT_FALSE(entries.empty());
  // The update has to come first, so that the control's value is in the record before the record
  // is written.
  EXPECT_EQ(entries.front(), "Update");
  EXPECT_FALSE(link.IsModified());

  // Reset sends the record again and drops the control's change.
  link.Modified();
  link.Reset();
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Data"}));
  EXPECT_FALSE(link.IsModified());
}

TEST_F(FieldDataLinkTest, EditOnAReadOnlyLinkLeavesTheDataSetAlone) {
  link.SetFieldName(u"Name");
  link.SetReadOnly(true);
  EXPECT_FALSE(link.CanModify());
  EXPECT_FALSE(link.Edit());
  EXPECT_EQ(data.State(), dsBrowse);
  link.SetReadOnly(false);
  EXPECT_TRUE(link.CanModify());
  EXPECT_TRUE(link.Edit());
  EXPECT_EQ(data.State(), dsEdit);
  data.Cancel();
  link.SetFieldName(u"");
  EXPECT_EQ(link.Field(), nullptr);
  EXPECT_FALSE(link.CanModify());
}

TEST_F(FieldDataLinkTest, AnUnknownFieldIsReportedWithTheControlsName) {
  TWinControl control(nullptr);
  control.SetName(u"NameEdit");
  link.SetControl(&control);
  try {
    link.SetFieldName(u"Nope");
    FAIL() << "an unknown field must be refused";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"NameEdit: Field 'Nope' not found");
  }
  // The control is a local and dies with this test, while the link belongs to the fixture, so the
  // link has to let go of it first.
  link.SetControl(nullptr);
  link.SetFieldName(u"");
  EXPECT_THROW(link.SetFieldName(u"Nope"), EDatabaseError);
}

TEST_F(FieldDataLinkTest, DisabledControlsDropTheFieldUntilTheyAreEnabledAgain) {
  link.SetFieldName(u"Name");
  log.Take();
  data.DisableControls();
  EXPECT_EQ(link.Field(), nullptr);
  data.Next();
  EXPECT_TRUE(log.Take().empty());
  data.EnableControls();
  EXPECT_EQ(link.Field(), data.FieldByName(u"Name"));
  EXPECT_FALSE(log.Take().empty());

  data.Close();
  EXPECT_EQ(link.Field(), nullptr);
  EXPECT_EQ(log.Take().back(), "Active");
}

TEST_F(FieldDataLinkTest, TheDataSetFocusesTheWindowedControlOfItsField) {
  TForm form(nullptr);
  auto* edit = new TWinControl(&form);
  edit->SetParent(&form);
  // A control can take the focus only in a window that is showing.
  form.Show();
  link.SetControl(edit);
  link.SetFieldName(u"Name");
  // The request goes through the field, and this link is bound to Name, so a request from ID must
  // leave the edit alone.
  data.FieldByName(u"ID")->FocusControl();
  EXPECT_FALSE(edit->Focused());
  data.FieldByName(u"Name")->FocusControl();
  EXPECT_TRUE(edit->Focused());
  link.SetControl(nullptr);
}

TEST_F(FieldDataLinkTest, FieldTypesThatNeverMirrorTheirAlignment) {
  for (TFieldType type : {ftSmallint, ftInteger, ftWord, ftFloat, ftCurrency, ftBCD, ftDate, ftTime, ftDateTime,
                          ftAutoInc, ftTimeStamp, ftFMTBcd, ftOraTimeStamp, ftOraInterval, ftLongWord, ftShortint,
                          ftByte, ftExtended, ftTimeStampOffset, ftSingle})
    EXPECT_FALSE(FieldTypeAllowsMirroring(type)) << StringToUtf8(FieldTypeName(type));
  // ftLargeint belongs here, unlike the other integer types above, so the rule is not simply that
  // numbers stay put.
  for (TFieldType type : {ftString, ftWideString, ftMemo, ftBoolean, ftLargeint, ftGuid})
    EXPECT_TRUE(FieldTypeAllowsMirroring(type)) << StringToUtf8(FieldTypeName(type));
  // No locale of this build reads right to left.
  EXPECT_FALSE(FieldAlignmentMirrored(true, data.FieldByName(u"Name"), taLeftJustify));
  EXPECT_FALSE(FieldAlignmentMirrored(true, nullptr, taLeftJustify));
}

}  // namespace
}  // namespace kx::test
