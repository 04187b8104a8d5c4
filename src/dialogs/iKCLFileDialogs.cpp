/*
 * Builds the filter text of a file dialog for a given kind of file. FileDialogFilter picks the
 * kind in a switch, FilterPair makes one "description|mask" entry, and JoinPairs strings several
 * of them together. The order of the pairs in a case is the order of the choices in the dialog.
 * Nothing is cached: each call builds its text anew from the constants.
 */
#include "dialogs/iKCLFileDialogs.h"

#include "platform/rtl/Exceptions.h"

namespace kx {

namespace {

// Descriptions are user texts; the parenthesised extensions and the masks are fixed.
constexpr StringView SExecutableFiles = u"Spustiteľné súbory";
constexpr StringView STRDFiles = u"TOLLAN report data files";
constexpr StringView STWDFiles = u"Tollan Window Definition";
constexpr StringView SRichText = u"Rich Text Format";
// Shared by all the editor kinds that also offer plain text, through the txt pair in
// FileDialogFilter.
constexpr StringView STextFile = u"Textový súbor";
constexpr StringView SExcel5 = u"Excel 5";
constexpr StringView SExportFormat = u"Tollan Export Format";
constexpr StringView SPackedFormat = u"Pakovaný formát";
constexpr StringView SStreamedFormat = u"Streamovaný formát";
constexpr StringView SXMLFormat = u"XML formát";
constexpr StringView SReportFormat = u"Tollan Report Format";
constexpr StringView SKXBBackup = u"Súbor zálohy KXB";
// This and the signed variant below share the pdf extension, so the description is all that tells
// them apart for the user.
constexpr StringView SPDF = u"Portable Data Format";
constexpr StringView SPDFSigned = u"Portable Data Format s el. podpisom";
constexpr StringView SExcel2007 = u"Excel 2007";
constexpr StringView SExcel95Graphic = u"Excel 95 z grafické předlohy";
constexpr StringView SCSVFile = u"Textový súbor s oddeľovačmi";
constexpr StringView SHTML = u"Hypertext Markup Language";
constexpr StringView SCFGFiles = u"Súbory CFG";
constexpr StringView SDBFFiles = u"Súbory DBF";
constexpr StringView SODSFiles = u"Súbory ODS";
constexpr StringView SSXCFiles = u"Súbory SXC";
constexpr StringView SAllFiles = u"Všetky súbory";
constexpr StringView SKXDFile = u"Definičný súbor zálohy";
constexpr StringView SKXPFile = u"Súbor záplaty";
constexpr StringView SKXAFiles = u"Súbory initdáta";
constexpr StringView STBFBackup = u"Súbor zálohy TBF";
constexpr StringView SFDBDatabase = u"Databáza FB";
constexpr StringView SDBOperations = u"DB Operácie";
constexpr StringView SDemoData = u"Demodáta";
constexpr StringView SDBExport = u"DB Export";
constexpr StringView STest = u"Test";
constexpr StringView STRSRestriction = u"TRS - Tollan Restriction (definície obmedzení)";
// Covers two extensions in a single pair, unlike the separate Excel entries above.
constexpr StringView SExcelMacros = u"Excel 97-2003 a Excel 2007 s makrami";

// The bar separates the shown part from the mask, so a description must not contain one. For the
// text file it gives "Textový súbor (txt)|*.txt". The extensions in parentheses are only shown;
// the dialog filters by the mask.
String FilterPair(StringView ADescription, StringView AExtensions, StringView AMask) {
  return String(ADescription) + u" (" + String(AExtensions) + u")|" + String(AMask);
}

// The separator goes in only before the second and later pairs, so there is none at either end.
// Rich text joined with plain text gives "Rich Text Format (rtf)|*.rtf|Textový súbor (txt)|*.txt".
// An empty list gives an empty string.
String JoinPairs(std::initializer_list<String> APairs) {
  String result;
  for (const String& pair : APairs) {
    if (!result.empty()) result += u'|';
    result += pair;
  }
  return result;
}

}  // namespace

// There is no default case, so a compiler that warns about unhandled enumerators can point out a
// kind added to the enum but not here.
String FileDialogFilter(TKCLFileDialogFilterKind AKind) {
  // These two pairs are built first because several cases below use them.
  const String all = FilterPair(SAllFiles, u"*.*", u"*.*");
  const String txt = FilterPair(STextFile, u"txt", u"*.txt");
  switch (AKind) {
    // Masks within one pair are separated by semicolons, while the shown extensions use commas.
    case fdfExecutable: return FilterPair(SExecutableFiles, u"exe, cmd, bat", u"*.exe;*.cmd;*.bat");
    case fdfTRD: return FilterPair(STRDFiles, u"trd", u"*.trd");
    case fdfTWD: return FilterPair(STWDFiles, u"twd", u"*.twd");
    case fdfRTFEditor: return JoinPairs({FilterPair(SRichText, u"rtf", u"*.rtf"), txt});
    case fdfXLS: return FilterPair(SExcel5, u"xls", u"*.xls");
    case fdfExportEditor: return JoinPairs({FilterPair(SExportFormat, u"tef", u"*.tef"), txt});
    case fdfDataImport:
      return JoinPairs({FilterPair(SPackedFormat, u"kxr", u"*.kxr"), FilterPair(SStreamedFormat, u"str", u"*.str"),
                   FilterPair(SXMLFormat, u"xml", u"*.xml")});
    case fdfReportEditor: return JoinPairs({FilterPair(SReportFormat, u"trf", u"*.trf"), txt});
    case fdfKXB: return FilterPair(SKXBBackup, u"kxb", u"*.kxb");
    case fdfTEF: return FilterPair(SExportFormat, u"tef", u"*.tef");
    case fdfSaveReportToFile:
      // Two pairs here have the mask *.pdf and two have *.xls, so the chosen extension alone does
      // not identify the format; the position does. Signed PDF is the second pair, Excel 5 the
      // fourth and the Excel 95 variant the fifth. Inserting or moving a pair shifts the positions
      // after it.
      return JoinPairs({FilterPair(SPDF, u"pdf", u"*.pdf"), FilterPair(SPDFSigned, u"pdf", u"*.pdf"), FilterPair(SExcel2007, u"xlsx", u"*.xlsx"),
                   FilterPair(SExcel5, u"xls", u"*.xls"), FilterPair(SExcel95Graphic, u"xls", u"*.xls"),
                   FilterPair(SCSVFile, u"csv", u"*.csv"), txt, FilterPair(SRichText, u"rtf", u"*.rtf"),
                   FilterPair(SHTML, u"htm", u"*.htm")});
    case fdfXML: return FilterPair(SXMLFormat, u"xml", u"*.xml");
    case fdfCFG: return FilterPair(SCFGFiles, u"cfg", u"*.cfg");
    case fdfCFGandTXT: return JoinPairs({FilterPair(SCFGFiles, u"cfg", u"*.cfg"), txt});
    case fdfDBF: return FilterPair(SDBFFiles, u"dbf", u"*.dbf");
    // The catch-all pair comes last, so the specific types are offered ahead of it, as in the
    // other cases that add it.
    case fdfOpenOffice: return JoinPairs({FilterPair(SODSFiles, u"ods", u"*.ods"), FilterPair(SSXCFiles, u"sxc", u"*.sxc"), all});
    case fdfKXD: return FilterPair(SKXDFile, u"kxd", u"*.kxd");
    case fdfKXP: return FilterPair(SKXPFile, u"kxp", u"*.kxp");
    case fdfKXA: return FilterPair(SKXAFiles, u"kxa", u"*.kxa");
    case fdfTBF: return FilterPair(STBFBackup, u"tbf", u"*.tbf");
    case fdfFDB: return FilterPair(SFDBDatabase, u"fdb", u"*.fdb");
    case fdfDBO: return JoinPairs({FilterPair(SDBOperations, u"dbo", u"*.dbo"), all});
    case fdfDEM: return JoinPairs({FilterPair(SDemoData, u"dem", u"*.dem"), all});
    case fdfDBE: return JoinPairs({FilterPair(SDBExport, u"dbe", u"*.dbe"), all});
    case fdfTST: return JoinPairs({FilterPair(STest, u"tst", u"*.tst"), all});
    // Same mask as fdfXLS; only the description differs.
    case fdfXLSg: return FilterPair(SExcel95Graphic, u"xls", u"*.xls");
    case fdfPDF: return FilterPair(SPDF, u"pdf", u"*.pdf");
    // Same mask as fdfPDF, again with its own description.
    case fdfPDFs: return FilterPair(SPDFSigned, u"pdf", u"*.pdf");
    case fdfTRS: return FilterPair(STRSRestriction, u"trs", u"*.trs");
    case fdfAll: return all;
    case fdfXLSX: return FilterPair(SExcel2007, u"xlsx", u"*.xlsx");
    case fdfXLS_XLSM: return FilterPair(SExcelMacros, u"xls, xlsm", u"*.xls;*.xlsm");
    case fdfCSV: return FilterPair(SCSVFile, u"csv", u"*.csv");
  }
  // Reached only by a value outside the enumerators, such as 33 cast to the enum, since they run
  // from 0 to 32 and each has a case above.
  Assert(false, kKCLFileDialogsUnit, 266);
  return String();
}

}  // namespace kx
