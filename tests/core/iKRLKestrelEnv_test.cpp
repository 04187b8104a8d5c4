/*
 * Checks how KRLKestrelEnv picks the package folder: the module's own folder by default, its
 * parent when only that one holds the package file, with a closing slash either way.
 */
#include "core/iKRLKestrelEnv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "fakes/ScopedEnvironment.h"

namespace kx {

namespace {

TEST(KRLKestrelEnvTest, PackagePathPrefersTheParentHoldingThePackageFile) {
  ScopedTempFolder dir;
  ::mkdir((dir.Path() + "/bin").c_str(), 0777);
  const String module = dir.Name() + u"/bin/Orvano.hbd";
  EXPECT_EQ(KRLKestrelEnv::PackagePathOf(module), dir.Name() + u"/bin/");
  // The upper-case name still counts, so the lookup ignores case; once bin has its own copy, that
  // nearer one wins.
  std::ofstream(dir.Path() + "/KRL280.BPL");
  EXPECT_EQ(KRLKestrelEnv::PackagePathOf(module), dir.Name() + u"/");
  std::ofstream(dir.Path() + "/bin/krl280.bpl");
  EXPECT_EQ(KRLKestrelEnv::PackagePathOf(module), dir.Name() + u"/bin/");
}

TEST(KRLKestrelEnvTest, ThisProgramsFolderEndsWithASlash) {
  const String path = KRLKestrelEnv::KRLPackagePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), u'/');
  EXPECT_EQ(path.back(), u'/');
  EXPECT_EQ(KRLKestrelEnv::GetFilePath(u"Styles/x.vsf"), path + u"Styles/x.vsf");
}

}  // namespace
}  // namespace kx
