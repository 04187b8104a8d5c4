#include "platform/win/Library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/win/OSError.h"
#include "platform/win/ThreadRoom.h"

namespace kx {

HMODULE LoadLibrary(StringView AFileName, TLoadFailure* AFailure) {
  const std::string name = StringToUtf8(AFileName);
  errno = 0;
  void* handle = name.empty() ? nullptr : ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle != nullptr) return handle;
  const char* message = name.empty() ? nullptr : ::dlerror();
  // The loader does not promise an errno; the file itself tells what went wrong.
  int code = ENOENT;
  struct stat st {};
  if (LoadFailedForWantOfMemory(message))
    code = ENOMEM;
  else if (name.find('/') != std::string::npos)
    code = ::stat(name.c_str(), &st) != 0 ? errno : ENOEXEC;
  SetLastError(static_cast<std::uint32_t>(code));
  if (AFailure != nullptr) {
    AFailure->Code = code;
    AFailure->Message = message != nullptr ? Utf8ToString(message) : SysErrorMessage(code);
  }
  return nullptr;
}

void* GetProcAddress(HMODULE ALibrary, StringView AProcName, TLoadFailure* AFailure) {
  void* address = nullptr;
  const char* message = nullptr;
  if (ALibrary != nullptr) {
    const std::string name = StringToUtf8(AProcName);
    ::dlerror();
    address = ::dlsym(ALibrary, name.c_str());
    if (address == nullptr) message = ::dlerror();
  }
  if (address == nullptr && AFailure != nullptr) {
    AFailure->Code = ENOENT;
    AFailure->Message = message != nullptr ? Utf8ToString(message) : SysErrorMessage(ENOENT);
  }
  return address;
}

bool FreeLibrary(HMODULE ALibrary) { return ALibrary != nullptr && ::dlclose(ALibrary) == 0; }

bool LoadFailedForWantOfMemory(const char* ADlError) {
  // The loader's text names the system's cause only for some of its steps ("failed to map segment
  // from shared object" names none): a process that cannot map what a library and its own
  // libraries take, now that the load failed, failed for want of memory, and a later load may well
  // succeed.
  constexpr std::size_t kLibraryRoom = std::size_t{64} << 20;
  return (ADlError != nullptr && std::strstr(ADlError, std::strerror(ENOMEM)) != nullptr) ||
         !AddressSpaceHolds(kLibraryRoom);
}

}  // namespace kx
