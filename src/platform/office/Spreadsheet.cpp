/*
 * Turns a delimited text file into a workbook and opens it in an external spreadsheet program. The
 * office object checks that the program can be found, parses the file behind the URL into rows of
 * cells and hands them to a document, which gathers column formats and widths in memory. Nothing
 * is written until the document is made visible, so formats and widths must be set before that.
 * Each workbook's path goes into a process-wide list under a mutex, from which the files are
 * deleted on request or at unload.
 */
#include "platform/office/Spreadsheet.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/win/Environment.h"
#include "platform/win/MachineFacts.h"
#include "platform/win/Process.h"

namespace kx {

namespace {

// Held for every access to gWorkbooks. Both are declared ahead of gWorkbooksAtUnload, so they are
// destroyed after it and its destructor can still use them.
std::mutex gWorkbooksLock;
std::vector<String> gWorkbooks;

// The module's unload (or the process's end) removes the workbooks still kept.
struct TWorkbooksAtUnload {
  ~TWorkbooksAtUnload() {
    // An exception leaving a destructor would end the process.
    try {
      RemoveSpreadsheetWorkbooks();
    } catch (...) {
    }
  }
} gWorkbooksAtUnload;

TLinuxSpreadsheetOffice& SystemOffice() {
  static TLinuxSpreadsheetOffice office;
  return office;
}
// Not owned: whoever sets it keeps the object alive until another one or null takes its place.
TSpreadsheetOffice* gOffice = nullptr;

bool OnPath(const String& AProgram) {
  const std::string program = StringToUtf8(AProgram);
  if (program.empty()) return false;
  // A name with a slash is a path of its own, tested directly without consulting PATH.
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  String path;
  if (!GetEnvironmentVariable(u"PATH", path)) return false;
  std::string folders = StringToUtf8(path);
  std::size_t from = 0;
  // The bound is inclusive so that an empty last entry is still tried. An empty entry means the
  // current folder: "/usr/bin:" tries "/usr/bin" and then ".".
  while (from <= folders.size()) {
    std::size_t to = folders.find(':', from);
    if (to == std::string::npos) to = folders.size();
    const std::string folder = to > from ? folders.substr(from, to - from) : std::string(".");
    if (::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    from = to + 1;
  }
  return false;
}

// A number in the framework's notation: an optional minus, digits, and digits after its decimal
// separator.
bool ReadNumber(StringView AText, double& AValue) {
  if (AText.empty()) return false;
  const char16_t separator = FormatSettings().DecimalSeparator;
  std::string ascii;
  std::size_t i = 0;
  if (AText[0] == u'-') {
    ascii += '-';
    ++i;
  }
  // Refuses text without a digit, such as "-" or a lone separator. With a comma as separator
  // "-12,5" becomes "-12.5" for strtod, while "1,2,3" fails at the second comma and "1 000" at the
  // space.
  bool digits = false;
  bool point = false;
  for (; i < AText.size(); ++i) {
    const char16_t c = AText[i];
    if (c >= u'0' && c <= u'9') {
      ascii += static_cast<char>(c);
      digits = true;
    } else if (c == separator && !point) {
      ascii += '.';
      point = true;
    } else {
      return false;
    }
  }
  if (!digits) return false;
  char* end = nullptr;
  AValue = std::strtod(ascii.c_str(), &end);
  return end != nullptr && *end == 0;
}

// The numbers of an option token ("9" or "9/44"); the first one, or ADefault.
int FirstCode(const String& AToken, int ADefault) {
  if (AToken.empty()) return ADefault;
  int value = 0;
  bool any = false;
  for (char16_t c : AToken) {
    // Stops at the first character that is no digit, so "9/44" gives 9 and "/44" gives the
    // default.
    if (c < u'0' || c > u'9') break;
    value = value * 10 + (c - u'0');
    any = true;
  }
  return any ? value : ADefault;
}

class TLinuxSpreadsheetDocument : public TSpreadsheetDocument {
 public:
  // The program and folder are copied in, so later changes to the office's settings do not reach a
  // document already loaded.
  TLinuxSpreadsheetDocument(std::vector<std::vector<TSpreadsheetCell>> ARows, String AProgram, String AFolder)
      : fRows(std::move(ARows)), fProgram(std::move(AProgram)), fFolder(std::move(AFolder)) {}

  int QueryNumberFormat(const String& AFormat) override {
    // A key is the format's index in fFormats, which only grows, so keys stay valid for the
    // document's life.
    for (std::size_t i = 0; i < fFormats.size(); ++i)
      if (fFormats[i] == AFormat) return static_cast<int>(i);
    return -1;
  }
  int AddNumberFormat(const String& AFormat) override {
    if (AFormat.empty()) throw Exception(u"The number format code is empty");
    fFormats.push_back(AFormat);
    return static_cast<int>(fFormats.size()) - 1;
  }
  void SetColumnNumberFormat(int AColumn, int AKey) override {
    // An unknown key, including the -1 of a failed query, leaves the column as it was.
    if (AKey < 0 || AKey >= static_cast<int>(fFormats.size())) return;
    fColumnFormats[AColumn] = fFormats[static_cast<std::size_t>(AKey)];
  }
  void SetColumnOptimalWidth(int AColumn, bool AValue) override {
    if (AValue) {
      fOptimal.insert(AColumn);
    } else {
      fOptimal.erase(AColumn);
    }
  }
  void SetVisible(bool AValue) override {
    // Only the first showing writes and starts anything; hiding or showing again does nothing.
    if (!AValue || fShown) return;
    const String workbook = Write();
    fShown = true;
    TStartupInfo startup;
    startup.NullInput = true;
    TProcessInformation info;
    if (!CreateProcess(fProgram + u" --calc \"" + workbook + u"\"", startup, info)) {
      throw Exception(u"The spreadsheet program " + fProgram + u" cannot be started");
    }
    // Nothing waits for the program to end, which is why the workbook has to outlive this call.
    CloseProcessHandles(info);
  }

 private:
  String Write() {
    String folder = fFolder.empty() ? GetTempPath() : fFolder;
    if (!folder.empty() && folder.back() != u'/') folder += u'/';
    std::string name = StringToUtf8(folder) + "kx-export-XXXXXX.xlsx";
    // The 5 is the length of ".xlsx", which mkstemps leaves in place while it fills in the X's.
    // The file is created at once, so the name is reserved before the library opens it again by
    // path.
    const int handle = ::mkstemps(name.data(), 5);
    if (handle < 0) throw Exception(u"The workbook cannot be created in " + folder);
    ::close(handle);
    {
      // Listed before anything is written, so a workbook whose writing fails is removed as well.
      std::lock_guard<std::mutex> guard(gWorkbooksLock);
      gWorkbooks.push_back(Utf8ToString(name));
    }
    lxw_workbook* book = workbook_new(name.c_str());
    if (book == nullptr) throw Exception(u"The workbook " + Utf8ToString(name) + u" cannot be written");
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    std::size_t columns = 0;
    for (const auto& row : fRows) columns = std::max(columns, row.size());
    // One slot per column of the widest row; null stands for the default format. Formats set for
    // columns beyond that are skipped, which keeps the index in range.
    std::vector<lxw_format*> formats(columns, nullptr);
    for (const auto& [column, code] : fColumnFormats) {
      if (column < 0 || static_cast<std::size_t>(column) >= columns) continue;
      lxw_format* format = workbook_add_format(book);
      format_set_num_format(format, StringToUtf8(SpreadsheetFileNumberFormat(code)).c_str());
      formats[static_cast<std::size_t>(column)] = format;
    }
    std::vector<std::size_t> widths(columns, 0);
    for (std::size_t r = 0; r < fRows.size(); ++r) {
      for (std::size_t c = 0; c < fRows[r].size(); ++c) {
        const TSpreadsheetCell& cell = fRows[r][c];
        // Measured on the text as read from the file, before a number format changes how it looks.
        widths[c] = std::max(widths[c], cell.Text.size());
        const auto row = static_cast<lxw_row_t>(r);
        const auto col = static_cast<lxw_col_t>(c);
        if (cell.IsNumber) {
          worksheet_write_number(sheet, row, col, cell.Number, formats[c]);
        } else if (!cell.Text.empty()) {
          worksheet_write_string(sheet, row, col, StringToUtf8(cell.Text).c_str(), formats[c]);
        }
      }
    }
    for (std::size_t c = 0; c < columns; ++c) {
      const bool fitted = fOptimal.count(static_cast<int>(c)) > 0;
      // One character more than the longest text, and at least 2: a longest text of 10 gives 11,
      // an empty column 2.
      const double width = fitted ? static_cast<double>(std::max<std::size_t>(widths[c], 1) + 1) : LXW_DEF_COL_WIDTH;
      worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width, formats[c]);
    }
    // The library assembles the file on closing, so write failures show up here; closing also
    // frees the book with its sheet and formats.
    const lxw_error error = workbook_close(book);
    if (error != LXW_NO_ERROR) {
      throw Exception(u"The workbook " + Utf8ToString(name) + u" cannot be written: " +
                      Utf8ToString(lxw_strerror(error)));
    }
    return Utf8ToString(name);
  }

  std::vector<std::vector<TSpreadsheetCell>> fRows;
  String fProgram;
  String fFolder;
  std::vector<String> fFormats;
  std::map<int, String> fColumnFormats;
  std::set<int> fOptimal;
  bool fShown = false;
};

}  // namespace

TSpreadsheetOffice& SpreadsheetOffice() { return gOffice != nullptr ? *gOffice : SystemOffice(); }

void SetSpreadsheetOffice(TSpreadsheetOffice* AOffice) { gOffice = AOffice; }

bool TLinuxSpreadsheetOffice::IsRegistered(StringView AProgID) {
  return AProgID == SCalcProgID && OnPath(Program);
}

void TLinuxSpreadsheetOffice::Create(StringView AProgID) {
  // Only checks that the program can be found; it is started when a document is shown.
  if (!IsRegistered(AProgID)) throw Exception(u"Invalid class string");
}

std::unique_ptr<TSpreadsheetDocument> TLinuxSpreadsheetOffice::LoadComponentFromURL(
    const String& AURL, const String&, int, const std::vector<TSpreadsheetPropertyValue>& AProperties) {
  String options;
  for (const TSpreadsheetPropertyValue& property : AProperties)
    if (property.Name == u"FilterOptions") options = VarToStr(property.Value);
  std::vector<String> tokens;
  std::size_t from = 0;
  while (from <= options.size()) {
    std::size_t to = options.find(u',', from);
    if (to == String::npos) to = options.size();
    tokens.push_back(options.substr(from, to - from));
    from = to + 1;
  }
  tokens.resize(std::max<std::size_t>(tokens.size(), 4));
  const auto separator = static_cast<char16_t>(FirstCode(tokens[0], 9));
  const auto delimiter = static_cast<char16_t>(FirstCode(tokens[1], 34));
  const int firstLine = std::max(1, FirstCode(tokens[3], 1));

  const String prefix = u"file://";
  const String path = AURL.compare(0, prefix.size(), prefix) == 0 ? AURL.substr(prefix.size()) : AURL;
  std::ifstream in(StringToUtf8(path), std::ios::binary);
  if (!in) throw Exception(u"The file " + path + u" cannot be read");
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  String text = Utf8ToString(bytes);
  // Left in, the mark would become part of the first cell and keep an opening delimiter there from
  // being recognised.
  if (!text.empty() && text[0] == u'\xFEFF') text.erase(0, 1);
  auto rows = ReadSpreadsheetText(text, separator, delimiter);
  // Counts parsed rows, not physical lines, so a quoted line break does not shift the start. A
  // first line of 3 drops two rows; one past the end leaves none.
  if (firstLine > 1) rows.erase(rows.begin(), rows.begin() + std::min<std::size_t>(rows.size(), firstLine - 1));
  return std::make_unique<TLinuxSpreadsheetDocument>(std::move(rows), Program, WorkbookFolder);
}

std::vector<std::vector<TSpreadsheetCell>> ReadSpreadsheetText(StringView AText, char16_t AFieldSeparator,
                                                               char16_t ATextDelimiter) {
  std::vector<std::vector<TSpreadsheetCell>> rows;
  std::vector<TSpreadsheetCell> row;
  TSpreadsheetCell cell;
  // Tells that the cell began with a delimiter and so stays text: "1" in quotes is text, a bare 1
  // is a number. inQuotes holds only between the delimiters, and any marks that the current row
  // has begun.
  bool quoted = false;
  bool inQuotes = false;
  bool any = false;
  auto endCell = [&] {
    if (!quoted) cell.IsNumber = ReadNumber(cell.Text, cell.Number);
    row.push_back(std::move(cell));
    // The moved-from cell is replaced so the next one starts with empty text and no number flag.
    cell = TSpreadsheetCell();
    quoted = false;
  };
  auto endRow = [&] {
    endCell();
    rows.push_back(std::move(row));
    row.clear();
    any = false;
  };
  for (std::size_t i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i];
    if (inQuotes) {
      if (c == ATextDelimiter) {
        // A doubled delimiter stands for one literal character, and the extra step skips its twin;
        // a single one closes the quoted part.
        if (i + 1 < AText.size() && AText[i + 1] == ATextDelimiter) {
          cell.Text += c;
          ++i;
        } else {
          inQuotes = false;
        }
      } else if (c == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n') {
        // A line break inside a cell is a line feed in the workbook.
        continue;
      } else {
        cell.Text += c;
      }
      continue;
    }
    any = true;
    if (c == ATextDelimiter && cell.Text.empty() && !quoted) {
      quoted = true;
      inQuotes = true;
    } else if (c == AFieldSeparator) {
      endCell();
    } else if (c == u'\r' || c == u'\n') {
      // Takes CR LF as one line end; otherwise the LF would add a row with one empty cell.
      if (c == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n') ++i;
      endRow();
    } else {
      cell.Text += c;
    }
  }
  // Closes a last row that has no line end, or whose quote was never closed. After a final line
  // end nothing is pending, so no extra row appears.
  if (any || !row.empty() || !cell.Text.empty() || quoted) endRow();
  return rows;
}

String SpreadsheetFileNumberFormat(StringView AFormat) {
  String result;
  result.reserve(AFormat.size());
  // A single pass keeps the two replacements apart: turning spaces into commas first and then
  // commas into points would make "# ##0,00" into "#.##0.00".
  for (char16_t c : AFormat) {
    if (c == u',') {
      result += u'.';
    } else if (c == u' ') {
      result += u',';
    } else {
      result += c;
    }
  }
  return result;
}

std::vector<String> SpreadsheetWorkbooks() {
  // The copy is made under the lock, so callers can walk it while other threads add workbooks.
  std::lock_guard<std::mutex> guard(gWorkbooksLock);
  return gWorkbooks;
}

void RemoveSpreadsheetWorkbooks() {
  std::lock_guard<std::mutex> guard(gWorkbooksLock);
  for (const String& workbook : gWorkbooks) ::unlink(StringToUtf8(workbook).c_str());
  // Emptied whether or not each file was still there, so a repeated call finds nothing to do.
  gWorkbooks.clear();
}

}  // namespace kx
