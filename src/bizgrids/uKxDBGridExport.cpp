// The business data grid's rows opened in a spreadsheet program: the grid text written into a
// temporary UTF-8 file with the extension ".xls", then loaded by the program the host's switch
// "ExportDataToOffice" and the registered programs choose, with number formats converted from
// the grid's display formats and fitted column widths.
//
// Choices of this build (the spreadsheet programs are the office stand-in's, see
// platform/office/Spreadsheet.h):
// - Excel is never registered and never starts on Linux, so its automation steps are not built:
//   only its wait window and its failure message remain.
// - The document's URL is "file://" followed by the file's absolute path (the path already starts
//   with "/"); "file:///" stays in front of a path that does not.
// - The data sets of the host that read listed rows themselves (through the data parameter
//   "_AllowedStrings") are not known here: the rows of a framework data set are always found by
//   their IDs.
#include "app/KxDialogs.h"
#include "app/uStartParameters.h"
#include "bizgrids/uHelperTBookMarkList.h"
#include "bizgrids/uKxDBGridTransfer.h"
#include "data/uDataDataSet.h"
#include "platform/office/Spreadsheet.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"

namespace kx {

namespace {

constexpr StringView SExportProgress = u"Načítam dáta";
constexpr StringView SErrorCaption = u"Chyba";
constexpr StringView SNoSpreadsheet = u"Nebol nájdený žiaden tabuľkový procesor.";
constexpr StringView SExcelFailed = u"Nepodarilo sa spustiť aplikáciu MS-Excel.";
constexpr StringView SCalcFailed = u"Nepodarilo sa spustiť aplikáciu OpenOffice.";
constexpr StringView SExcelCaption = u"Excel";
constexpr StringView SExcelSearching = u"Hľadanie aplikácie MS-Excel";
constexpr StringView SCalcCaption = u"OpenOffice";
constexpr StringView SCalcSearching = u"Hľadanie aplikácie OpenOffice";
constexpr StringView SPreparing = u"Príprava dát pre tabuľkový procesor";
// The filter name and its options go to the spreadsheet program as load properties. They are not
// texts for the user, so they must not be translated like the messages above.
constexpr StringView SCalcFilterName = u"Text - txt - csv (StarCalc)";
constexpr StringView SCalcFilterOptions = u"9,34,76,1,1/1/1/1/1/1/1/1";

// The number format a column of the export gets; false for a column left alone.
bool ColumnFormat(TKxDBGrid& AGrid, TDataSet* ADataSet, const String& AEntry, String& AFormat) {
  // An entry that names a field is settled by that field alone. Numeric fields get their converted
  // display format, string fields the text format "@", and other types, dates among them, stay as
  // the program loaded them.
  if (TField* field = AEntry.empty() || ADataSet == nullptr ? nullptr : ADataSet->FindField(AEntry)) {
    if (auto* numeric = dynamic_cast<TNumericField*>(field)) {
      AFormat = iConvertDisplayFormatToExcelFormat(numeric->DisplayFormat());
      return true;
    }
    if (field->DataType() == ftString || field->DataType() == ftWideString) {
      AFormat = u"@";
      return true;
    }
    return false;
  }
  // An entry without a field is looked up as the identifier of a calculated column. An expression
  // that contains "$DATE", in upper or lower case, leaves the column alone, because the conversion
  // below yields only number or text formats. An empty display mask gives "@".
  TKxColumn* column = AEntry.empty() ? nullptr : AGrid.Columns().GetColumnByIdentificator(AEntry);
  if (column == nullptr) return false;
  if (UpperCase(column->ColExtender()->GetExpression()).find(u"$DATE") != String::npos) return false;
  AFormat = iConvertDisplayFormatToExcelFormat(column->ColExtender()->GetDisplayMask());
  return true;
}

}  // namespace

// ---- Helpers ----

String iConvertDisplayFormatToExcelFormat(const String& ADisplayFormat) {
  // No display format means the column is shown as text.
  if (ADisplayFormat.empty()) return u"@";
  // Only the first section is converted, and the sections after a semicolon are dropped. For
  // "#,##0.00;-#,##0.00" the part is "#,##0.00": its comma selects "# ##0", the two zeros after
  // the point add ",00", and the result is "# ##0,00".
  const std::size_t semicolon = ADisplayFormat.find(u';');
  const String part = semicolon == String::npos ? ADisplayFormat : ADisplayFormat.substr(0, semicolon);
  String result = part.find(u',') != String::npos ? u"# ##0" : u"0";
  const std::size_t point = part.find(u'.');
  if (point != String::npos) {
    // Only zeros count as decimals, so optional digits are lost: "0.0##" becomes "0,0" and "0.###"
    // becomes "0".
    int zeros = 0;
    for (std::size_t i = point + 1; i < part.size(); ++i)
      if (part[i] == u'0') ++zeros;
    if (zeros > 0) result += u"," + String(static_cast<std::size_t>(zeros), u'0');
  }
  return result;
}

TSpreadsheetPropertyValue iCreateOOValue(const String& AName, const Variant& AValue) {
  return TSpreadsheetPropertyValue{AName, AValue};
}

// Looks the format up in the document before adding it, so columns that share a format share its
// key. A format the document refuses to add falls back to key 4 instead of ending the export; a
// failing lookup still goes to the caller.
int iGetOONumberFormatId(TSpreadsheetDocument& AOODoc, const String& ANumberFormat) {
  int key = AOODoc.QueryNumberFormat(ANumberFormat);
  if (key == -1) {
    try {
      key = AOODoc.AddNumberFormat(ANumberFormat);
    } catch (const Exception&) {
      key = 4;
    }
  }
  return key;
}

// Reads the switch leniently: characters other than digits and the decimal separator are skipped,
// and digits after the separator are dropped. With a point as separator "2.7" gives 2 and "1x2"
// gives 12. A value without digits gives 0, and a minus counts only as the first character.
int ExportDataToOfficeSwitch() {
  const String value = CmdLineSwitchValue(u"ExportDataToOffice");
  const char16_t separator = FormatSettings().DecimalSeparator;
  std::int64_t whole = 0;
  bool digits = false;
  bool fraction = false;
  for (char16_t c : value) {
    if (c >= u'0' && c <= u'9') {
      digits = true;
      // The cap keeps a long run of digits from overflowing and lets the result fit an int.
      if (!fraction) whole = std::min<std::int64_t>(whole * 10 + (c - u'0'), 1000000000);
    } else if (c == separator) {
      fraction = true;
    }
  }
  if (!digits) return 0;
  const bool negative = !value.empty() && value[0] == u'-';
  return static_cast<int>(negative ? -whole : whole);
}

// ---- The export ----

void TKxDBGrid::ExportData(bool AWithQuestion, int ALimit) {
  TKxDBGridProfilerBracket profile(*this, u"ExportData");
  TStringList ids;
  if (IsDataSetSequenced()) {
    ExportDataSequenced(&ids, AWithQuestion, ALimit);
  } else {
    ExportDataNotSequenced(&ids, AWithQuestion, ALimit);
  }
}

namespace {

// Shared body of both export variants; the sequenced flag matters only to the transfer run. How
// rows are found depends on the data set instead: by ID for a framework data set, by bookmark for
// another. A declined question returns before the position is remembered or the handler detached.
void ExportRows(TKxDBGrid& AGrid, bool ASequenced, TStrings* AIDs, bool AWithQuestion, int ALimit) {
  TKxDBGridTransferRun run(AGrid, ASequenced);
  TDataSet* dataSet = run.DataSet();
  auto* data = dynamic_cast<TKxDataDataSet*>(dataSet);
  // Read before the lists are filled, so that an export started without a selection does not leave
  // one behind.
  const bool hadSelection = AGrid.SelectedRows().Count() > 0;
  if (!TKxDBGridTransferRun::Confirm(AGrid, AWithQuestion, ALimit)) return;
  Ref<IKxBookmarkList> bookmarks = CFxSpecializedCollectionsFactory::NewBookmarkList();
  run.RememberPosition();
  int count = 0;
  if (data != nullptr) {
    AGrid.FillSortedStringsFromSelectedRows(AIDs);
    count = AIDs->Count();
  } else {
    AGrid.FillListFromSelectedRows(bookmarks, true);
    count = bookmarks->GetCount();
  }
  run.Detach();
  const TDataSetNotifyEvent afterScroll = dataSet->AfterScroll;
  // The rows that were selected are selected again, by identifier or by bookmark.
  auto selectAgain = [&] {
    if (!hadSelection) return;
    if (data != nullptr) {
      TKxDBGridTransferRun::SelectIdsAgain(AGrid, AIDs);
    } else {
      for (int i = 0; i < bookmarks->GetCount(); ++i)
        TBookmarkListHelper::SelectBookmark(AGrid.SelectedRows(), bookmarks->GetItem(i));
    }
  };
  try {
    TKxLineBreakList breaks = CFxCollectionsFactory<TPair<String, TPoint>>::NewList();
    int line = 2;
    // Detached inside the try block, so both ways out put the handler back. Otherwise it would run
    // for each row the loops below move to.
    dataSet->AfterScroll = TDataSetNotifyEvent();
    TStringList fields;
    String text;
    String row;
    AGrid.GetTitleLine(row, &fields, dataSet);
    text += row;
    text += SKxCrLf;
    TKxDBGridTransferRun::StartProgress(String(SExportProgress), count);
    try {
      auto append = [&] {
        AGrid.GetRowLine(row, &fields, dataSet, breaks, line);
        text += row;
        text += SKxCrLf;
      };
      if (data != nullptr) {
        for (int i = 0; i < AIDs->Count(); ++i) {
          // An ID that is no longer found adds no row but still counts as a progress step, since
          // the total was set from the full list.
          if (data->SeekID(AIDs->Get(i))) append();
          TKxDBGridTransferRun::StepProgress();
        }
      } else if (bookmarks->GetCount() > 0) {
        int i = 0;
        // Each pass either advances or shortens the list, so the loop ends. With three bookmarks
        // and the second invalid, rows one and three are written in three progress steps. The
        // deleted bookmark is also left out when the rows are selected again.
        while (i < bookmarks->GetCount()) {
          const TBookmark bookmark = bookmarks->GetItem(i);
          if (dataSet->BookmarkValid(bookmark)) {
            dataSet->GotoBookmark(bookmark);
            append();
            ++i;
          } else {
            bookmarks->Delete(i);
          }
          TKxDBGridTransferRun::StepProgress();
        }
      } else {
        // With no bookmarks collected, the current record is exported alone.
        append();
        TKxDBGridTransferRun::StepProgress();
      }
    } catch (...) {
      TKxDBGridTransferRun::StopProgress();
      throw;
    }
    TKxDBGridTransferRun::StopProgress();
    // The reference is held until the call below returns, so the file outlives its loading.
    const Ref<IKxTempFile> file = CFxTempFile::NewWithExt(u"xls");
    WriteTextToFile(file->Path(), text, 65001);
    AGrid.ExportDataToOffice(&fields, file, dataSet, breaks);
  } catch (...) {
    // The handler and the attachment come back before the rows are selected again, and the
    // position is restored last. The success path below keeps the same order.
    dataSet->AfterScroll = afterScroll;
    run.Reattach();
    try {
      selectAgain();
    } catch (...) {
      // The export's own failure is the one to report.
    }
    run.Restore();
    throw;
  }
  dataSet->AfterScroll = afterScroll;
  run.Reattach();
  // Here a failed reselection is reported, but only after the position is restored.
  try {
    selectAgain();
  } catch (...) {
    run.Restore();
    throw;
  }
  run.Restore();
}

}  // namespace

void TKxDBGrid::ExportDataSequenced(TStrings* AList, bool AWithQuestion, int ALimit) {
  ExportRows(*this, true, AList, AWithQuestion, ALimit);
}

void TKxDBGrid::ExportDataNotSequenced(TStrings* AList, bool AWithQuestion, int ALimit) {
  TKxDBGridProfilerBracket profile(*this, u"ExportDataNotSequenced");
  ExportRows(*this, false, AList, AWithQuestion, ALimit);
}

// Switch value 1 tries Excel even when it is not registered, 2 does the same for OpenOffice, and 0
// tries the registered programs, Excel first. With another value OpenOffice is used if registered.
// When Excel fails to start, a registered OpenOffice still gets its turn.
void TKxDBGrid::ExportDataToOffice(TStrings* AColumns, const Ref<IKxTempFile>& AFile, TDataSet* ADataSet,
                                   const TKxLineBreakList&) {
  TSpreadsheetOffice& office = SpreadsheetOffice();
  TCustomForm* parentForm = GetParentForm(this);
  const int choice = ExportDataToOfficeSwitch();
  bool used = false;
  if (choice == 1 || (office.IsRegistered(SExcelProgID) && (choice == 0 || choice == 1))) {
    StartWaitWin(String(SExcelCaption), String(SExcelSearching), 0);
    try {
      office.Create(SExcelProgID);
      used = true;
    } catch (const Exception&) {
      ShowMessageEx(String(SErrorCaption), String(SExcelFailed), mdError, parentForm, false, 0);
    } catch (...) {
      StopWaitWin(100);
      throw;
    }
    StopWaitWin(100);
  }
  if (!used && (choice == 2 || office.IsRegistered(SCalcProgID))) {
    StartWaitWin(String(SCalcCaption), String(SCalcSearching), 0);
    try {
      bool started = false;
      // The inner block limits the start message to a failed start. A failure while loading or
      // formatting closes the wait window and reaches the caller.
      try {
        office.Create(SCalcProgID);
        started = true;
      } catch (const Exception&) {
        ShowMessageEx(String(SErrorCaption), String(SCalcFailed), mdError, parentForm, false, 0);
      }
      if (started) {
        used = true;
        SetWaitWinText(String(SPreparing));
        // The filter is named because the file holds plain text despite its ".xls" extension. The
        // document stays hidden until its formats and widths are set.
        const std::vector<TSpreadsheetPropertyValue> properties = {
            iCreateOOValue(u"FilterName", Variant(String(SCalcFilterName))),
            iCreateOOValue(u"FilterOptions", Variant(String(SCalcFilterOptions))),
            iCreateOOValue(u"Hidden", Variant(true))};
        String path = AFile->Path();
        for (char16_t& c : path)
          if (c == u'\\') c = u'/';
        const String url = (!path.empty() && path[0] == u'/' ? u"file://" : u"file:///") + path;
        std::unique_ptr<TSpreadsheetDocument> document =
            office.LoadComponentFromURL(url, u"_blank", 0, properties);
        // The position in the list is the sheet's column number, so the title line must record its
        // entries in the order it writes them.
        for (int i = 0; i < AColumns->Count(); ++i) {
          String format;
          if (ColumnFormat(*this, ADataSet, AColumns->Get(i), format))
            document->SetColumnNumberFormat(i, iGetOONumberFormatId(*document, format));
        }
        // Widths are fitted after the formats, because a format changes how wide the shown values
        // are.
        for (int i = 0; i < AColumns->Count(); ++i) document->SetColumnOptimalWidth(i, true);
        document->SetVisible(true);
      }
    } catch (...) {
      StopWaitWin(100);
      throw;
    }
    StopWaitWin(100);
  }
  if (!used) ShowMessageEx(String(SErrorCaption), String(SNoSpreadsheet), mdError, parentForm, false, 0);
}

}  // namespace kx
