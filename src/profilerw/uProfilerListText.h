// What the statistics view shows of a methods list, apart from any control: the eight columns of
// its lists, a row's texts, the rows that pass a filter, the row of a hash, and the text export
// of a list (quoted captions, a TAB after every cell, CR LF after every line).
#pragma once

#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "profiler/uProfilerOutputStatistics.h"

namespace kx {

struct TKxProfilerListColumn {
  StringView Caption;
  int Width;
  TAlignment Alignment;
  TKxSortField Tag;
};

inline constexpr TKxProfilerListColumn ProfilerListColumns[] = {
    {u"method", 300, taLeftJustify, sfMethod},          {u"w/children", 80, taRightJustify, sfWithChildren},
    {u"wo/children", 80, taRightJustify, sfWithoutChildren}, {u"calls", 60, taRightJustify, sfNumberOfCalls},
    {u"min", 80, taRightJustify, sfMinCall},            {u"max", 80, taRightJustify, sfMaxCall},
    {u"avg", 80, taRightJustify, sfAvgCall},            {u"ThreadId", 80, taRightJustify, sfThread},
};

// The caption and the seven sub-items of the statistics' row.
std::vector<String> ProfilerRowTexts(const Ref<IKxMethodStatistics>& AStatistics);

// The positions, in the list's selected view, of the statistics whose display text matches the
// filter (a regular expression, without regard to case); an invalid expression raises.
std::vector<std::int32_t> ProfilerFilterIndexes(const Ref<IKxMethodsList>& AList, const String& AFilter);

// The row whose statistics have AHash: among the visible positions when AVisible is given; 0
// when the hash is 0 or no row has it.
std::int32_t ProfilerRowOfHash(const Ref<IKxMethodsList>& AList, const std::vector<std::int32_t>* AVisible,
                               std::uint32_t AHash);

// The export of a list: the column captions, then one line a row (its caption and sub-items).
String ProfilerExportText(const std::vector<String>& ACaptions, const std::vector<std::vector<String>>& ARows);
// The export as a file holds it: FF FE, then the text as UTF-16LE.
TBytes ProfilerExportFileBytes(const String& AText);

}  // namespace kx
