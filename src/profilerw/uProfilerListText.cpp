/*
 * Turns methods lists into row texts, row numbers and export bytes, keeping no state between
 * calls. ProfilerRowTexts supplies both the rows on screen and the lines of the export, so the two
 * agree. ProfilerFilterIndexes yields the visible positions that ProfilerRowOfHash can later
 * search for a hash.
 */
#include "profilerw/uProfilerListText.h"

#include "core/uRegex.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Strings.h"

namespace kx {

namespace {

// Inner quotes are doubled, so a"b becomes "a""b".
String Quoted(const String& AText) {
  String result = u"\"";
  for (char16_t c : AText) {
    if (c == u'"') result += u'"';
    result += c;
  }
  return result + u"\"";
}

}  // namespace

// The order must match ProfilerListColumns, because texts and columns are paired by position
// alone.
std::vector<String> ProfilerRowTexts(const Ref<IKxMethodStatistics>& AStatistics) {
  return {AStatistics->GetMethodText(),
          AStatistics->GetSpendTimeText(),
          AStatistics->GetSpendTimeWithoutChildrenText(),
          AStatistics->GetNumberOfCallsText(),
          AStatistics->GetMinCallText(),
          AStatistics->GetMaxCallText(),
          AStatistics->GetAvgCallText(),
          UIntToStr(AStatistics->GetMethodCallData()->GetThreadID())};
}

std::vector<std::int32_t> ProfilerFilterIndexes(const Ref<IKxMethodsList>& AList, const String& AFilter) {
  std::vector<std::int32_t> indexes;
  TKxRegEx regex;
  regex.SetOptions({TKxRegEx::preCaseLess});
  regex.SetRegEx(AFilter);
  for (std::int32_t i = 0, count = AList->GetCount(); i < count; ++i) {
    regex.SetSubject(AList->GetItem(i)->GetMethodText());
    if (regex.Match()) indexes.push_back(i);
  }
  return indexes;
}

std::int32_t ProfilerRowOfHash(const Ref<IKxMethodsList>& AList, const std::vector<std::int32_t>* AVisible,
                               std::uint32_t AHash) {
  if (AHash == 0 || !AList) return 0;
  if (AVisible != nullptr) {
    // The result is the row within AVisible, not the list position: with {2, 5, 9} and the hash at
    // item 5, it is 1.
    for (std::size_t row = 0; row < AVisible->size(); ++row)
      if (AList->GetItem((*AVisible)[row])->GetHash() == AHash) return static_cast<std::int32_t>(row);
    return 0;
  }
  for (std::int32_t row = 0, count = AList->GetCount(); row < count; ++row)
    if (AList->GetItem(row)->GetHash() == AHash) return row;
  return 0;
}

String ProfilerExportText(const std::vector<String>& ACaptions, const std::vector<std::vector<String>>& ARows) {
  String text;
  for (const String& caption : ACaptions) text += Quoted(caption) + u"\t";
  text += u"\r\n";
  for (const std::vector<String>& row : ARows) {
    // Only the method text is quoted; the other cells are written as they come.
    for (std::size_t i = 0; i < row.size(); ++i) text += (i == 0 ? Quoted(row[i]) : row[i]) + u"\t";
    text += u"\r\n";
  }
  return text;
}

TBytes ProfilerExportFileBytes(const String& AText) {
  TBytes bytes{0xFF, 0xFE};
  bytes.reserve(2 + AText.size() * 2);
  for (char16_t c : AText) {
    // Low byte first: 'A' (0x0041) is written as 41 00.
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

}  // namespace kx
