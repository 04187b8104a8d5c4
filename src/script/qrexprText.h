// Text routines shared by the report-expression evaluators: brace comments out, one statement of
// a condition or display text kept with its blanks squeezed out while the words and, or, not
// survive, and the position of the second dot of a DATASET.FIELD.PATH reference.
#pragma once

#include "platform/rtl/Strings.h"

namespace kx {

// The 1-based position of the second "."; 0 when there are fewer than two.
int PosAfterSecondDot(StringView AText);

// Drops every {comment}, braces included; braces inside apostrophe strings are text, and an
// unclosed brace drops the rest of the text.
void RemoveBraceComments(String& AText);

// The first statement of the text (up to ASeparator outside strings), without blanks, tabs and
// line ends outside strings, the keywords written " and ", " or ", " not "; AText keeps the rest.
String NormalizeConditionText(String& AText, char16_t ASeparator);

}  // namespace kx
