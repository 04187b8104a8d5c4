/*
 * Reads, changes and expands environment variables through the C library, converting names and
 * values to and from UTF-8 on the way. Reads and changes here take one process-wide mutex, which
 * LockEnvironment also hands out. That mutex is not recursive, so a thread holding it must not
 * call the get, set, delete or expand functions.
 */
#include "platform/win/Environment.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/win/OSError.h"

namespace kx {

namespace kx_environment {
std::mutex& Lock() {
  static std::mutex m;
  return m;
}

bool ValidName(StringView AName) { return !AName.empty() && AName.find(u'=') == StringView::npos; }
}  // namespace kx_environment

std::unique_lock<std::mutex> LockEnvironment() { return std::unique_lock<std::mutex>(kx_environment::Lock()); }

bool GetEnvironmentVariable(StringView AName, String& AValue) {
  AValue.clear();
  if (!kx_environment::ValidName(AName)) return false;
  const std::string name = StringToUtf8(AName);
  std::lock_guard<std::mutex> guard(kx_environment::Lock());
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return false;
  // Converted while the lock is still held, because a later setenv or unsetenv may invalidate the
  // pointer from getenv.
  AValue = Utf8ToString(value);
  return true;
}

bool SetEnvironmentVariable(StringView AName, StringView AValue) {
  if (!kx_environment::ValidName(AName)) {
    SetLastError(EINVAL);
    return false;
  }
  const std::string name = StringToUtf8(AName);
  const std::string value = StringToUtf8(AValue);
  std::lock_guard<std::mutex> guard(kx_environment::Lock());
  if (::setenv(name.c_str(), value.c_str(), 1) != 0) return FailWithErrno();
  return true;
}

bool DeleteEnvironmentVariable(StringView AName) {
  if (!kx_environment::ValidName(AName)) {
    SetLastError(EINVAL);
    return false;
  }
  const std::string name = StringToUtf8(AName);
  std::lock_guard<std::mutex> guard(kx_environment::Lock());
  // unsetenv also succeeds for a name that is not set, so deleting a missing variable returns
  // true.
  if (::unsetenv(name.c_str()) != 0) return FailWithErrno();
  return true;
}

String ExpandEnvironmentStrings(StringView AText) {
  String result;
  std::size_t i = 0;
  while (i < AText.size()) {
    const std::size_t open = AText.find(u'%', i);
    if (open == StringView::npos) break;
    const std::size_t close = AText.find(u'%', open + 1);
    if (close == StringView::npos) break;
    result.append(AText.substr(i, open - i));
    String value;
    // The lock is taken anew for each lookup, so another thread's change can fall between two
    // references. "%%" has no name and takes the other branch.
    if (close > open + 1 && GetEnvironmentVariable(AText.substr(open + 1, close - open - 1), value)) {
      result += value;
      // Continues after the reference, so percent signs inside a value are not expanded again.
      // With X=1, "a%X%b" has its signs at 1 and 3, and i becomes 4.
      i = close + 1;
    } else {
      // The closing sign may open the next reference: "%NOSUCH%HOME%" keeps "%NOSUCH" and
      // expands "%HOME%".
      result.append(AText.substr(open, close - open));
      i = close;
    }
  }
  result.append(AText.substr(i));
  return result;
}

}  // namespace kx
