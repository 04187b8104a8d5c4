// The spreadsheet programs that the business data grid's export hands its rows to: whether a
// program is registered, starting it, and loading a text file into a document whose columns get
// number formats and fitted widths before it is shown.
//
// It is what the export needs of the automation of Excel and of OpenOffice (Calc) and no more.
// What the Linux build answers:
// - There is no OLE automation. "Excel.Application" is never registered and never starts.
//   "com.sun.star.ServiceManager" (Calc) is registered when `soffice` is on PATH.
// - Loading a component reads the text file as Calc's CSV filter would with the options given
//   (field separator, text delimiter, character set, first line): quoted fields are text, other
//   fields that read as numbers in the framework's notation are numbers. Number format keys
//   belong to the document: a format not yet known answers -1 and gets a key when added.
// - Showing the document writes it as an Office Open XML workbook (.xlsx) in the temporary
//   folder, the formats in the file's notation ("# ##0,00" is stored as "#,##0.00"), and starts
//   `soffice --calc` on it without a shell. The program reads the workbook after the export has
//   ended, so the workbook is kept and removed at unload (RemoveSpreadsheetWorkbooks).
// - Bringing a window to the front (WinActivate) answers False: windows of other programs are
//   not reachable.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Variants.h"

namespace kx {

inline constexpr StringView SExcelProgID = u"Excel.Application";
inline constexpr StringView SCalcProgID = u"com.sun.star.ServiceManager";

// A UNO property value: a name and its value.
struct TSpreadsheetPropertyValue {
  String Name;
  Variant Value;
};

// A loaded document, columns counted from 0.
class TSpreadsheetDocument {
 public:
  virtual ~TSpreadsheetDocument() = default;
  // The key of a number format code; -1 when the document does not know it.
  virtual int QueryNumberFormat(const String& AFormat) = 0;
  // Adds a format code and answers its key; raises when the code is refused.
  virtual int AddNumberFormat(const String& AFormat) = 0;
  virtual void SetColumnNumberFormat(int AColumn, int AKey) = 0;
  virtual void SetColumnOptimalWidth(int AColumn, bool AValue) = 0;
  // Shows the document's window.
  virtual void SetVisible(bool AValue) = 0;
};

class TSpreadsheetOffice {
 public:
  virtual ~TSpreadsheetOffice() = default;
  // Whether the program ID resolves to a class (CLSIDFromProgID).
  virtual bool IsRegistered(StringView AProgID) = 0;
  // Starts the program (CreateOleObject); raises when it cannot be started. For Calc this also
  // makes the desktop.
  virtual void Create(StringView AProgID) = 0;
  // Calc's Desktop.loadComponentFromURL.
  virtual std::unique_ptr<TSpreadsheetDocument> LoadComponentFromURL(
      const String& AURL, const String& ATarget, int ASearchFlags,
      const std::vector<TSpreadsheetPropertyValue>& AProperties) = 0;
  // Brings the top-level window with that exact title to the front.
  virtual bool WinActivate(const String& AWinTitle) = 0;
};

// The installed office: the system's unless a test put its own in place (nil: the system's again).
TSpreadsheetOffice& SpreadsheetOffice();
void SetSpreadsheetOffice(TSpreadsheetOffice* AOffice);

// The Linux office described above.
class TLinuxSpreadsheetOffice : public TSpreadsheetOffice {
 public:
  bool IsRegistered(StringView AProgID) override;
  void Create(StringView AProgID) override;
  std::unique_ptr<TSpreadsheetDocument> LoadComponentFromURL(
      const String& AURL, const String& ATarget, int ASearchFlags,
      const std::vector<TSpreadsheetPropertyValue>& AProperties) override;
  bool WinActivate(const String&) override { return false; }

  // The program started on a shown workbook ("soffice"); tests point it elsewhere.
  String Program = u"soffice";
  // The folder the workbooks go to; the temporary folder when empty.
  String WorkbookFolder;
};

// A cell of a text file read with Calc's filter options.
struct TSpreadsheetCell {
  String Text;
  bool IsNumber = false;
  double Number = 0;
};
// The rows of AText (a byte-order mark already removed): AFieldSeparator between fields,
// ATextDelimiter around text that may hold separators, line ends (kept as line feeds) and doubled
// delimiters.
std::vector<std::vector<TSpreadsheetCell>> ReadSpreadsheetText(StringView AText, char16_t AFieldSeparator,
                                                               char16_t ATextDelimiter);
// A number format in the file's notation: "," and " " of the framework's grouping notation
// become "." and ",".
String SpreadsheetFileNumberFormat(StringView AFormat);
// The workbooks written so far and not yet removed.
std::vector<String> SpreadsheetWorkbooks();
// Removes them (the module's unload).
void RemoveSpreadsheetWorkbooks();

}  // namespace kx
