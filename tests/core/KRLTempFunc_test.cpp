#include "core/KRLTempFunc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "fakes/ScopedEnvironment.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// Each character of the name is accepted by the class of the same position in the pattern:
// 'P' a packed-GUID digit (0-5, A-Z), 'H' a hexadecimal digit, 'h' one or a blank, 'L' the
// last packed digit (its two low bits zero: 0, 4, C, G, K, O, S or W), anything else itself.
bool Fits(const std::string& name, const std::string& pattern) {
  if (name.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    switch (pattern[i]) {
      case 'P':
        if (!((c >= '0' && c <= '5') || (c >= 'A' && c <= 'Z'))) return false;
        break;
      case 'L':
        if (std::string("04CGKOSW").find(c) == std::string::npos) return false;
        break;
      case 'H':
        if (!hex) return false;
        break;
      case 'h':
        if (!hex && c != ' ') return false;
        break;
      default:
        if (c != pattern[i]) return false;
    }
  }
  return true;
}

class KRLTempFuncTest : public ::testing::Test {
 protected:
  ScopedTempFolder temp_;
  ScopedVariable tmpdir_{u"TMPDIR", temp_.Name().c_str()};
};

TEST_F(KRLTempFuncTest, TempDirIsNamedByAPackedGuid) {
  String path = u"unchanged";
  ASSERT_TRUE(KRLTempFunc::CreateTempDir(path));
  const std::string name = StringToUtf8(path);
  EXPECT_EQ(name.rfind(temp_.Path() + "/", 0), 0u);
  EXPECT_TRUE(Fits(name.substr(temp_.Path().size() + 1), std::string(25, 'P') + "L")) << name;
  EXPECT_TRUE(fs::is_directory(name));
  String other;
  ASSERT_TRUE(KRLTempFunc::CreateTempDir(other));
  EXPECT_NE(other, path);
}

TEST_F(KRLTempFuncTest, TempDirFailsWithoutTheTemporaryFolder) {
  ScopedVariable gone(u"TMPDIR", u"/no/such/folder");
  String path = u"unchanged";
  EXPECT_FALSE(KRLTempFunc::CreateTempDir(path));
  EXPECT_EQ(path, u"unchanged");
}

TEST_F(KRLTempFuncTest, TempFilesAreNewEmptyAndNamedFromAGuid) {
  // Each hexadecimal field is right-aligned with blanks to its width.
  const std::string pattern = "File_hhhhhhhHhhhHhhhH" + std::string(15, 'h') + "H_~KXT";
  std::set<String> names;
  for (int i = 0; i < 3; ++i) {
    String file;
    ASSERT_TRUE(KRLTempFunc::CreateTempFile(file));
    const fs::path p(StringToUtf8(file));
    EXPECT_EQ(p.parent_path().string(), temp_.Path());
    EXPECT_TRUE(Fits(p.filename().string(), pattern)) << p.filename();
    EXPECT_EQ(fs::file_size(p), 0u);
    names.insert(file);
  }
  EXPECT_EQ(names.size(), 3u);
}

TEST_F(KRLTempFuncTest, TempFileExGoesToTheFolderItIsGiven) {
  ScopedTempFolder other;
  String file;
  ASSERT_TRUE(KRLTempFunc::CreateTempFileEx(other.Name(), file));
  EXPECT_EQ(fs::path(StringToUtf8(file)).parent_path().string(), other.Path());
  EXPECT_TRUE(fs::exists(StringToUtf8(file)));
  String failed;
  EXPECT_FALSE(KRLTempFunc::CreateTempFileEx(u"/no/such/folder/", failed));
  EXPECT_EQ(failed.rfind(u"/no/such/folder/File_", 0), 0u);
}

}  // namespace
}  // namespace kx
