// The business data grid's rows as text: header line and field list, one value's text, row lines
// with line breaks, the file with its byte-order mark; and the copies to the clipboard and into a
// string list, over a plain data set and over a framework object data set.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BizGridsTestSupport.h"
#include "app/KxScriptedDialogs.h"
#include "bizgrids/uHelperTBookMarkList.h"
#include "controls/ProtectedDataSet.h"
#include "core/uCoreFunc.h"
#include "data/uKxObjectDataSet.h"
#include "dialogs/uWaitWin.h"
#include "fakes/SeededObjectDataSet.h"
#include "platform/gfx/ImgList.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumberText.h"
#include "platform/ui/SystemServices.h"

namespace kx::test {
namespace {

using fakes::TFakeBusinessObject;
using fakes::TFakeMoniker;

// Texts are compared as UTF-8 std::string, which gtest prints readably when a check fails.
std::string Utf8(const String& AText) { return StringToUtf8(AText); }

// Expected numbers are written with a point and get the separator of the running format settings.
// With a comma set, "1234.50" becomes "1234,50". Any point in the text is replaced, so it must
// hold nothing but a number.
String Decimal(const char* AText) {
  String text = Utf8ToString(AText);
  for (char16_t& c : text)
    if (c == u'.') c = FormatSettings().DecimalSeparator;
  return text;
}

std::vector<String> Items(const TStrings& AList) {
  std::vector<String> items;
  for (int i = 0; i < AList.Count(); ++i) items.push_back(AList.Get(i));
  return items;
}

// A wait-window board that keeps the caption, text and maximum of every item shown.
class TRecordingBoard : public TKxWaitWinBoard {
 public:
  // One entry per shown item in the form "[caption] text /max", for example "[] Doplňujem dáta do
  // clipboardu /2" for an item without a caption and a maximum of 2.
  std::vector<std::string> shown;

 protected:
  // The text is built at the moment of showing, so a later change of the item does not alter what
  // was recorded.
  void DoShow(TKxWaitWinItem* AItem) override {
    shown.push_back("[" + Utf8(AItem->Caption) + "] " + Utf8(AItem->Text) + " /" + std::to_string(AItem->Max));
  }
};

// Sets up three rows that between them hold the difficult values: inner quotes, a line break in a
// memo, null dates, a negative and a zero number, and empty strings. The tests add their own
// columns, because the grid is made in the test and not in SetUp.
class KxDBGridText : public BizGridTest {
 protected:
  void SetUp() override {
    BizGridTest::SetUp();
    // AppendRecord below fills the fields by position, so the order of these definitions and of
    // the values in the rows must stay the same.
    fData.FieldDefs().Add(u"NAME", ftString, 20);
    fData.FieldDefs().Add(u"WHEN", ftDateTime);
    fData.FieldDefs().Add(u"AMOUNT", ftFloat);
    fData.FieldDefs().Add(u"NOTE", ftMemo);
    fData.FieldDefs().Add(u"CODE", ftString, 6);
    fData.Open();
    fData.AppendRecord({String(u"Say \"hi\""), 45000.5, 1234.5, String(u"one\r\ntwo"), String(u"AB")});
    fData.AppendRecord({String(u"Eva"), CFxDate::NullDate(), -2.0, String(u"a \"q\""), String()});
    fData.AppendRecord({String(u"Ida"), CFxDate::NullDate(), 0.0, String(), String(u"CD")});
    // The format asks for grouping, while the tests expect 1234.5 to come out as 1234.50. That
    // difference shows that the transferred text drops the thousands separator but keeps the two
    // decimals.
    static_cast<TNumericField*>(fData.FieldByName(u"AMOUNT"))->SetDisplayFormat(u"#,##0.00");
    fData.FieldByName(u"CODE")->SetDisplayLabel(u"Kód");
    fData.First();
    fSource->SetDataSet(&fData);
    SetDialogs(fDialogs);
    ResetClipboard();
  }
  void TearDown() override {
    // The dialogs and the data set are detached before the base tears down. fData is a member of
    // this derived fixture and is destroyed before the base's members, so fSource must not point
    // to it any longer.
    SetDialogs(nullptr);
    fSource->SetDataSet(nullptr);
    BizGridTest::TearDown();
  }
  // The line of the current record for the grid's field list.
  String Line(TStrings& AFields, const TKxLineBreakList& ABreaks = nullptr, int ARow = 2) {
    // GetRowLine counts the row up through its last argument. Here that is the local copy ARow, so
    // the caller of this helper does not see the new number. Without a break list, line breaks
    // stay in the text.
    String text;
    fGrid->GetRowLine(text, &AFields, &fData, ABreaks, ARow);
    return text;
  }

