// Loading dynamic libraries at run time: the stand-in for the original platform's library
// loader, over dlopen. A library is found as the dynamic loader finds it (a name with a '/'
// is a path; a bare name is searched as ld.so searches).
//
// What the Linux build answers: the failure's text is dlerror's. Its number says what the file
// is: ENOENT when it does not exist (or a bare name is not found on the search path), another
// errno when it cannot be reached, ENOEXEC when it exists but the loader refused it, ENOMEM when
// the loader could not map it for want of memory (RLIMIT_AS), which a later load may well not meet.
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
// Whether a load that just failed, with dlerror's text ADlError (null: none), failed for want of
// memory: the text says so, or the process cannot map what a library takes.
bool LoadFailedForWantOfMemory(const char* ADlError);

}  // namespace kx
