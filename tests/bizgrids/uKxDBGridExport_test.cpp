// The business data grid's export to spreadsheet programs: the format conversion, the host's
// switch and the choice of program with its messages, the file handed over and what the program
// is told, against a recording office; and the Linux office's workbook, read back from its zip.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "BizGridsTestSupport.h"
#include "app/KxScriptedDialogs.h"
#include "app/uStartParameters.h"
#include "bizgrids/uHelperTBookMarkList.h"
#include "bizgrids/uKxDBGridTransfer.h"
#include "controls/ProtectedDataSet.h"
#include "dialogs/uWaitWin.h"
#include "platform/office/Spreadsheet.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Streams.h"
#include "platform/zip/ZipArchive.h"

namespace kx::test::dbgrid_export {
namespace {

std::string Text(const String& AText) { return StringToUtf8(AText); }

// Binary mode keeps the byte order mark and the CR LF pairs as written, which the content checks
// depend on. A file that cannot be opened gives an empty string instead of an error.
std::string ReadAll(const std::string& APath) {
  std::ifstream in(APath, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An office that records what it is asked; the document keeps the formats it is given.
class TRecordingOffice : public TSpreadsheetOffice {
 public:
  // The document keeps no state of its own: calls and formats go into the office it refers to,
  // where a test can preset or read them. The office must therefore outlive the document.
  class TDocument : public TSpreadsheetDocument {
   public:
    explicit TDocument(TRecordingOffice& AOffice) : fOffice(AOffice) {}
    // A key is the position in the formats list plus 50, so the first format has key 50 and the
    // second 51; -1 means the format is not known yet.
    int QueryNumberFormat(const String& AFormat) override {
      fOffice.calls.push_back("query " + Text(AFormat));
      for (std::size_t i = 0; i < fOffice.formats.size(); ++i)
        if (fOffice.formats[i] == AFormat) return static_cast<int>(i) + 50;
      return -1;
    }
    // The call is logged before the refusal, so a refused attempt still shows up in the log. After
    // the push the size is one more than the new position, so size + 49 gives the same key a later
    // query returns: 1 + 49 = 50 for the first format.
    int AddNumberFormat(const String& AFormat) override {
      fOffice.calls.push_back("add " + Text(AFormat));
      if (fOffice.refuseFormats) throw Exception(u"refused");
      fOffice.formats.push_back(AFormat);
      return static_cast<int>(fOffice.formats.size()) + 49;
    }
    void SetColumnNumberFormat(int AColumn, int AKey) override {
      fOffice.calls.push_back("format " + std::to_string(AColumn) + " " + std::to_string(AKey));
    }
    void SetColumnOptimalWidth(int AColumn, bool AValue) override {
      fOffice.calls.push_back("width " + std::to_string(AColumn) + (AValue ? " on" : " off"));
    }
    void SetVisible(bool AValue) override { fOffice.calls.push_back(AValue ? "visible" : "hidden"); }

   private:
    TRecordingOffice& fOffice;
  };

  bool IsRegistered(StringView AProgID) override { return registered.count(String(AProgID)) > 0; }
  // Failure depends on the failing set alone and not on registration, so a test can see a program
  // being started that was never registered.
  void Create(StringView AProgID) override {
    calls.push_back("create " + Text(String(AProgID)));
    if (failing.count(String(AProgID)) > 0) throw Exception(u"cannot start");
  }
  // The log line lists the target, the flags and then each property as name=value in the order
  // given. The address is kept apart in url, because the file name differs from run to run.
  std::unique_ptr<TSpreadsheetDocument> LoadComponentFromURL(
      const String& AURL, const String& ATarget, int ASearchFlags,
      const std::vector<TSpreadsheetPropertyValue>& AProperties) override {
    std::string call = "load " + Text(ATarget) + " " + std::to_string(ASearchFlags);
    for (const auto& property : AProperties) call += " " + Text(property.Name) + "=" + Text(VarToStr(property.Value));
    calls.push_back(call);
    url = AURL;
    path = Text(AURL.substr(7));
    // The content has to be read during this call, since the export deletes the file before it
    // returns.
    content = ReadAll(path);
    return std::make_unique<TDocument>(*this);
  }
  bool WinActivate(const String&) override { return false; }

  std::set<String> registered;
  std::set<String> failing;
  bool refuseFormats = false;
  std::vector<String> formats;
  std::vector<std::string> calls;
  String url;
  std::string path;
  std::string content;
};

// Notes each wait window shown as "[caption] text /max", so a test can check the progress limit as
// well as the words.
class TRecordingBoard : public TKxWaitWinBoard {
 public:
  std::vector<std::string> shown;

 protected:
  void DoShow(TKxWaitWinItem* AItem) override {
    shown.push_back("[" + Text(AItem->Caption) + "] " + Text(AItem->Text) + " /" + std::to_string(AItem->Max));
  }
};

class KxDBGridExport : public BizGridTest {
 protected:
  // The office, the dialogs and the command line are set globally for the code under test, and the
  // office pointer refers to a member of this fixture. The empty argument list keeps the test
  // runner's own arguments away from the export switch.
  void SetUp() override {
    BizGridTest::SetUp();
    SetSpreadsheetOffice(&fOffice);
    SetDialogs(fDialogs);
    SetCommandLineArguments(std::vector<String>{});
    fData.FieldDefs().Add(u"NAME", ftString, 20);
    fData.FieldDefs().Add(u"AMOUNT", ftFloat);
    fData.FieldDefs().Add(u"NOTE", ftMemo);
    fData.FieldDefs().Add(u"WHEN", ftDateTime);
    fData.Open();
    fData.AppendRecord({String(u"Alfa"), 1234.5, String(u"one\r\ntwo"), 45000.0});
    fData.AppendRecord({String(u"Beta"), -2.0, String(), 45001.0});
    fData.AppendRecord({String(u"Gama"), 7.25, String(u"x"), 45002.0});
    // The field object exists only once the dataset is open, so the format is set after Open. It
    // is the source of both the "# ##0,00" column format and the two decimals in the exported
    // text.
    static_cast<TNumericField*>(fData.FieldByName(u"AMOUNT"))->SetDisplayFormat(u"#,##0.00");
    fData.First();
    fSource->SetDataSet(&fData);
  }
  // The global pointer to fOffice and the source's link to fData must be cleared while both
  // members still exist. Passing nullopt, unlike an empty list, ends the override of the command
  // line.
  void TearDown() override {
    SetCommandLineArguments(std::nullopt);
    SetDialogs(nullptr);
    SetSpreadsheetOffice(nullptr);
    fSource->SetDataSet(nullptr);
    BizGridTest::TearDown();
  }
  // The order of the columns fixes the indexes in the recorded calls: NAME is 0, AMOUNT 1, NOTE 2
  // and WHEN 3. Multi-select is turned on for the tests that mark rows.
  TTestKxDBGrid& Grid() {
    TTestKxDBGrid& grid = MakeGrid();
    grid.SetMultiSelect(true);
    AddColumn(u"NAME", u"Meno");
    AddColumn(u"AMOUNT", u"Suma");
    AddColumn(u"NOTE", u"Poznámka");
    AddColumn(u"WHEN", u"Dátum");
    return grid;
  }
  // Turns the recorded dialog calls into one line each, in call order, so a whole conversation can
  // be compared as a list. Messages become "caption | text", with " (error)" added for the error
  // type; the wait window's start, text change and stop have forms of their own.
  std::vector<std::string> Dialogs() {
    std::vector<std::string> lines;
    for (const TKxDialogCall& call : fDialogs->Calls()) {
      switch (call.Kind) {
        case TKxDialogKind::StartWaitWin:
          lines.push_back("wait " + Text(call.Caption) + " | " + Text(call.Text));
          break;
        case TKxDialogKind::SetWaitWinText:
          lines.push_back("wait text " + Text(call.Text));
          break;
        case TKxDialogKind::StopWaitWin:
          lines.push_back("stop " + std::to_string(call.TimeOut));
          break;
        default:
          lines.push_back(Text(call.Caption) + " | " + Text(call.Text) + (call.Type == mdError ? " (error)" : ""));
      }
    }
    return lines;
  }
  // The handler does nothing, because only its identity matters: the export must give the dataset
  // back the same AfterScroll it found.
  struct TScrollHandler {
    void Scrolled(TDataSet*) {}
  } fScrollHandler;

  TRecordingOffice fOffice;
  Ref<TKxScriptedDialogs> fDialogs = MakeRef<TKxScriptedDialogs>();
  TProtectedDataSet fData;
};

TEST(KxDBGridExportFormats, DisplayFormatsBecomeSpreadsheetFormats) {
  const struct {
    const char* display;
    const char* excel;
  } cases[] = {
      {"", "@"},
      {"#,##0.00", "# ##0,00"},
      {"0", "0"},
      {"0.##", "0"},
      {"#,##0.00;-#,##0.00", "# ##0,00"},
      {"0.000;(0)", "0,000"},
      {"0.0#0", "0,00"},
      {"#,##0", "# ##0"},
  };
  // The cases show the rules. The grouping comma becomes a space and the decimal point a comma;
  // only the part before a semicolon counts, so "0.000;(0)" gives "0,000". Optional digits after
  // the point are dropped: "0.0#0" gives "0,00", and "0.##" loses its point too and gives "0". An
  // empty format becomes the text format "@".
  for (const auto& c : cases) {
    EXPECT_EQ(Text(iConvertDisplayFormatToExcelFormat(Utf8ToString(c.display))), c.excel) << c.display;
  }
  // Going into a workbook file the signs are turned back, space to comma and comma to point, while
  // "@" passes unchanged.
  EXPECT_EQ(Text(SpreadsheetFileNumberFormat(u"# ##0,00")), "#,##0.00");
  EXPECT_EQ(Text(SpreadsheetFileNumberFormat(u"@")), "@");
}

TEST_F(KxDBGridExport, TheSwitchReadsItsDigits) {
  const struct {
    std::vector<String> arguments;
    int value;
  } cases[] = {
      {{}, 0},
      {{u"-ExportDataToOffice"}, 0},
      {{u"-ExportDataToOffice:2"}, 2},
      {{u"/ExportDataToOffice=1"}, 1},
      {{u"--ExportDataToOffice:x3y"}, 3},
      {{u"-ExportDataToOffice:-1"}, -1},
      {{u"-ExportDataToOffice:abc"}, 0},
      {{String(u"-ExportDataToOffice:2") + FormatSettings().DecimalSeparator + u"9"}, 2},
  };
  // Characters that are not part of a number are skipped, so "x3y" reads as 3 and "abc" as 0,
  // while a leading minus is kept. The last case puts the current decimal separator between 2 and
  // 9 and expects 2: the fraction is cut off, where rounding would give 3.
  for (const auto& c : cases) {
    SetCommandLineArguments(c.arguments);
    EXPECT_EQ(ExportDataToOfficeSwitch(), c.value) << (c.arguments.empty() ? "" : Text(c.arguments[0]));
  }
}

TEST_F(KxDBGridExport, TheProgramIsChosenBySwitchAndRegistration) {
  Grid();
  const std::string excelFail = "Chyba | Nepodarilo sa spustiť aplikáciu MS-Excel. (error)";
  const std::string calcFail = "Chyba | Nepodarilo sa spustiť aplikáciu OpenOffice. (error)";
  const std::string none = "Chyba | Nebol nájdený žiaden tabuľkový procesor. (error)";
  // The table spells out the switch. 0 takes Excel if registered, otherwise Calc if registered; 1
  // tries Excel even unregistered and then a registered Calc; 2 starts Calc without asking for
  // registration; 3 takes Calc only if registered. Each failed start has its own message, and when
  // no program is left the "none" message follows.
  const struct {
    const char* name;
    int choice;
    bool excel, calc, excelFails, calcFails;
    std::vector<std::string> creates;
    std::vector<std::string> messages;
  } cases[] = {
      {"no switch, Excel registered", 0, true, true, false, false, {"create Excel.Application"}, {}},
      {"no switch, Calc only", 0, false, true, false, false, {"create com.sun.star.ServiceManager"}, {}},
      {"no switch, none", 0, false, false, false, false, {}, {none}},
      {"2 prefers Calc", 2, true, false, false, false, {"create com.sun.star.ServiceManager"}, {}},
      {"1 without Excel, then Calc", 1, false, true, true, false,
       {"create Excel.Application", "create com.sun.star.ServiceManager"}, {excelFail}},
      {"1 fails, nothing else", 1, false, false, true, false, {"create Excel.Application"}, {excelFail, none}},
      {"3 uses a registered Calc", 3, true, true, false, false, {"create com.sun.star.ServiceManager"}, {}},
      {"3 without Calc", 3, true, false, false, false, {}, {none}},
      {"Calc fails", 0, false, true, false, true, {"create com.sun.star.ServiceManager"}, {calcFail, none}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetCommandLineArguments(std::vector<String>{u"-ExportDataToOffice:" + IntToStr(c.choice)});
    // Assigning a fresh recorder into the same object clears the previous case while the pointer
    // handed over in SetUp stays valid.
    fOffice = TRecordingOffice();
    if (c.excel) fOffice.registered.insert(String(SExcelProgID));
    if (c.calc) fOffice.registered.insert(String(SCalcProgID));
    if (c.excelFails) fOffice.failing.insert(String(SExcelProgID));
    if (c.calcFails) fOffice.failing.insert(String(SCalcProgID));
    // The dialogs are a new object for each case, so they must be installed again; otherwise the
    // export would go on talking to the old one.
    fDialogs = MakeRef<TKxScriptedDialogs>();
    SetDialogs(fDialogs);
    fGrid->ExportData(false, 0);
    std::vector<std::string> creates;
    for (const std::string& call : fOffice.calls)
      if (call.rfind("create ", 0) == 0) creates.push_back(call);
    EXPECT_EQ(creates, c.creates);
    std::vector<std::string> messages;
    // Keeps the lines that begin with the error caption, so the wait window's lines do not disturb
    // the comparison.
    for (const std::string& line : Dialogs())
      if (line.rfind("Chyba", 0) == 0) messages.push_back(line);
    EXPECT_EQ(messages, c.messages);
    // The wait window has to come before any error message, so it must be the very first line even
    // when the start fails.
    if (!c.creates.empty() && c.creates.front() == "create Excel.Application") {
      EXPECT_EQ(Dialogs().front(), "wait Excel | Hľadanie aplikácie MS-Excel");
    }
  }
}

TEST_F(KxDBGridExport, CalcGetsTheFileFormatsAndWidths) {
  Grid();
  fOffice.registered.insert(String(SCalcProgID));
  fData.AfterScroll = TDataSetNotifyEvent::Of<&TScrollHandler::Scrolled>(&fScrollHandler);
  // A copy taken now, to compare with what the dataset holds after the export.
  const TDataSetNotifyEvent handler = fData.AfterScroll;
  // Rows 1 and 3 selected, the cursor on 2.
  fData.SetRecNo(3);
  // The rows are marked last to first and the cursor is then left on the unmarked row 2. An export
  // that took the cursor's row would bring "Beta" into the file.
  TBookmarkListHelper::SelectBookmark(fGrid->SelectedRows(), fData.GetBookmark());
  fData.SetRecNo(1);
  TBookmarkListHelper::SelectBookmark(fGrid->SelectedRows(), fData.GetBookmark());
  fData.SetRecNo(2);
  // The test's own reference keeps the board alive after it is uninstalled below, so its list can
  // still be read.
  const Ref<TRecordingBoard> board = MakeRef<TRecordingBoard>();
  SetWaitWinBoard(Ref<IKxWaitWinBoard>(board.get()));
  fGrid->ExportData(false, 0);
  SetWaitWinBoard(nullptr);
  // The limit of 2 is the number of selected rows, not the three rows of the dataset.
  EXPECT_EQ(board->shown.front(), "[] Načítam dáta /2");

  // The whole conversation in order. Each format is queried first and added because the office
  // does not know it, giving keys 50 and 51. The memo and date columns get no format, only a
  // width. The document is loaded hidden and made visible last, once formats and widths are set.
  EXPECT_EQ(fOffice.calls, (std::vector<std::string>{
                               "create com.sun.star.ServiceManager",
                               "load _blank 0 FilterName=Text - txt - csv (StarCalc) "
                               "FilterOptions=9,34,76,1,1/1/1/1/1/1/1/1 Hidden=True",
                               "query @", "add @", "format 0 50",
                               "query # ##0,00", "add # ##0,00", "format 1 51",
                               "width 0 on", "width 1 on", "width 2 on", "width 3 on",
                               "visible",
                           }));
  EXPECT_EQ(Text(fOffice.url), "file://" + fOffice.path);
  EXPECT_NE(fOffice.path.find(".xls"), std::string::npos);
  const std::string dateFirst = Text(fData.FieldByName(u"WHEN")->Text());
  // The file starts with the three-byte UTF-8 mark, which is why the header is compared from
  // offset 3.
  EXPECT_EQ(fOffice.content.substr(0, 3), "\xEF\xBB\xBF");
  // The amount 1234.5 is expected with the two decimals of its display format but without the
  // thousands separator, using the decimal separator of the running system.
  const std::string amount = std::string("1234") + static_cast<char>(FormatSettings().DecimalSeparator) + "50";
  EXPECT_EQ(fOffice.content.substr(3, std::string("Meno\tSuma\tPoznámka\tDátum\r\n").size()),
            "Meno\tSuma\tPoznámka\tDátum\r\n");
  // Texts are quoted and the number is not. The line break inside the memo has become a single
  // space, so a record stays on one line.
  EXPECT_NE(fOffice.content.find("\"Alfa\"\t" + amount + "\t\"one two\"\t"), std::string::npos);
  EXPECT_NE(fOffice.content.find("\"Gama\"\t"), std::string::npos);
  EXPECT_EQ(fOffice.content.find("Beta"), std::string::npos);
  // The file is gone once the export ended; the grid is as it was.
  EXPECT_FALSE(std::filesystem::exists(fOffice.path));
  // The export may move the cursor, lock the grid and take over AfterScroll while it works; from
  // here on the checks require each of these to be put back, with the selection intact and no wait
  // window left.
  EXPECT_EQ(fGrid->DataSource(), fSource.get());
  EXPECT_EQ(fData.RecNo(), 2);
  EXPECT_EQ(fGrid->SelectedRows().Count(), 2);
  EXPECT_EQ(fGrid->UpdateLock(), 0);
  EXPECT_TRUE(fData.AfterScroll == handler);
  EXPECT_EQ(WaitWinManager()->Count(), 0);
  EXPECT_EQ(Dialogs(), (std::vector<std::string>{"wait OpenOffice | Hľadanie aplikácie OpenOffice",
                                                 "wait text Príprava dát pre tabuľkový procesor", "stop 100"}));
}

// The preset "@" is found under key 50, so the log has no "add" for it. The unknown "0,00" is
// queried, then added, and the exception from the refusal is turned into key 4 instead of reaching
// the caller.
TEST_F(KxDBGridExport, AKnownFormatIsReusedAndARefusedOneGetsKeyFour) {
  TRecordingOffice::TDocument document(fOffice);
  fOffice.formats = {u"@"};
  EXPECT_EQ(iGetOONumberFormatId(document, u"@"), 50);
  fOffice.refuseFormats = true;
  EXPECT_EQ(iGetOONumberFormatId(document, u"0,00"), 4);
  EXPECT_EQ(fOffice.calls, (std::vector<std::string>{"query @", "query 0,00", "add 0,00"}));
}

TEST_F(KxDBGridExport, AnsweringNoOpensNothing) {
  Grid();
  fOffice.registered.insert(String(SCalcProgID));
  fData.SetRecNo(1);
  TBookmarkListHelper::SelectBookmark(fGrid->SelectedRows(), fData.GetBookmark());
  fData.SetRecNo(2);
  TBookmarkListHelper::SelectBookmark(fGrid->SelectedRows(), fData.GetBookmark());
  // The answer must be queued before the export, which asks its question during the call.
  fDialogs->AnswerModal(mrNo);
  fGrid->ExportData(true, 1);
  // After a No, not even the start of a program is attempted. The selection is kept, and the
  // single dialog is the question itself, with no wait window.
  EXPECT_TRUE(fOffice.calls.empty());
  EXPECT_EQ(fGrid->SelectedRows().Count(), 2);
  EXPECT_EQ(Dialogs().size(), 1u);
}

// ---- The Linux office ----

std::string Entry(TZipArchive& AArchive, const char* AName) {
  const int index = AArchive.IndexOf(Utf8ToString(AName));
  // A missing entry gives an empty string, so the searches below fail with a readable message
  // instead of an exception.
  if (index < 0) return std::string();
  TBytesStream stream;
  AArchive.ExtractToStream(index, stream);
  const TBytes bytes = stream.Bytes();
  return std::string(bytes.begin(), bytes.end());
}

TEST(LinuxSpreadsheetOffice, TheWorkbookHoldsNumbersTextsFormatsAndWidths) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kx-office-test";
  std::filesystem::create_directories(folder);
  const std::filesystem::path text = folder / "rows.xls";
  const char16_t separator = FormatSettings().DecimalSeparator;
  // The input covers what the reader must tell apart: doubled quotes inside a quoted text, a
  // number with the system's decimal separator, digits in quotes, a negative number and a line
  // break inside quotes. 65001 is the code page number of UTF-8.
  WriteTextToFile(Utf8ToString(text.string()),
                  String(u"Meno\tSuma\r\n\"Alfa \"\"A\"\"\"\t1234") + separator + u"5\r\n\"12\"\t-2\r\n\"line\r\nbreak\"\r\n",
                  65001);
  TLinuxSpreadsheetOffice office;
  // The standard command "true" exists and ends at once with success, so Calc counts as registered
  // and no spreadsheet window opens.
  office.Program = u"true";
  office.WorkbookFolder = Utf8ToString(folder.string());
  EXPECT_FALSE(office.IsRegistered(SExcelProgID));
  EXPECT_TRUE(office.IsRegistered(SCalcProgID));
  EXPECT_THROW(office.Create(SExcelProgID), Exception);
  office.Create(SCalcProgID);
  std::unique_ptr<TSpreadsheetDocument> document = office.LoadComponentFromURL(
      u"file://" + Utf8ToString(text.string()), u"_blank", 0,
      {TSpreadsheetPropertyValue{u"FilterOptions", Variant(String(u"9,34,76,1,1/1/1/1/1/1/1/1"))}});
  // A format has no key until it is added; afterwards the query must return the key that adding
  // gave.
  EXPECT_EQ(document->QueryNumberFormat(u"@"), -1);
  const int textKey = document->AddNumberFormat(u"@");
  EXPECT_EQ(document->QueryNumberFormat(u"@"), textKey);
  document->SetColumnNumberFormat(0, textKey);
  document->SetColumnNumberFormat(1, document->AddNumberFormat(u"# ##0,00"));
  document->SetColumnOptimalWidth(0, true);
  document->SetColumnOptimalWidth(1, true);
  // The list may already hold workbooks from earlier, so the check is for one more than before. It
  // also shows that SetVisible is the step that produces the workbook.
  const std::size_t before = SpreadsheetWorkbooks().size();
  document->SetVisible(true);
  const std::vector<String> workbooks = SpreadsheetWorkbooks();
  ASSERT_EQ(workbooks.size(), before + 1);
  const std::string workbook = Text(workbooks.back());
  EXPECT_EQ(workbook.substr(workbook.size() - 5), ".xlsx");

  TZipArchive archive(Utf8ToString(workbook), TZipOpenMode::ReadOnly);
  const std::string sheet = Entry(archive, "xl/worksheets/sheet1.xml");
  const std::string strings = Entry(archive, "xl/sharedStrings.xml");
  const std::string styles = Entry(archive, "xl/styles.xml");
  // The number is stored with a point whatever separator the text file used, and unquoted, so the
  // program can calculate with it.
  EXPECT_NE(sheet.find("<v>1234.5</v>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<v>-2</v>"), std::string::npos);
  // Quoted values stay text, with their quotes and line breaks.
  EXPECT_NE(strings.find("Alfa \"A\""), std::string::npos) << strings;
  // Digits that were quoted in the text file land among the shared strings, not as a number in the
  // sheet.
  EXPECT_NE(strings.find(">12<"), std::string::npos);
  EXPECT_NE(strings.find("line\nbreak"), std::string::npos);
  // The format given as "# ##0,00" appears in the workbook in the file's own notation.
  EXPECT_NE(styles.find("formatCode=\"#,##0.00\""), std::string::npos) << styles;
  // Columns count from 1 in the sheet's XML, so this is the width asked for on column 0.
  EXPECT_NE(sheet.find("<col min=\"1\" max=\"1\" width="), std::string::npos);

  // Removal deletes the files and also empties the list, so later tests start without these
  // workbooks.
  RemoveSpreadsheetWorkbooks();
  EXPECT_FALSE(std::filesystem::exists(workbook));
  EXPECT_TRUE(SpreadsheetWorkbooks().empty());
  std::filesystem::remove_all(folder);
}

TEST(LinuxSpreadsheetOffice, WithoutTheProgramCalcIsNotRegistered) {
  TLinuxSpreadsheetOffice office;
  // With a program that cannot be found, the query answers false and the start raises an
  // exception, while activating a window just returns false.
  office.Program = u"kx-no-such-spreadsheet-program";
  EXPECT_FALSE(office.IsRegistered(SCalcProgID));
  EXPECT_THROW(office.Create(SCalcProgID), Exception);
  EXPECT_FALSE(office.WinActivate(u"LibreOffice Calc"));
}

}  // namespace
}  // namespace kx::test::dbgrid_export
