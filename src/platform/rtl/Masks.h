// File-name masks as the platform's mask matching reads them: "*" any run of characters, "?"
// one character, "[abc]", "[a-z]" and "[!a-z]" a set, everything else itself. Matching ignores
// case (the locale's simple case mapping), so "*.XML" matches "report.xml".
#pragma once

#include "platform/rtl/Strings.h"

namespace kx {

// Never raises: a '[' without its ']' stands for itself.
bool MatchesMask(StringView AFileName, StringView AMask);

}  // namespace kx
