// The process environment as the original platform offered it: variables read and set by name,
// and the expansion of references to other variables written between percent signs ("%HOME%").
// Access is serialised, because the C library's environment is not safe to change while
// another thread reads it.
#pragma once

#include <mutex>

#include "platform/rtl/Strings.h"

namespace kx {

// Keeps every change of the environment waiting while it is held: for a caller that hands the C
// library's environment on as it stands (a process spawned with it).
std::unique_lock<std::mutex> LockEnvironment();

// False (and Value empty) when the variable does not exist; an existing empty variable is true.
bool GetEnvironmentVariable(StringView AName, String& AValue);
// An empty name or one containing '=' fails with EINVAL as the last error.
bool SetEnvironmentVariable(StringView AName, StringView AValue);
bool DeleteEnvironmentVariable(StringView AName);
// Replaces every "%NAME%" whose variable exists by its value; a reference to a missing
// variable and a lone percent sign stay as written.
String ExpandEnvironmentStrings(StringView AText);

}  // namespace kx
