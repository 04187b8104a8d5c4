// What the business data grid's copies and its spreadsheet export share while they walk the rows:
// the question before a large copy, the grid detached from its data source under its update lock
// and put back afterwards at the same record and left column, and the progress wait window.
//
// The progress wait window is the thread's wait-window manager's, started, stepped and stopped
// there: the stop pairs with the start on the same manager whichever dialogs are installed.
#pragma once

#include "bizgrids/uKxDBGrid.h"
#include "platform/db/DB.h"
#include "platform/office/Spreadsheet.h"

namespace kx {

class TKxDBGridTransferRun {
 public:
  TKxDBGridTransferRun(TKxDBGrid& AGrid, bool ASequenced);
  TKxDBGridTransferRun(const TKxDBGridTransferRun&) = delete;
  TKxDBGridTransferRun& operator=(const TKxDBGridTransferRun&) = delete;

  // "Kopírovanie": true to go on. Asked only when AWithQuestion and more than ALimit rows are
  // selected.
  static bool Confirm(TKxDBGrid& AGrid, bool AWithQuestion, int ALimit);

  TDataSet* DataSet() const { return fDataSet; }
  // Remembers the record and the left column. Done before the rows to copy are collected:
  // collecting them may walk the data set.
  void RememberPosition();
  // Takes the update lock and detaches the grid (remembering the position first when that was
  // not done yet).
  void Detach();
  void Reattach();
  // Back to the remembered record and left column; releases the update lock.
  void Restore();

  // The rows of AIDs selected again, through a parameter set as the selection takes them.
  static void SelectIdsAgain(TKxDBGrid& AGrid, TStrings* AIDs);
  // AText without its "," (a display format without grouping).
  static String WithoutCommas(const String& AText);

  static void StartProgress(const String& AText, int AMax);
  static void StepProgress();
  static void StopProgress();

 private:
  TKxDBGrid& fGrid;
  bool fSequenced;
  TDataSource* fSource = nullptr;
  TDataSet* fDataSet = nullptr;
  int fRecNo = -1;
  TBookmark fBookmark;
  int fLeftCol = 0;
  bool fRemembered = false;
  bool fDetached = false;
  bool fLocked = false;
};

inline constexpr StringView SKxCrLf = u"\r\n";

// The text of the copy's question and its progress window.
inline constexpr StringView SKxCopyQuestionCaption = u"Kopírovanie";
inline constexpr StringView SKxCopyQuestion =
    u"Je označených %d záznamov. Operácia kopírovania môže trvať i dlhšiu dobu.\r\nNaozaj si želáte pokračovať?";
inline constexpr StringView SKxCopyProgress = u"Doplňujem dáta do clipboardu";

// The spreadsheet number format of a display format: "@" for none; "# ##0" with grouping, else
// "0"; then "," and one "0" for each "0" after the first "." of the positive section.
String iConvertDisplayFormatToExcelFormat(const String& ADisplayFormat);
// A property value for loading a document.
TSpreadsheetPropertyValue iCreateOOValue(const String& AName, const Variant& AValue);
// The document's key of a number format code, added when it is new; 4 when adding fails.
int iGetOONumberFormatId(TSpreadsheetDocument& AOODoc, const String& ANumberFormat);
// The host's switch "ExportDataToOffice" as a whole number (0 without one or without digits).
int ExportDataToOfficeSwitch();

}  // namespace kx