  TProtectedDataSet fData;
  Ref<TKxScriptedDialogs> fDialogs = MakeRef<TKxScriptedDialogs>();
};

// Six columns give six titles here by coincidence: the hidden WHEN drops out and "$NAME$CODE"
// counts twice. The field list runs parallel to the titles, so an unbound column still leaves an
// empty entry, and a linked column enters its column ID and not the name of its field.
TEST_F(KxDBGridText, HeaderSkipsTheImageColumnAndSplitsACompositeOne) {
  MakeGrid();
  TImageList images(nullptr);
  AddColumn(u"CODE", u"Kód");
  AddColumn(u"NAME", u"Meno");
  AddColumn(u"WHEN", u"Skrytý").SetVisible(false);
  AddColumn(u"$NAME$CODE", u"Spolu");
  AddColumn(String(), u"Prázdny");
  TKxColumn& linked = AddColumn(String(), u"Suma");
  linked.ColExtender()->SetActive(true);
  linked.ColExtender()->SetFieldName(u"AMOUNT");
  linked.ColExtender()->SetColumnID(u"X_AMOUNT");

  // The grid's own image column comes first while both an image list and an image field are set;
  // it is no column of the text. An image field alone makes no image column.
  const struct {
    TImageList* images;
    const char16_t* imageField;
    int columns;
  } cases[] = {{nullptr, u"", 6}, {&images, u"CODE", 7}, {nullptr, u"CODE", 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    fGrid->SetImages(c.images);
    fGrid->SetImageFieldName(c.imageField);
    // The image column does count among the grid's columns, 7 instead of 6, although the header
    // expected below is the same in the three cases.
    ASSERT_EQ(fGrid->Columns().Count(), c.columns);
    TStringList fields;
    String header;
    fGrid->GetTitleLine(header, &fields, &fData);
    EXPECT_EQ(Utf8(header), "Kód\tMeno\tSpolu\tKód\tPrázdny\tSuma");
    EXPECT_EQ(Items(fields), (std::vector<String>{u"CODE", u"NAME", u"NAME", u"CODE", u"", u"X_AMOUNT"}));
  }
}

// Each value ends with its own TAB. Text is put in quotes with inner quotes doubled, so Say "hi"
// becomes "Say ""hi""", while a number stays bare.
TEST_F(KxDBGridText, FieldValuesForTransfer) {
  MakeGrid();
  fData.First();
  const struct {
    const char* field;
    // A field named in the data set's Hidden set gives five asterisks in quotes instead of its
    // value.
    bool hidden;
    String expected;
  } cases[] = {
      {"NAME", false, u"\"Say \"\"hi\"\"\"\t"},
      {"NAME", true, u"\"*****\"\t"},
      {"AMOUNT", false, Decimal("1234.50") + u"\t"},
      {"NOTE", false, u"\"one\r\ntwo\"\t"},
      {"CODE", false, u"\"AB\"\t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // The set is emptied in each pass, so that a field hidden by one case is not still masked in
    // the next.
    fData.Hidden.clear();
    if (c.hidden) fData.Hidden.insert(Utf8ToString(c.field));
    EXPECT_EQ(Utf8(fGrid->FormatFieldForTransfer(fData.FieldByName(Utf8ToString(c.field)), &fData)), Utf8(c.expected));
  }
  fData.Hidden.clear();
  fData.Next();
  // The null date is an empty cell; a memo's inner quote is doubled as every quoted value's is.
  EXPECT_EQ(Utf8(fGrid->FormatFieldForTransfer(fData.FieldByName(u"WHEN"), &fData)), "\t");
  EXPECT_EQ(Utf8(fGrid->FormatFieldForTransfer(fData.FieldByName(u"NOTE"), &fData)), "\"a \"\"q\"\"\"\t");
  // The sign is kept and the number gets its two decimals, without quotes: -2.0 gives -2.00.
  EXPECT_EQ(Utf8(fGrid->FormatFieldForTransfer(fData.FieldByName(u"AMOUNT"), &fData)), Utf8(Decimal("-2.00") + u"\t"));
}

// Follows two rows through one break list and one row counter, as a caller writing a whole sheet
// would. The counter goes from 2 to 3 to 4, while the list grows only when a value holds a line
// break.
TEST_F(KxDBGridText, RowLinesRecordLineBreaksAndEndWithoutTabs) {
  MakeGrid();
  AddColumn(u"NAME", u"Meno");
  AddColumn(u"NOTE", u"Poznámka");
  AddColumn(String(), u"Prázdny");
  AddColumn(u"CODE", u"Kód");
  AddColumn(u"WHEN", u"Dátum");
  TStringList fields;
  String header;
  fGrid->GetTitleLine(header, &fields, &fData);

  // Each pair holds the original text with its break and the place of the cell, so the break can
  // be put back after the line itself has been written with a space.
  TKxLineBreakList breaks = CFxCollectionsFactory<TPair<String, TPoint>>::NewList();
  int row = 2;
  String line;
  fGrid->GetRowLine(line, &fields, &fData, breaks, row);
  EXPECT_EQ(row, 3);
  // A date is text like any other field that is neither text nor number.
  EXPECT_EQ(Utf8(line),
            Utf8(String(u"\"Say \"\"hi\"\"\"\t\"one two\"\t\t\"AB\"\t\"") + fData.FieldByName(u"WHEN")->Text() + u"\""));
  ASSERT_EQ(breaks->GetCount(), 1);
  EXPECT_EQ(Utf8(breaks->GetItem(0).Key), "one\r\ntwo");
  // NOTE is the second field of the list and the line was written as row 2. The place uses the row
  // number from before the call counts it up to 3.
  EXPECT_EQ(breaks->GetItem(0).Value, (TPoint{2, 2}));

  // Without a list the line break stays inside its quotes.
  fGrid->GetRowText(line, &fields, &fData);
  EXPECT_NE(line.find(u"\"one\r\ntwo\""), String::npos);

  // Trailing empty cells (a null date) leave no TAB; an empty string still gives its quotes.
  fData.Next();
  fGrid->GetRowLine(line, &fields, &fData, breaks, row);
  // The columns are NAME, NOTE, the unbound one, CODE and WHEN. The unbound cell in the middle
  // keeps its TAB, the empty CODE gives two quotes, and the null date at the end gives nothing, so
  // its TAB goes too.
  EXPECT_EQ(Utf8(line), "\"Eva\"\t\"a \"\"q\"\"\"\t\t\"\"");
  EXPECT_EQ(row, 4);
  // Eva's note has quotes but no line break, so the list still holds only the entry of the first
  // row.
  EXPECT_EQ(breaks->GetCount(), 1);
}

// The linked column shows AMOUNT through its own display mask. With a mask the text loses the
// grouping, 1234.5 giving 1234.50; without one it equals the extender's own display text.
TEST_F(KxDBGridText, ExpressionCellsUseTheMaskWithoutGroupingAndKeepIt) {
  MakeGrid();
  for (const char* mask : {"#,##0.00", ""}) {
    SCOPED_TRACE(mask);
    // The columns are cleared in each pass, so the line consists of this one cell and, being the
    // last, it carries no TAB.
    fGrid->Columns().Clear();
    TKxColumn& linked = AddColumn(String(), u"Suma");
    linked.ColExtender()->SetActive(true);
    linked.ColExtender()->SetFieldName(u"AMOUNT");
    linked.ColExtender()->SetColumnID(u"X_AMOUNT");
    linked.ColExtender()->SetDisplayMask(Utf8ToString(mask));
    TStringList fields;
    String header;
    fGrid->GetTitleLine(header, &fields, &fData);
    fData.First();
    const String line = Line(fields);
    if (*mask != 0) {
      EXPECT_EQ(Utf8(line), Utf8(Decimal("1234.50")));
    } else {
      EXPECT_EQ(Utf8(line), Utf8(linked.ColExtender()->GetDisplayValueAsString(&fData)));
    }
    // The mask must read the same after the line was made as before it; a mask left without its
    // grouping would change what the grid shows.
    EXPECT_EQ(Utf8(linked.ColExtender()->GetDisplayMask()), mask);
  }
}

// 65001 is the code page number of UTF-8. The file must begin with the three bytes EF BB BF, and č
// must follow as the two bytes C4 8D.
TEST_F(KxDBGridText, TheFileStartsWithTheByteOrderMark) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "kx-grid-text-test.xls";
  WriteTextToFile(Utf8ToString(path.string()), u"a\tč\r\n", 65001);
  // Binary mode matters here, since text mode could translate the CR LF and hide what was really
  // written.
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The literal is split on purpose of the language: a hex escape takes in as many hex digits as
  // follow, so "\xBFa" would be read as one escape. The same holds for the b below.
  EXPECT_EQ(bytes, "\xEF\xBB\xBF" "a\t\xC4\x8D\r\n");
  // An existing file is overwritten.
  WriteTextToFile(Utf8ToString(path.string()), u"b", 65001);
  std::ifstream again(path, std::ios::binary);
  const std::string shorter((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  // The second text is shorter than the first, so leftovers of the old content would show up
  // behind the b.
  EXPECT_EQ(shorter, "\xEF\xBB\xBF" "b");
  std::filesystem::remove(path);
}

TEST_F(KxDBGridText, ClipboardByBookmarksOfAPlainDataSet) {
  MakeGrid();
  fGrid->SetMultiSelect(true);
  AddColumn(u"NAME", u"Meno");
  AddColumn(u"CODE", u"Kód");
  // Nothing selected: the header and the current row.
  fData.SetRecNo(2);
  fGrid->SaveDataToClipboard2(true, 0);
  // Row 2 is Eva, whose CODE is empty and therefore comes out as two quotes. Each line, the last
  // one included, ends with CR LF.
  EXPECT_EQ(Utf8(Clipboard().AsText()), "Meno\tKód\r\n\"Eva\"\t\"\"\r\n");
  EXPECT_EQ(fGrid->SelectedRows().Count(), 0);

  // Two rows selected, the cursor elsewhere: both in data-set order, selection and place kept.
  fData.SetRecNo(3);
  const TBookmark third = fData.GetBookmark();
  fData.SetRecNo(1);
  const TBookmark first = fData.GetBookmark();
  // The third row is selected before the first and the cursor then stands on neither, so the
  // result can show neither the order of selecting nor the current row.
  TBookmarkListHelper::SelectBookmark(fGrid->SelectedRows(), third);
  TBookmarkListHelper::SelectBookmark(fGrid->SelectedRows(), first);
  fData.SetRecNo(2);
  const Ref<TRecordingBoard> board = MakeRef<TRecordingBoard>();
  SetWaitWinBoard(Ref<IKxWaitWinBoard>(board.get()));
  fGrid->SaveDataToClipboard2(false, 0);
  // The board is taken out again right after the copy, so that later wait windows do not go to an
  // object of this test.
  SetWaitWinBoard(nullptr);
  // The maximum of the wait window is the number of selected rows, here 2.
  EXPECT_EQ(board->shown.front(), "[] Doplňujem dáta do clipboardu /2");
  EXPECT_EQ(Utf8(Clipboard().AsText()),
            "Meno\tKód\r\n\"Say \"\"hi\"\"\"\t\"AB\"\r\n\"Ida\"\t\"CD\"\r\n");
  EXPECT_EQ(fGrid->SelectedRows().Count(), 2);
  EXPECT_EQ(fData.RecNo(), 2);
  // The next checks cover the state the copy has to give back: the grid's data source, its update
  // lock and the wait window.
  EXPECT_EQ(fGrid->DataSource(), fSource.get());
  EXPECT_EQ(fGrid->UpdateLock(), 0);
  EXPECT_EQ(WaitWinManager()->Count(), 0);

  // Above the limit the question comes; No copies nothing.
  Clipboard().SetAsText(u"before");
  // The answer is set before the call that asks, because the scripted dialog has no user to wait
  // for.
  fDialogs->AnswerModal(mrNo);
  fGrid->SaveDataToClipboard2(true, 1);
  EXPECT_EQ(Utf8(Clipboard().AsText()), "before");
  const auto calls = fDialogs->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(Utf8(calls[0].Caption), "Kopírovanie");
  EXPECT_EQ(Utf8(calls[0].Text),
            "Je označených 2 záznamov. Operácia kopírovania môže trvať i dlhšiu dobu.\r\nNaozaj si želáte pokračovať?");
  EXPECT_EQ(calls[0].Type, mdConfirm);
  EXPECT_EQ(calls[0].Buttons, mdbYesNo);
  // At the limit exactly no question.
  fGrid->SaveDataToClipboard2(true, 2);
  // Two rows against a limit of 2 leave the number of calls at 1. As that one call is the question
  // above, the earlier copies with a limit of 0 did not ask either.
  EXPECT_EQ(fDialogs->Calls().size(), 1u);
  EXPECT_NE(Utf8(Clipboard().AsText()), "before");

  // SaveDataToClipboard wants a framework data set: nothing happens here.
  Clipboard().SetAsText(u"kept");
  fGrid->SaveDataToClipboard(false, 0);
  EXPECT_EQ(Utf8(Clipboard().AsText()), "kept");
}

// Row 2 is deleted after it was selected, so its bookmark points nowhere. The copy leaves the row
// out and also removes it from the selection, which shrinks from 2 to 1.
TEST_F(KxDBGridText, ClipboardDropsRowsWhoseBookmarkBecameInvalid) {
  MakeGrid();
  fGrid->SetMultiSelect(true);
  AddColumn(u"NAME", u"Meno");
  fData.SetRecNo(2);
  const TBookmark second = fData.GetBookmark();
  fData.SetRecNo(3);
  const TBookmark third = fData.GetBookmark();
  TBookmarkListHelper::SelectBookmark(fGrid->SelectedRows(), second);
  TBookmarkListHelper::SelectBookmark(fGrid->SelectedRows(), third);
  fData.SetRecNo(2);
  fData.Delete();
  fData.First();
  fGrid->SaveDataToClipboard2(false, 0);
  EXPECT_EQ(Utf8(Clipboard().AsText()), "Meno\r\n\"Ida\"\r\n");
  EXPECT_EQ(fGrid->SelectedRows().Count(), 1);
  // The bookmark of the third row still finds it, although the deletion has moved it up to second
  // place.
  EXPECT_TRUE(fGrid->SelectedRows().Find(third));
}

// A single cell is copied as plain text, without the quotes and the TAB of a row. Of the composite
// column only the first field, NAME, is taken, and a column without a field leaves the clipboard
// as it was.
TEST_F(KxDBGridText, CellContent) {
  MakeGrid();
  AddColumn(u"$NAME$CODE", u"Spolu");
  AddColumn(u"AMOUNT", u"Suma");
  AddColumn(String(), u"Prázdny");
  const struct {
    int column;
    const char* expected;
  } cases[] = {{0, "Say \"hi\""}, {1, "1234.50"}, {2, "untouched"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    Clipboard().SetAsText(u"untouched");
    fData.First();
    // The pressed title column is the one copied.
    fGrid->Perform(KX_DBGRID_TITLECLICK, static_cast<WPARAM>(c.column), 0);
    ASSERT_EQ(fGrid->PressedCol(), fGrid->Columns()[c.column]);
    fGrid->CopyCellContentToClipboard();
    EXPECT_EQ(Utf8(Clipboard().AsText()), Utf8(c.column == 1 ? Decimal(c.expected) : Utf8ToString(c.expected)));
  }
}

// ---- Over a framework object data set, by row IDs ----

const TGUID kRowClass = KRLGuid::ToGuid(u"{7C1E3A52-9B04-4D6F-8E21-3F5A0B9C7D46}");

class TRowsDataSet : public fakes::TSeededObjectDataSet {
 public:
  // The flag can only take the property away: with sequenced true the base still decides.
  bool IsSequenced() const override { return sequenced && TSeededObjectDataSet::IsSequenced(); }
  // A filter that keeps every row: installed, it makes the grid walk by bookmarks.
  void KeepAll(TDataSet*, bool& AAccept) { AAccept = true; }
  bool sequenced = true;
};

// Runs each test twice, over a sequenced data set and over one that is not and has a filter. The
// expected texts are the same, so both ways of walking the rows must agree.
class KxDBGridCopyByIds : public BizGridTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    BizGridTest::SetUp();
    fSpace->Dummy(kRowClass)->AddField(u"S_NAME", 1, dtString).Desc(u"S_NAME")->Size = 20;
    fData.SetOnGetObjectSpace(TKxOnGetObjectSpaceEvent::Of<&KxDBGridCopyByIds::GiveSpace>(this));
    fData.SetBusinessObjectCLSID(KRLGuid::Pack(kRowClass));
    for (int i = 1; i <= 4; ++i) {
      // Nine zeros and one digit give an ID of ten characters, from 0000000001 to 0000000004. More
      // than nine rows would make it longer.
      Ref<TFakeBusinessObject> row = fSpace->Store(kRowClass, u"000000000" + IntToStr(i));
      row->AddField(u"S_NAME", 1, dtString);
      row->Value(u"S_NAME")->SetAsString(u"Row " + IntToStr(i));
      fData.seed.push_back(MakeRef<TFakeMoniker>(row));
    }
    // The rows' one field, read from their business objects.
    auto* name = new TWideStringField(&fData);
    name->SetFieldName(u"S_NAME");
    name->SetSize(20);
    name->SetDataSet(&fData);
    fData.sequenced = GetParam();
    // The filter accepts each row, so the four rows stay visible and only the way of walking them
    // changes.
    if (!GetParam()) fData.SetOnFilterRecord(TFilterRecordEvent::Of<&TRowsDataSet::KeepAll>(&fData));
    fData.Open();
    fData.First();
    fSource->SetDataSet(&fData);
    MakeGrid();
    AddColumn(u"S_NAME", u"Názov");
    fGrid->SetMultiSelect(true);
    SetDialogs(fDialogs);
    ResetClipboard();
  }
  void TearDown() override {
    SetDialogs(nullptr);
    fSource->SetDataSet(nullptr);
    BizGridTest::TearDown();
  }
  // Selects rows by number in the order given and puts the cursor back, so a test can set its own
  // place before or after.
  void Select(std::initializer_list<int> ARows) {
    const TBookmark saved = fData.GetBookmark();
    for (int row : ARows) {
      fData.SetRecNo(row);
      TBookmarkListHelper::SelectBookmark(fGrid->SelectedRows(), fData.GetBookmark());
    }
    fData.GotoBookmark(saved);
  }
  TRowsDataSet fData;
  Ref<TKxScriptedDialogs> fDialogs = MakeRef<TKxScriptedDialogs>();
};

TEST_P(KxDBGridCopyByIds, ClipboardKeepsSelectionAndPlace) {
  // Row 3 is selected first and the cursor goes to row 2, yet the text must list row 1 and then
  // row 3.
  Select({3, 1});
  fData.SetRecNo(2);
  fGrid->SaveDataToClipboard(false, 0);
  EXPECT_EQ(Utf8(Clipboard().AsText()), "Názov\r\n\"Row 1\"\r\n\"Row 3\"\r\n");
  EXPECT_EQ(fGrid->SelectedRows().Count(), 2);
  EXPECT_EQ(fData.RecNo(), 2);
  EXPECT_EQ(fGrid->DataSource(), fSource.get());
  EXPECT_EQ(fGrid->UpdateLock(), 0);
  EXPECT_EQ(WaitWinManager()->Count(), 0);
}

// The heading argument picks the content: 0 gives the row alone, 2 the field names alone, and 1
// the titles and the row together in one string with line breaks inside. The old entry must be
// gone in each case.
TEST_P(KxDBGridCopyByIds, StringsByColumnHeading) {
  fData.SetRecNo(2);
  const struct {
    int heading;
    std::vector<String> items;
  } cases[] = {
      {0, {u"\"Row 2\"\r\n"}},
      {2, {u"S_NAME"}},
      {1, {u"Názov\r\n\"Row 2\"\r\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heading);
    TStringList list;
    list.Add(u"old");
    fGrid->SaveDataToStrings(false, c.heading, false, true, 0, &list);
    EXPECT_EQ(Items(list), c.items);
    EXPECT_EQ(fGrid->SelectedRows().Count(), 0);
  }
  // Selecting again makes the current row the selection.
  TStringList list;
  fGrid->SaveDataToStrings(false, 0, true, false, 0, &list);
  EXPECT_EQ(fGrid->SelectedRows().Count(), 1);
  EXPECT_EQ(fData.RecNo(), 2);
}

// Bool() supplies false and true. The suffixes may hold only letters, digits and underscores, as
// gtest requires for test names.
INSTANTIATE_TEST_SUITE_P(Strategies, KxDBGridCopyByIds, ::testing::Bool(),
                         [](const auto& AInfo) { return AInfo.param ? "sequenced" : "not_sequenced"; });

}  // namespace
}  // namespace kx::test
