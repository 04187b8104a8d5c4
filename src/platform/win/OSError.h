// The calling thread's last operating-system error, as the stand-ins of this folder report it,
// and the system's text for an error number. On Linux the numbers are errno values: callers
// show or log them, none compares them with Windows codes.
#pragma once

#include <cstdint>

#include "platform/rtl/Strings.h"

namespace kx {

// Set by a stand-in call that fails; not cleared by one that succeeds, as on the original.
std::uint32_t GetLastError();
void SetLastError(std::uint32_t AErrorCode);
// Takes errno as the last error and answers false, for "return FailWithErrno();".
bool FailWithErrno();

// The system's text for an error number (strerror), without a line break.
String SysErrorMessage(int AErrorCode);

// Raises EOSError "System Error.  Code: %d.\r\n%s" for the last error ("A call to an OS
// function failed" when there is none), with the code in ErrorCode.
[[noreturn]] void RaiseLastOSError();

}  // namespace kx
