#include "platform/rtl/Masks.h"

#include "platform/rtl/Locale.h"

namespace kx {

namespace kx_masks {
// Matches the set starting at AMask[i] (a '[') against ch; i moves past the set. False for
// AClosed when the set has no ']', and the caller reads the '[' literally.
bool MatchSet(StringView AMask, std::size_t& i, char16_t ch, bool& AClosed) {
  std::size_t j = i + 1;
  bool negate = false;
  if (j < AMask.size() && AMask[j] == u'!') {
    negate = true;
    ++j;
  }
  bool found = false;
  bool first = true;
  while (j < AMask.size() && (AMask[j] != u']' || first)) {
    first = false;
    char16_t low = AMask[j];
    char16_t high = low;
    if (j + 2 < AMask.size() && AMask[j + 1] == u'-' && AMask[j + 2] != u']') {
      high = AMask[j + 2];
      j += 2;
    }
    if (ch >= low && ch <= high) found = true;
    ++j;
  }
  AClosed = j < AMask.size();
  if (!AClosed) return false;
  i = j + 1;
  return found != negate;
}

// Matches one mask element at AMask[i] against ch and moves i past it.
bool MatchOne(StringView AMask, std::size_t& i, char16_t ch) {
  if (AMask[i] == u'?') {
    ++i;
    return true;
  }
  if (AMask[i] == u'[') {
    bool closed = false;
    std::size_t k = i;
    const bool matched = MatchSet(AMask, k, ch, closed);
    if (closed) {
      i = k;
      return matched;
    }
  }
  return AMask[i++] == ch;
}
}  // namespace kx_masks

bool MatchesMask(StringView AFileName, StringView AMask) {
  const String name = AnsiUpperCase(AFileName);
  const String mask = AnsiUpperCase(AMask);
  std::size_t n = 0, m = 0;
  // Where to resume after the last '*': the mask just past it, and the name position it took.
  std::size_t starMask = String::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == u'*') {
      starMask = ++m;
      starName = n;
      continue;
    }
    std::size_t next = m;
    if (m < mask.size() && kx_masks::MatchOne(mask, next, name[n])) {
      m = next;
      ++n;
      continue;
    }
    if (starMask == String::npos) return false;
    m = starMask;
    n = ++starName;
  }
  while (m < mask.size() && mask[m] == u'*') ++m;
  return m == mask.size();
}

}  // namespace kx
