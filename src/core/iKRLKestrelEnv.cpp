/*
 * Works out the folder of the runtime files from the name of the module's own file and remembers
 * the answer. KRLPackagePath looks in a cache under a mutex and on a miss lets PackagePathOf probe
 * the disk; GetFilePath appends a relative path to its result. FinalizeKRLKestrelEnv empties the
 * same cache under the same lock.
 */
#include "core/iKRLKestrelEnv.h"

#include <mutex>

#include "core/iKRLFileUtils.h"
#include "core/iKRLSystem.h"
#include "platform/rtl/ThreadLocal.h"

namespace kx {

namespace {

// The folder found for the module's file, kept until the core's end. Never freed: the module's
// end still asks for it after the destructors of statics ran.
struct TPackagePathCache {
  std::mutex Lock;
  String ModuleFileName;
  String Folder;
};

TPackagePathCache& PackagePathCache() {
  static TNoDestructor<TPackagePathCache> cache;
  return *cache;
}

}  // namespace

String KRLKestrelEnv::KRLPackagePath() {
  const String module = KRLSystem::GetDLLName(HInstance());
  TPackagePathCache& cache = PackagePathCache();
  {
    std::lock_guard<std::mutex> guard(cache.Lock);
    if (!cache.Folder.empty() && cache.ModuleFileName == module) return cache.Folder;
  }
  // Runs without the lock, so slow file access holds up no other caller; two threads that both
  // miss search twice and store what they found.
  String folder = PackagePathOf(module);
  std::lock_guard<std::mutex> guard(cache.Lock);
  cache.ModuleFileName = module;
  cache.Folder = folder;
  return folder;
}

String KRLKestrelEnv::GetFilePath(StringView ARelativePath) { return KRLPackagePath() + String(ARelativePath); }

String KRLKestrelEnv::PackagePathOf(StringView AModuleFileName) {
  const std::size_t slash = AModuleFileName.rfind(u'/');
  String folder = slash == StringView::npos ? String() : String(AModuleFileName.substr(0, slash + 1));
  if (folder.size() > 1 && KRLFile::FindFixedFile(folder, SKRLRuntimePackageFile).empty()) {
    // Searching from size - 2 steps over the closing slash: "/opt/app/bin/" gives the parent
    // "/opt/app/".
    const std::size_t parentSlash = folder.rfind(u'/', folder.size() - 2);
    if (parentSlash != String::npos) {
      String parent = folder.substr(0, parentSlash + 1);
      if (!KRLFile::FindFixedFile(parent, SKRLRuntimePackageFile).empty()) folder = std::move(parent);
    }
  }
  if (folder.empty() || folder.back() != u'/') folder += u'/';
  return folder;
}

void FinalizeKRLKestrelEnv() {
  TPackagePathCache& cache = PackagePathCache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  cache.ModuleFileName.clear();
  cache.Folder.clear();
}

}  // namespace kx
