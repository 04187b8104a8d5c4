// The file-type filters of the framework's file dialogs: one filter text per kind of file, in the
// form the save and open dialogs take ("description|mask", pairs joined by "|").
#pragma once

#include <cstdint>

#include "platform/rtl/Strings.h"

namespace kx {

enum TKCLFileDialogFilterKind : std::uint8_t {
  fdfExecutable, fdfTRD, fdfTWD, fdfRTFEditor, fdfXLS, fdfExportEditor, fdfDataImport, fdfReportEditor, fdfKXB,
  fdfTEF, fdfSaveReportToFile, fdfXML, fdfCFG, fdfCFGandTXT, fdfDBF, fdfOpenOffice, fdfKXD, fdfKXP, fdfKXA, fdfTBF,
  fdfFDB, fdfDBO, fdfDEM, fdfDBE, fdfTST, fdfXLSg, fdfPDF, fdfPDFs, fdfTRS, fdfAll, fdfXLSX, fdfXLS_XLSM, fdfCSV
};
inline constexpr int kKCLFileDialogFilterKindCount = 33;

inline constexpr StringView kKCLFileDialogsUnit = u"kx/kcl/iKCLFileDialogs";

// The filter text of a kind; a kind outside the table is a programming error (assertion).
String FileDialogFilter(TKCLFileDialogFilterKind AKind);

}  // namespace kx
