/*
 * Checks the helpers that append to a dataset, post pending changes, build field definitions from
 * a row structure and pass a dataset to scripting as a number. The small dataset subclass lets the
 * tests read the bookmark flag of the active record, because an inserted and an appended record
 * have the same state, dsInsert. Rows are numbered from 1 and the cursor is put back on the first
 * before each check.
 */
#include "data/uFxDataset.h"

#include <gtest/gtest.h>

#include <string>

#include "backend/uData.h"
#include "data/RowsDataSet.h"
#include "platform/db/DBTestSupport.h"

namespace kx {
namespace {

using test::TRowsDataSet;

class TFlaggedRows : public TRowsDataSet {
 public:
  TBookmarkFlag ActiveFlag() const { return GetBookmarkFlag(ActiveBuffer()); }
};

void Open(TFlaggedRows& AData, int ARows) {
  AData.FieldDefs().Add(u"ID", ftInteger);
  AData.Open();
  for (int i = 1; i <= ARows; ++i) AData.AppendRecord({i});
  AData.First();
}

TEST(FxDataset, AppendInsertsIntoAnEmptyBrowsingDatasetAndAppendsOtherwise) {
  TFlaggedRows empty;
  Open(empty, 0);
  CFxDataset::Append(&empty);
  EXPECT_EQ(empty.State(), dsInsert);
  // On an empty dataset the helper inserts, so the new record lacks the end flag. With two rows,
  // further down, the flag is bfEOF and shows a true append.
  EXPECT_NE(empty.ActiveFlag(), bfEOF);

  TFlaggedRows filled;
  Open(filled, 2);
  CFxDataset::Append(&filled);
  EXPECT_EQ(filled.State(), dsInsert);
  EXPECT_EQ(filled.ActiveFlag(), bfEOF);

  // A record being edited is posted, then the new one goes to the end.
  TFlaggedRows editing;
  Open(editing, 1);
  editing.Edit();
  editing.FieldByName(u"ID")->SetAsInteger(7);
  CFxDataset::Append(&editing);
  EXPECT_EQ(editing.ActiveFlag(), bfEOF);
  // Row 0 holds 7, so the pending edit was posted and not cancelled before the new record was
  // started.
  EXPECT_EQ(editing.Rows(0).ParamByName(u"ID")->GetAsInteger(), 7);

  EXPECT_EQ(StringToUtf8(test::ExceptionText([] { CFxDataset::Append(nullptr); })).rfind("EAssertionFailed", 0), 0u);
}

TEST(FxDataset, OnlyTheEditModesCanChangeAndArePosted) {
  EXPECT_FALSE(CFxDataset::CanChangeDataset(nullptr));
  // Null is accepted by this call and by CanChangeDataset, which answers false, whereas Append
  // raises an assertion for it.
  CFxDataset::PostIfInEditModes(nullptr);
  TFlaggedRows data;
  Open(data, 1);
  EXPECT_FALSE(CFxDataset::CanChangeDataset(&data));
  CFxDataset::PostIfInEditModes(&data);
  EXPECT_EQ(data.State(), dsBrowse);
  data.Edit();
  EXPECT_TRUE(CFxDataset::CanChangeDataset(&data));
  data.FieldByName(u"ID")->SetAsInteger(5);
  CFxDataset::PostIfInEditModes(&data);
  EXPECT_EQ(data.State(), dsBrowse);
  EXPECT_EQ(data.Rows(0).ParamByName(u"ID")->GetAsInteger(), 5);
  data.Insert();
  EXPECT_TRUE(CFxDataset::CanChangeDataset(&data));
  data.Cancel();
  data.Close();
  EXPECT_FALSE(CFxDataset::CanChangeDataset(&data));
}

TEST(FxDataset, FieldDefinitionsFollowTheRowStructure) {
  TKxRowBufferStructure structure(nullptr);
  struct Column {
    StringView name;
    TKxDataType type;
    std::int32_t length;
  };
  // The two names ending in $Date and $date become ftDateTime whatever their declared type, float
  // or string, and in either letter case. The string's length of 8 is dropped, giving size 0.
  const Column columns[] = {{u"Name", dtString, 12}, {u"Count", dtInteger, 0}, {u"Amount", dtFloat, 0},
                            {u"Issued$Date", dtFloat, 0}, {u"Sent$date", dtString, 8}, {u"Image", dtVarBytes, 0},
                            {u"Text", dtMemo, 0}, {u"Big", dtInt64, 0}};
  for (const Column& column : columns) {
    TKxRowBufferField& field = structure.AddNewField();
    field.Init(column.name, column.type, column.length);
    // The caller keeps the record size up to date: Init works out the field's buffer size, which
    // is then added to the structure's total.
    structure.AddToRecordSize(field.fBufferSize);
  }
  TRowsDataSet data;
  // An earlier definition that must be gone afterwards: the count is 8 and not 9, so filling
  // replaces the list.
  data.FieldDefs().Add(u"Old", ftInteger);
  CFxDataset::FillDatasetDefs(&structure, &data);
  struct Expected {
    const char16_t* name;
    TFieldType type;
    int size;
  };
  const Expected expected[] = {{u"Name", ftWideString, 12}, {u"Count", ftInteger, 0}, {u"Amount", ftFloat, 0},
                               {u"Issued$Date", ftDateTime, 0}, {u"Sent$date", ftDateTime, 0},
                               {u"Image", ftBlob, 0}, {u"Text", ftWideMemo, 0}, {u"Big", ftLargeint, 0}};
  ASSERT_EQ(data.FieldDefs().Count(), 8);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(StringToUtf8(expected[i].name));
    const TFieldDef* def = data.FieldDefs().Items(i);
    EXPECT_EQ(def->GetName(), expected[i].name);
    EXPECT_EQ(def->DataType(), expected[i].type);
    EXPECT_EQ(def->Size(), expected[i].size);
    EXPECT_TRUE(def->Required());
  }
}

TEST(FxDataset, TheScriptingFormsCarryTheDataset) {
  TRowsDataSet data;
  // The cast to TObject comes first because a void pointer keeps a bare address, and a base class
  // part may lie at another address than the whole object. The reader must cast back to the same
  // type.
  EXPECT_EQ(CFxDataset::ToPointer(&data), static_cast<void*>(static_cast<TObject*>(&data)));
  EXPECT_EQ(CFxDataset::KxToNativeInt(&data), CFxDataset::ToScriptingInstance(&data));
  EXPECT_EQ(CFxDataset::ToScriptingInstance(&data), reinterpret_cast<std::intptr_t>(CFxDataset::ToPointer(&data)));
}

}  // namespace
}  // namespace kx
