// The business data grid's rows as TAB-separated text, shared by the clipboard copy, the copy into
// a string list and the spreadsheet export: the header line with its field list, one record's
// line, one value's text, and cells whose text holds line breaks.
//
// Choices of this build:
// - Every field-list entry gives a cell in each row, also one that names no field of the data set
//   and no expression column (a column without field name and without an active extender gives
//   an empty entry): its cell is empty, so that rows stay under their header cells. For the same
//   reason the second header cell of a composite column is written (empty) also when the data
//   set lacks its second field.
// - Every quoted value doubles its inner double quotes, not only string fields: a memo holding a
//   quote would otherwise end its cell early for every reader of the clipboard or the file.
#include "bizgrids/uKxDBGridTransfer.h"
#include "bo/iDataSet.h"
#include "core/iKRLEncodings.h"
#include "core/iKRLFloats.h"
#include "core/uCoreFunc.h"
#include "platform/db/DB.h"
#include "platform/rtl/Streams.h"

namespace kx {

namespace {

bool IsCompositeField(const String& AFieldName) { return !AFieldName.empty() && AFieldName[0] == u'$'; }

String QuotedForTransfer(const String& AText) {
  String result(1, u'"');
  for (char16_t c : AText) {
    result += c;
    if (c == u'"') result += u'"';
  }
  result += u'"';
  return result;
}

void TrimTrailingTabsOf(String& AText) {
  while (!AText.empty() && AText.back() == u'\t') AText.pop_back();
}

}  // namespace

void TKxDBGrid::GetTitleLine(String& AText, TStrings* AFieldList, TDataSet* ADataSet) {
  AText.clear();
  int first = 0;
  if (!fImageFieldName.empty() && fImages != nullptr) first = 1;
  TKxDBGridColumns& columns = Columns();
  for (int i = first; i < columns.Count(); ++i) {
    TKxColumn* column = columns[i];
    if (!column->Visible()) continue;
    AText += column->Title()->Caption();
    AText += u'\t';
    const String fieldName = column->FieldName();
    if (IsCompositeField(fieldName)) {
      const String rest = fieldName.substr(1);
      const std::size_t at = rest.find(u'$');
      const String firstName = at == String::npos ? rest : rest.substr(0, at);
      const String secondName = at == String::npos ? String() : rest.substr(at + 1);
      AFieldList->Add(firstName);
      if (ADataSet != nullptr) {
        if (TField* second = ADataSet->FindField(secondName)) AText += second->DisplayLabel();
      }
      AText += u'\t';
      AFieldList->Add(secondName);
    } else if (!fieldName.empty()) {
      AFieldList->Add(fieldName);
    } else if (column->ColExtender()->GetActive()) {
      AFieldList->Add(column->GetIdentificator());
    } else {
      AFieldList->Add(String());
    }
  }
  TrimTrailingTabsOf(AText);
}

void TKxDBGrid::GetRowLine(String& AText, TStrings* AFieldList, TDataSet* ADataSet,
                           const TKxLineBreakList& ALineBreaks, int& ARow) {
  AText.clear();
  for (int i = 0; i < AFieldList->Count(); ++i) {
    const String entry = AFieldList->Get(i);
    const int position = i + 1;
    TField* field = entry.empty() || ADataSet == nullptr ? nullptr : ADataSet->FindField(entry);
    if (field != nullptr) {
      const String value = FormatFieldForTransfer(field, ADataSet);
      const String ownText = field->Text();
      String cell;
      ReplaceLineBreaks(cell, value, ALineBreaks, ARow, position, &ownText);
      AText += cell;
      continue;
    }
    TKxColumn* column = entry.empty() ? nullptr : Columns().GetColumnByIdentificator(entry);
    if (column == nullptr) {
      AText += u'\t';
      continue;
    }
    TKxColExtender* extender = column->ColExtender();
    const String mask = extender->GetDisplayMask();
    const bool changed = mask.find(u',') != String::npos;
    if (changed) extender->SetDisplayMask(TKxDBGridTransferRun::WithoutCommas(mask));
    try {
      String cell;
      ReplaceLineBreaks(cell, extender->GetDisplayValueAsString(ADataSet), ALineBreaks, ARow, position);
      AText += cell;
      AText += u'\t';
    } catch (...) {
      if (changed) extender->SetDisplayMask(mask);
      throw;
    }
    if (changed) extender->SetDisplayMask(mask);
  }
  TrimTrailingTabsOf(AText);
  ++ARow;
}

void TKxDBGrid::GetRowText(String& AText, TStrings* AFieldList, TDataSet* ADataSet) {
  int row = 0;
  GetRowLine(AText, AFieldList, ADataSet, nullptr, row);
}

String TKxDBGrid::FormatFieldForTransfer(TField* AField, TDataSet* ADataSet) {
  if (!DataProtectionAccessible(ADataSet, AField)) return u"\"*****\"\t";
  if (IsEmptyDateField(AField)) return u"\t";
  if (auto* numeric = dynamic_cast<TNumericField*>(AField)) {
    return KRLFloat::FormatFloat(TKxDBGridTransferRun::WithoutCommas(numeric->DisplayFormat()), AField->AsFloat()) + u"\t";
  }
  return QuotedForTransfer(AField->Text()) + u"\t";
}

void TKxDBGrid::ReplaceLineBreaks(String& AResult, const String& AText, const TKxLineBreakList& ALineBreaks, int ARow,
                                  int ACol, const String* AOwnText) {
  if (!ALineBreaks || AText.find(SKxCrLf) == String::npos) {
    AResult = AText;
    return;
  }
  ALineBreaks->Add(TPair<String, TPoint>::Create(AOwnText != nullptr ? *AOwnText : AText, TPoint{ACol, ARow}));
  AResult.clear();
  AResult.reserve(AText.size());
  for (std::size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n') {
      AResult += u' ';
      ++i;
    } else {
      AResult += AText[i];
    }
  }
}

void WriteTextToFile(const String& AFileName, const String& AText, int ACodePage) {
  const std::unique_ptr<TEncoding> encoding = KRLEncoding::NewEncoding(ACodePage);
  TFileStream file(AFileName, fmCreate);
  const TBytes preamble = encoding->GetPreamble();
  if (!preamble.empty()) file.Write(preamble.data(), static_cast<std::int64_t>(preamble.size()));
  const TBytes bytes = encoding->GetBytes(AText);
  if (!bytes.empty()) file.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

}  // namespace kx
