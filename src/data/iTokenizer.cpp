/*
 * Cuts a short window out of a text around a 1-based position, clamping positions outside the text
 * to its ends.
 */
#include "data/iTokenizer.h"

#include <algorithm>

namespace kx {

String TokenizerDataExcerpt(StringView AData, int APosition) {
  const int size = static_cast<int>(AData.size());
  const int at = std::clamp(APosition - 1, 0, size);
  const int from = std::max(0, at - 15);
  String r(AData.substr(from, at - from));
  r += u"^^^";
  r += AData.substr(at, std::min(15, size - at));
  return r;
}

}  // namespace kx
