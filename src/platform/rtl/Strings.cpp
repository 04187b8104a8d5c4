/*
 * Converts between UTF-8 bytes and UTF-16 strings, and supplies the editing, comparing, trimming,
 * quoting and number-formatting helpers beside that. Neither conversion reports bad input: a
 * malformed sequence or an unpaired surrogate becomes U+FFFD, so the original cannot be restored
 * from the result, and HasLoneSurrogate tells beforehand whether StringToUtf8 would substitute.
 * Positions in Pos, Copy, Delete and Insert count from 1, with 0 meaning not found. Case folding
 * touches ASCII letters only and goes through AsciiUpper and AsciiLower. Nothing is kept between
 * calls.
 */
#include "platform/rtl/Strings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kx {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }
char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

String Utf8ToString(std::string_view utf8) {
  // Never more units than bytes: written through a pointer into a buffer of that size, then cut.
  String out(utf8.size(), u'\0');
  char16_t* o = out.data();
  std::size_t i = 0;
  const std::size_t n = utf8.size();
  while (i < n) {
    // Runs of ASCII, most of any text, eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, utf8.data() + i, 8);
      // A set top bit in any of the eight bytes marks non-ASCII; the test holds in either byte
      // order, and the bytewise code below then takes over from the same position.
      if ((word & 0x8080808080808080ULL) != 0) break;
      for (int k = 0; k < 8; ++k) o[k] = static_cast<unsigned char>(utf8[i + k]);
      o += 8;
      i += 8;
    }
    // The fast loop may have consumed the last byte, so the bound is checked again before reading.
    if (i >= n) break;
    const unsigned char b0 = static_cast<unsigned char>(utf8[i]);
    if (b0 < 0x80) {
      *o++ = b0;
      ++i;
      continue;
    }
    int extra;
    char32_t cp;
    // The smallest code point that needs this sequence length; anything lower is an overlong form.
    // C0 80 decodes to 0, below 0x80, and is rejected.
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
      extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
      *o++ = kReplacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < extra; ++k, ++j) {
      if (j >= n || (static_cast<unsigned char>(utf8[j]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[j]) & 0x3F);
    }
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      *o++ = kReplacement;
      // A broken sequence resumes at the byte that broke it, since that byte may start a
      // character: E2 82 41 gives U+FFFD and then "A". A complete sequence with a forbidden value
      // is skipped whole, for one U+FFFD.
      i = ok ? j : std::max(j, i + 1);
      continue;
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper ten bits 0x3D give D83D and whose lower ten bits 0x200
      // give DE00.
      cp -= 0x10000;
      *o++ = char16_t(0xD800 + (cp >> 10));
      *o++ = char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      *o++ = char16_t(cp);
    }
    i = j;
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

namespace {

// The code point at Text[I] as StringToUtf8 writes it (a pair of surrogates is one, a lone one the
// replacement character), with I moved past it.
inline char32_t NextCodePoint(StringView text, std::size_t& i) {
  char32_t cp = text[i++];
  if (cp < 0xD800 || cp > 0xDFFF) return cp;
  // A high surrogate consumes the next unit only if that is a low one; otherwise the next unit is
  // left to be decoded by itself.
  if (cp <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
    return 0x10000 + ((cp - 0xD800) << 10) + (text[i++] - 0xDC00);
  return kReplacement;  // a lone surrogate has no UTF-8 form
}

}  // namespace

bool HasLoneSurrogate(StringView text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
      ++i;
    else if (c >= 0xD800 && c <= 0xDFFF)
      return true;
  }
  return false;
}

