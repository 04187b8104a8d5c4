/*
 * Wraps the platform's library loading and keeps the text of the last failure for the calling
 * thread. A load first clears that text and sets it again only on failure, so it can be read after
 * the call.
 */
#include "core/iKRLDllFunc.h"

#include "platform/rtl/Format.h"
#include "platform/rtl/ThreadLocal.h"
#include "platform/win/Library.h"

namespace kx {

namespace kx_dll_func {
thread_local TThreadLocal<String> lastError;
}  // namespace kx_dll_func

HMODULE KRLDllFunc::LoadLibrary(StringView ALibFileName) {
  kx_dll_func::lastError.Reset();
  TLoadFailure failure;
  HMODULE library = kx::LoadLibrary(ALibFileName, &failure);
  if (library != nullptr) return library;
  String text = Format(SKRLLoadErrorFormat, {failure.Message, failure.Code});
  // The loader's message may hold the placeholder "%1" for the library name. It is filled in after
  // Format has run, so a percent sign in the name is not taken for a format item.
  const std::size_t placeholder = text.find(u"%1");
  if (placeholder != String::npos) text.replace(placeholder, 2, ALibFileName);
  kx_dll_func::lastError.Get() = std::move(text);
  return nullptr;
}

void* KRLDllFunc::GetProcAddress(HMODULE ALib, StringView AProcName) { return kx::GetProcAddress(ALib, AProcName); }

bool KRLDllFunc::FreeLibrary(HMODULE ALib) { return kx::FreeLibrary(ALib); }

String KRLDllFunc::GetLoadErrorString() {
  const String* error = kx_dll_func::lastError.Find();
  return error != nullptr ? *error : String();
}

void FinalizeKRLDllFunc() { kx_dll_func::lastError.Reset(); }

}  // namespace kx
