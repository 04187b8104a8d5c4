// The framework's text type and the few platform string routines every unit relies on.
// A character is one UTF-16 code unit; positions handed to or taken from callers are 1-based
// and 0 means "not found". UTF-8 appears only where text leaves the process (OS, files, logs).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

using String = std::u16string;
using StringView = std::u16string_view;

// UTF-8 at the edges. Malformed input becomes U+FFFD rather than failing: what comes from the
// OS or a file must never stop a caller that only wants to show or log it.
String Utf8ToString(std::string_view utf8);
std::string StringToUtf8(StringView text);
// Whether the text holds half of a surrogate pair alone, which has no UTF-8 form: a path with one
// would name another file once converted.
bool HasLoneSurrogate(StringView text);

// 1-based position of Sub in S at or after Offset; 0 when absent or when either is empty.
int Pos(StringView sub, StringView s, int offset = 1);
// Up to Count characters from the 1-based Index; an Index below 1 counts from 1, past the end gives "".
String Copy(StringView s, int index, int count);
// Removes up to Count characters from the 1-based Index; out-of-range indexes change nothing.
void Delete(String& s, int index, int count);
// Inserts Source before the 1-based Index (clamped to the text).
void Insert(StringView source, String& s, int index);
String StringOfChar(char16_t ch, int count);

// The platform's plain forms: letters a-z/A-Z only, other characters as they are.
String UpperCase(StringView s);
String LowerCase(StringView s);
int CompareStr(StringView a, StringView b);   // ordinal, <0, 0, >0
int CompareText(StringView a, StringView b);  // ordinal after folding a-z
bool SameText(StringView a, StringView b);
// Trim removes characters up to and including the blank (control characters too) at both ends.
String Trim(StringView s);
// Trim's rule without a copy: a view of s between what Trim removes.
StringView TrimmedView(StringView s);
String TrimLeft(StringView s);
String TrimRight(StringView s);
String QuotedStr(StringView s, char16_t quote = u'\'');

// Null-terminated comparisons of the platform: StrIComp folds ASCII letters only;
// StrLComp compares at most MaxLen characters.
int StrComp(const char16_t* a, const char16_t* b);
int StrIComp(const char16_t* a, const char16_t* b);
int StrLComp(const char16_t* a, const char16_t* b, std::size_t maxLen);
int StrLIComp(const char16_t* a, const char16_t* b, std::size_t maxLen);

// Decimal text of an integer, the platform's IntToStr.
String IntToStr(std::int64_t value);
String UIntToStr(std::uint64_t value);
// Upper-case hexadecimal, zero-padded to at least Digits.
String IntToHex(std::uint64_t value, int digits);

}  // namespace kx