std::string StringToUtf8(StringView text) {
  // Most text is ASCII: its leading run, found four units at a time, is copied unit for unit; the
  // rest takes one pass to count and one to write into a string of exactly that length.
  const std::size_t n = text.size();
  std::size_t ascii = 0;
  while (ascii + 4 <= n) {
    std::uint64_t units;
    std::memcpy(&units, text.data() + ascii, 8);
    // The mask covers bits 7 to 15 of each 16-bit unit, so a nonzero result means some unit is
    // 0x80 or above.
    if ((units & 0xFF80FF80FF80FF80ULL) != 0) break;
    ascii += 4;
  }
  while (ascii < n && text[ascii] < 0x80) ++ascii;
  // The counting pass must use the same decoder and the same thresholds as the writing pass,
  // because the writes through o are not bounds-checked.
  std::size_t length = ascii;
  for (std::size_t i = ascii; i < n;) {
    const char32_t cp = NextCodePoint(text, i);
    length += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  }
  std::string out(length, '\0');
  char* o = out.data();
  for (std::size_t i = 0; i < ascii; ++i) o[i] = static_cast<char>(text[i]);
  o += ascii;
  for (std::size_t i = ascii; i < n;) {
    const char32_t cp = NextCodePoint(text, i);
    if (cp < 0x80) {
      *o++ = char(cp);
    } else if (cp < 0x800) {
      *o++ = char(0xC0 | (cp >> 6));
      *o++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *o++ = char(0xE0 | (cp >> 12));
      *o++ = char(0x80 | ((cp >> 6) & 0x3F));
      *o++ = char(0x80 | (cp & 0x3F));
    } else {
      *o++ = char(0xF0 | (cp >> 18));
      *o++ = char(0x80 | ((cp >> 12) & 0x3F));
      *o++ = char(0x80 | ((cp >> 6) & 0x3F));
      *o++ = char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// The result counts from the start of s, not from offset: searching "abcb" for "b" from 3 gives 4.
// An empty sub is never found.
int Pos(StringView sub, StringView s, int offset) {
  if (sub.empty() || s.empty() || offset < 1 || static_cast<std::size_t>(offset) > s.size()) return 0;
  const auto found = s.find(sub, static_cast<std::size_t>(offset - 1));
  return found == StringView::npos ? 0 : static_cast<int>(found) + 1;
}

String Copy(StringView s, int index, int count) {
  // Raising the index does not shorten count: Copy of "abc" from 0 for 2 gives "ab". A count past
  // the end is cut by substr.
  if (index < 1) index = 1;
  if (count <= 0 || static_cast<std::size_t>(index) > s.size()) return String();
  return String(s.substr(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count)));
}

// Unlike Copy, an index below 1 is not raised to 1 but leaves s unchanged.
void Delete(String& s, int index, int count) {
  if (index < 1 || count <= 0 || static_cast<std::size_t>(index) > s.size()) return;
  s.erase(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
}

void Insert(StringView source, String& s, int index) {
  if (index < 1) index = 1;
  // A position past the end appends.
  const std::size_t at = std::min(static_cast<std::size_t>(index - 1), s.size());
  s.insert(at, source);
}

String StringOfChar(char16_t ch, int count) { return count > 0 ? String(static_cast<std::size_t>(count), ch) : String(); }

String UpperCase(StringView s) {
  String r(s);
  for (auto& c : r) c = AsciiUpper(c);
  return r;
}

String LowerCase(StringView s) {
  String r(s);
  for (auto& c : r) c = AsciiLower(c);
  return r;
}

// Orders by UTF-16 unit value, not by locale or code point, and reduces the result to -1, 0 or 1.
int CompareStr(StringView a, StringView b) { return Sign(a.compare(b)); }

// Folding to upper case decides the order against the characters between the two alphabets: "a"
// sorts before "_" here but after it in CompareStr. When one text is a prefix of the other, the
// shorter comes first.
int CompareText(StringView a, StringView b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t ca = AsciiUpper(a[i]);
    const char16_t cb = AsciiUpper(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Folding maps one unit to one unit, so texts of different length cannot match and the scan is
// skipped.
bool SameText(StringView a, StringView b) { return a.size() == b.size() && CompareText(a, b) == 0; }

// The result points into the caller's text and is valid only as long as that is. Control
// characters, including NUL, are trimmed along with spaces.
StringView TrimmedView(StringView s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return s.substr(b, e - b);
}

String Trim(StringView s) { return String(TrimmedView(s)); }

String TrimLeft(StringView s) {
  std::size_t b = 0;
  while (b < s.size() && s[b] <= u' ') ++b;
  return String(s.substr(b));
}

String TrimRight(StringView s) {
  std::size_t e = s.size();
  while (e > 0 && s[e - 1] <= u' ') --e;
  return String(s.substr(0, e));
}

String QuotedStr(StringView s, char16_t quote) {
  String r;
  r.reserve(s.size() + 2);
  r.push_back(quote);
  for (char16_t c : s) {
    r.push_back(c);
    // Doubles an embedded quote: it's with an apostrophe as quote becomes 'it''s'.
    if (c == quote) r.push_back(c);
  }
  r.push_back(quote);
  return r;
}

namespace {

// A null pointer compares as an empty string. The result is the difference of the first unlike
// units, so only its sign matters to an ordering.
template <typename Fold>
int CompareZ(const char16_t* a, const char16_t* b, std::size_t maxLen, Fold fold) {
  if (a == nullptr) a = u"";
  if (b == nullptr) b = u"";
  for (std::size_t i = 0; i < maxLen; ++i) {
    const char16_t ca = fold(a[i]);
    const char16_t cb = fold(b[i]);
    if (ca != cb) return int(ca) - int(cb);
    // Both strings end here; had only one ended, the units would have differed above. This keeps
    // the loop from reading past the terminators.
    if (ca == 0) return 0;
  }
  return 0;
}

char16_t NoFold(char16_t c) { return c; }

}  // namespace

int StrComp(const char16_t* a, const char16_t* b) { return CompareZ(a, b, SIZE_MAX, NoFold); }
int StrIComp(const char16_t* a, const char16_t* b) { return CompareZ(a, b, SIZE_MAX, AsciiUpper); }
int StrLComp(const char16_t* a, const char16_t* b, std::size_t maxLen) { return CompareZ(a, b, maxLen, NoFold); }
int StrLIComp(const char16_t* a, const char16_t* b, std::size_t maxLen) {
  return CompareZ(a, b, maxLen, AsciiUpper);
}

String IntToStr(std::int64_t value) {
  const bool negative = value < 0;
  // Negating in unsigned arithmetic keeps the lowest 64-bit value defined: its magnitude, 2^63,
  // does not fit the signed type.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  String r = UIntToStr(magnitude);
  if (negative) r.insert(r.begin(), u'-');
  return r;
}

String UIntToStr(std::uint64_t value) {
  // The largest value has 20 digits, so 24 units suffice. Digits are filled from the end, and the
  // do loop makes 0 yield "0".
  char16_t buf[24];
  int i = 24;
  do {
    buf[--i] = char16_t(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  return String(buf + i, buf + 24);
}

String IntToHex(std::uint64_t value, int digits) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  char16_t buf[16];
  int i = 16;
  do {
    buf[--i] = kHex[value & 0xF];
    value >>= 4;
  } while (value != 0);
  String r(buf + i, buf + 16);
  // The digits argument is a minimum width: 255 with 4 gives "00FF", while 0x1234 with 2 stays
  // "1234". The signed comparison lets a zero or negative width add nothing.
  if (static_cast<int>(r.size()) < digits) r.insert(0, static_cast<std::size_t>(digits) - r.size(), u'0');
  return r;
}

}  // namespace kx
