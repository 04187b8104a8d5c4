/*
 * Turns a folder and a fixed file name into the path to use, and applies that to the framework's
 * package folder.
 */
#include "app/uKestrelConfigSectionACe.h"

#include "core/iKRLFileUtils.h"
#include "core/iKRLKestrelEnv.h"

namespace kx {

String FixedFileIn(StringView AFolder, StringView AFileName) {
  String found = KRLFile::FindFixedFile(AFolder, AFileName);
  return found.empty() ? String(AFolder) + String(AFileName) : found;
}

String TKxKestrelConfigSectionACe::GetDefaultConfigFileName() {
  return FixedFileIn(KRLKestrelEnv::KRLPackagePath(), SKestrelConfigFile);
}

}  // namespace kx
