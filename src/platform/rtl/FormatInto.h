// Format into memory the caller keeps: the text Format makes, appended to the caller's string, so
// that a caller formatting one text after another (a log, for every entry) reuses one buffer
// instead of allocating a result each time. A specifier that raises leaves what was appended
// before it in the string.
#pragma once

#include <cstddef>

#include "platform/rtl/Format.h"

namespace kx {

void FormatInto(String& out, StringView format, const FormatArg* args, std::size_t count,
                const TFormatSettings& settings);

}  // namespace kx
