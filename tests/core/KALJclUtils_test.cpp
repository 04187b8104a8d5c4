#include "core/KALJclUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "fakes/ScopedEnvironment.h"

namespace kx {
namespace {

std::vector<String> Items(const TStringList& list) {
  std::vector<String> items;
  for (int i = 0; i < list.GetCount(); ++i) items.push_back(list.Get(i));
  return items;
}

class AdvBuildFileListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string d = dir_.Path();
    ::mkdir((d + "/sub").c_str(), 0777);
    ::mkdir((d + "/skip").c_str(), 0777);
    for (const char* f : {"/a.xml", "/B.XML", "/c.txt", "/.hidden.xml", "/sub/d.xml", "/skip/e.xml"}) {
      std::ofstream(d + f) << "x";
    }
    ::chmod((d + "/c.txt").c_str(), 0444);
  }
  ScopedTempFolder dir_;
};

TEST_F(AdvBuildFileListTest, MasksAttributesAndSubfolders) {
  const String d = dir_.Name();
  struct Case {
    String path;
    int attr;
    TJclAttributeMatch match;
    TFileListOptions options;
    const char16_t* subfolders;
    std::vector<String> expected;
  };
  const Case cases[] = {
      {d + u"/*.xml", faAnyFile, amAny, 0, u"", {u".hidden.xml", u"B.XML", u"a.xml"}},
      {d + u"/*.xml", faHidden, amSubSetOf, 0, u"", {u".hidden.xml", u"B.XML", u"a.xml"}},
      {d + u"/*.xml", 0, amExact, 0, u"", {u"B.XML", u"a.xml"}},
      {d + u"/*", faReadOnly, amSuperSetOf, 0, u"", {u"c.txt"}},
      {d + u"/*", faDirectory, amSuperSetOf, 0, u"", {u"skip", u"sub"}},
      {d + u"/a.*", 0, amAny, flFullNames, u"", {d + u"/a.xml"}},
      {d + u"/*.xml", 0, amExact, flRecursive, u"", {u"B.XML", u"a.xml", u"skip/e.xml", u"sub/d.xml"}},
      {d + u"/*.xml", 0, amExact, flRecursive | flMaskedSubfolders, u"s?b", {u"B.XML", u"a.xml", u"sub/d.xml"}},
  };
  for (const Case& c : cases) {
    TStringList files;
    files.Add(u"kept");
    EXPECT_TRUE(KALJclUtils::AdvBuildFileList(c.path, c.attr, files, c.match, c.options, c.subfolders));
    std::vector<String> expected{u"kept"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(Items(files), expected) << StringToUtf8(c.path) << " " << c.attr << " " << c.options;
  }
  TStringList files;
  EXPECT_TRUE(KALJclUtils::AdvBuildFileList(d + u"/*", 0, files, amCustom, 0, u"",
                                            [](int, int, StringView name) { return name == u"c.txt"; }));
  EXPECT_EQ(Items(files), std::vector<String>{u"c.txt"});
  EXPECT_FALSE(KALJclUtils::AdvBuildFileList(u"/no/such/folder/*", faAnyFile, files, amAny));
}

TEST(KALJclUtilsTest, EnvironmentAndNames) {
  ScopedVariable inner(u"KX_JCL_INNER", u"in");
  ScopedVariable outer(u"KX_JCL_OUTER", u"[%KX_JCL_INNER%]");
  ScopedVariable none(u"KX_JCL_NONE", nullptr);
  String value = u"stale";
  EXPECT_TRUE(KALJclUtils::GetEnvironmentVar(u"KX_JCL_OUTER", value, true));
  EXPECT_EQ(value, u"[in]");
  EXPECT_TRUE(KALJclUtils::GetEnvironmentVar(u"KX_JCL_OUTER", value, false));
  EXPECT_EQ(value, u"[%KX_JCL_INNER%]");
  EXPECT_FALSE(KALJclUtils::GetEnvironmentVar(u"KX_JCL_NONE", value, true));
  EXPECT_EQ(value, u"");
  EXPECT_FALSE(KALJclUtils::GetLocalComputerName().empty());
  EXPECT_EQ(KALJclUtils::GetIPAddress(u"localhost"), u"127.0.0.1");
  EXPECT_EQ(KALJclUtils::GetIPAddress(u"no-such-host.invalid"), u"");
}

TEST(KALJclUtilsTest, TextRoutines) {
  const std::pair<const char16_t*, const char16_t*> dirs[] = {
      {u"/a/b.txt", u"/a/"}, {u"/b.txt", u"/"}, {u"b.txt", u""}, {u"a/b/", u"a/b/"}};
  for (const auto& [path, dir] : dirs) EXPECT_EQ(KALJclUtils::PathExtractFileDirFixed(path), dir);
  EXPECT_EQ(KALJclUtils::StrBefore(u";", u"a;b;c"), u"a");
  EXPECT_EQ(KALJclUtils::StrBefore(u"X", u"abxcd"), u"ab");
  EXPECT_EQ(KALJclUtils::StrBefore(u"#", u"abc"), u"abc");
  EXPECT_EQ(KALJclUtils::StrBefore(u"", u"abc"), u"abc");
  EXPECT_EQ(KALJclUtils::StrCompare(u"žltý", u"ŽLTÝ", false), 0);
  EXPECT_NE(KALJclUtils::StrCompare(u"žltý", u"ŽLTÝ", true), 0);
  EXPECT_LT(KALJclUtils::StrCompare(u"abc", u"ABD", false), 0);
  EXPECT_GT(KALJclUtils::StrCompare(u"b", u"a", true), 0);
  EXPECT_EQ(KALJclUtils::StrUpper(u"čaj"), u"ČAJ");
}

}  // namespace
}  // namespace kx
