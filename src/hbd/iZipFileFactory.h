// Where the drivers get their zip archives from.
#pragma once

#include "hbd/iZipFile.h"

namespace kx {

class CfxZipFileFactory {
 public:
  CfxZipFileFactory() = delete;
  // A new helper with no archive open.
  static Ref<IKxZipFile> NewZipFile();
};

}  // namespace kx
