// Loading dynamic libraries at run time: the stand-in for the original platform's library
// loader, over dlopen. A library is found as the dynamic loader finds it (a name with a '/'
// is a path; a bare name is searched as ld.so searches).
//
// What the Linux build answers: the failure's text is dlerror's. Its number says what the file
// is: ENOENT when it does not exist (or a bare name is not found on the search path), another
// errno when it cannot be reached, ENOEXEC when it exists but the loader refused it.
#pragma once

#include "platform/rtl/Strings.h"
#include "platform/win/MachineFacts.h"

namespace kx {

struct TLoadFailure {
  String Message;
  int Code = 0;
};

// 0 when the library cannot be loaded; AFailure (when given) then tells why. The symbols are
// bound at once and kept local to the library.
HMODULE LoadLibrary(StringView AFileName, TLoadFailure* AFailure = nullptr);
// Null when the library does not export the name; AFailure (when given) then holds the loader's
// text and ENOENT.
void* GetProcAddress(HMODULE ALibrary, StringView AProcName, TLoadFailure* AFailure = nullptr);
bool FreeLibrary(HMODULE ALibrary);

}  // namespace kx
