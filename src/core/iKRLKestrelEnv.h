// The folder of the framework's runtime files: the folder of the module's own file, or its
// parent when the runtime package file "krl280.bpl" lies there and not beside the module.
// The package file is found by its exact name first, then by name without regard to case.
// The module's own folder is searched for once and kept until the core library's end
// (FinalizeKRLKestrelEnv): the start asks for it on many of its steps, and the package file
// does not come or go under a running module.
#pragma once

#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SKRLRuntimePackageFile = u"krl280.bpl";

class KRLKestrelEnv {
 public:
  KRLKestrelEnv() = delete;

  // Always ends with '/'.
  static String KRLPackagePath();
  static String GetFilePath(StringView ARelativePath);
  // The rule of KRLPackagePath for a module at AModuleFileName.
  static String PackagePathOf(StringView AModuleFileName);
};

// Forgets the folder found for the module, so that the next start searches again.
void FinalizeKRLKestrelEnv();

}  // namespace kx
