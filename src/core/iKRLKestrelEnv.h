// The folder of the framework's runtime files: the folder of the module's own file, or its
// parent when the runtime package file "krl280.bpl" lies there and not beside the module.
// The package file is found by its exact name first, then by name without regard to case.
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

}  // namespace kx
