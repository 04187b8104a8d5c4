#include "core/iKRLKestrelEnv.h"

#include "core/iKRLFileUtils.h"
#include "core/iKRLSystem.h"

namespace kx {

String KRLKestrelEnv::KRLPackagePath() { return PackagePathOf(KRLSystem::GetDLLName(HInstance())); }

String KRLKestrelEnv::GetFilePath(StringView ARelativePath) { return KRLPackagePath() + String(ARelativePath); }

String KRLKestrelEnv::PackagePathOf(StringView AModuleFileName) {
  const std::size_t slash = AModuleFileName.rfind(u'/');
  String folder = slash == StringView::npos ? String() : String(AModuleFileName.substr(0, slash + 1));
  if (folder.size() > 1 && KRLFile::FindFixedFile(folder, SKRLRuntimePackageFile).empty()) {
    const std::size_t parentSlash = folder.rfind(u'/', folder.size() - 2);
    if (parentSlash != String::npos) {
      String parent = folder.substr(0, parentSlash + 1);
      if (!KRLFile::FindFixedFile(parent, SKRLRuntimePackageFile).empty()) folder = std::move(parent);
    }
  }
  if (folder.empty() || folder.back() != u'/') folder += u'/';
  return folder;
}

}  // namespace kx
