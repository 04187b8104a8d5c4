#include "platform/win/OSError.h"

#include <cerrno>
#include <cstring>

#include "platform/rtl/Exceptions.h"

namespace kx {

namespace kx_os_error {
thread_local std::uint32_t lastError = 0;
}  // namespace kx_os_error

std::uint32_t GetLastError() { return kx_os_error::lastError; }

void SetLastError(std::uint32_t AErrorCode) { kx_os_error::lastError = AErrorCode; }

bool FailWithErrno() {
  SetLastError(static_cast<std::uint32_t>(errno));
  return false;
}

String SysErrorMessage(int AErrorCode) {
  char buffer[256];
  // The GNU form: it may answer a static text instead of filling the buffer.
  const char* text = strerror_r(AErrorCode, buffer, sizeof buffer);
  return Utf8ToString(text);
}

void RaiseLastOSError() {
  const int code = static_cast<int>(GetLastError());
  if (code == 0) throw EOSError(SUnkOSError);
  EOSError error(SOSError, {code, SysErrorMessage(code)});
  error.ErrorCode = code;
  throw error;
}

}  // namespace kx
