// Test helper: a String as UTF-8, so that gtest prints compared texts readably.
#pragma once

#include <string>

#include "platform/rtl/Strings.h"

namespace kx::test {

inline std::string Text(const String& AText) { return StringToUtf8(AText); }

}  // namespace kx::test
