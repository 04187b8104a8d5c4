/*
 * Fills the detail panel for three kinds of area from the selected method's recorded texts. Each
 * constructor builds its controls inside the base's panel, and InitializeForm must run before the
 * first update because it creates the decoder and, for the SQL forms, fetches the lookup. An
 * update decodes the method text, uses the result to find SQL or raw bytes, and replaces what was
 * shown. A text that doesn't decode leaves the editor empty or the dump hidden.
 */
#include "profilerw/rProfilerAreaForms.h"

#include <algorithm>

#include "controls/uKCLLabel.h"
#include "controls/uKxCheckBox.h"
#include "controls/uKxPanel.h"
#include "controls/uKxSynEdit.h"
#include "core/iKRLBuffers.h"
#include "core/iKRLStrings.h"
#include "grids/uKxStringGrid.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Strings.h"

namespace kx {

namespace {

constexpr StringView CRLF = u"\r\n";

// The edit is owned by the form but sits in its panel, so it moves along when the panel is docked
// elsewhere.
TKxSynEdit* NewSqlEdit(TKxProfilerAreaForm& AForm) {
  auto* edit = new TKxSynEdit(&AForm);
  edit->SetParent(AForm.pnFrame);
  edit->SetAlign(alClient);
  edit->Font().SetName(u"Courier New");
  edit->Font().SetSize(10);
  edit->Gutter().ShowLineNumbers = true;
  edit->SetReadOnly(true);
  return edit;
}

// The class text's descriptor id; the null id for a text that is no packed id.
TGUID ClassId(const Ref<IKxMethodStatistics>& AStatistics) {
  return KRLGuid::Unpack(AStatistics->GetMethodCallData()->GetClass());
}

String TwoHex(std::uint8_t AByte) {
  static constexpr char16_t digits[] = u"0123456789ABCDEF";
  String text;
  text += digits[AByte >> 4];
  text += digits[AByte & 0xF];
  return text;
}

}  // namespace

String ProfilerFormatParameters(const String& AData) {
  String result;
  std::size_t start = 0;
  bool first = true;
  // Runs once more than there are separators, so empty input still yields one item, shown as a
  // lone colon; DoUpdateData skips the call when there is no data. Items A=1 and B come out as the
  // lines A:, 1, the dashes and B:.
  while (true) {
    const std::size_t end = AData.find(u'\x1e', start);
    const String item = AData.substr(start, end == String::npos ? String::npos : end - start);
    if (!first) result += String(CRLF) + String(80, u'-') + String(CRLF);
    first = false;
    // Only the first equals sign splits, so X=a=b keeps a=b as its value.
    const std::size_t eq = item.find(u'=');
    if (eq == String::npos)
      result += item + u":" + String(CRLF);
    else
      result += item.substr(0, eq) + u":" + String(CRLF) + item.substr(eq + 1);
    if (end == String::npos) break;
    start = end + 1;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------

TKxProfilerPSAAreaForm::TKxProfilerPSAAreaForm(TComponent* AOwner) : TKxProfilerAreaForm(AOwner) {
  lblDescription->Hide();
  pnBottom = new TKxPanel(this);
  pnBottom->SetParent(pnFrame);
  pnBottom->SetAlign(alBottom);
  pnBottom->SetHeight(24);
  pnBottom->SetBevelOuter(bvNone);
  cbxWordWrap = new TKxCheckBox(this);
  cbxWordWrap->SetParent(pnBottom);
  cbxWordWrap->SetBounds(4, 3, 180, 18);
  cbxWordWrap->SetCaption(String(SProfilerWordWrap));
  cbxWordWrap->OnClick = TNotifyEvent::Of<&TKxProfilerPSAAreaForm::WordWrapClick>(this);
  synText = NewSqlEdit(*this);
}

void TKxProfilerPSAAreaForm::InitializeForm() {
  fDesc = ProfilerSQLLookup();
  fMethodDecoder = MakeRef<TKxProfilerAreaPSA::TKxMethodDecoder>();
}

TWinControl* TKxProfilerPSAAreaForm::GetFocusControl() { return synText; }

void TKxProfilerPSAAreaForm::WordWrapClick(void*) {
  synText->SetWordWrap(cbxWordWrap->Checked());
  synText->SetScrollBars(TSynScrollStyle::ssNone);
  // Wrapped lines don't run past the right edge, so only the vertical bar is needed then.
  synText->SetScrollBars(cbxWordWrap->Checked() ? TSynScrollStyle::ssVertical : TSynScrollStyle::ssBoth);
}

void TKxProfilerPSAAreaForm::DoUpdateData(const Ref<IKxMethodStatistics>& AStatistics) {
  String text;
  if (fMethodDecoder->Decode(AStatistics->GetMethodCallData()->GetMethod())) {
    fDesc->PersistActionSQL(ClassId(AStatistics), fMethodDecoder->IsObjectAction(), fMethodDecoder->GetActionIndex(),
                            text);
    const String data = fMethodDecoder->GetData();
    if (!data.empty()) {
      // When there are parameters, a bare {SQL} text is dropped and they stand alone: data ID=5
      // shows ID: and 5 on two lines. Without parameters the {SQL} text stays.
      if (KRLString::Same(Trim(text), u"{SQL}")) text.clear();
      if (!text.empty()) text += CRLF;
      text += ProfilerFormatParameters(data);
    }
  }
  synText->SetText(text);
}

// ---------------------------------------------------------------------------------------------

TKxProfilerAppServerAreaForm::TKxProfilerAppServerAreaForm(TComponent* AOwner) : TKxProfilerAreaForm(AOwner) {
  lblDescription->Hide();
  synText = NewSqlEdit(*this);
}

void TKxProfilerAppServerAreaForm::InitializeForm() {
  fDesc = ProfilerSQLLookup();
  fMethodDecoder = MakeRef<TKxProfilerAreaAppServer::TKxMethodDecoder>();
}

TWinControl* TKxProfilerAppServerAreaForm::GetFocusControl() { return synText; }

void TKxProfilerAppServerAreaForm::DoUpdateData(const Ref<IKxMethodStatistics>& AStatistics) {
  String text;
  TKxProfilerPersistSQL sql;
  const TGUID id = ClassId(AStatistics);
  // The class lookup runs only after a successful decode, and its failure also blocks the Action
  // branch, which doesn't read sql. A name outside the chain leaves the text empty, which clears
  // the editor.
  if (fMethodDecoder->Decode(AStatistics->GetMethodCallData()->GetMethod()) && fDesc->PersistClassSQL(id, sql)) {
    const String name = fMethodDecoder->GetName();
    if (KRLString::Same(name, u"Load") || KRLString::Same(name, u"Test"))
      text = sql.CmdSelect;
    else if (KRLString::Same(name, u"ObjectCount"))
      text = sql.CmdAllIDs;
    else if (KRLString::Same(name, u"Insert"))
      text = sql.CmdInsert;
    else if (KRLString::Same(name, u"Save"))
      text = sql.CmdUpdate;
    else if (KRLString::Same(name, u"Delete"))
      text = sql.CmdDelete;
    else if (KRLString::Same(name, u"Action"))
      fDesc->PersistActionSQL(id, fMethodDecoder->IsObjectAction(), fMethodDecoder->GetActionIndex(), text);
  }
  synText->SetText(text);
}

// ---------------------------------------------------------------------------------------------

TKxProfilerTCPAreaForm::TKxProfilerTCPAreaForm(TComponent* AOwner) : TKxProfilerAreaForm(AOwner) {
  lblDescription->Hide();
  pnBottom = new TKxPanel(this);
  pnBottom->SetParent(pnFrame);
  pnBottom->SetAlign(alClient);
  pnBottom->SetBevelOuter(bvNone);
  grdData = new TKxStringGrid(this);
  grdData->SetParent(pnBottom);
  grdData->SetAlign(alClient);
  // One offset column, 24 byte columns and one text column; ShowDump derives its row length from
  // this count.
  grdData->SetColCount(26);
  grdData->SetRowCount(1);
  grdData->SetFixedRows(0);
  grdData->SetFixedCols(0);
  grdData->Font().SetName(u"Consolas");
  grdData->SetDefaultColWidth(20);
  grdData->SetDefaultRowHeight(20);
}

void TKxProfilerTCPAreaForm::InitializeForm() {
  fMethodDecoder = MakeRef<TKxProfilerAreaTCP::TKxMethodDecoder>();
  TCanvas& canvas = grdData->Canvas();
  // The widths below are measured on the canvas, so it must carry the grid's font first.
  canvas.Font().Assign(&grdData->Font());
  const int m = canvas.TextWidth(u"M");
  grdData->SetColWidths(0, 9 * m + 10);
  grdData->SetColWidths(grdData->ColCount() - 1, grdData->ColCount() * m + 8);
}

TWinControl* TKxProfilerTCPAreaForm::GetFocusControl() { return grdData; }

void TKxProfilerTCPAreaForm::DoUpdateData(const Ref<IKxMethodStatistics>& AStatistics) {
  String data;
  if (fMethodDecoder->Decode(AStatistics->GetMethodCallData()->GetMethod())) data = fMethodDecoder->GetData();
  ShowDump(data);
}

void TKxProfilerTCPAreaForm::ShowDump(const String& AHexData) {
  TBytes bytes;
  KRLBuffer::HexToBin(AHexData, bytes);
  pnBottom->SetVisible(!bytes.empty());
  // Leaving here keeps the row count from becoming 0; the hidden grid still holds its old cells.
  if (bytes.empty()) return;
  const int perRow = grdData->ColCount() - 2;
  const int count = static_cast<int>(bytes.size());
  // Rounds up: 50 bytes at 24 a row give (50 + 23) / 24 = 3 rows, labelled 00000000:, 00000018:
  // and 00000030:.
  const int rows = (count + perRow - 1) / perRow;
  grdData->SetRowCount(rows);
  for (int r = 0; r < rows; ++r) {
    const int offset = r * perRow;
    grdData->SetCells(0, r, IntToHex(static_cast<std::uint64_t>(offset), 8) + u":");
    String chars;
    for (int i = 0; i < perRow; ++i) {
      const int at = offset + i;
      if (at < count) {
        grdData->SetCells(i + 1, r, TwoHex(bytes[at]));
        // A zero byte shows as a dot; other bytes become the character with the same code, 0x41
        // giving A.
        chars += bytes[at] == 0 ? u'.' : static_cast<char16_t>(bytes[at]);
      } else {
        // The last row may be short: of 50 bytes it holds two, and its other 22 byte cells are
        // blanked so that nothing from an earlier dump remains.
        grdData->SetCells(i + 1, r, String());
      }
    }
    grdData->SetCells(perRow + 1, r, chars);
  }
}

}  // namespace kx
