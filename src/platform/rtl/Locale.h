// The platform's locale-aware text routines. The Linux build answers them with ICU and the
// fixed locale sk_SK, so results never depend on the host's locale settings.
// Case mapping is the simple 1:1 mapping: a result always has the length of its input, which
// callers that keep positions across a case change rely on. Comparison is "compare with string
// sort": punctuation (hyphen, apostrophe) counts like any other symbol instead of being skipped.
// Should ICU fail to make the collator, the comparisons raise Exception. Texts of ASCII letters and
// digits alone are compared without case by the locale's rules directly (digits, then letters,
// "ch" a letter of its own after h), and texts of printable ASCII are told equal or not without
// case directly, so such comparisons make no collator.
#pragma once

#include "platform/rtl/Strings.h"

namespace kx {

// Upper and lower case of every letter the locale knows (č → Č, ß stays ß). Lengths never change.
String AnsiUpperCase(StringView s);
String AnsiLowerCase(StringView s);

// Collation order of the fixed locale; <0, 0 or >0.
// AnsiCompareStr tells case apart (lower case before upper case of the same letter);
// AnsiCompareText does not (secondary strength: accents still count, case does not).
int AnsiCompareStr(StringView a, StringView b);
int AnsiCompareText(StringView a, StringView b);
bool AnsiSameStr(StringView a, StringView b);
bool AnsiSameText(StringView a, StringView b);

// The platform's CompareString in string-sort mode (punctuation and hyphens sort as ordinary
// characters): the user's locale (sk_SK) or the invariant one (ICU's root collation), with or
// without case. Answers as the platform does: 1 less, 2 equal, 3 greater, 0 when the comparison
// fails.
inline constexpr int CSTR_LESS_THAN = 1;
inline constexpr int CSTR_EQUAL = 2;
inline constexpr int CSTR_GREATER_THAN = 3;
int CompareStringSort(StringView a, StringView b, bool userLocale, bool ignoreCase);

// The locale the routines above use ("sk_SK").
const char* LocaleName();

}  // namespace kx
