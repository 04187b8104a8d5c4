/*
 * Matches a text against a regular expression built on first use, hands out the groups of the
 * latest match, and separately turns decimal text into a 32-bit number.
 */
#include "profiler/uProfilerDataDecoder.h"

#include <limits>

namespace kx {

TKxRegEx& TKxCustomDataDecoder::GetRegex() {
  if (!fRegex) {
    fRegex = std::make_unique<TKxRegEx>();
    InitRegex(*fRegex);
  }
  return *fRegex;
}

bool TKxCustomDataDecoder::Decode(const String& AText) {
  TKxRegEx& regex = GetRegex();
  regex.SetSubject(AText);
  return regex.Match();
}

String TKxCustomDataDecoder::Group(int AIndex) {
  TKxRegEx& regex = GetRegex();
  if (!regex.GetFoundMatch() || AIndex > regex.GetSubExpressionCount()) return String();
  return regex.GetSubExpressions(AIndex);
}

std::int32_t ProfilerNumberOrMinusOne(const String& AText) {
  if (AText.empty()) return -1;
  std::int64_t value = 0;
  std::size_t i = 0;
  const bool negative = AText[0] == u'-';
  if (negative) i = 1;
  if (i == AText.size()) return -1;
  for (; i < AText.size(); ++i) {
    if (AText[i] < u'0' || AText[i] > u'9') return -1;
    value = value * 10 + (AText[i] - u'0');
    // Tested after each digit, so a long text cannot overflow the 64-bit sum. The test ignores the
    // sign: "2147483647" passes, while "2147483648" and "-2147483648" both give -1.
    if (value > std::numeric_limits<std::int32_t>::max()) return -1;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace kx
