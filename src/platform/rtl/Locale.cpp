#include "platform/rtl/Locale.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <memory>

#include "platform/rtl/Exceptions.h"

namespace kx {

namespace locale_impl {

constexpr const char* kLocaleName = "sk_SK";

// One collator pair for the whole process. ICU collators are safe for concurrent use through
// their const members, so no lock is needed once the pair exists; a function-local static makes
// the creation itself thread-safe and independent of static initialisation order.
struct Collators {
  std::unique_ptr<icu::Collator> withCase;
  std::unique_ptr<icu::Collator> withoutCase;

  explicit Collators(const icu::Locale& locale = icu::Locale(kLocaleName)) {
    UErrorCode status = U_ZERO_ERROR;
    withCase.reset(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !withCase) {
      throw Exception(u"The locale's collator cannot be created");
    }
    // String sort: hyphen and apostrophe are compared as symbols, not skipped.
    withCase->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, status);
    withCase->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    withCase->setStrength(icu::Collator::TERTIARY);
    withoutCase.reset(withCase->clone());
    if (!withoutCase) {
      throw Exception(u"The locale's collator cannot be created");
    }
    withoutCase->setStrength(icu::Collator::SECONDARY);
    if (U_FAILURE(status)) {
      throw Exception(u"The locale's collator cannot be set up");
    }
  }
};

const Collators& SharedCollators() {
  static const Collators collators;
  return collators;
}

const Collators& InvariantCollators() {
  static const Collators collators(icu::Locale::getRoot());
  return collators;
}

int Collate(const icu::Collator& collator, StringView a, StringView b) {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r =
      collator.compare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), status);
  if (U_FAILURE(status)) {
    // Cannot happen for valid lengths; an ordinal answer keeps callers' ordering total.
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  }
  return r == UCOL_LESS ? -1 : (r == UCOL_EQUAL ? 0 : 1);
}

template <typename MapFn>
String MapSimple(StringView s, MapFn map) {
  String out(s);
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    UChar32 c;
    const std::size_t start = i;
    U16_NEXT(s.data(), i, n, c);
    const UChar32 m = map(c);
    if (m == c) {
      continue;
    }
    // A mapping that would change the number of code units leaves the character as it is.
    if (U16_LENGTH(m) != static_cast<int>(i - start)) {
      continue;
    }
    if (U16_LENGTH(m) == 1) {
      out[start] = static_cast<char16_t>(m);
    } else {
      out[start] = static_cast<char16_t>(U16_LEAD(m));
      out[start + 1] = static_cast<char16_t>(U16_TRAIL(m));
    }
  }
  return out;
}

// The order of the locale's collator without case for texts of ASCII letters, digits and the
// marks of names and GUID texts ("_", "-", ".", "{", "}"): the marks first in that order, then
// digits, then letters in the alphabet's order, with "ch" in any case a letter of its own between
// h and i, as Slovak sorts it. The framework's registries are sorted lists of such names and
// compare them at the module's start; answered here, they make no collator (whose data costs
// more than the start's other work). Any other text is left to the collator.
int AlphanumericWeight(StringView s, std::size_t& i) {
  const char16_t c = s[i++];
  switch (c) {
    case u'_':
      return 1;
    case u'-':
      return 2;
    case u'.':
      return 3;
    case u'{':
      return 4;
    case u'}':
      return 5;
    default:
      break;
  }
  if (c >= u'0' && c <= u'9') return 10 + (c - u'0');
  const char16_t lower = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  if (lower == u'c' && i < s.size() && (s[i] == u'h' || s[i] == u'H')) {
    ++i;
    return 20 + (u'h' - u'a') + 1;
  }
  return 20 + (lower - u'a') + (lower > u'h' ? 1 : 0);
}

bool IsAlphanumeric(StringView s) {
  for (const char16_t c : s)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' ||
          c == u'-' || c == u'.' || c == u'{' || c == u'}'))
      return false;
  return true;
}

bool CompareAlphanumericWithoutCase(StringView a, StringView b, int& result) {
  if (!IsAlphanumeric(a) || !IsAlphanumeric(b)) return false;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const int wa = AlphanumericWeight(a, i);
    const int wb = AlphanumericWeight(b, j);
    if (wa != wb) {
      result = wa < wb ? -1 : 1;
      return true;
    }
  }
  result = i < a.size() ? 1 : (j < b.size() ? -1 : 0);
  return true;
}

// Equality without case for texts of printable ASCII: every such character weighs on its own
// (punctuation is not ignored) and only case is below the collator's strength, so the texts are
// equal exactly when they are equal without ASCII case. File names are compared so.
bool SamePrintableWithoutCase(StringView a, StringView b, bool& result) {
  for (StringView s : {a, b})
    for (const char16_t c : s)
      if (c < u' ' || c > u'~') return false;
  result = a.size() == b.size();
  for (std::size_t i = 0; result && i < a.size(); ++i) {
    const char16_t x = (a[i] >= u'A' && a[i] <= u'Z') ? static_cast<char16_t>(a[i] + 32) : a[i];
    const char16_t y = (b[i] >= u'A' && b[i] <= u'Z') ? static_cast<char16_t>(b[i] + 32) : b[i];
    result = x == y;
  }
  return true;
}

}  // namespace locale_impl

String AnsiUpperCase(StringView s) {
  return locale_impl::MapSimple(s, [](UChar32 c) { return u_toupper(c); });
}

String AnsiLowerCase(StringView s) {
  return locale_impl::MapSimple(s, [](UChar32 c) { return u_tolower(c); });
}

int AnsiCompareStr(StringView a, StringView b) {
  return locale_impl::Collate(*locale_impl::SharedCollators().withCase, a, b);
}

int AnsiCompareText(StringView a, StringView b) {
  int result = 0;
  if (locale_impl::CompareAlphanumericWithoutCase(a, b, result)) return result;
  return locale_impl::Collate(*locale_impl::SharedCollators().withoutCase, a, b);
}

bool AnsiSameStr(StringView a, StringView b) {
  return AnsiCompareStr(a, b) == 0;
}

bool AnsiSameText(StringView a, StringView b) {
  bool result = false;
  if (locale_impl::SamePrintableWithoutCase(a, b, result)) return result;
  return AnsiCompareText(a, b) == 0;
}

int CompareStringSort(StringView a, StringView b, bool userLocale, bool ignoreCase) {
  const locale_impl::Collators& pair =
      userLocale ? locale_impl::SharedCollators() : locale_impl::InvariantCollators();
  const icu::Collator& collator = ignoreCase ? *pair.withoutCase : *pair.withCase;
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r =
      collator.compare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), status);
  if (U_FAILURE(status)) return 0;
  return r == UCOL_LESS ? CSTR_LESS_THAN : (r == UCOL_EQUAL ? CSTR_EQUAL : CSTR_GREATER_THAN);
}

const char* LocaleName() {
  return locale_impl::kLocaleName;
}

}  // namespace kx
